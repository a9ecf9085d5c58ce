#pragma once

// The frame of the download listener tests: a database of the program's schema whose spaces
// the space facade has loaded (each with a key), members with devices, transfer-in rows and
// package files where the listener looks for them, received events and client messages made
// as another device would make them, and a recorder of the listener's signals.

#include "DBAPITestSupport.h"
#include "JobQueueSupport.h"
#include "spaceTypes/CRightMap.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class AClientMessage;
class AEvent;
class CDownLoadMessageListener;

namespace ListenerTest {

// Global device ids of the test: this installation and two other devices.
QString ownDevice();
QString otherDevice();
QString strangerDevice();
// The local user's name.
QString localUser();

class CListenerFixture
{
public:
    explicit CListenerFixture(const char *testName);
    ~CListenerFixture();
    CListenerFixture(const CListenerFixture &) = delete;
    CListenerFixture &operator=(const CListenerFixture &) = delete;

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &db() const { return m_Spaces->db(); }
    // The job queue tests' frame the listener's spaces live in (a job manager on the same database).
    JobQueueTest::CQueueFixture &queue() const { return *m_Spaces; }

    // Empties the tables and the spaces of the facade.
    bool clear();
    // A space with a key of its own (columns override the defaults); loaded into the facade.
    unsigned int addSpace(const QString &name, const QVariantMap &columns = {});
    void loadSpaces();
    QString globalSpaceID(unsigned int spaceID) const { return m_Spaces->globalSpaceID(spaceID); }
    QByteArray spaceKey(unsigned int spaceID) const;
    // A member row with one device row; status 0 active, 5 kicked.
    bool addMember(unsigned int spaceID, const QString &userName, const QByteArray &globalUserID,
        CRightMap::ERightFlags rights, unsigned int status, const QString &deviceID);
    // A transfer-in row; its id.
    unsigned int addTransferIn(unsigned int spaceID, const QString &file, unsigned int status = 42);
    static QString transferInPath(unsigned int spaceID, const QString &file);
    // Writes a package as another device writes it: the messages, then the embedded blobs
    // (by extended id, in id order).
    bool writePackage(unsigned int spaceID, const QString &packageID, const QList<AClientMessage *> &messages,
        const QMap<QString, QByteArray> &embedded = {},
        const QString &cryptVersion = QStringLiteral("VERSION_1000"));
    // The listener on the test's database, in this thread, retries off.
    std::unique_ptr<CDownLoadMessageListener> newListener() const;

    // "<class>|<flags>|<creator>" per incoming event of the space, by id.
    QStringList eventsIn(unsigned int spaceID) const;
    // The status of a transfer-in row, -1 when it is gone.
    int transferInStatus(unsigned int rowID) const;
    // A unique id for this run ("<prefix><pid>").
    static QString uniqueID(const QString &prefix) { return JobQueueTest::CQueueFixture::uniqueID(prefix); }

private:
    // The database and the loaded spaces are those of the job queue tests.
    std::unique_ptr<JobQueueTest::CQueueFixture> m_Spaces;
    bool m_Valid = false;
};

// Received events as another device makes them (creator `creator`, creator type 2).
AEvent *folderCreated(unsigned int spaceID, const QString &globalID, const QString &creator = otherDevice());
// A first version of a file, with a file record of `archiveSize` bytes and `fingerprint`.
AEvent *versionCreated(unsigned int spaceID, const QString &globalID, qint64 archiveSize,
    const QByteArray &fingerprint = QByteArray("fp"), const QString &creator = otherDevice(),
    bool firstFile = true);
AEvent *memberEvent(unsigned char classTypeID, const QString &creator, const QString &userName = QString(),
    CRightMap::ERightFlags rights = CRightMap::ERightFlags());
// The client message of an event (takes over the caller's reference).
AClientMessage *messageOf(AEvent *event, const QString &packageID, int number, unsigned char blobFlag = 0);
void releaseMessages(QList<AClientMessage *> &messages);

// An embedded blob of `plain` under the space key, as the archiver makes it; its plain fingerprint.
QByteArray makeBlob(const QByteArray &key, const QByteArray &plain, QByteArray &fingerprint);

// Records the listener's signals in order, as text, and releases the events it is handed.
class CSignalLog : public QObject
{
    Q_OBJECT

public:
    explicit CSignalLog(CDownLoadMessageListener *listener);
    ~CSignalLog() override;
    QStringList entries;
    int count(const QString &prefix) const;

private:
    void onEvent(const QString &name, AEvent *event);
};

} // namespace ListenerTest
