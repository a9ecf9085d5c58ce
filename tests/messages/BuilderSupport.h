#pragma once

// The frame of the message builder tests: a database of the program's schema
// with spaces the space facade has loaded (each with a space key), outgoing
// events of two kinds (plain ones and first files whose blob waits in the
// pre-archive), a recording stand-in for the job manager, and a reader of the
// packages the builder recorded.

#include "JobQueueSupport.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "ReaderWriter/TransferCommands/ITransferMessageListener.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace BuilderTest {

// Takes the commands in place of the job manager (in any thread).
class CRecordingJobs : public QObject, public ITransferMessageListener
{
    Q_OBJECT

public:
    QObject *getITransferMessageListener() const override { return const_cast<CRecordingJobs *>(this); }
    QStringList packages() const;
    QStringList blobs() const;
    // "P:<id>" and "B:<id>" in arrival order.
    QStringList order() const;
    void clear();

public slots:
    void onBlobPreparedForUpload(QSharedPointer<CTransferCommandUploadBlob> command) override;
    void onMessagePreparedForUpload(QSharedPointer<CTransferCommandSendMessages> command) override;

private:
    QStringList withPrefix(const QString &prefix) const;
    mutable QMutex m_Lock;
    QStringList m_Order;
};

// One message of a recorded package.
struct SPackedMessage
{
    QString extendedID;
    unsigned char blobFlag = 0;
    // The event's file name: every test event has its own.
    QString name;
};

struct SPackage
{
    QString id;
    quint32 spaceID = 0;
    QList<SPackedMessage> messages;
    QStringList embedded;
};

class CBuilderFixture
{
public:
    explicit CBuilderFixture(const char *testName);
    ~CBuilderFixture();

    bool isValid() const { return m_Queue && m_Queue->isValid(); }
    JobQueueTest::CQueueFixture &queue() { return *m_Queue; }
    const QString &dataBaseName() const;
    bool clear();

    // A space with a key (none when `withKey` is false) and a priority, loaded.
    unsigned int addSpace(const QString &name, int priority = 0, bool withKey = true);
    bool setSpaceKey(unsigned int spaceID, const QByteArray &key);

    // A waiting event without blob, named `name`; its row id.
    unsigned int addPlainEvent(unsigned int spaceID, const QString &name);
    // A new file with its first version, its blob of `blobBytes` bytes in the
    // pre-archive and its waiting event; `eventKB` is the archive size the
    // event states (-1: the size of the blob). The event's row id.
    unsigned int addFirstFile(unsigned int spaceID, const QString &name, int blobBytes, qint64 eventKB = -1);
    unsigned int versionIDOf(unsigned int spaceID, const QString &name);
    QString versionGlobalID(unsigned int spaceID, const QString &name);

    qlonglong count(const QString &statement) { return m_Queue->count(statement); }
    QStringList rows(const QString &statement) { return m_Queue->rows(statement); }

    // Every package recorded in the upload queue, read back with the space key,
    // in row order; `unrecorded` receives package files lying in the
    // transfer-out folders without a row.
    QList<SPackage> recordedPackages(QStringList *unrecorded = nullptr);
    QString archivePath(unsigned int spaceID, const QString &globalID);

private:
    std::unique_ptr<JobQueueTest::CQueueFixture> m_Queue;
    QList<unsigned int> m_Spaces;
};

// The test's space key.
QByteArray builderKey();

} // namespace BuilderTest
