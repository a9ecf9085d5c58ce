// The archiver's group look: one read answers, for each item, what the single path look
// (pathExists) and the single file-system id look (liveFileWithFSID) answer, for every kind of
// row the single looks tell apart, one item at a time and all items in one read.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QtTest>

using namespace DBAPITest;
using TestSupport::thrown;

namespace {

// An item asked about: its place and its id on disk.
struct SItem
{
    // An entry's place is its folder path with a slash at both ends plus its name, so "/docs/" and
    // "a.txt". The root is the one exception: an empty path and the name "/".
    QString path;
    QString name;
    // 0 stands for an item without an id on disk; such rows still go through the id look.
    quint64 fsID = 0;
};

} // namespace

// The single looks serve as the reference: no expected answer is written down, both sides are
// turned into the same short text and compared. CTwoSpaceTest supplies the two seeded spaces, the
// fixture and the api. QObject has to stay the first base class, as moc requires.
class TestGroupLooks : public QObject, private CTwoSpaceTest
{
    Q_OBJECT

    QList<SItem> m_Items;

    // Turns a row id back into the key it was seeded under, so a failed comparison reads "F1" and
    // not a number that changes from run to run. An id that was not seeded in the first space is
    // shown as the number itself, so it still differs from every key.
    QString nameOfFile(unsigned int id) const
    {
        const QByteArray key = m_A.files.key(id);
        return key.isEmpty() ? QString::number(id) : QString::fromLatin1(key);
    }

    // What the single looks say of an item.
    QString singleLooks(const SItem &item)
    {
        QString place;
        unsigned int id = 0;
        bool isDirectory = false;
        bool found = false;
        // Raising is one of the answers under test, not an error: two live rows at one place make
        // the single look throw, and the text becomes "raises".
        if (thrown([&] {
                found = api().pathExists(m_A.spaceId, item.path, item.name, id, isDirectory, false);
            })) {
            place = QStringLiteral("raises");
        } else {
            place = found ? QStringLiteral("%1 %2").arg(isDirectory ? "dir" : "file", nameOfFile(id))
                          : QStringLiteral("none");
        }
        QString path;
        QString name;
        unsigned int fileID = 0;
        const bool live = api().liveFileWithFSID(m_A.spaceId, item.fsID, path, name, fileID);
        // The place's answer stands before the bar and the id's after it. The file F1 asked for by
        // its own place and id gives "file F1|F1 /docs/a.txt"; asked for at a new place with the
        // same id it gives "none|F1 /docs/a.txt".
        return place + QLatin1Char('|')
            + (live ? QStringLiteral("%1 %2%3").arg(nameOfFile(fileID), path, name) : QStringLiteral("none"));
    }

    // The same from a group look's answer.
    QString groupLook(const CDBAPI::SItemLookAnswer &answer) const
    {
        // The group look cannot throw for one item without losing the others, so it reports the
        // number of rows at the place. More than one is read as the single look's exception.
        const QString place = answer.placeRows > 1 ? QStringLiteral("raises")
            : answer.placeRows == 1                ? QStringLiteral("%1 %2").arg(
                                 answer.placeIsDirectory ? "dir" : "file", nameOfFile(answer.placeID))
                                    : QStringLiteral("none");
        // Only exactly one row counts as found. An id held by two files is as good as none, just
        // like an id held by nobody.
        return place + QLatin1Char('|')
            + (answer.fsIDRows == 1 ? QStringLiteral("%1 %2%3").arg(
                   nameOfFile(answer.fsIDFileID), answer.fsIDPath, answer.fsIDName)
                                    : QStringLiteral("none"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(openDatabase("grouplooks"));
        m_Api = std::make_unique<CDBFileSystemAPI>(QStringLiteral("looks"), fixture().dataBaseName());
        m_Api->initialize();
        // The seeds keep the two kinds of ambiguity apart: T1 and T2 share a place but have ids 14
        // and 15, while S1 and S2 share id 16 at different places. The second list goes to the
        // other space and must never show up in an answer for the first.
        QVERIFY(seedSpaces(
            {
                dir(QStringLiteral("/"), QStringLiteral("docs"), "D1", 0),
                file(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "F1", 0, 11),
                file(QStringLiteral("/docs/"), QStringLiteral("conflicted.txt"), "F2", 4, 12),
                file(QStringLiteral("/docs/"), QStringLiteral("deleted.txt"), "F3", 2, 13),
                file(QStringLiteral("/docs/"), QStringLiteral("twin"), "T1", 0, 14),
                file(QStringLiteral("/docs/"), QStringLiteral("twin"), "T2", 0, 15),
                file(QStringLiteral("/docs/"), QStringLiteral("same1"), "S1", 0, 16),
                file(QStringLiteral("/docs/"), QStringLiteral("same2"), "S2", 0, 16),
                dir(QStringLiteral("/docs/"), QStringLiteral("folder"), "D2", 0),
                file(QStringLiteral("/docs/"), QStringLiteral("Mixed Case.txt"), "F4", 0, 17),
                file(QStringLiteral("/"), QStringLiteral("it's.txt"), "F5", 0, 18),
            },
            {file(QStringLiteral("/docs/"), QStringLiteral("b.txt"), "BF1", 0, 21)}));
        // The folder row carries an id too: the id look asks for files only.
        QVERIFY(fixture().exec(
            QStringLiteral("UPDATE tbl_file SET FSID = 19 WHERE SpaceID = %1 AND Name = 'folder'")
                .arg(m_A.spaceId)));
    }
    void cleanupTestCase() { close(); }

    void sameAsTheSingleLooks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qulonglong>("fsID");
        QTest::newRow("a live file, its own id") << "/docs/"
                                                 << "a.txt" << qulonglong(11);
        QTest::newRow("a new place, the id of a file elsewhere") << "/"
                                                                 << "moved.txt" << qulonglong(11);
        QTest::newRow("a conflicted file") << "/docs/"
                                           << "conflicted.txt" << qulonglong(12);
        QTest::newRow("a deleted file's place and id") << "/docs/"
                                                       << "deleted.txt" << qulonglong(13);
        // Id 14 belongs to T1 alone, so the place half raises while the id half still has an
        // answer.
        QTest::newRow("two live files at one place") << "/docs/"
                                                     << "twin" << qulonglong(14);
        QTest::newRow("one id on two files") << "/"
                                             << "new.txt" << qulonglong(16);
        QTest::newRow("a folder, its id") << "/docs/"
                                          << "folder" << qulonglong(19);
        QTest::newRow("the name in another case") << "/docs/"
                                                  << "mixed case.TXT" << qulonglong(0);
        QTest::newRow("a quote in the name") << "/"
                                             << "it's.txt" << qulonglong(18);
        QTest::newRow("only in the other space") << "/docs/"
                                                 << "b.txt" << qulonglong(21);
        QTest::newRow("nothing, no id") << "/none/"
                                        << "x" << qulonglong(0);
        QTest::newRow("the root") << ""
                                  << "/" << qulonglong(0);
    }

    void sameAsTheSingleLooks()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(qulonglong, fsID);
        SItem item {path, name, fsID};
        // Slots run in the order they are declared, and allItemsInOneRead reuses what is gathered
        // here, so this test must stay above it. The item is added before any check, so a row that
        // fails is still part of the large read.
        m_Items.append(item);
        CDBAPI::SItemLookRequest request;
        request.path = path;
        request.name = name;
        request.fsID = fsID;
        QVector<CDBAPI::SItemLookAnswer> answers;
        QVERIFY(api().lookAtItems(m_A.spaceId, {request}, answers));
        // Checked before first() is called, which needs a list that is not empty.
        QCOMPARE(answers.size(), 1);
        QCOMPARE(groupLook(answers.first()), singleLooks(item));
    }

    // Every row's item in one read, several times over (beyond one statement's items), in order.
    void allItemsInOneRead()
    {
        // Guards against a pass over an empty list: started on its own, without the test above
        // having filled the list, this one stops here.
        QVERIFY(m_Items.size() >= 10);
        QVector<CDBAPI::SItemLookRequest> requests;
        QStringList expected;
        // Twelve data rows times eight rounds make 96 requests. Each item therefore appears
        // repeatedly, and every repetition needs its own answer at its own position.
        for (int round = 0; round < 8; ++round) {
            for (const SItem &item : qAsConst(m_Items)) {
                CDBAPI::SItemLookRequest request;
                request.path = item.path;
                request.name = item.name;
                request.fsID = item.fsID;
                requests.append(request);
                expected << singleLooks(item);
            }
        }
        QVector<CDBAPI::SItemLookAnswer> answers;
        QVERIFY(api().lookAtItems(m_A.spaceId, requests, answers));
        QStringList got;
        for (const CDBAPI::SItemLookAnswer &answer : qAsConst(answers))
            got << groupLook(answer);
        // Comparing the whole lists also covers the number of answers and their order.
        QCOMPARE(got, expected);
    }
};

QTEST_MAIN(TestGroupLooks)
#include "tst_grouplooks.moc"
