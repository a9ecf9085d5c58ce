/*
 * Prepares a database with spaces for the job queue tests and empties the queue, either through a
 * fake scheduler or through the real transfer manager. Spaces are written as table rows first and
 * reach the space facade when loadSpaces() runs. The job container is one object for the whole
 * process, so the fixture aborts its jobs both in clear() and on destruction, before it touches
 * the database. The fake scheduler takes commands from that container, changes the tables as a
 * depot and a listener would, and then reports to the job manager.
 */
#include "JobQueueSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <QtTest>

using namespace DBAPITest;

namespace JobQueueTest {

namespace {

// The local user the fixture sets, and the fallback for credentials that are encrypted while no
// user name is set.
const QString cQueueUser = QStringLiteral("jobqueue-user");

} // namespace

QByteArray queueStoredCredential(const QByteArray &clear)
{
    // Under the key the space records read it with: the local user name of this moment (a frame
    // built on this one may name its own user), as the program stores it. Under another user's
    // key it would mostly fail to decrypt, and now and then decrypt into bytes that are no name.
    const QString user = QV2GlobalData()->getLocalUserName();
    CUserSpecificDataCrypter crypter(user.isEmpty() ? cQueueUser : user,
        QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray out;
    if (!crypter.encrypt(clear, out))
        return QByteArray();
    return out;
}

namespace {

// Creates missing folders and replaces an existing file. A short write counts as failure. The file
// is closed on return, so the code under test can open it right away.
bool writeWholeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

} // namespace

QString CQueueFixture::uniqueID(const QString &prefix)
{
    return prefix + QString::number(QCoreApplication::applicationPid());
}

// When the database can't be set up, the constructor returns early with m_Valid false and no
// controller. Tests have to check isValid() first, because loadSpaces() uses the controller
// without a check.
CQueueFixture::CQueueFixture(const char *testName)
    : m_Db(std::make_unique<CFixture>(testName))
{
    if (!m_Db->isValid())
        return;
    CJobManager::registerMetaTypes();
    // Has to be set before spaces are added: their credentials are encrypted under the local user
    // name and are read back with it.
    QV2GlobalData()->setLocalUserName(cQueueUser);
    // This controller is shared by the whole process, so each fixture has to point it at its own
    // database.
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    m_Valid = true;
}

// Takes things down from the user to the used: first the jobs, then the controller, last the
// database they work on. The controller is null if the constructor gave up early.
CQueueFixture::~CQueueFixture()
{
    CJobContainer::instance()->abortAll();
    if (m_Controller)
        m_Controller->finalize();
    m_Controller.reset();
    m_Db.reset();
}

bool CQueueFixture::clear()
{
    CJobContainer *container = CJobContainer::instance();
    container->abortAll();
    // The container outlives a single test, so a space that one test took offline is set online
    // again here. This needs the ids and therefore comes before the map is cleared.
    for (unsigned int id : m_GlobalSpaceIDs.keys())
        container->setSpaceOnline(id);
    m_GlobalSpaceIDs.clear();
    if (!m_Db->clear())
        return false;
    // Loading from the emptied tables is what removes the old spaces from the facade.
    loadSpaces();
    return true;
}

// Returns 0 on failure. The row may then exist with some of its columns set, but its global id is
// not recorded, so globalSpaceID() stays empty for it.
unsigned int CQueueFixture::addSpace(const QString &name, const QVariantMap &columns)
{
    // Space "A" in process 4711 becomes JQAX4711. The X keeps name and process id apart: without
    // it, "A1" in process 23 and "A" in process 123 would both give JQA123.
    const QString globalID = uniqueID(QStringLiteral("JQ") + name + QLatin1Char('X'));
    const unsigned int id = m_Db->addSpace(name, globalID.toLatin1(), QStringLiteral("/tmp/qvt-jq-") + name);
    if (!id)
        return 0;
    QVariantMap values {{QStringLiteral("URL"), QStringLiteral("127.0.0.1:1/%1/").arg(name)},
        {QStringLiteral("DepotType"), 3}, {QStringLiteral("TransferEnabled"), 1},
        {QStringLiteral("DownloadContent"), 4}, {QStringLiteral("VersionCount"), 10},
        {QStringLiteral("SyncStatus"), 0}, {QStringLiteral("SpaceStatus"), 0},
        {QStringLiteral("DepotUserName"), queueStoredCredential("user-" + name.toLatin1())},
        {QStringLiteral("DepotPassword"), queueStoredCredential("pw-" + name.toLatin1())}};
    // insert() replaces an existing key, so the caller's columns win over the defaults above.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        values.insert(it.key(), it.value());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A column name can't be a bound parameter and is put into the statement as text, so the
        // keys in `columns` have to be real column names of tbl_space. The values are bound, which
        // lets encrypted bytes pass unchanged.
        if (!execBound(m_Db->admin(),
                QStringLiteral("UPDATE tbl_space SET %1 = :v WHERE ID = :id").arg(it.key()),
                {{QStringLiteral(":v"), it.value()}, {QStringLiteral(":id"), id}}))
            return 0;
    }
    m_GlobalSpaceIDs.insert(id, globalID);
    return id;
}

void CQueueFixture::loadSpaces()
{
    m_Controller->onInitModel();
}

// Each version gets a file of its own, named after it: version V1 belongs to file FV1. The version
// is also made the current one of that file.
bool CQueueFixture::addVersion(
    unsigned int spaceID, const QString &fileName, const QByteArray &versionGlobalID, const QByteArray &blob)
{
    const QByteArray fileGlobalID = "F" + versionGlobalID;
    const SSeeded seeded = m_Db->seed({DBAPITest::file(QStringLiteral("/"), fileName, fileGlobalID),
                                          DBAPITest::version(fileGlobalID, versionGlobalID, 1),
                                          DBAPITest::current(fileGlobalID, versionGlobalID)},
        spaceID);
    const unsigned int versionID = seeded.versionId(versionGlobalID);
    if (!versionID)
        return false;
    // Null and empty differ here. The default argument leaves size and fingerprint as seeded,
    // while a blob of zero bytes that is not null stores size 0 and the SHA-256 of no data.
    if (blob.isNull())
        return true;
    return execBound(m_Db->admin(),
        QStringLiteral("UPDATE tbl_version SET ArchiveSize = :size, ArchiveFingerprint = :fp WHERE ID = :id"),
        {{QStringLiteral(":size"), qint64(blob.size())},
            {QStringLiteral(":fp"), QCryptographicHash::hash(blob, QCryptographicHash::Sha256)},
            {QStringLiteral(":id"), versionID}});
}

// The archive path is built from the space's global id, so the space has to come from addSpace()
// of this fixture. An empty result means that no file could be written.
QString CQueueFixture::writeArchiveBlob(
    unsigned int spaceID, const QString &globalID, const QByteArray &content)
{
    const QString path = CJobManager::archiveFileOf(globalSpaceID(spaceID), globalID);
    if (path.isEmpty() || !writeWholeFile(path, content))
        return QString();
    return path;
}

QString CQueueFixture::writePackage(unsigned int spaceID, const QString &globalID, const QByteArray &content)
{
    const QString path = CJobManager::packageFileOf(spaceID, globalID);
    if (!writeWholeFile(path, content))
        return QString();
    return path;
}

// The network state is given to the manager by a direct call, so a test gets a manager that is
// online or stopped from its first job on.
std::unique_ptr<CJobManager> CQueueFixture::newManager(bool online)
{
    auto manager = std::make_unique<CJobManager>(nullptr, m_Db->dataBaseName());
    manager->onSyncStateChanged(online ? CNetworkState::eOnline : CNetworkState::eStopped);
    return manager;
}

CFakeScheduler::CFakeScheduler(CQueueFixture &fixture, CJobManager &manager)
    : m_Fixture(fixture)
    , m_Manager(manager)
    , m_Api(fixture.db().newApi(QStringLiteral("FakeScheduler")))
{
    // The connection lasts as long as the manager, and the lambda uses this scheduler, so the
    // scheduler has to stay alive while the manager can still announce packages.
    QObject::connect(&manager, &CJobManager::newMessageFileUploaded, &manager,
        [this](quint32 rowID, quint32 spaceID, const QString &packageID) {
            listenerFinish(rowID, spaceID, packageID);
        });
}

// Each call begins with the uploads again, so an upload queued in the meantime goes ahead of
// downloads that were already waiting. A null pointer means that nothing can be started.
TTransferCommandPtr CFakeScheduler::next()
{
    CJobContainer *container = CJobContainer::instance();
    if (TTransferCommandPtr command = container->getUpload())
        return command;
    if (TTransferCommandPtr command = container->getDownload())
        return command;
    return container->getDelete();
}

void CFakeScheduler::start(const TTransferCommandPtr &command)
{
    // The operation of the command is the fake itself.
    command->noteAttempt();
    command->setInTransfer(true);
}

// Just a command marked as a possible re-send is checked against the log. With P1 in the log, a
// marked P1 leaves it alone, while an unmarked P1 is appended again, so an unwanted second send
// shows up as a duplicate.
void CFakeScheduler::appendToLog(const TTransferCommandPtr &package)
{
    QStringList &spaceLog = log[package->getSpaceID()];
    // A re-send is recognised by the package's global id in the log.
    if (package->isPossibleResend() && spaceLog.contains(package->getGlobalID()))
        return;
    spaceLog.append(package->getGlobalID());
}

// Stops after the append: the row is unchanged, the command stays in transfer and the manager
// hears nothing, as if the program had ended there.
void CFakeScheduler::appendOnly(const TTransferCommandPtr &package)
{
    start(package);
    appendToLog(package);
}

void CFakeScheduler::appendAndMark(const TTransferCommandPtr &package)
{
    appendOnly(package);
    m_Api->updateTransferOutState(777, package->getTransferID());
}

void CFakeScheduler::listenerFinish(quint32 rowID, quint32 spaceID, const QString &packageID)
{
    // Counted before the row is deleted and whether or not it still exists, so a value of 2 shows
    // that a package was handled twice.
    finished[packageID] += 1;
    m_Api->deleteTransferOut(spaceID, rowID);
}

// Applies the effect of the command type to the depot and the tables, then reports to the manager
// with the matching `kind`: 1 for a blob upload, 2 for a download, 4 for a package, 16 for a
// delete.
void CFakeScheduler::finish(const TTransferCommandPtr &command)
{
    const quint32 spaceID = command->getSpaceID();
    const QString id = command->getGlobalID();
    qint16 kind = 0;
    switch (command->getCommandType()) {
    case 0:
        depotObjects.insert(id);
        m_Api->deleteTransferOut(spaceID, quint32(command->getTransferID()));
        kind = 1;
        break;
    case 3:
        appendToLog(command);
        m_Api->updateTransferOutState(777, command->getTransferID());
        kind = 4;
        break;
    case 1: {
        // The cast relies on type 1 being a download command. Messages leave no archive file. For
        // an id without an entry in depotContent an empty file is written.
        if (!command.staticCast<CTransferCommandDownloadBlob>()->isMessage())
            m_Fixture.writeArchiveBlob(spaceID, id, depotContent.value(id));
        m_Api->deleteTransferLoadEntry(spaceID, id.toLatin1());
        kind = 2;
        break;
    }
    case 2:
        depotObjects.remove(id);
        m_Api->deleteTransferDeleteEntry(spaceID, id.toLatin1());
        kind = 16;
        break;
    default:
        break;
    }
    // The command leaves the transfer state and a package's row is deleted before the manager is
    // told, so the manager finds the finished state when it reacts to the report.
    command->setInTransfer(false);
    if (command->getCommandType() == 3)
        listenerFinish(quint32(command->getTransferID()), spaceID, id);
    m_Manager.onNewTransferCount(kind, false, command->getCommandID());
}

QStringList CFakeScheduler::drain()
{
    QStringList ran;
    // Indexed by command type, in the order 0 to 3 that finish() also uses; a new type needs an
    // entry here as well.
    static const char *const prefixes[] = {"U:", "D:", "X:", "P:"};
    while (TTransferCommandPtr command = next()) {
        start(command);
        ran.append(QLatin1String(prefixes[command->getCommandType()]) + command->getGlobalID());
        finish(command);
    }
    return ran;
}

// Each round starts the jobs, waits until they are done or stuck, and asks for an immediate retry
// if something is left.
bool drainUploads(
    CQueueFixture &fixture, CTransferManager &manager, int rounds, const std::function<qint64()> &progress)
{
    CJobContainer *container = CJobContainer::instance();
    // All three have to be empty: a row can be gone while its command is still in the container or
    // its slot is still in use.
    const auto drained = [&] {
        return fixture.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")) == 0
            && container->getTotalTransferCount() == 0 && CSlotManager::instance()->activeTransfers() == 0;
    };
    for (int round = 0; round < rounds; ++round) {
        manager.onNewJobs();
        // Either everything is on the depot, or nothing runs and a job waits for its retry;
        // which of the two is looked at below.
        const auto settled = [&] {
            return drained()
                || (CSlotManager::instance()->activeTransfers() == 0 && manager.retryTimerId() != 0);
        };
        // The outcome of the wait is ignored, as drained() decides. Without `progress` a round
        // lasts at most 60 s, so the default of 12 rounds can take 12 minutes.
        if (progress)
            TestSupport::waitWhileProgressing(settled, progress);
        else
            QTest::qWaitFor(settled, 60000);
        if (drained())
            return true;
        // Starts the waiting job now instead of leaving it to the retry timer.
        manager.onSyncNow(true);
    }
    // A last look after the final retry request, and the whole answer when `rounds` is 0.
    return drained();
}

} // namespace JobQueueTest
