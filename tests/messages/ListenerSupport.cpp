/*
 * Builds the input and the surroundings for a download listener and turns what it does into text a
 * test can compare. The fixture wraps the job queue fixture's database and loaded spaces, and adds
 * members, transfer-in rows and package files. The free functions make events, which messageOf
 * turns into client messages for writePackage. That call takes its key from the space facade, so
 * the space has to be added and loaded first. Results are read back from the tables through
 * eventsIn and transferInStatus, or from the signals a CSignalLog has collected.
 */
#include "ListenerSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CEventUserInvite.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CEventUserRightsChanged.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CMessageFactory.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageFormat.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageWriter.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CCompressionSettings.h"
#include "cryptography/CEncryptionSettings.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace DBAPITest;

namespace ListenerTest {

namespace {

std::unique_ptr<CBlobConverter> listenerTestConverter()
{
    // Built anew on each call, so no converter state carries over from one blob to the next.
    return std::make_unique<CBlobConverter>(0x400000, CCompressionSettings(0x500000, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
}

} // namespace

QString ownDevice()
{
    // The device ids pass through toLatin1() on the way into the tables and fromLatin1() on the
    // way back, so they have to stay within Latin-1 to compare equal.
    return QStringLiteral("OWNDEVICE0000000000000000000001");
}

QString otherDevice()
{
    return QStringLiteral("OTHERDEVICE00000000000000000002");
}

QString strangerDevice()
{
    return QStringLiteral("STRANGER000000000000000000000003");
}

QString localUser()
{
    return QStringLiteral("anna");
}

// When the queue fixture is not valid, this stops before touching the global data and m_Valid
// stays false, so a test has to ask isValid() first. The user name and device id go into the
// program's global data rather than into the fixture, where other code reading that data sees them
// too.
CListenerFixture::CListenerFixture(const char *testName)
    : m_Spaces(std::make_unique<JobQueueTest::CQueueFixture>(testName))
{
    if (!m_Spaces->isValid())
        return;
    QV2GlobalData()->setLocalUserName(localUser());
    QV2GlobalData()->setGlobalDeviceID(ownDevice());
    m_Valid = true;
}

CListenerFixture::~CListenerFixture() { }

bool CListenerFixture::clear()
{
    return m_Spaces->clear();
}

// Derives the default key from the name alone: SHA-256 gives 32 bytes, and the same name gives the
// same key in every run. The row is written first and the facade loaded afterwards, since
// spaceKey() and with it writePackage() ask the facade and not the table.
unsigned int CListenerFixture::addSpace(const QString &name, const QVariantMap &columns)
{
    QVariantMap values {
        {QStringLiteral("SpaceKey"), QCryptographicHash::hash(name.toLatin1(), QCryptographicHash::Sha256)},
        {QStringLiteral("DownloadContent"), 0}};
    // insert() replaces the value of a key already present, so a caller's SpaceKey or
    // DownloadContent wins over the default above.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        values.insert(it.key(), it.value());
    const unsigned int id = m_Spaces->addSpace(name, values);
    loadSpaces();
    return id;
}

void CListenerFixture::loadSpaces()
{
    m_Spaces->loadSpaces();
}

QByteArray CListenerFixture::spaceKey(unsigned int spaceID) const
{
    QByteArray key;
    CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, key);
    return key;
}

// Writes the user row first because the device row needs its id; when that insert fails, no device
// row is attempted. The one status argument goes into both rows, so a member added with 5 has a
// device with status 5 as well.
bool CListenerFixture::addMember(unsigned int spaceID, const QString &userName,
    const QByteArray &globalUserID, CRightMap::ERightFlags rights, unsigned int status,
    const QString &deviceID)
{
    QVariant userID;
    if (!execBound(db().admin(),
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (:s, :n, 'reg', 0, :g, :t, :st)"),
            {{QStringLiteral(":s"), spaceID}, {QStringLiteral(":n"), userName},
                {QStringLiteral(":g"), globalUserID}, {QStringLiteral(":t"), uint(int(rights))},
                {QStringLiteral(":st"), status}},
            &userID))
        return false;
    return execBound(db().admin(),
        QStringLiteral(
            "INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, DeviceStatus) "
            "VALUES (:s, :u, 0, :g, 'device', :st)"),
        {{QStringLiteral(":s"), spaceID}, {QStringLiteral(":u"), userID.toUInt()},
            {QStringLiteral(":g"), deviceID.toLatin1()}, {QStringLiteral(":st"), status}});
}

// A return value of 0 stands for a failed insert; otherwise it is the row id that
// transferInStatus() takes.
unsigned int CListenerFixture::addTransferIn(unsigned int spaceID, const QString &file, unsigned int status)
{
    QVariant id;
    if (!execBound(db().admin(),
            QStringLiteral("INSERT INTO tbl_transferin (SpaceID, File, Status) VALUES (:s, :f, :st)"),
            {{QStringLiteral(":s"), spaceID}, {QStringLiteral(":f"), file}, {QStringLiteral(":st"), status}},
            &id))
        return 0;
    return id.toUInt();
}

QString CListenerFixture::transferInPath(unsigned int spaceID, const QString &file)
{
    // No separator is put between the folder and the space id, so the folder has to end with its
    // own. For space 7 and file P1 the result is the folder followed by "7/P1".
    return QStringLiteral("%1%2/%3").arg(QV2GlobalData()->localTransferInFolder(true)).arg(spaceID).arg(file);
}

// Lets the program's own package writer produce the file, with otherDevice() as the sender and the
// space's key. A foreign crypt version is then patched into the finished file, so everything but
// that field stays as the writer made it.
bool CListenerFixture::writePackage(unsigned int spaceID, const QString &packageID,
    const QList<AClientMessage *> &messages, const QMap<QString, QByteArray> &embedded,
    const QString &cryptVersion)
{
    const QString path = transferInPath(spaceID, packageID);
    QDir().mkpath(QFileInfo(path).path());
    // Clears away a package left under the same id, so that nothing of an earlier one remains at
    // the path.
    QFile::remove(path);
    // The embedded blobs as blob files, named by their ids: path order is id order.
    QTemporaryDir blobFolder;
    QMap<QString, bool> related;
    for (auto it = embedded.cbegin(); it != embedded.cend(); ++it) {
        const QString blobPath = blobFolder.filePath(it.key());
        // The file object lives for one pass of the loop: its destructor closes and flushes the
        // blob before the writer reads it. The folder is declared outside the loop because it
        // deletes its contents when it goes, and the blobs must last until write() returns.
        QFile blob(blobPath);
        if (!blob.open(QIODevice::WriteOnly) || blob.write(it.value()) != it.value().size())
            return false;
        related.insert(blobPath, true);
    }
    qint64 size = 0;
    if (!CMessagePackageWriter().write(path, otherDevice(), spaceKey(spaceID), messages, related, size))
        return false;
    if (cryptVersion == QLatin1String(C_MESSAGEBUILDER_CRYPTVERSION))
        return true;
    // Another crypt version of the same length, written over ours.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // Encodes text the way a big-endian QDataStream writes the characters of a QString, high byte
    // first and without the length in front: "V1" becomes 00 56 00 31.
    auto utf16 = [](const QString &text) {
        QByteArray out;
        for (const QChar c : text)
            out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        return out;
    };
    const QByteArray ours = utf16(QLatin1String(C_MESSAGEBUILDER_CRYPTVERSION));
    // The first hit is the header field, because the crypt version stands ahead of the message
    // section and the blobs; only the creator and the message count come before it.
    const int at = bytes.indexOf(ours);
    // The length in front of the string is not rewritten, so the new version must have as many
    // characters as ours. A 12-character version fills exactly 24 bytes; a longer or shorter one
    // would shift the fields behind it and is refused.
    if (at < 0 || cryptVersion.size() != QLatin1String(C_MESSAGEBUILDER_CRYPTVERSION).size())
        return false;
    bytes.replace(at, ours.size(), utf16(cryptVersion));
    // readAll() has left the position at the end of the file. As the size is unchanged, writing
    // from the start covers the old content completely and needs no truncation.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

// The listener gets the database's name, not the fixture's connection, and belongs to the caller.
// Attach a CSignalLog before running it, since signals sent earlier are not recorded.
std::unique_ptr<CDownLoadMessageListener> CListenerFixture::newListener() const
{
    auto listener = std::make_unique<CDownLoadMessageListener>(db().dataBaseName());
    listener->setRetryPolicy(1, 1, 0);
    return listener;
}

// Deserializes each stored event just to learn its class. Ordering by row id makes the list follow
// the order of insertion, so tests can compare it as a whole.
QStringList CListenerFixture::eventsIn(unsigned int spaceID) const
{
    QStringList out;
    QSqlQuery query(db().admin());
    query.exec(
        QStringLiteral("SELECT Event, Flags, CreatorID FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID")
            .arg(spaceID));
    while (query.next()) {
        ISerializable *object = ASerializeFactory().readFromByteArray(query.value(0).toByteArray());
        // Bytes that yield no object are reported as class -1 instead of being skipped, so the
        // list keeps one entry per row. The class id has to be taken before the object is
        // discarded.
        const int type = object ? int(object->getClassTypeID()) : -1;
        ASerializeFactory::discard(object);
        out << QStringLiteral("%1|%2|%3")
                   .arg(type)
                   .arg(query.value(1).toUInt())
                   .arg(QString::fromLatin1(query.value(2).toByteArray()));
    }
    return out;
}

int CListenerFixture::transferInStatus(unsigned int rowID) const
{
    const QStringList rows
        = db().rows(QStringLiteral("SELECT Status FROM tbl_transferin WHERE ID = %1").arg(rowID));
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

// The name in the file record follows from the id, so G1 becomes "folder-G1" in "/". The caller
// holds a reference to the event, which messageOf() gives up.
AEvent *folderCreated(unsigned int spaceID, const QString &globalID, const QString &creator)
{
    auto *event = new CEventFolderCreated();
    event->setSpaceID(spaceID);
    event->setGlobalID(globalID);
    event->setGlobalCreatorID(creator);
    event->setCreatorType(2);
    auto *info = new CEventFileInfo();
    info->setFileName(QStringLiteral("folder-") + globalID);
    info->setFilePath(QStringLiteral("/"));
    event->setFileInfo(info);
    return event;
}

// The other ids and names are derived from the version's id: V1 belongs to file "FV1" and is
// called "file-V1". For a version whose blob is really embedded, pass the fingerprint that
// makeBlob() returns.
AEvent *versionCreated(unsigned int spaceID, const QString &globalID, qint64 archiveSize,
    const QByteArray &fingerprint, const QString &creator, bool firstFile)
{
    // The first-file event is a kind of version event, so both share the setup below and differ
    // only in the class the listener sees.
    CEventVersionCreated *event = firstFile ? new CEventFirstFileCreated() : new CEventVersionCreated();
    event->setSpaceID(spaceID);
    event->setGlobalID(globalID);
    event->setRelatedFileGlobalID(QStringLiteral("F") + globalID);
    event->setGlobalCreatorID(creator);
    event->setCreatorType(2);
    auto *info = new CEventFileInfo();
    info->setFileName(QStringLiteral("file-") + globalID);
    info->setFilePath(QStringLiteral("/"));
    info->setArchiveSizeInBytes(archiveSize);
    info->setFingerPrint(fingerprint);
    info->setCompressed(true);
    event->setFileInfo(info);
    return event;
}

// What `userName` means depends on the class: the invited user, the kicked user, the marker's
// global id, or otherwise the user the event itself names. `rights` is used for invite, rights
// change and marker, and ignored for the rest.
AEvent *memberEvent(
    unsigned char classTypeID, const QString &creator, const QString &userName, CRightMap::ERightFlags rights)
{
    CEventsUser *event = nullptr;
    switch (classTypeID) {
    case C_EVENTTYPE_USER_INVITE: {
        auto *invite = new CEventUserInvite();
        invite->setToInviteUserName(userName);
        invite->setToInviteUserRights(rights);
        event = invite;
        break;
    }
    case C_EVENTTYPE_USER_KICKED: {
        auto *kicked = new CEventUserKicked();
        kicked->setToKickUserName(userName);
        // The global user id is made from the name, "bob" giving "GUBOB", so a matching member has
        // to be added with that id. Without a name the id stays null too.
        kicked->setToKickGlobalUserID(
            userName.isEmpty() ? QString() : QStringLiteral("GU") + userName.toUpper());
        event = kicked;
        break;
    }
    case C_EVENTTYPE_USER_RIGHTS_CHANGED: {
        auto *changed = new CEventUserRightsChanged();
        changed->setNewRights(rights);
        event = changed;
        break;
    }
    case C_EVENTTYPE_USER_MARKER: {
        auto *marker = new CEventUserMarker();
        marker->markerGlobalID = userName;
        marker->userType = rights;
        event = marker;
        break;
    }
    // Every class id not listed above ends up here as a joined event, whose device id is the
    // creator's.
    default:
        event = new CEventUserJoined();
        event->setGlobalDeviceID(creator);
        break;
    }
    // Leaves the rights change and the joined event; the three excluded classes have already
    // stored the name in fields of their own.
    if (classTypeID != C_EVENTTYPE_USER_MARKER && classTypeID != C_EVENTTYPE_USER_INVITE
        && classTypeID != C_EVENTTYPE_USER_KICKED)
        event->setUserName(userName);
    event->setGlobalCreatorID(creator);
    event->setCreatorType(2);
    return event;
}

// Releases the event even when the factory returns no message, so the caller must not use it after
// this call in either case. The result can be null.
AClientMessage *messageOf(AEvent *event, const QString &packageID, int number, unsigned char blobFlag)
{
    AClientMessage *message = CMessageFactory::createMessage(event, packageID, number, nullptr);
    IGuardedEmit::deleteEvent(event);
    if (message)
        message->setBlobFlag(blobFlag);
    return message;
}

void releaseMessages(QList<AClientMessage *> &messages)
{
    qDeleteAll(messages);
    // Dropping the deleted pointers makes a second call on the same list harmless.
    messages.clear();
}

// Works on a copy of the key, so the caller's stays as it was. The IV and the size are not handed
// back; a test that needs the archive size takes it from the returned array.
QByteArray makeBlob(const QByteArray &key, const QByteArray &plain, QByteArray &fingerprint)
{
    QByteArray blob;
    QByteArray mutableKey = key;
    QByteArray iv;
    qint64 size = 0;
    CBlobConverter::TFingerprints fingerprints;
    listenerTestConverter()->arrayToBlob(plain, blob, mutableKey, iv, size, fingerprints, true, false, true);
    fingerprint = fingerprints.first;
    return blob;
}

// Passing `this` as the context ends the connections when the log is destroyed. With log and
// listener in the same thread the slots run directly, so an entry is there as soon as the signal
// has been emitted.
CSignalLog::CSignalLog(CDownLoadMessageListener *listener)
{
    using L = CDownLoadMessageListener;
    // The two event signals go through onEvent() because their events need releasing; the
    // remaining signals carry plain values and are written down on the spot.
    connect(listener, &L::doNewEvent, this, [this](AEvent *e) { onEvent(QStringLiteral("event"), e); });
    connect(listener, &L::doNewEventForHistory, this,
        [this](AEvent *e) { onEvent(QStringLiteral("history"), e); });
    connect(listener, &L::doEventInStarted, this,
        [this](quint32 type) { entries << QStringLiteral("started:%1").arg(type); });
    connect(listener, &L::doNewBlobInProgress, this,
        [this](quint32, quint32, const QString &id, const QString &, qint64, quint32 state) {
            entries << QStringLiteral("blob:%1:%2").arg(id).arg(state);
        });
    connect(
        listener, &L::doDownLoadBlob, this, [this](quint32, const QString &id, const QString &, qint64 size) {
            entries << QStringLiteral("download:%1:%2").arg(id).arg(size);
        });
    connect(listener, &L::doReadyToJoinSpace, this,
        [this](quint32, CRightMap::ERightFlags rights, const QString &old) {
            entries << QStringLiteral("join:%1:%2").arg(int(rights)).arg(old);
        });
    connect(listener, &L::doSpaceNotAllowedToJoin, this,
        [this](quint32) { entries << QStringLiteral("refused"); });
    connect(listener, &L::fatalParserVersion, this, [this](quint32) { entries << QStringLiteral("parser"); });
}

CSignalLog::~CSignalLog() { }

// Matches by prefix, so the separator matters: "download:B1" also counts "download:B10:5", while
// "download:B1:" does not.
int CSignalLog::count(const QString &prefix) const
{
    int n = 0;
    for (const QString &entry : entries)
        n += entry.startsWith(prefix) ? 1 : 0;
    return n;
}

void CSignalLog::onEvent(const QString &name, AEvent *event)
{
    // Download- and upload-finished events are told by the blob they name.
    if (auto *finished = dynamic_cast<CEventDownloadFinished *>(event))
        entries
            << QStringLiteral("%1:%2:%3").arg(name).arg(event->getClassTypeID()).arg(finished->getGlobalID());
    else
        entries << QStringLiteral("%1:%2:%3").arg(name).arg(event->getClassTypeID()).arg(event->getEventID());
    // Comes last because both branches read the event while building their entry.
    IGuardedEmit::deleteEvent(event);
}

} // namespace ListenerTest
