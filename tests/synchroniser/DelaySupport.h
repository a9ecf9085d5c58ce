#pragma once

// The frame of the delay and download-finished tests: the archiver tests' fixture (a database of
// this test, real space folders known to the space facade), a queue without workers, and a job
// synchroniser driven in the test thread whose folder exchange the test chooses. Helpers store
// incoming events as rows, read the rows back, change a space's sync status and download-content
// setting, and record what reaches the history.

#include "ArchiverSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSynchronizer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CEventDownloadFinished;

namespace DelayTest {

// The device id of another member.
extern const char *const C_OTHER_DEVICE_ID;

// A job synchroniser whose writing of a version into the space folder succeeds (it writes a known
// content), or fails asking for a delay, or fails without one.
class CTestJobSynchronizer : public CFSJobSynchronizer
{
    Q_OBJECT

public:
    enum EExchange
    {
        // The worker's own exchange (blobs made with writeSealedBlob).
        eReal,
        eSucceed,
        eFailWithDelay,
        eFailWithoutDelay
    };

    explicit CTestJobSynchronizer(CSynchronizer *queue);

    // The moments of the worker's own exchange (CSyncExchange).
    enum EExchangeMoment
    {
        eExchangeContentReady,
        eExchangeSwapping,
        eExchangeMovingIn,
        eExchangeSwapped
    };
    // Called at each moment of the worker's own exchange, where the user may save or make the file.
    std::function<void(EExchangeMoment moment, const QString &target)> m_OnExchangeMoment;

    EExchange m_Exchange = eSucceed;
    int m_ExchangeCalls = 0;
    QString m_ExchangedVersion;
    qint64 m_InFSSize = -1;
    QDateTime m_InFSCreated;

    // What a successful exchange writes for a version.
    static QByteArray contentOf(const QString &globalVersionID);

    bool exchangeCurrentVersionInFS(const quint32 &spaceID, const QString &globalSpaceID,
        const QString &globalFileID, const QString &globalVersionID, const QString &creatorID, bool &delay,
        CBlobConverter::_ConvertError_ &error, QString &spaceRoot, const QString &path, const QString &name,
        const QByteArray &spaceKey, const bool &compressed, const QDateTime &fileCreated,
        const QDateTime &versionCreated, const QDateTime &inFSCreated, const qint64 &inFSSize, bool safe);
    // The worker's exchange asks here at each of its moments.
    void exchangeMoment(EExchangeMoment moment, const QString &target);

private:
    class CExchange;
    CExchange *m_OwnExchange = nullptr;
};

// Records the class type and creator type of every history event and releases its share.
class CHistorySink : public QObject
{
    Q_OBJECT

public:
    QList<int> m_ClassTypes;
    QList<int> m_CreatorTypes;

public slots:
    void onNewHistoryEvent(AEvent *event);
};

// An event of a received change, as another member sends it (creator type 0, another device).
AEvent *receivedRename(quint32 spaceID, const QString &globalSpaceID, const QString &name);
// A download-finished event for a version; creator type 3 is the synchroniser's own.
CEventDownloadFinished *downloadFinished(quint32 spaceID, const QString &globalSpaceID,
    const QString &globalVersionID, unsigned char creatorType = 0);

class CDelayFixture
{
public:
    // `testName` names the test's database.
    explicit CDelayFixture(const char *testName);
    ~CDelayFixture();

    bool isValid() const { return m_Valid; }
    ArchiverTest::CArchiverFixture &archiver() { return *m_Archiver; }
    DBAPITest::CFixture &db() { return m_Archiver->db(); }

    // A fresh space (sync status 0, download content 4); 0 on failure.
    quint32 newSpace(const QString &name);
    QString globalSpaceID(quint32 spaceID) const;

    // Sets the space's sync status and download-content setting and reloads the space facade.
    bool setSpaceState(quint32 spaceID, unsigned int syncStatus, unsigned int downloadContent);

    // A fresh queue and worker (the worker reads the test's database; history goes to the sink).
    void renew();
    CSynchronizer &queue() { return *m_Queue; }
    CTestJobSynchronizer &worker() { return *m_Worker; }
    CHistorySink &history() { return m_History; }

    // Stores the event as an incoming row with the status and gives it the row's id.
    bool store(AEvent *event, unsigned int status = 1);
    // "id|status|flags" of every incoming row of the space, in id order.
    QStringList eventRows(quint32 spaceID) const;
    // Status of one incoming row; -1 when it is gone.
    int status(quint32 eventID) const;

    // The archive blob of a version, written with the content given.
    bool writeBlob(quint32 spaceID, const QString &globalVersionID, const QByteArray &content);
    // The archive blob of a version as the archiver makes it from `content` under the space key;
    // the version row's compressed flag is set to match.
    bool writeSealedBlob(quint32 spaceID, const QString &globalVersionID, const QByteArray &content);
    // Flags of a version row; -1 when it is not there.
    int versionFlags(quint32 spaceID, const QByteArray &globalVersionID) const;

private:
    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Archiver;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CTestJobSynchronizer> m_Worker;
    CHistorySink m_History;
    int m_Spaces = 0;
    bool m_Valid = false;
};

} // namespace DelayTest
