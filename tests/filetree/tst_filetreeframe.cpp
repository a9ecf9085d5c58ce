// The frame every changing file-tree operation runs in (owned or joined
// transaction, events handed back only after success), the errors of the
// file-tree access object, the duplicate checks after an insert and the
// conversion into database time.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQDateTimeConverter.h"

#include <QSqlError>
#include <QtTest>

using namespace DBAPITest;
using TestSupport::thrown;

namespace {

// Opens the protected parts of the access object to the test.
class CFrameProbe : public CDBFileSystemAPI
{
public:
    using CDBFileSystemAPI::CDBFileSystemAPI;
    using CDBFileSystemAPI::checkEntryDuplicate;
    using CDBFileSystemAPI::checkVersionNumberDuplicate;
    using CDBFileSystemAPI::connectionName;
    using CDBFileSystemAPI::inFileTreeFrame;
    using CDBFileSystemAPI::throwDirectoryExists;
    using CDBFileSystemAPI::throwFileSystemError;
};

// The code is the server's native error number as text, the form in which QSqlError carries it.
QSqlError injected(const char *code)
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"), QSqlError::StatementError,
        QLatin1String(code));
}

} // namespace

// init() gives each test the same starting point, one file whose version is in the space folder.
// The tests run change() inside a frame and then ask changed() whether it reached the database.
class TestFileTreeFrame : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CFrameProbe> m_Api;
    // Seeded anew by init(), so its ids are valid for the running test only.
    SSeeded m_Tree;

    CFrameProbe &api() { return *m_Api; }
    // The change every body below makes: the file's version leaves the folder.
    void change() { api().setCurrentVersionInFS(m_Tree.spaceId, m_Tree.fileId("F1"), 0); }
    // Looks through the fixture and not through api(), so a change in a transaction that api()
    // still has open does not count; joinedTransaction() depends on that. The 0 passed by change()
    // is stored as NULL, hence the IS NULL.
    bool changed() const
    {
        return m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE ID = %1 AND "
                                               "CurrentVersionInFSID IS NULL")
                                    .arg(m_Tree.fileId("F1")))
            == 1;
    }
    [[noreturn]] void fail() { api().throwFileSystemError("test", QStringLiteral("Error: test"), "test"); }
    // Creates the events on the heap. After a successful frame they belong to the test, which has
    // to pass them to deleteEvent().
    static QList<AEvent *> twoEvents() { return {new CEventFolderCreated(), new CEventFolderCreated()}; }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("ftframe");
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CFrameProbe>(
            CDBFileSystemAPI::threadConnectionName(), m_Fixture->dataBaseName());
        m_Api->initialize();
    }
    void init()
    {
        QVERIFY(m_Fixture->clear());
        m_Tree = m_Fixture->seed({file("/", "f", "F1"), version("F1", "V1", 1), current("F1", "V1")});
    }
    // Runs after a failed test too, when an early return may have left a hook or a transaction
    // behind. The hook goes first: it may refer to local variables of the finished test, and it
    // would otherwise be asked about the rollback.
    void cleanup()
    {
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        if (api().dbConnection().isInTransaction())
            api().dbConnection().rollbackTransaction();
    }
    void cleanupTestCase()
    {
        m_Api.reset();
        m_Fixture.reset();
    }

    // Outside a worker thread the name ends in -1. The expected error messages further down
    // contain this same name.
    void connectionNameOutsideAWorkerThread()
    {
        QCOMPARE(CDBFileSystemAPI::threadConnectionName(), QStringLiteral("MainThread_-1"));
        QCOMPARE(api().connectionName(), QStringLiteral("MainThread_-1"));
    }

    void ownedTransaction_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("commitFails");
        QTest::newRow("success commits") << false << false;
        QTest::newRow("failure rolls back") << true << false;
        QTest::newRow("failed commit rolls back") << false << true;
    }
    // No transaction is open on entry, so the frame has to start one and end it itself. The change
    // must be in the database exactly when no exception came out, and the events must survive
    // under the same condition.
    void ownedTransaction()
    {
        QFETCH(bool, fails);
        QFETCH(bool, commitFails);
        if (commitFails)
            api().dbConnection().setFaultHook([](const QString &statement, int) {
                // Matches the bare COMMIT, so the body has run to its end and the change is made
                // before the fault strikes.
                return statement == QLatin1String("COMMIT") ? injected("1180") : QSqlError();
            });
        QList<AEvent *> events;
        auto e = thrown([&] {
            api().inFileTreeFrame(events, [&] {
                // Filled inside the body, because the frame refuses a list that holds events on
                // entry.
                events = twoEvents();
                change();
                if (fails)
                    fail();
                return true;
            });
        });
        QCOMPARE(bool(e), fails || commitFails);
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(changed(), !e);
        // Two events after success, none after a failure: events about a change that was rolled
        // back must not reach the caller.
        QCOMPARE(events.size(), e ? 0 : 2);
        for (AEvent *event : events)
            IGuardedEmit::deleteEvent(event);
    }

    void joinedTransaction()
    {
        api().dbConnection().startTransaction();
        // The variant without an event list, for operations that report nothing.
        QVERIFY(api().inFileTreeFrame([&] {
            change();
            return true;
        }));
        QVERIFY(api().dbConnection().isInTransaction());
        QVERIFY(!changed()); // not committed: the caller's transaction is still open

        QList<AEvent *> events;
        auto e = thrown([&] {
            api().inFileTreeFrame(events, [&] {
                events = twoEvents();
                fail();
                return true;
            });
        });
        QVERIFY(e);
        QCOMPARE(QString::fromLatin1(e->getExceptionMessage()), QStringLiteral("Error: test"));
        // The events are dropped even though the transaction stays open; whether it is committed
        // later makes no difference to them.
        QVERIFY(events.isEmpty());
        // Neither committed nor rolled back: that is the owner's part.
        QVERIFY(api().dbConnection().isInTransaction());
        api().dbConnection().commitTransaction();
        // The change of the first frame is still there, which shows that the failure in the second
        // one did not roll back the shared transaction.
        QVERIFY(changed());
    }

    void anyExceptionEmptiesTheEvents()
    {
        QList<AEvent *> events;
        bool caught = false;
        try {
            api().inFileTreeFrame(events, [&] {
                events = twoEvents();
                change();
                // An int belongs to no exception class, so this shows that rollback and clearing
                // do not depend on the type thrown. The unreachable return after it gives the
                // lambda its bool result.
                throw 7;
                return true;
            });
        } catch (int value) {
            caught = value == 7;
        }
        QVERIFY(caught);
        QVERIFY(events.isEmpty());
        QVERIFY(!api().dbConnection().isInTransaction());
        QVERIFY(!changed());
    }

    void nonEmptyEventListIsRefused()
    {
        int asked = 0;
        // Counts the statements and lets them through. A count of 0 below proves that the list is
        // checked before a transaction is started.
        api().dbConnection().setFaultHook([&](const QString &, int) {
            ++asked;
            return QSqlError();
        });
        QList<AEvent *> events = twoEvents();
        bool ran = false;
        auto e = thrown([&] {
            api().inFileTreeFrame(events, [&] {
                ran = true;
                return true;
            });
        });
        QVERIFY(e);
        QVERIFY(
            QString::fromLatin1(e->getExceptionMessage()).contains(QLatin1String("\"events.isEmpty()\"")));
        QVERIFY(!ran);
        QCOMPARE(asked, 0);
        QVERIFY(!api().dbConnection().isInTransaction());
        // A refused list stays with the caller untouched, so the test has to delete the events
        // itself.
        QCOMPARE(events.size(), 2);
        for (AEvent *event : events)
            IGuardedEmit::deleteEvent(event);
    }

    void fileSystemErrors_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("plain") << QStringLiteral("/a/b/")
                               << QByteArray("Error: Path /a/b/ does not exists. [MainThread_-1]");
        // Latin-1: what it cannot hold becomes "?".
        QTest::newRow("latin-1") << QString::fromUtf8("/\xc3\xa4\xe2\x82\xac/")
                                 << QByteArray("Error: Path /\xe4?/ does not exists. [MainThread_-1]");
    }
    // A general error has no cause and carries -1 for both codes. It must not be a
    // CDBDirectoryExists, since callers tell the two apart by type.
    void fileSystemErrors()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, message);
        auto e = thrown<Exceptions::CDBFileSystemException>([&] {
            api().throwFileSystemError("getPath",
                QStringLiteral("Error: Path %1 does not exists. [%2]").arg(folder, api().connectionName()),
                "Path does not exist in Database");
        });
        QVERIFY(e);
        QCOMPARE(e->getExceptionMessage(), message);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("Path does not exist in Database"));
        QCOMPARE(e->getPrimaryErrorCode(), -1);
        QCOMPARE(e->getSecondaryErrorCode(), -1);
        QVERIFY(!e->getCause());
        QVERIFY(!dynamic_cast<Exceptions::CDBDirectoryExists *>(e.get()));
        const QString what = QString::fromLatin1(e->what());
        QVERIFY(what.contains(QLatin1String("CDBFileSystemException")));
        QVERIFY(what.contains(QLatin1String("High level general filesystem exception")));
    }

    void directoryExistsError()
    {
        // Caught here as the general exception and then cast, which shows that a handler for
        // CDBFileSystemException also receives this special case.
        auto e = thrown<Exceptions::CDBFileSystemException>([&] {
            api().throwDirectoryExists("make",
                QStringLiteral("Error: Directory %1%2 already exists. [%3]")
                    .arg(QStringLiteral("/a/"), QStringLiteral("b"), api().connectionName()));
        });
        QVERIFY(e);
        QVERIFY(dynamic_cast<Exceptions::CDBDirectoryExists *>(e.get()));
        QCOMPARE(
            e->getExceptionMessage(), QByteArray("Error: Directory /a/b already exists. [MainThread_-1]"));
        QVERIFY(!e->getSubException() || !*e->getSubException());
        QCOMPARE(e->getPrimaryErrorCode(), -1);
        QCOMPARE(e->getSecondaryErrorCode(), -1);
        QVERIFY(
            QString::fromLatin1(e->what()).contains(QLatin1String("Directory already exists in Database")));
    }

    void duplicateChecks()
    {
        // One row at the place: nothing to report.
        api().checkEntryDuplicate("insert", m_Tree.spaceId, QStringLiteral("/"), QStringLiteral("f"), false);
        api().checkVersionNumberDuplicate("insert", m_Tree.spaceId, m_Tree.fileId("F1"));

        // The second file has the same path and name in the same space, and the version inserted
        // next repeats number 1 for F1. Both are put in past the access object, as another
        // connection might do it.
        m_Fixture->seed({file("/", "f", "F2")}, m_Tree.spaceId);
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, VersionNo, Flags) "
                           "VALUES (%1, %2, 'V2', 1, 0)")
                .arg(m_Tree.spaceId)
                .arg(m_Tree.fileId("F1"))));
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            api().checkEntryDuplicate(
                "insert", m_Tree.spaceId, QStringLiteral("/"), QStringLiteral("f"), false);
        });
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), 30);
        QCOMPARE(e->getSecondaryErrorCode(), 301);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("Concurrent duplicate insertion."));
        QVERIFY(e->getExceptionMessage().startsWith("[MainThread_-1"));
        // The entry check wraps a cause with codes 20 and 203. The version check below reports the
        // same outer codes 30 and 301 but has none, so code that reads getCause() must allow for
        // null.
        QVERIFY(e->getCause());
        QCOMPARE(e->getCause()->getPrimaryErrorCode(), 20);
        QCOMPARE(e->getCause()->getSecondaryErrorCode(), 203);

        e = thrown<Exceptions::CDBAPIException>(
            [&] { api().checkVersionNumberDuplicate("insert", m_Tree.spaceId, m_Tree.fileId("F1")); });
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), 30);
        QCOMPARE(e->getSecondaryErrorCode(), 301);
        QVERIFY(!e->getCause());
    }

    void databaseTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<double>("expected");
        const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime later(QDate(2021, 6, 7), QTime(8, 9, 10, 456), Qt::UTC);
        QTest::newRow("epoch") << epoch << 0.0;
        QTest::newRow("milliseconds") << epoch.addMSecs(123) << 123.0;
        // Milliseconds since 1970 as a double: the whole seconds times 1000 plus the 456 ms of the
        // time above. The next row is the same instant in local time and must give the same
        // number.
        QTest::newRow("later") << later << double(later.toSecsSinceEpoch()) * 1000.0 + 456.0;
        QTest::newRow("later in local time")
            << later.toLocalTime() << double(later.toSecsSinceEpoch()) * 1000.0 + 456.0;
        // An hour before 1970 is -3600 s. Forced into 32 unsigned bits that would be 4294963696 s,
        // a date in 2106, so earlier times are set to 0 instead.
        QTest::newRow("before 1970 is not 2106") << epoch.addSecs(-3600) << 0.0;
        // An invalid time gives 0 as well, so the result does not tell it from the epoch itself.
        QTest::newRow("invalid") << QDateTime() << 0.0;
    }
    void databaseTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(double, expected);
        QCOMPARE(CQDateTimeConverter::convertQDateTimeToDouble(time), expected);
    }
};

QTEST_GUILESS_MAIN(TestFileTreeFrame)
#include "tst_filetreeframe.moc"
