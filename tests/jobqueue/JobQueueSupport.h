#pragma once

#include <functional>

// The frame of the job queue tests: a database of the program's schema, spaces
// in it that the space facade has loaded (depot URLs with credentials), blob
// and package files where the program looks for them, job managers on that
// database, and a fake transfer scheduler that takes the commands out of the
// job container in its order and plays the depot and the download listener.

#include "DBAPITestSupport.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class CTransferManager;

class CSpaceController;

namespace JobQueueTest {

// A depot credential as a space row keeps it (encrypted under the local user's key of the moment).
QByteArray queueStoredCredential(const QByteArray &clear);

class CQueueFixture
{
public:
    explicit CQueueFixture(const char *testName);
    ~CQueueFixture();
    CQueueFixture(const CQueueFixture &) = delete;
    CQueueFixture &operator=(const CQueueFixture &) = delete;

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &db() { return *m_Db; }

    // Empties the tables, the job container and the spaces of the facade.
    bool clear();
    // A space on a WebDAV depot with credentials (DepotType 3 unless columns say
    // otherwise); its global id is unique to this test run. Reload afterwards.
    unsigned int addSpace(const QString &name, const QVariantMap &columns = {});
    // Loads the spaces into the facade.
    void loadSpaces();
    // The space facade the fixture loads.
    CSpaceController *spaces() const { return m_Controller.get(); }
    QString globalSpaceID(unsigned int spaceID) const { return m_GlobalSpaceIDs.value(spaceID); }

    // A file and a version of it in the space (version flags 0); the version's
    // archive size and fingerprint are those of `blob` when it is not null.
    bool addVersion(unsigned int spaceID, const QString &fileName, const QByteArray &versionGlobalID,
        const QByteArray &blob = QByteArray());
    // Writes the blob's archive file; its path.
    QString writeArchiveBlob(unsigned int spaceID, const QString &globalID, const QByteArray &content);
    // Writes a package file into the transfer-out folder; its path.
    QString writePackage(
        unsigned int spaceID, const QString &globalID, const QByteArray &content = "package");

    // A job manager on the test's database, online, living in this thread.
    std::unique_ptr<CJobManager> newManager(bool online = true);

    QStringList rows(const QString &statement) { return m_Db->rows(statement); }
    qlonglong count(const QString &statement) { return m_Db->count(statement); }
    // A unique id for this run ("<prefix><pid>").
    static QString uniqueID(const QString &prefix);

private:
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<CSpaceController> m_Controller;
    QHash<unsigned int, QString> m_GlobalSpaceIDs;
    bool m_Valid = false;
};

// Lets a real transfer manager (wired to the fixture's job manager) run until the upload rows,
// the queue and the slots are empty; a failed job that only waits is asked again as a user would
// (sync now). False when the rounds run out.
// With `progress` (e.g. the bytes a depot holds), a round waits for as long as it moves.
bool drainUploads(CQueueFixture &fixture, CTransferManager &manager, int rounds = 12,
    const std::function<qint64()> &progress = {});

// Plays the transfer scheduler, the depot and the download listener. What it
// does to the tables is what they do: an uploaded blob's row goes, an uploaded
// package's row gets 777 and the listener deletes it, a downloaded blob is
// written into the archive and its row goes, a deleted object's row goes.
class CFakeScheduler
{
public:
    CFakeScheduler(CQueueFixture &fixture, CJobManager &manager);

    // What the scheduler starts next: uploads, then downloads, then deletes.
    TTransferCommandPtr next();
    // Starts the command (in transfer) without finishing it.
    void start(const TTransferCommandPtr &command);
    // Finishes a started command with success and reports its end.
    void finish(const TTransferCommandPtr &command);
    // Starts and finishes commands until none is handed out; what ran, as
    // "U:<id>" (blob upload), "P:<id>" (package), "D:<id>" (download), "X:<id>" (delete).
    QStringList drain();
    // The kill points of a package upload: after the append to the log (row
    // still 42), and after the row got 777 (not yet finished by the listener).
    void appendOnly(const TTransferCommandPtr &package);
    void appendAndMark(const TTransferCommandPtr &package);
    // The listener's part for an announced package: finishes it (counted) and deletes its row.
    void listenerFinish(quint32 rowID, quint32 spaceID, const QString &packageID);

    // The depot: each space's log (package ids in append order) and the objects.
    QMap<quint32, QStringList> log;
    QSet<QString> depotObjects;
    // How often the listener finished each package.
    QMap<QString, int> finished;
    // Contents the depot hands out for downloads, by global id.
    QHash<QString, QByteArray> depotContent;

private:
    void appendToLog(const TTransferCommandPtr &package);

    CQueueFixture &m_Fixture;
    CJobManager &m_Manager;
    std::unique_ptr<CDBAPI> m_Api;
};

} // namespace JobQueueTest
