#pragma once

// The frame of the download result tests: the job queue's database frame with one space, a
// transfer manager on that database whose downloads run through a stand-in operation the test
// ends itself, and a record of every signal the manager sends about downloads.

#include "JobQueueSupport.h"
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace DownloadTest {

// An operation that transfers nothing: it opens its run when started and ends it only when the
// test reports an outcome (or the manager aborts it, which ends it failed, as a real one does).
class CIdleDownload : public CDownload
{
    Q_OBJECT

public:
    explicit CIdleDownload(quint64 id);
    void processObject() override;
    void abort() override;
    void changeToLastLog() override { ++m_LastLogChanges; }
    bool hostDontSupportRangeRequest() const override { return false; }

    void finish() { m_Outcome.finished(); }
    void fail() { m_Outcome.failed(); }
    void failInternal(AProtocol::TInternalErrorType error) { m_Outcome.failedInternal(error); }

    int m_Starts = 0;
    int m_LastLogChanges = 0;
};

// The manager with the stand-in operation in place of the real preparation (unless a test asks
// for the real one).
class CResultManager : public CTransferManager
{
    Q_OBJECT

public:
    explicit CResultManager(const QString &dataBaseName);
    bool m_RealPreparation = false;

    // Opens an attempt for the queued download: one scheduling pass with one free slot.
    bool startQueued();
    // Calls a protected result slot the way the operation's direct connection does.
    void finished(quint64 id);
    void failed(quint64 id);
    void failedInternal(quint64 id, AProtocol::TInternalErrorType error);

protected:
    bool prepareCommand(QSharedPointer<ATransferCommand> &command) override;
    qint64 webDavPackagesWaiting() override { return 0; }
};

// Every download signal of the manager, as text, in order; guarded events are released here.
class CSignalLog : public QObject
{
    Q_OBJECT

public:
    explicit CSignalLog(CTransferManager *manager);
    // "msg <code> <gid> <space> <count> <max>", "count <type> <increment> <id>",
    // "history <class id> <gid> <error text> <file name>", "event <class id> <gid> <event id>",
    // "file <msgID> <space> <name> <manual>", "started <class>", "remove <gid>",
    // "blob <space> <version> <gid> <name> <size> <direction>".
    QStringList m_Lines;
    QStringList take();
    QStringList messages() const;
    int count(const QString &prefix) const;
};

// What every download test holds: the database frame, one space, the manager and its signals.
class CDownloadFrame
{
public:
    // Once per test program: the database frame, online.
    bool startFrame(const char *testName);
    // Before each case: empty tables, queue and slots, a new space, a new manager.
    bool freshCase(const QString &spaceName);
    // After each case: the queue, the slots and the manager go; their deferred deletes run.
    void endCase();

    std::unique_ptr<JobQueueTest::CQueueFixture> m_Fixture;
    std::unique_ptr<CResultManager> m_Manager;
    std::unique_ptr<CSignalLog> m_Log;
    unsigned int m_Space = 0;
};

// A download command of the space, queued.
TTransferCommandPtr queueDownload(quint32 spaceID, quint64 id, const QString &globalID, bool message,
    qint64 size, const QString &url = QStringLiteral("qv2://u:00aa@127.0.0.1:1/space/"));

// The message text as the log records it.
QString msg(int code, const QString &globalID, quint32 spaceID, quint32 count, quint32 max);

} // namespace DownloadTest
