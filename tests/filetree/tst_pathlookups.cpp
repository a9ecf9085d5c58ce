// The path look-ups of the file tree on the real server: live rows by space,
// folder path and name (plain, detailed and locking forms), the kind checks
// with their messages, several rows at one place, the one live file or folder
// recorded with a file-system id, and the reset of the version present in the
// space folder.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QSqlError>
#include <QtTest>

using namespace DBAPITest;
using TestSupport::thrown;

namespace {

// Selects which of the six look-ups a data row exercises; run() turns the value into the call. The
// Ex values are the detailed forms, which also report the stored name, the file-system id and the
// version present in the folder.
enum ELookUp
{
    ePath,
    eFile,
    eDirectory,
    ePathEx,
    eFileEx,
    eDirectoryEx
};

// Start values for the output arguments. They are not zero because a detailed look-up that finds
// nothing writes 0, and a test must be able to tell that apart from an output that was not written
// at all.
const unsigned int cUntouched = 4711;
const unsigned long long cUntouchedFsid = 4712;

// One set of output arguments, created anew for each call. isDirectory starts as true so that a
// look-up that finds nothing has to clear it actively for the check on the detailed form to pass.
struct SOutputs
{
    unsigned int localID = cUntouched;
    bool isDirectory = true;
    QString storedName = QStringLiteral("untouched");
    unsigned long long fsID = cUntouchedFsid;
    unsigned int versionInFS = cUntouched;
};

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Has its top bit set, so it shows two kinds of damage: cut to 32 bits it would become 5, and read
// as a signed 64-bit number it would become -4294967291.
const quint64 cBigFsid = Q_UINT64_C(0xFFFFFFFF00000005);

} // namespace

// Lets the enum travel through the QVariant-based test columns and QFETCH. The macro specialises a
// Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ELookUp)

class TestPathLookups : public QObject
{
    Q_OBJECT

private:
    // Declared before the API object, so the database outlives the connection that uses it even if
    // cleanupTestCase() is not reached; members are destroyed in reverse order.
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBFileSystemAPI> m_Api;
    // Maps the short global ids used in the tests, such as "F1", to row ids. init() replaces it
    // before each test function and each data row, so an id must not be kept from one to the next.
    SSeeded m_Tree;

    CDBFileSystemAPI &api() { return *m_Api; }

    // Passes the fields of out that the chosen form takes and leaves the others at their start
    // values. The file and directory forms have no isDirectory argument, so that field says
    // nothing after them.
    bool run(ELookUp kind, const QString &path, const QString &name, bool lock, SOutputs &out)
    {
        switch (kind) {
        case ePath:
            return api().pathExists(m_Tree.spaceId, path, name, out.localID, out.isDirectory, lock);
        case eFile:
            return api().fileExists(m_Tree.spaceId, path, name, out.localID, lock);
        case eDirectory:
            return api().directoryExists(m_Tree.spaceId, path, name, out.localID, lock);
        case ePathEx:
            return api().pathExistsEx(m_Tree.spaceId, path, name, out.storedName, out.fsID, out.localID,
                out.isDirectory, out.versionInFS, lock);
        case eFileEx:
            return api().fileExistsEx(
                m_Tree.spaceId, path, name, out.storedName, out.fsID, out.localID, out.versionInFS, lock);
        case eDirectoryEx:
            return api().directoryExistsEx(
                m_Tree.spaceId, path, name, out.storedName, out.fsID, out.localID, out.versionInFS, lock);
        }
        // Reached only by a value outside the enum, since every enumerator returns from the
        // switch.
        return false;
    }
    // Reads the column by SQL instead of through the API under test. 'N' stands for SQL NULL,
    // which keeps "no version" distinct from a stored 0 and from the empty string that value(0)
    // gives when there is no row.
    QString versionInFS(const QByteArray &file) const
    {
        return m_Fixture
            ->rows(QStringLiteral("SELECT IFNULL(CurrentVersionInFSID, 'N') FROM tbl_file WHERE ID = %1")
                       .arg(m_Tree.fileId(file)))
            .value(0);
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("ftlookups");
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CDBFileSystemAPI>(
            CDBFileSystemAPI::threadConnectionName(), m_Fixture->dataBaseName());
        m_Api->initialize();
    }
    // Qt Test calls this before every data row as well as every plain test function, so changes
    // made by one case, such as new FSID values or cleared versions, do not reach the next.
    void init()
    {
        QVERIFY(m_Fixture->clear());
        // The number after the global id is the flag word: rows seeded with 2 are the ones the
        // look-ups must miss, rows seeded with 4 must still be found. F5 and F6 deliberately share
        // one place for multipleRows(), and the fifth argument of F1 and F2 is the file-system id.
        m_Tree = m_Fixture->seed({
            dir("/", "docs", "D1"),
            file("/docs/", "a.txt", "F1", 0, 77),
            version("F1", "V1", 1),
            current("F1", "V1"),
            file("/docs/", "b.txt", "F2", 0, cBigFsid),
            file("/docs/", "trashed", "F3", 2),
            file("/docs/", "conflicted", "F4", 4),
            dir("/docs/", "conflictedDir", "D2", 4),
            file("/", "twice", "F5"),
            file("/", "twice", "F6"),
            dir("/docs/", "trashedDir", "D3", 2),
        });
        // Another space holds the same place.
        m_Fixture->seed({dir("/", "docs", "X1"), file("/docs/", "only-there", "X2")});
        // The largest unsigned 32-bit value; lookUps() expects it back unchanged for D1, which a
        // conversion through a signed int would not deliver.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE ID = %1")
                .arg(m_Tree.fileId("D1"))));
    }
    void cleanupTestCase()
    {
        m_Api.reset();
        m_Fixture.reset();
    }

    void lookUps_data()
    {
        QTest::addColumn<ELookUp>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("entry"); // global id of the row found ("root" for the root)
        // Compared only for the two path forms, the ones that report a kind.
        QTest::addColumn<bool>("isDirectory");

        // The root folder is stored with an empty path and the name "/", so it is asked for in
        // that split and not as path "/" with an empty name.
        QTest::newRow("root row") << ePath << QString("") << S("/") << true << QByteArray("root") << true;
        // Qt binds a null QString as SQL NULL, which equals no stored value. The look-up therefore
        // has to treat a null path as an empty one to find the same row.
        QTest::newRow("null path is the empty path")
            << ePath << QString() << S("/") << true << QByteArray("root") << true;
        QTest::newRow("root as folder")
            << eDirectory << QString() << S("/") << true << QByteArray("root") << true;
        QTest::newRow("folder by pathExists")
            << ePath << S("/") << S("docs") << true << QByteArray("D1") << true;
        QTest::newRow("file by pathExists")
            << ePath << S("/docs/") << S("a.txt") << true << QByteArray("F1") << false;
        QTest::newRow("file") << eFile << S("/docs/") << S("a.txt") << true << QByteArray("F1") << false;
        QTest::newRow("folder") << eDirectory << S("/") << S("docs") << true << QByteArray("D1") << true;
        QTest::newRow("conflicted file")
            << eFile << S("/docs/") << S("conflicted") << true << QByteArray("F4") << false;
        QTest::newRow("conflicted folder")
            << eDirectory << S("/docs/") << S("conflictedDir") << true << QByteArray("D2") << true;
        QTest::newRow("trashed file")
            << eFile << S("/docs/") << S("trashed") << false << QByteArray() << false;
        QTest::newRow("trashed file by path")
            << ePath << S("/docs/") << S("trashed") << false << QByteArray() << false;
        // This row and the next require an exact match of names. Many MySQL collations ignore case
        // or trailing blanks, so a plain comparison could wrongly return a.txt for both.
        QTest::newRow("other case") << eFile << S("/docs/") << S("A.TXT") << false << QByteArray() << false;
        QTest::newRow("trailing blank")
            << eFile << S("/docs/") << S("a.txt ") << false << QByteArray() << false;
        // The entry exists at this very path and name, but under the second space seeded in
        // init(), so only the space id keeps it out.
        QTest::newRow("other space's entry")
            << eFile << S("/docs/") << S("only-there") << false << QByteArray() << false;
        QTest::newRow("file Ex") << eFileEx << S("/docs/") << S("a.txt") << true << QByteArray("F1") << false;
        QTest::newRow("path Ex on a folder")
            << ePathEx << S("/") << S("docs") << true << QByteArray("D1") << true;
        QTest::newRow("folder Ex") << eDirectoryEx << S("/") << S("docs") << true << QByteArray("D1") << true;
        QTest::newRow("file Ex without version in folder")
            << eFileEx << S("/docs/") << S("b.txt") << true << QByteArray("F2") << false;
        QTest::newRow("missing Ex") << ePathEx << S("/docs/") << S("none") << false << QByteArray() << false;
        QTest::newRow("missing file Ex")
            << eFileEx << S("/docs/") << S("none") << false << QByteArray() << false;
    }
    void lookUps()
    {
        QFETCH(ELookUp, kind);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QFETCH(QByteArray, entry);
        QFETCH(bool, isDirectory);
        const bool detailed = kind == ePathEx || kind == eFileEx || kind == eDirectoryEx;
        // Each row runs twice, first plain and then locking, and both runs must give the same
        // answer.
        for (bool lock : {false, true}) {
            // Row locks last until the transaction ends, so the test opens one around the locking
            // form. The look-up must leave it open, which is checked before the rollback releases
            // the locks.
            if (lock)
                api().dbConnection().startTransaction();
            SOutputs out;
            QCOMPARE(run(kind, path, name, lock, out), found);
            if (lock) {
                QVERIFY(api().dbConnection().isInTransaction());
                api().dbConnection().rollbackTransaction();
            }
            if (!found && !detailed) {
                // The plain forms write nothing when nothing is found.
                QCOMPARE(out.localID, cUntouched);
                continue;
            }
            // Unlike the plain forms, the detailed ones overwrite their outputs when nothing is
            // found, so a caller cannot read stale values there.
            if (!found) {
                QCOMPARE(out.storedName, QString(""));
                // Checked separately because QString compares a null and an empty string as equal;
                // the comparison above would accept either.
                QVERIFY(!out.storedName.isNull());
                QCOMPARE(out.fsID, 0ull);
                QCOMPARE(out.localID, 0u);
                QCOMPARE(out.versionInFS, 0u);
                if (kind == ePathEx)
                    QVERIFY(!out.isDirectory);
                continue;
            }
            // The root has its own field in the seeded tree and is not looked up by a global id.
            QCOMPARE(out.localID, entry == "root" ? m_Tree.rootId : m_Tree.fileId(entry));
            if (kind == ePath || kind == ePathEx)
                QCOMPARE(out.isDirectory, isDirectory);
            if (!detailed)
                continue;
            QCOMPARE(out.storedName, name);
            // Each branch covers one edge of the values: F1 has an ordinary id and a version in
            // the folder, F2 has an id beyond 32 bits and no version, which reads as 0, and D1 has
            // the largest unsigned value.
            if (entry == "F1") {
                QCOMPARE(out.fsID, 77ull);
                QCOMPARE(out.versionInFS, m_Tree.versionId("V1"));
            } else if (entry == "F2") {
                QCOMPARE(out.fsID, cBigFsid);
                QCOMPARE(out.versionInFS, 0u);
            } else if (entry == "D1") {
                QCOMPARE(out.versionInFS, 4294967295u);
            }
        }
    }

    void wrongKind_data()
    {
        QTest::addColumn<ELookUp>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("subText");
        // Whether localID has been written by the time the exception leaves. The plain forms set
        // it before they refuse the kind; the detailed forms leave it alone.
        QTest::addColumn<bool>("idWritten");

        const QString isDir = QStringLiteral("The specified File is a Directory in Database");
        const QString isFile = QStringLiteral("The specified Directory is a File in Database");
        QTest::newRow("file on a folder")
            << eFile << S("/") << S("docs") << S("Error: File /docs is a directory. [MainThread_-1]") << isDir
            << true;
        // The path in the message is folder path and name joined as they are: "/docs/" and
        // "conflictedDir" give /docs/conflictedDir.
        QTest::newRow("file Ex on a folder")
            << eFileEx << S("/docs/") << S("conflictedDir")
            << S("Error: File /docs/conflictedDir is a directory. [MainThread_-1]") << isDir << false;
        QTest::newRow("folder on a file")
            << eDirectory << S("/docs/") << S("a.txt")
            << S("Error: Directory /docs/a.txt is a file. [MainThread_-1]") << isFile << true;
        QTest::newRow("folder Ex on a file")
            << eDirectoryEx << S("/docs/") << S("a.txt")
            << S("Error: Directory /docs/a.txt is a file. [MainThread_-1]") << isFile << false;
    }
    void wrongKind()
    {
        QFETCH(ELookUp, kind);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, subText);
        QFETCH(bool, idWritten);
        SOutputs out;
        // The result tests false when no such exception came, so it is checked before its contents
        // are read.
        auto e = thrown<Exceptions::CDBFileSystemException>([&] { run(kind, path, name, false, out); });
        QVERIFY(e);
        QCOMPARE(QString::fromLatin1(e->getExceptionMessage()), message);
        QCOMPARE(QString::fromLatin1(e->getSubException()), subText);
        QCOMPARE(e->getPrimaryErrorCode(), -1);
        QCOMPARE(e->getSecondaryErrorCode(), -1);
        QVERIFY(!e->getCause());
        // Holds in both directions: with idWritten true the id must have changed from 4711, with
        // false it must still be 4711.
        QCOMPARE(out.localID != cUntouched, idWritten);
        // The detailed forms clear these outputs when no row is found, but a row of the wrong kind
        // is an error and must leave them as the caller set them.
        QCOMPARE(out.storedName, QStringLiteral("untouched"));
        QCOMPARE(out.fsID, cUntouchedFsid);
    }

    void multipleRows_data()
    {
        QTest::addColumn<ELookUp>("kind");
        // The row names are the enum's numbers, "0" for ePath up to "5" for eDirectoryEx.
        for (ELookUp kind : {ePath, eFile, eDirectory, ePathEx, eFileEx, eDirectoryEx})
            QTest::newRow(QByteArray::number(int(kind)).constData()) << kind;
    }
    void multipleRows()
    {
        QFETCH(ELookUp, kind);
        for (bool lock : {false, true}) {
            SOutputs out;
            // F5 and F6 are both files, yet the folder forms must report the duplicate too and not
            // a wrong kind, so the number of rows is judged before their kind.
            auto e = thrown<Exceptions::CDBAPIException>([&] { run(kind, "/", "twice", lock, out); });
            QVERIFY(e);
            QCOMPARE(e->getPrimaryErrorCode(), 20);
            QCOMPARE(e->getSecondaryErrorCode(), 203);
            QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Multiple entries found."));
            // The connection's name (with the stamp it takes when it opens)
            // and the statement that found the rows.
            const QString message = QString::fromLocal8Bit(e->getExceptionMessage());
            QVERIFY(message.startsWith("[MainThread_-1"));
            QVERIFY(message.contains("\nQuery: SELECT ID,Flags,"));
            // The quoted statement shows whether the lock was really requested: FOR UPDATE has to
            // appear in the locking run and be absent from the plain one.
            QCOMPARE(message.contains("FOR UPDATE"), lock);
            QCOMPARE(out.localID, cUntouched);
        }
    }

    // ---- the one live entry of a kind recorded with a file-system id ----

    void liveEntryWithFSID_data()
    {
        QTest::addColumn<qulonglong>("fsid");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("found"); // "<path>|<name>|<global id>", "" for none
        QTest::newRow("live file") << qulonglong(77) << false << S("/docs/|a.txt|F1");
        QTest::newRow("live file asked as a folder") << qulonglong(77) << true << QString();
        QTest::newRow("id beyond 32 bits") << qulonglong(cBigFsid) << false << S("/docs/|b.txt|F2");
        QTest::newRow("conflicted file") << qulonglong(504) << false << S("/docs/|conflicted|F4");
        QTest::newRow("trashed file") << qulonglong(503) << false << QString();
        QTest::newRow("live folder") << qulonglong(501) << true << S("/|docs|D1");
        QTest::newRow("live folder asked as a file") << qulonglong(501) << false << QString();
        QTest::newRow("conflicted folder") << qulonglong(502) << true << S("/docs/|conflictedDir|D2");
        QTest::newRow("trashed folder") << qulonglong(507) << true << QString();
        // F5 and F6 are both live with id 505. An ambiguous id counts as no match here and returns
        // false, whereas two rows at one place make the path look-ups throw.
        QTest::newRow("two live files with the id") << qulonglong(505) << false << QString();
        // The id belongs to X1, a live folder of the second space, so a search that ignored the
        // space would find it.
        QTest::newRow("only in another space") << qulonglong(506) << true << QString();
        QTest::newRow("no id") << qulonglong(0) << false << QString();
    }
    void liveEntryWithFSID()
    {
        QFETCH(qulonglong, fsid);
        QFETCH(bool, directory);
        QFETCH(QString, found);
        // F1 and F2 are not listed because init() seeds them with their ids, 77 and the 64-bit
        // value. F5 and F6 get the same id on purpose.
        const QList<QPair<unsigned int, int>> ids {{m_Tree.fileId("D1"), 501}, {m_Tree.fileId("D2"), 502},
            {m_Tree.fileId("F3"), 503}, {m_Tree.fileId("F4"), 504}, {m_Tree.fileId("F5"), 505},
            {m_Tree.fileId("F6"), 505}, {m_Tree.fileId("D3"), 507}};
        for (const auto &id : ids) {
            QVERIFY(m_Fixture->exec(
                QStringLiteral("UPDATE tbl_file SET FSID = %1 WHERE ID = %2").arg(id.second).arg(id.first)));
        }
        // m_Tree knows only the ids of the first space, so X1 is addressed by its global id and by
        // not belonging to that space.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET FSID = 506 WHERE GlobalID = 'X1' AND SpaceID <> %1")
                .arg(m_Tree.spaceId)));
        QString path = QStringLiteral("untouched");
        QString name = path;
        unsigned int localID = cUntouched;
        const bool result = directory ? api().liveFolderWithFSID(m_Tree.spaceId, fsid, path, name, localID)
                                      : api().liveFileWithFSID(m_Tree.spaceId, fsid, path, name, localID);
        QCOMPARE(result, !found.isEmpty());
        // Folds the three outputs into the form of the found column. The row id is mapped back to
        // its global id, so the live file with id 77 gives "/docs/|a.txt|F1". The outputs are not
        // examined when nothing is found.
        if (result)
            QCOMPARE(QStringList({path, name, QString::fromLatin1(m_Tree.files.key(localID))})
                         .join(QLatin1Char('|')),
                found);
    }

    // ---- the version present in the space folder ----

    void resetEmptyListChangesNothing()
    {
        // An empty list returns false, leaves no transaction open and does not touch the version
        // recorded for F1.
        QVERIFY(!api().resetCurrentVersionInFSID(m_Tree.spaceId, "/tmp/qvt-space", {}));
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(versionInFS("F1"), QString::number(m_Tree.versionId("V1")));
    }

    void resetClearsTheListedFiles()
    {
        // Has to exist before the call, as it collects the log lines counted below.
        TestSupport::LogCapture log;
        // The part after the space folder gives path and name, so the first entry becomes "/docs/"
        // and "a.txt". The second has no row and the third only a trashed one; both are logged as
        // not existing and skipped, and the call still succeeds for the first.
        QVERIFY(api().resetCurrentVersionInFSID(m_Tree.spaceId, "/tmp/qvt-space",
            {"/tmp/qvt-space/docs/a.txt", "/tmp/qvt-space/docs/none", "/tmp/qvt-space/docs/trashed"}));
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(versionInFS("F1"), QStringLiteral("N"));
        QCOMPARE(log.text().count(QStringLiteral("does not exist")), 2);
        // Only the space of the call.
        QCOMPARE(m_Fixture->count(
                     "SELECT COUNT(*) FROM tbl_file WHERE CurrentVersionInFSID IS NULL AND Name = 'a.txt'"),
            1);
    }

    void resetFailureRollsBackEverything()
    {
        // Gives F2 a recorded version too, so that a lost rollback would show on either file. Only
        // the number matters; that V1 is a version of F1 plays no part.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                    .arg(m_Tree.versionId("V1"))
                                    .arg(m_Tree.fileId("F2"))));
        int updates = 0;
        // Lets the first UPDATE pass and fails the second with 1213, MySQL's deadlock code. Other
        // statements leave through the first condition without being counted, and a default
        // QSqlError means that no fault is injected.
        api().dbConnection().setFaultHook([&](const QString &statement, int) {
            if (!statement.startsWith(QLatin1String("UPDATE")) || ++updates < 2)
                return QSqlError();
            return QSqlError(QStringLiteral("injected"), QStringLiteral("deadlock"),
                QSqlError::StatementError, QStringLiteral("1213"));
        });
        auto e = thrown([&] {
            api().resetCurrentVersionInFSID(
                m_Tree.spaceId, "/tmp/qvt-space", {"/tmp/qvt-space/docs/a.txt", "/tmp/qvt-space/docs/b.txt"});
        });
        // Removed before the checks, because the hook refers to the local counter while the
        // connection lives on, and a failing check returns from the function at once.
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        // Asked once: nothing is repeated after a deadlock.
        QCOMPARE(updates, 2);
        QVERIFY(!api().dbConnection().isInTransaction());
        // The UPDATE for F1 had already gone through when the second one failed, so its old value
        // proves that the rollback covered the whole list.
        QCOMPARE(versionInFS("F1"), QString::number(m_Tree.versionId("V1")));
        QCOMPARE(versionInFS("F2"), QString::number(m_Tree.versionId("V1")));
    }

    void resetInsideTheCallersTransaction()
    {
        // With a transaction already open the call must work inside it and neither commit nor end
        // it. The caller's rollback then brings the cleared version of F1 back.
        api().dbConnection().startTransaction();
        QVERIFY(
            api().resetCurrentVersionInFSID(m_Tree.spaceId, "/tmp/qvt-space", {"/tmp/qvt-space/docs/a.txt"}));
        QVERIFY(api().dbConnection().isInTransaction());
        api().dbConnection().rollbackTransaction();
        QCOMPARE(versionInFS("F1"), QString::number(m_Tree.versionId("V1")));
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPathLookups)
#include "tst_pathlookups.moc"
