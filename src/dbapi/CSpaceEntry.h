#pragma once

#include "CFileTreeEntry.h"
#include "spaceTypes/CRightMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <utility>

class IEncryption;

// One space with every attribute the program keeps about it, including the
// access data of its depot. The space list reads fill it; the space model
// owns the records it shows. Plain data: no locks, no signals (the facade's
// lock guards the records the model holds).
//
// The space key and the depot credentials are bytes. The getters hand them
// out as Latin-1 text up to the first zero byte; nothing here ever converts
// them with UTF-8. The depot credentials are stored encrypted in the database
// and kept here in clear: never log them, log getCompleteURLMasked() or
// toString() instead.
class CSpaceEntry : public CFileTreeEntry
{
public:
    // Bits of a space's download-content setting (getDownloadContent()).
    static constexpr unsigned int cDownloadContentMetaDataOnly = 1;
    static constexpr unsigned int cDownloadContentOnlyCurrent = 2;

    CSpaceEntry();
    CSpaceEntry(const CSpaceEntry &) = default;
    CSpaceEntry &operator=(const CSpaceEntry &) = default;
    ~CSpaceEntry() override;

    // Multi-line debug text; secrets appear only as whether they are set.
    QString toString() const override;
    // getLocID() stays the base's (0): a space's local id is getSpaceID().

    // The space's local id (the base's space id); the readers set it.
    void setSpaceID(unsigned int spaceID) { m_SpaceID = spaceID; }

    unsigned int getLocalUser() const { return m_LocalUser; }
    void setLocalUser(unsigned int v) { m_LocalUser = v; }
    unsigned int getSpaceOwner() const { return m_SpaceOwner; }
    void setSpaceOwner(unsigned int v) { m_SpaceOwner = v; }
    unsigned int getPollInterval() const { return m_PollInterval; }
    void setPollInterval(unsigned int v) { m_PollInterval = v; }
    int getPriority() const { return m_Priority; }
    void setPriority(int v) { m_Priority = v; }
    unsigned int getSpaceVersion() const { return m_SpaceVersion; }
    void setSpaceVersion(unsigned int v) { m_SpaceVersion = v; }
    int getLastSuccess() const { return m_LastSuccess; }
    void setLastSuccess(int v) { m_LastSuccess = v; }
    int getLastFailure() const { return m_LastFailure; }
    void setLastFailure(int v) { m_LastFailure = v; }

    // Stored widened to 32 bits, handed out as the byte.
    unsigned char getTransferEnabled() const { return static_cast<unsigned char>(m_TransferEnabled); }
    void setTransferEnabled(unsigned char v) { m_TransferEnabled = v; }
    // All 32 bits are kept; the getter hands out the low eight.
    unsigned char getDownloadContent() const { return static_cast<unsigned char>(m_DownloadContent & 0xFFu); }
    void setDownloadContent(unsigned int v) { m_DownloadContent = v; }
    unsigned char getSyncStatus() const { return static_cast<unsigned char>(m_SyncStatus); }
    void setSyncStatus(unsigned char v) { m_SyncStatus = v; }

    unsigned int getSpaceStatus() const { return m_SpaceStatus; }
    void setSpaceStatus(unsigned int v) { m_SpaceStatus = v; }
    unsigned int getSpaceError() const { return m_SpaceError; }
    void setSpaceError(unsigned int v) { m_SpaceError = v; }
    unsigned char getDeleted() const { return static_cast<unsigned char>(m_Deleted); }
    void setDeleted(unsigned char v) { m_Deleted = v; }
    quint64 getRestoreID() const { return m_RestoreID; }
    void setRestoreID(quint64 v) { m_RestoreID = v; }
    unsigned int getVersionCount() const { return m_VersionCount; }
    void setVersionCount(unsigned int v) { m_VersionCount = v; }
    // 1 http, 2 qv2, 3 dav, 4 davs, 5 qvp (see getCompleteURL).
    unsigned int getDepotType() const { return m_DepotType; }
    void setDepotType(unsigned int v) { m_DepotType = v; }

    QString getSpaceType() const { return m_SpaceType; }
    void setSpaceType(QString v) { m_SpaceType = std::move(v); }
    // Never shown in a view or a log.
    QString getSpacePassword() const { return m_SpacePassword; }
    void setSpacePassword(QString v) { m_SpacePassword = std::move(v); }
    QString getGlobalSpaceID() const { return m_GlobalSpaceID; }
    void setGlobalSpaceID(QString v) { m_GlobalSpaceID = std::move(v); }
    QString getDepotGlobalID() const { return m_DepotGlobalID; }
    void setDepotGlobalID(QString v) { m_DepotGlobalID = std::move(v); }
    // The depot address without scheme and credentials.
    QString getURL() const { return m_URL; }
    void setURL(QString v) { m_URL = std::move(v); }
    QString getSpaceName() const { return m_SpaceName; }
    void setSpaceName(QString v) { m_SpaceName = std::move(v); }
    QString getOrignalName() const { return m_OrignalName; }
    void setOrignalName(QString v) { m_OrignalName = std::move(v); }
    QString getLocalName() const { return m_LocalName; }
    void setLocalName(QString v) { m_LocalName = std::move(v); }
    QString getSpaceRoot() const { return m_SpaceRoot; }
    void setSpaceRoot(QString v) { m_SpaceRoot = std::move(v); }

    // The key bytes as Latin-1 text, up to the first zero byte.
    QString getSpacekey() const;
    // Stored unchanged.
    void setSpacekey(QByteArray v) { m_Spacekey = std::move(v); }
    // The raw key bytes, whole (zero bytes included).
    QByteArray getSpacekeyBytes() const { return m_Spacekey; }

    // The clear credentials as Latin-1 text, up to the first zero byte.
    QString getDepotUserName() const;
    QString getDepotPassword() const;
    // Take the credential as stored in the database (encrypted), decrypt it
    // with the shared crypter and keep the clear bytes. An empty argument
    // changes nothing; a value that cannot be decrypted leaves the field as it
    // was and logs "Could not decrypt!". Safe to call from several threads.
    void setDepotUserName(QByteArray stored);
    void setDepotPassword(QByteArray stored);
    // The clear credential bytes, whole.
    QByteArray getDepotUserNameBytes() const { return m_DepotUserName; }
    QByteArray getDepotPasswordBytes() const { return m_DepotPassword; }

    unsigned int getLocalSpaceRootFileID() const { return m_LocalSpaceRootFileID; }
    void setLocalSpaceRootFileID(unsigned int v) { m_LocalSpaceRootFileID = v; }
    CRightMap::ERightFlags getLocalUserRights() const { return m_LocalUserRights; }
    void setLocalUserRights(CRightMap::ERightFlags v) { m_LocalUserRights = v; }
    int getDepotStatus() const { return m_DepotStatus; }
    void setDepotStatus(int v) { m_DepotStatus = v; }
    quint64 getDepotTrafficLimit() const { return m_DepotTrafficLimit; }
    void setDepotTrafficLimit(quint64 v) { m_DepotTrafficLimit = v; }
    quint64 getDepotTrafficAct() const { return m_DepotTrafficAct; }
    void setDepotTrafficAct(quint64 v) { m_DepotTrafficAct = v; }
    quint64 getDepotVolumeLimit() const { return m_DepotVolumeLimit; }
    void setDepotVolumeLimit(quint64 v) { m_DepotVolumeLimit = v; }
    quint64 getDepotVolumeAct() const { return m_DepotVolumeAct; }
    void setDepotVolumeAct(quint64 v) { m_DepotVolumeAct = v; }
    QString getSpaceOwnerName() const { return m_SpaceOwnerName; }
    void setSpaceOwnerName(QString v) { m_SpaceOwnerName = std::move(v); }

    // Set by the space model when the space is ready, cleared on reset.
    void activate() { m_Activated = true; }
    void deactivate() { m_Activated = false; }
    bool activatedAtStartUp() const { return m_Activated; }
    unsigned int getInternalState() const { return m_InternalState; }
    void setInternalState(unsigned int v) { m_InternalState = v; }
    // Whether the space's depot answered its latest request (in memory only; the transfers and
    // the log poller report it, the space model carries it to the views).
    bool getDepotConnected() const { return m_DepotConnected; }
    void setDepotConnected(bool v) { m_DepotConnected = v; }
    // Whether the depot refused the space's login at its latest request (in memory only).
    bool getDepotLoginRefused() const { return m_DepotLoginRefused; }
    void setDepotLoginRefused(bool v) { m_DepotLoginRefused = v; }
    // Whether transfers of the space wait after failures, and when they are tried next (invalid:
    // not by themselves). In memory only, as the transfer manager reports it.
    bool getWorkWaits() const { return m_WorkWaits; }
    QDateTime getNextTry() const { return m_NextTry; }
    void setWaitingWork(bool waits, const QDateTime &nextTry)
    {
        m_WorkWaits = waits;
        m_NextTry = waits ? nextTry : QDateTime();
    }

    // "scheme://user:password@URL", the form the transfer layer and the
    // invitations use. Carries the credentials in clear: never log it.
    QString getCompleteURL() const;
    // The same address with the credentials replaced by whether they are set:
    // the form for log lines.
    QString getCompleteURLMasked() const;
    // The depot's server as a person names it: "host" or "host:port", never with credentials.
    QString getDepotServerText() const;

    // The scheme of a depot type ("" for an unknown type).
    static QString schemeForDepotType(unsigned int depotType);
    // Any address text with the credentials of its "user:password@" part
    // replaced by whether they are set; an address without one is unchanged.
    static QString maskURLCredentials(const QString &url);
    // The address with its host part (the text before the first "/", less a
    // "user:password@" in front and a ":port" behind it) replaced by newHost;
    // the rest of the address is kept as it is, even where it contains the
    // old host's text.
    static QString replaceURLHost(const QString &url, const QString &newHost);
    // The mark that stands for a secret in debug texts and log lines.
    static QString secretMark(bool isSet);

    // The crypter shared by every record for the depot credentials; null
    // until the first decryption that had a local user name to key it with.
    static IEncryption *sharedCrypter();

private:
    // Decrypts `stored` into `field` under the shared crypter's lock;
    // `operation` names the setter in the log line.
    static void decryptInto(const QByteArray &stored, QByteArray &field, const char *operation);

    unsigned int m_LocalUser = 0;
    unsigned int m_SpaceOwner = 0;
    unsigned int m_PollInterval = 30;
    int m_Priority = 1;
    unsigned int m_SpaceVersion = 1;
    int m_LastSuccess = 0;
    int m_LastFailure = 0;
    quint32 m_TransferEnabled = 1;
    unsigned int m_DownloadContent = 4;
    quint32 m_SyncStatus = 1;
    unsigned int m_SpaceStatus = 0;
    unsigned int m_SpaceError = 0;
    quint32 m_Deleted = 0;
    quint64 m_RestoreID = 0;
    unsigned int m_VersionCount = 4294967295u;
    unsigned int m_DepotType = 0;
    QString m_SpaceType;
    QString m_SpacePassword;
    QString m_GlobalSpaceID;
    QString m_DepotGlobalID;
    QString m_URL;
    QString m_SpaceName;
    QString m_OrignalName;
    QString m_LocalName;
    QString m_SpaceRoot;
    QByteArray m_Spacekey;
    QByteArray m_DepotUserName;
    QByteArray m_DepotPassword;
    unsigned int m_LocalSpaceRootFileID = 0;
    CRightMap::ERightFlags m_LocalUserRights;
    int m_DepotStatus = 0;
    quint64 m_DepotTrafficLimit = 0;
    quint64 m_DepotTrafficAct = 0;
    quint64 m_DepotVolumeLimit = 0;
    quint64 m_DepotVolumeAct = 0;
    QString m_SpaceOwnerName;
    bool m_Activated = false;
    unsigned int m_InternalState = 0;
    bool m_DepotConnected = true;
    bool m_DepotLoginRefused = false;
    bool m_WorkWaits = false;
    QDateTime m_NextTry;

    static IEncryption *s_Crypter;
};
