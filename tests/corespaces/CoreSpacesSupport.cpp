/*
 * Builds a private database, private settings and a core without GUI for the space tests, and
 * offers helpers that fill and read the space tables. The constructor works in stages and marks
 * the fixture valid only after the last one, so a test must check isValid() before using the
 * database or the core. Spaces are added by SQL and reach the core's model only with
 * reloadModel(), whereas setSpace() goes through the controller. The identity set by signInAnna()
 * is held in global data, which encryptedForLocalUser() reads.
 */
#include "CoreSpacesSupport.h"

#include "CoreSlotsSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "WatchDogSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include "core/CCore.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QDir>
#include <QFile>

namespace CoreSpacesTest {

CSpacesFixture::CSpacesFixture(const char *testName)
{
    if (!m_Dir.isValid())
        return;
    m_Db = std::make_unique<DBAPITest::CFixture>(testName);
    if (!m_Db->isValid() || !m_Db->clear())
        return;
    // The settings of this run stay private to it: the fixture's home is shared (it leads the
    // program's connections to the private server).
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
    // Stops before the core is made if the settings file is not inside the temporary folder.
    if (!CIniFileSettings::instance()->fileName().startsWith(m_Dir.path()))
        return;
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
    m_Core = CCoreTestAccess::makeCore();
    m_Valid = bool(m_Core);
}

CSpacesFixture::~CSpacesFixture()
{
    // A finished space deleter and its thread are freed by a queued call on the core: give it
    // its turn before the core goes, or they outlive it.
    if (m_Core) {
        // The wait is limited to 30 seconds, so a deleter that never finishes cannot hang the test
        // run.
        QDeadlineTimer bound(30000);
        while (m_Core->spaceDeleterCount() > 0 && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        // processEvents() may leave objects marked with deleteLater() waiting, so their deletion
        // is forced here for all receivers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The core goes first, while the database it works on still exists.
    m_Core.reset();
    m_Db.reset();
}

CSpaceController *CSpacesFixture::spaceController()
{
    return CCoreTestAccess::spaceController(m_Core.get());
}

unsigned int CSpacesFixture::addSpace(
    const QString &name, const QByteArray &globalId, unsigned int syncStatus, bool transferEnabled)
{
    WatchDogTest::SSpace space;
    space.name = name;
    space.globalId = globalId;
    space.root = rootOf(name);
    space.syncStatus = syncStatus;
    space.columns.insert(QStringLiteral("TransferEnabled"), transferEnabled ? 1 : 0);
    // The root folder is made before the row, so a failure here gives 0 and leaves no space
    // without a folder.
    if (!QDir().mkpath(space.root))
        return 0;
    return WatchDogTest::addSpace(*m_Db, space);
}

QString CSpacesFixture::rootOf(const QString &name) const
{
    return m_Dir.filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/');
}

unsigned int CSpacesFixture::addSpaceWithFiles(const QString &name, const QByteArray &globalId)
{
    const unsigned int id = addSpace(name, globalId);
    const QString root = rootOf(name);
    // The chain stops at the first failure, and "sub" has to exist before the file in it can be
    // written. A result of 0 does not mean that nothing was created.
    if (!id || !QDir().mkpath(root + QStringLiteral(".quorvex/.xchgIn"))
        || !QDir().mkpath(root + QStringLiteral("sub"))
        || !TestSupport::writeFile(root + QStringLiteral("sub/a.txt"), "user data")
        || !QDir().mkpath(CArchiveManager::getLocalArchiveFolder(true, true) + QString::fromLatin1(globalId)))
        return 0;
    return id;
}

bool CSpacesFixture::setSpace(unsigned int spaceID, unsigned int state, unsigned int error)
{
    // Through the controller: the database and the model alike.
    spaceController()->setSpaceState(spaceID, state);
    // The state is confirmed by reading SpaceStatus back from the database; the error is judged by
    // the controller's own result.
    return spaceController()->setSpaceError(spaceID, error)
        && column(spaceID, QStringLiteral("SpaceStatus")) == QString::number(state);
}

void CSpacesFixture::reloadModel()
{
    spaceController()->onInitModel();
}

QStringList CSpacesFixture::metaRows(unsigned int spaceID) const
{
    QStringList rows = m_Db->rows(
        QStringLiteral("SELECT Type, Name, Value FROM tbl_spacemeta WHERE SpaceID = %1").arg(spaceID));
    // The query sets no order, so sorting makes the list comparable.
    rows.sort();
    return rows;
}

bool CSpacesFixture::addMetaRow(
    unsigned int spaceID, const QString &type, const QString &name, const QString &value)
{
    // The three texts are filled in by one arg() call, so a "%3" inside a value is not taken for a
    // placeholder.
    return m_Db->exec(
        QStringLiteral("INSERT INTO tbl_spacemeta (SpaceID, Type, Name, Value) VALUES (%1, '%2', "
                       "'%3', '%4')")
            .arg(spaceID)
            .arg(type, name, value));
}

QString CSpacesFixture::column(unsigned int spaceID, const QString &name) const
{
    const QStringList rows
        = m_Db->rows(QStringLiteral("SELECT %1 FROM tbl_space WHERE ID = %2").arg(name).arg(spaceID));
    // An empty string can mean that there is no such space, so compare with an expected value
    // rather than test for emptiness.
    return rows.isEmpty() ? QString() : rows.first();
}

void CSpacesFixture::signInAnna(const QString &globalDeviceID)
{
    CGlobalData *global = QV2GlobalData();
    global->setLocalUserName(QStringLiteral("anna"));
    global->setRegServerName(QStringLiteral("reg"));
    global->setGlobalDeviceID(globalDeviceID);
    // Goes to the settings, which the constructor has pointed at the temporary folder.
    CIniFileSettings::instance()->setOnlineState(true);
}

// The list is captured by reference and must live as long as the core can show boxes. Each call
// adds another connection, so calling it twice records every box twice.
void CSpacesFixture::recordBoxes(QStringList &boxes)
{
    QObject::connect(
        m_Core.get(), &CCore::doShowMessageBox, m_Core.get(),
        [&boxes](QString title, QString msg, int type, int) {
            boxes << title + QLatin1Char('|') + msg + QLatin1Char('|') + QString::number(type);
            // The direct connection hands this value back to the emitting code as the user's
            // answer.
            return 0x400;
        },
        Qt::DirectConnection);
}

QByteArray encryptedForLocalUser(const QString &plain)
{
    CGlobalData *global = QV2GlobalData();
    // The key material comes from the current local user, so sign in before encrypting; a later
    // change of name would no longer match the stored value.
    CUserSpecificDataCrypter crypter(global->getLocalUserName(), global->getQuorvexMasterPassPhrase());
    QByteArray out;
    crypter.encrypt(plain.toLatin1(), out);
    return out;
}

bool writeAccessFile(const QString &path, const QString &name, const QString &url, const QString &globalID)
{
    // Only path, name, url and global id vary; the rest is fixed, so tests can rely on it. 0x7ff
    // is 2047, every right from bit 1 to bit 1024.
    CPSSFile pss(path, name, url, globalID, QByteArrayLiteral("space-key-of-thirty-two-bytes-32"), QString(),
        QStringLiteral("space-password"), 1001, 1000, QStringLiteral("1"), 0x7ff, name,
        QStringLiteral("bert::reg"), QString(), QString(), false, false, QByteArray(), 10, 1, 2000);
    return pss.saveToFile();
}

} // namespace CoreSpacesTest
