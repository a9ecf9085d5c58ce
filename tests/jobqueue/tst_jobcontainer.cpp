// The transfer commands and the job container: what is handed out next
// (uploads per space in queue order, a package only at the front of its space,
// then downloads, then deletes), retries, offline and erroneous spaces, removal
// of running commands into the garbage, and the counts.
#include "ReaderWriter/HostServerCom/CDelete.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CTransferCommandsList.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "TestSupport.h"
#include "threading/CException.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

quint64 g_NextContainerTestID = 1;

// A blob upload whose operation is the test: abort is counted.
class CAbortCountingBlob : public CTransferCommandUploadBlob
{
public:
    int aborted = 0;
    void abort() override
    {
        ++aborted;
        setInTransfer(false);
    }
};

// A running download whose abort reports its end at once, as a real operation does: what hears
// the report (the transfer manager's failure handling) takes commands out of the container then.
class CReportingDownload : public CTransferCommandDownloadBlob
{
public:
    int aborted = 0;
    std::function<void()> onAbort;
    void abort() override
    {
        ++aborted;
        setInTransfer(false);
        if (onAbort)
            onAbort();
    }
};

// A command of the type given by its letter: B blob, M package, D download, X delete.
TTransferCommandPtr makeCommand(char kind, quint32 spaceID, const QString &globalID)
{
    TTransferCommandPtr command;
    switch (kind) {
    case 'B':
        command.reset(new CTransferCommandUploadBlob());
        break;
    case 'M':
        command.reset(new CTransferCommandSendMessages());
        break;
    case 'D':
        command.reset(new CTransferCommandDownloadBlob());
        break;
    default:
        command.reset(new CTransferCommandDeleteBlob());
        break;
    }
    command->setSpaceID(spaceID);
    command->setGlobalID(globalID);
    command->setCommandID(g_NextContainerTestID++);
    return command;
}

QString idOf(const TTransferCommandPtr &command)
{
    return command ? command->getGlobalID() : QStringLiteral("-");
}

} // namespace

class TstJobContainer : public QObject
{
    Q_OBJECT

    CJobContainer *c() { return CJobContainer::instance(); }
    // The commands of a test function: none may be left running (their abort
    // needs an operation they do not have).
    QList<TTransferCommandPtr> m_Made;

    // Queues "<space>:<kind><name>" items, e.g. "1:B b1".
    QHash<QString, TTransferCommandPtr> queue(const QStringList &items)
    {
        QHash<QString, TTransferCommandPtr> made;
        for (const QString &item : items) {
            const quint32 space = item.section(QLatin1Char(':'), 0, 0).toUInt();
            const QString rest = item.section(QLatin1Char(':'), 1);
            TTransferCommandPtr command = makeCommand(rest.at(0).toLatin1(), space, rest.mid(1));
            made.insert(rest.mid(1), command);
            m_Made.append(command);
            c()->addJob(command);
        }
        return made;
    }

    // The scheduler's question: uploads, then downloads, then deletes.
    TTransferCommandPtr next()
    {
        if (TTransferCommandPtr u = c()->getUpload())
            return u;
        if (TTransferCommandPtr d = c()->getDownload())
            return d;
        return c()->getDelete();
    }

private slots:
    void cleanup()
    {
        for (const TTransferCommandPtr &command : qAsConst(m_Made))
            command->setInTransfer(false);
        m_Made.clear();
    }

    void initTestCase() { CSlotManager::instance()->setSlotCount(5); }

    void init()
    {
        c()->abortAll();
        for (quint32 space : {1u, 2u, 3u})
            c()->setSpaceOnline(space);
    }

    void newCommand_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<int>("type");
        QTest::newRow("blob") << 'B' << 0;
        QTest::newRow("download") << 'D' << 1;
        QTest::newRow("delete") << 'X' << 2;
        QTest::newRow("package") << 'M' << 3;
    }
    void newCommand()
    {
        QFETCH(char, kind);
        QFETCH(int, type);
        TTransferCommandPtr command = makeCommand(kind, 1, QStringLiteral("g"));
        QCOMPARE(command->getCommandType(), type);
        QCOMPARE(command->getRetrys(), -1);
        QVERIFY(command->getResetRetrys());
        QVERIFY(!command->isInTransfer() && !command->getFailed() && !command->getSpaceHasError());
        QVERIFY(!command->isTransferOffline() && !command->isPossibleResend());
        QVERIFY(command->isEmptyMessage());
        QVERIFY(!command->getSourceFilePathAndName().isNull());
        QVERIFY(command->getSourceFilePathAndName().isEmpty());
        // Without an operation nothing starts, and the flag stays as it was.
        QVERIFY(TestSupport::thrown<CException>([&] { command->startTransfer(); }));
        QVERIFY(!command->isInTransfer());
        if (type == 3) {
            command->abort();
            command->reset();
            QVERIFY(!command->hostDontSupportRangeRequest());
        }
    }

    // A delete that fails at once, inside its start, reports the failure
    // before the start returns: the scheduler's clearing must come last.
    void deleteFailingAtOnceIsNotLeftRunning()
    {
        TestSupport::LogCapture log;
        CTransferCommandDeleteBlob command;
        command.setCommandID(77);
        auto *operation = new CDelete(nullptr, CTransferUrl2(), 77);
        command.setDelete(operation);
        int failures = 0;
        QVERIFY(connect(operation, &ITransfer::doTransferFailed, operation, [&](quint64) {
            ++failures;
            command.setInTransfer(false);
        }));
        command.startTransfer();
        QCOMPARE(failures, 1);
        QVERIFY(!command.isInTransfer());
        QVERIFY(log.contains(QStringLiteral("No Protocol!")));
    }

    void packageCopyKeepsEventCountOnly()
    {
        CTransferCommandSendMessages package;
        package.setEventCount(7);
        package.appendRelatedBlob(QStringLiteral("/a"), false);
        package.appendRelatedBlob(QStringLiteral("/a"), true);
        QCOMPARE(package.getListOfRelatedBlobs(), (QMap<QString, bool> {{QStringLiteral("/a"), true}}));
        CTransferCommandSendMessages copy(package);
        QCOMPARE(copy.getEventCount(), 7u);
        QVERIFY(copy.getListOfRelatedBlobs().isEmpty());
    }

    void retriesCountDownOnlyWhenPositive()
    {
        TTransferCommandPtr command = makeCommand('B', 1, QStringLiteral("b"));
        command->countRetry();
        QCOMPARE(command->getRetrys(), -1);
        command->setRetrys(2);
        command->countRetry();
        command->countRetry();
        command->countRetry();
        QCOMPARE(command->getRetrys(), 0);
    }

    // The selection table: what successive requests hand out, each command
    // started ("run") or finished and taken out ("done") after it is handed out.
    void selection_data()
    {
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QString>("after"); // run | done
        QTest::addColumn<QStringList>("handedOut");
        QTest::newRow("empty") << QStringList() << "run" << QStringList {"-"};
        QTest::newRow("kinds in order") << QStringList {"1:Xx", "1:Dd", "1:Bb", "1:Mm"} << "done"
                                        << QStringList {"b", "m", "d", "x", "-"};
        QTest::newRow("package waits for its blob")
            << QStringList {"1:Bb", "1:Mm"} << "run" << QStringList {"b", "-"};
        QTest::newRow("package after its blob left")
            << QStringList {"1:Bb", "1:Mm"} << "done" << QStringList {"b", "m", "-"};
        QTest::newRow("spaces do not take turns")
            << QStringList {"1:Bb1", "1:Bb2", "2:Bc1"} << "run" << QStringList {"b1", "c1", "b2", "-"};
        QTest::newRow("downloads behind running uploads")
            << QStringList {"1:Bb", "1:Mm", "1:Dd1", "1:Dd2"} << "run" << QStringList {"b", "d1", "d2", "-"};
    }
    void selection()
    {
        QFETCH(QStringList, queued);
        QFETCH(QString, after);
        QFETCH(QStringList, handedOut);
        queue(queued);
        QStringList got;
        for (int i = 0; i < handedOut.size(); ++i) {
            TTransferCommandPtr command = next();
            got.append(idOf(command));
            if (!command)
                break;
            command->setInTransfer(true);
            if (after == QLatin1String("done")) {
                c()->getAndRemoveUploadByID(command->getCommandID());
                c()->getAndRemoveDownload(command->getCommandID());
                c()->getAndRemoveDelete(command->getCommandID());
            }
        }
        QCOMPARE(got, handedOut);
    }

    // Each of the list's selections, asked again and again while what it handed out is running
    // (flagged in transfer, as the command's start does), hands every command out once.
    void listHandsOutARunningCommandNever_data()
    {
        QTest::addColumn<QString>("selection"); // first | notFailed | notInTransfer
        QTest::addColumn<QStringList>("queued"); // "<kind><name>", a trailing '*': running already
        QTest::addColumn<QStringList>("handedOut");
        QTest::newRow("first: the head, then nothing while it runs")
            << "first" << QStringList {"Bb1", "Bb2"} << QStringList {"b1", "-"};
        QTest::newRow("first: a running head holds the rest back")
            << "first" << QStringList {"Bb1*", "Bb2"} << QStringList {"-"};
        QTest::newRow("not failed: each blob once")
            << "notFailed" << QStringList {"Bb1", "Bb2*", "Bb3"} << QStringList {"b1", "b3", "-"};
        QTest::newRow("not in transfer: downloads once each")
            << "notInTransfer" << QStringList {"Dd1", "Dd2", "Dd3"} << QStringList {"d1", "d2", "d3", "-"};
        QTest::newRow("not in transfer: running ones skipped")
            << "notInTransfer" << QStringList {"Dd1*", "Dd2", "Dd3*"} << QStringList {"d2", "-"};
        QTest::newRow("not in transfer: deletes, all running")
            << "notInTransfer" << QStringList {"Xx1*", "Xx2*"} << QStringList {"-"};
    }
    void listHandsOutARunningCommandNever()
    {
        QFETCH(QString, selection);
        QFETCH(QStringList, queued);
        QFETCH(QStringList, handedOut);
        CTransferCommandsList list;
        for (QString item : queued) {
            const bool running = item.endsWith(QLatin1Char('*'));
            if (running)
                item.chop(1);
            TTransferCommandPtr command = makeCommand(item.at(0).toLatin1(), 1, item.mid(1));
            command->setInTransfer(running);
            m_Made.append(command);
            list.append(command);
        }
        QStringList got;
        // One question more than the commands: a running command must never come back.
        for (int i = 0; i <= queued.size(); ++i) {
            TTransferCommandPtr command = selection == QLatin1String("first") ? list.getFirst()
                : selection == QLatin1String("notFailed")                     ? list.getFirstNotFailed()
                                                                              : list.getFirstNotInTransfer();
            got.append(idOf(command));
            if (!command)
                break;
            QVERIFY2(!command->isInTransfer(), qPrintable(idOf(command)));
            command->setInTransfer(true);
        }
        QCOMPARE(got, handedOut);
    }

    void failedHeadAndExhaustedRetries()
    {
        auto made = queue({"1:Bb", "1:Bc"});
        made["b"]->setFailed(true);
        made["b"]->setRetrys(1);
        QCOMPARE(idOf(c()->getUpload()), QStringLiteral("b")); // the head's failed flag is not looked at
        QCOMPARE(made["b"]->getRetrys(), 0);
        QCOMPARE(idOf(c()->getUpload()), QStringLiteral("c")); // pass 2
        made["c"]->setInTransfer(true);
        QCOMPARE(idOf(c()->getUpload()), QStringLiteral("-"));
        c()->resetInternalErrors();
        QCOMPARE(made["b"]->getRetrys(), -1);
        QVERIFY(!made["b"]->getFailed());
        QCOMPARE(idOf(c()->getUpload()), QStringLiteral("b"));
    }

    void offlineSpacesAreHeldBack()
    {
        auto *runningB = new CAbortCountingBlob();
        runningB->setSpaceID(1);
        runningB->setGlobalID(QStringLiteral("b"));
        runningB->setCommandID(g_NextContainerTestID++);
        c()->addJob(TTransferCommandPtr(runningB));
        auto made = queue({"1:Dd", "2:Bc"});
        made.insert(QStringLiteral("b"), c()->getUploadByGlobalID(QStringLiteral("b")));
        made["b"]->setInTransfer(true);
        CSlotManager::instance()->getSlotIfFree(made["b"]->getCommandID());
        c()->setSpaceOffline(1);
        c()->setSpaceOffline(1);
        QVERIFY(!made["b"]->isInTransfer());
        QCOMPARE(runningB->aborted, 1);
        QVERIFY(made["b"]->isTransferOffline() && made["d"]->isTransferOffline());
        QVERIFY(!CSlotManager::instance()->getActiveIDs().contains(made["b"]->getCommandID()));
        QCOMPARE(idOf(next()), QStringLiteral("c"));
        made["c"]->setInTransfer(true);
        QCOMPARE(idOf(next()), QStringLiteral("-"));
        c()->setSpaceOnline(1);
        QVERIFY(!c()->isSpaceOffline(1));
        QVERIFY(!made["b"]->isTransferOffline() && made["b"]->getRetrys() == -1);
        QCOMPARE(idOf(next()), QStringLiteral("b"));
    }

    void offlineSpaceCountsTheRetry()
    {
        auto made = queue({"1:Bb"});
        made["b"]->setRetrys(3);
        c()->setSpaceOffline(1);
        made["b"]->setTransferOffline(false); // a command the space lookup did not mark
        QCOMPARE(idOf(c()->getUpload()), QStringLiteral("-"));
        QCOMPARE(made["b"]->getRetrys(), 2);
    }

    void spaceErrorExemptsTheFailingCommand()
    {
        auto made = queue({"1:Bb", "1:Dd", "2:Bc"});
        c()->setSpaceHasErrorBySpaceID(1, true, {QStringLiteral("b")});
        QVERIFY(!made["b"]->getSpaceHasError());
        QVERIFY(made["d"]->getSpaceHasError());
        QVERIFY(!made["c"]->getSpaceHasError());
    }

    void removalWhileRunningParksInGarbage()
    {
        auto made = queue({"1:Bb2", "1:Dd", "2:Bc", "1:Xx"});
        auto *running = new CAbortCountingBlob();
        running->setSpaceID(1);
        running->setGlobalID(QStringLiteral("b"));
        running->setCommandID(g_NextContainerTestID++);
        TTransferCommandPtr runningPtr(running);
        c()->addJob(runningPtr);
        QCOMPARE(idOf(c()->getUpload()), QStringLiteral("b2"));
        running->setInTransfer(true);
        QVERIFY(CSlotManager::instance()->getSlotIfFree(running->getCommandID()));
        c()->removeBySpaceID(1);
        QCOMPARE(running->aborted, 1);
        QVERIFY(!CSlotManager::instance()->getActiveIDs().contains(running->getCommandID()));
        QVERIFY(!c()->getUploadByID(running->getCommandID()));
        QCOMPARE(c()->getBlobUploadCount(), 1); // space 2's
        QCOMPARE(c()->getBlobDownloadCount(), 0);
        QVERIFY(c()->getDeleteByID(made["x"]->getCommandID())); // deletes stay
        QVERIFY(c()->deleteFromGarbage(running->getCommandID()));
        QVERIFY(!c()->deleteFromGarbage(running->getCommandID()));
        QVERIFY(!c()->deleteFromGarbage(made["b2"]->getCommandID())); // not running: simply dropped
    }

    // Emptying the container aborts every running command; the reports of those aborts take
    // commands out of it meanwhile (itself, the one after it): every one is aborted once, nothing
    // is left, and nothing is read that went.
    void abortAllWhileTheAbortsReport()
    {
        QList<QSharedPointer<CReportingDownload>> running;
        for (int i = 0; i < 6; ++i) {
            QSharedPointer<CReportingDownload> download(new CReportingDownload());
            download->setSpaceID(1);
            download->setGlobalID(QStringLiteral("r%1").arg(i));
            download->setCommandID(g_NextContainerTestID++);
            running.append(download);
            c()->addJob(download);
            download->setInTransfer(true);
        }
        for (int i = 0; i < running.size(); ++i) {
            const quint64 self = running.at(i)->getCommandID();
            const quint64 after = running.at((i + 1) % running.size())->getCommandID();
            running[i]->onAbort = [this, self, after] {
                c()->getAndRemoveDownload(self);
                c()->getAndRemoveDownload(after);
            };
        }
        c()->abortAll();
        QCOMPARE(c()->getBlobDownloadCount(), 0);
        for (const QSharedPointer<CReportingDownload> &download : qAsConst(running))
            QCOMPARE(download->aborted, 1);
    }

    void counts()
    {
        queue({"1:Bb", "1:Mm", "2:Bc", "1:Dd", "1:Dm1M", "1:Xx"});
        QCOMPARE(c()->getBlobUploadCount(), 2);
        QCOMPARE(c()->getMessageUploadCount(), 1);
        QCOMPARE(c()->getBlobDownloadCount(), 2);
        QCOMPARE(c()->getTotalTransferCount(), 6);
        // Spaces the facade does not know are not on WebDAV.
        QCOMPARE(c()->getMessageUploadCountOnlyWebDAVnotComplete(), 0);
        QList<QString> ids;
        c()->getAllUploadGlobalFileIDsBySpaceID(1, ids);
        QCOMPARE(ids, (QList<QString> {"b", "m"}));
    }

    void garbageHandsBackOnce()
    {
        TTransferCommandPtr command = makeCommand('B', 1, QStringLiteral("g"));
        c()->insertIntoGarbage(command);
        QVERIFY(c()->deleteFromGarbage(command->getCommandID()));
        QVERIFY(!c()->deleteFromGarbage(command->getCommandID()));
    }

    void unknownTypeIsNotQueued()
    {
        class CStrange : public CTransferCommandDeleteBlob
        {
        public:
            int getCommandType() const override { return 9; }
        };
        TestSupport::LogCapture log;
        c()->addJob(TTransferCommandPtr(new CStrange()));
        QCOMPARE(c()->getTotalTransferCount(), 0);
        QVERIFY(log.contains(QStringLiteral("Unknown Command-Type!")));
    }

    // The scheduler's thread hands out and flags commands outside the
    // container's lock while the job manager's thread queues and counts under
    // it: every command is handed out exactly once, never while it runs.
    void schedulerFlagsBesideTheContainer()
    {
        const int n = 600;
        std::atomic<int> taken {0};
        std::atomic<bool> overlap {false};
        QHash<quint64, int> seen;
        std::thread scheduler([&] {
            while (taken.load() < n) {
                TTransferCommandPtr command = c()->getUpload();
                if (!command)
                    command = c()->getDownload();
                if (!command) {
                    std::this_thread::yield();
                    continue;
                }
                if (command->isInTransfer())
                    overlap = true;
                command->setInTransfer(true);
                seen[command->getCommandID()] += 1;
                ++taken;
                if (command->getCommandType() == 1)
                    c()->getAndRemoveDownload(command->getCommandID());
                else
                    c()->getAndRemoveUploadByID(command->getCommandID());
            }
        });
        for (int i = 0; i < n; ++i) {
            c()->addJob(makeCommand(i % 4 == 0 ? 'D' : 'B', 1 + i % 3, QStringLiteral("g%1").arg(i)));
            c()->resetInternalErrors();
            c()->getBlobUploadCount();
        }
        scheduler.join();
        QVERIFY(!overlap.load());
        QCOMPARE(seen.size(), n);
        for (int times : qAsConst(seen))
            QCOMPARE(times, 1);
        QCOMPARE(c()->getTotalTransferCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstJobContainer)
#include "tst_jobcontainer.moc"
