// The transfer manager hosts the log poller: one poller in its own thread
// however often it is asked, a clean stop, and what the manager makes of the
// poller's results for the transfer list and the user.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/ReaderWriter/CLogPoller.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Builds transfer managers on a fixture database and checks them from outside, through logPoller()
// and spies on the manager's signals. Some tests start a real poller with initLogPoller() and wait
// for it with the QTRY macros; others call the manager's slots directly and need no poller. The
// database and the server setting from initTestCase() are shared, while each manager belongs to
// one test or one data row. Where a test stops its poller itself, it emits doTermination() first
// and calls terminateLogPoller() after it.
class TstLogPollerHosting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneRunningPollerAndACleanStop();
    void logReadMessages_data();
    void logReadMessages();
    void pollerResultsAreRelayed();
    void pollingEndStartsAPass();
    void stopWithoutAStartAndEndWithoutAStop();

private:
    // Opened once in initTestCase() and not cleared between tests; the managers get its name and
    // not this object.
    std::unique_ptr<DBAPITest::CFixture> m_Db;
};

void TstLogPollerHosting::initTestCase()
{
    m_Db = std::make_unique<DBAPITest::CFixture>("logpollerhosting");
    // A failure here ends the run: Qt Test calls no test function once initTestCase() has failed.
    QVERIFY(m_Db->isValid());
    // The poller also polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    // QSignalSpy and queued connections between threads store arguments by meta type, so the enums
    // have to be registered before the first spy or poller exists.
    CTransferMessageCodes::registerMetaTypes();
    qRegisterMetaType<AProtocol::TInternalErrorType>("AProtocol::TInternalErrorType");
}

void TstLogPollerHosting::oneRunningPollerAndACleanStop()
{
    CTransferManager manager(nullptr, m_Db->dataBaseName());
    manager.initLogPoller();
    CLogPoller *poller = manager.logPoller();
    QVERIFY(poller);
    // The poller leaves the created state in its own thread.
    QTRY_VERIFY(poller->getState() >= CLogPoller::eStarted);
    // The poller object's thread decides where its queued slots run, so this shows that its work
    // does not land in the caller's event loop.
    QVERIFY(poller->thread() != QThread::currentThread());
    // A second call while a poller runs must keep it: the pointer compare would notice a
    // replacement, which would leave two pollers on one database.
    manager.initLogPoller();
    QCOMPARE(manager.logPoller(), poller);

    // The signal goes out while the poller still exists. After terminateLogPoller() the manager
    // holds no poller, so the local pointer must not be used from here on.
    emit manager.doTermination();
    manager.terminateLogPoller();
    QVERIFY(!manager.logPoller());
}

void TstLogPollerHosting::logReadMessages_data()
{
    // Both enums travel as int, which lets the message column also hold a value that is no message
    // code.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("message");
    QTest::newRow("write") << int(AProtocol::eWritingDestination)
                           << int(CTransferMessageCodes::eMsgUnableToWrite);
    QTest::newRow("authentication") << int(AProtocol::eAuthenticationFailed)
                                    << int(CTransferMessageCodes::eMsgAuthenticationFailed);
    QTest::newRow("panic") << int(AProtocol::eServerPanic)
                           << int(CTransferMessageCodes::eMsgServerLoadTooHigh);
    QTest::newRow("depot") << int(AProtocol::eDepotNotFound)
                           << int(CTransferMessageCodes::eMsgDepotFileNotFound);
    // This error and the next share the general network message, so the message alone does not
    // tell which error came in.
    QTest::newRow("forbidden") << int(AProtocol::eForbidden)
                               << int(CTransferMessageCodes::eMsgUnknownNetworkError);
    QTest::newRow("expectation") << int(AProtocol::eExpectationFailed)
                                 << int(CTransferMessageCodes::eMsgUnknownNetworkError);
    // -100 marks the row that must give no signal; logReadMessages() branches on it.
    QTest::newRow("slot not ready") << int(AProtocol::eMessageWaitForSlot) << -100;
}

void TstLogPollerHosting::logReadMessages()
{
    QFETCH(int, error);
    QFETCH(int, message);
    CTransferManager manager(nullptr, m_Db->dataBaseName());
    QSignalSpy messages(&manager, &CTransferManager::doTransferMessage);
    QSignalSpy rows(&manager, &CTransferManager::doNewBlobInProgress);
    // The slot is called directly, so the spies can be compared without waiting. The number 17 has
    // to come back as the text "17", in argument 1 of the message and in argument 2 of the list
    // row.
    manager.onLogFailedInternal(17, AProtocol::TInternalErrorType(error));
    if (message == -100) {
        // A slot the poller waits for is not shown.
        QCOMPARE(messages.size(), 0);
        QCOMPARE(rows.size(), 0);
        return;
    }
    QCOMPARE(messages.size(), 1);
    QCOMPARE(int(messages.at(0).at(0).value<CTransferMessageCodes::TTransferMessage>()), message);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("17"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(2).toString(), QStringLiteral("17"));
    QCOMPARE(rows.at(0).at(5).toUInt(), 2u);
}

void TstLogPollerHosting::pollerResultsAreRelayed()
{
    CTransferManager manager(nullptr, m_Db->dataBaseName());
    manager.initLogPoller();
    CLogPoller *poller = manager.logPoller();
    QVERIFY(poller);
    QSignalSpy files(&manager, &CTransferManager::newMessageFile);
    QSignalSpy messages(&manager, &CTransferManager::doTransferMessage);
    QSignalSpy counts(&manager, &CTransferManager::doNewTransferCount);
    QSignalSpy damaged(&manager, &CTransferManager::doDamagedMessage);
    // The poller's signals are emitted by hand from the test's thread. The QTRY compares below run
    // the event loop, so the checks hold whether the manager receives them directly or queued.
    emit poller->doDamagedMessage(9, QStringLiteral("12"), QStringLiteral("anna"), QStringLiteral("laptop"),
        QDateTime(), QStringList {QStringLiteral("a.txt")});
    emit poller->doNewMessageFile(5, 9, QStringLiteral("M1"), false);
    // Finished and failed are sent for the same id, in this order; the two messages are told apart
    // below by their index.
    emit poller->doLogFinished(9);
    emit poller->doLogFailed(9);
    QTRY_COMPARE(files.size(), 1);
    QCOMPARE(files.at(0).at(2).toString(), QStringLiteral("M1"));
    // A damaged message given up goes on to the core, which tells the person.
    QTRY_COMPARE(damaged.size(), 1);
    QCOMPARE(damaged.at(0).at(2).toString(), QStringLiteral("anna"));
    QCOMPARE(damaged.at(0).at(5).toStringList(), QStringList {QStringLiteral("a.txt")});
    QTRY_COMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).at(0).value<CTransferMessageCodes::TTransferMessage>(),
        CTransferMessageCodes::eMsgTransferDone);
    QCOMPARE(messages.at(1).at(0).value<CTransferMessageCodes::TTransferMessage>(),
        CTransferMessageCodes::eMsgUnknownNetworkError);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.at(0).at(0).toInt(), 8);
    QCOMPARE(counts.at(0).at(1).toBool(), false);
    emit manager.doTermination();
    manager.terminateLogPoller();
}

void TstLogPollerHosting::pollingEndStartsAPass()
{
    CTransferManager manager(nullptr, m_Db->dataBaseName());
    QSignalSpy polling(&manager, &CTransferManager::doStartPolling);
    // Both changes are passed on with their flag as it came: true first, then false, one
    // doStartPolling each.
    manager.onLogPollerChanged(true);
    manager.onLogPollerChanged(false);
    QCOMPARE(polling.size(), 2);
    QCOMPARE(polling.at(0).at(0).toBool(), true);
    QCOMPARE(polling.at(1).at(0).toBool(), false);
}

void TstLogPollerHosting::stopWithoutAStartAndEndWithoutAStop()
{
    {
        CTransferManager manager(nullptr, m_Db->dataBaseName());
        // Stopping must cope with there being no poller. The block then destroys the manager,
        // which covers the destructor without a poller as well.
        manager.terminateLogPoller();
        QVERIFY(!manager.logPoller());
    }
    // A manager that goes while its poller runs ends the poller's thread first.
    auto manager = std::make_unique<CTransferManager>(nullptr, m_Db->dataBaseName());
    manager->initLogPoller();
    QVERIFY(manager->logPoller());
    // Waiting for the started state makes sure that the reset below meets a running poller and not
    // one still on its way up.
    QTRY_VERIFY(manager->logPoller()->getState() >= CLogPoller::eStarted);
    // Neither doTermination() nor terminateLogPoller() came before, so the destructor has to do
    // the whole stop. Qt aborts the process when a running QThread is destroyed, so a mistake here
    // would end the test program instead of failing a compare.
    manager.reset();
}

QTEST_GUILESS_MAIN(TstLogPollerHosting)
#include "tst_logpollerhosting.moc"
