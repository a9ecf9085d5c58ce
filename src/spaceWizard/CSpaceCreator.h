#pragma once
// The creation of a new space on its depot and its hand-over to the core. The
// road is chosen by the server type of the chosen depot's access key: a hosting
// service of the own protocol (the "newspace" request, which the program runs in a
// worker thread of its own behind IHostingSpaceRequest), the personal hosting server (an encrypted
// "newspace" command posted by the own protocol object) or a WebDAV server (the
// space folder with "data/" and "log/", unless the folder or its "_deleted" twin
// exists), both asked through probes of the network side the creator is handed.
// Every road ends in the space access file and doCreateNewSpace; the
// result comes as onCreatedSpace. The space wizard's controller drives it, and
// so does the two-device test harness, without any window.
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "gui/dialogs/INetworkAccess.h"
#include "spaceWizard/IHostingSpaceRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CServerAccessKeyFile;
class QDomDocument;

// The record of the space being created.
class CSpaceCreateWrapper
{
public:
    virtual ~CSpaceCreateWrapper();

    QString m_SpaceName;
    QString m_LocalPath;
    quint32 m_SpaceID = 0;
    QString m_SpaceURL;
    bool m_ExistingFolder = false;
};

class CSpaceCreator : public QObject
{
    Q_OBJECT

public:
    // The creator owns the hosting service's request; network stays the caller's.
    CSpaceCreator(
        std::unique_ptr<IHostingSpaceRequest> hosting, INetworkAccess &network, QObject *parent = nullptr);
    ~CSpaceCreator() override;

    // Takes over the data of the space to create; the creator owns the key from now on
    // (a null key is kept as it comes: the creation then refuses).
    void setData(const QString &spaceName, const QString &localPath, CServerAccessKeyFile *accessKey,
        bool inviteAllOwnDevices, quint32 versionCount, bool inviteFutureDevices);
    void resetInviteFlags();

    const CSpaceCreateWrapper &spaceData() const { return m_SpaceData; }
    const CServerAccessKeyFile *accessKey() const { return m_ServerAccessKeyFile.get(); }
    bool inviteAllOwnDevices() const { return m_InviteAllOwnDevices; }
    bool inviteFutureDevices() const { return m_InviteFutureDevices; }
    quint32 versionCount() const { return m_VersionCount; }
    // A creation runs: a second one is refused until its result has been reported.
    bool isBusy() const { return m_Busy; }
    // The access file of the last hand-over (empty before one).
    QString lastSpaceFile() const { return m_LastSpaceFile; }

    // "K" and 31 upper-case hexadecimal digits from the cryptographic random source.
    static bool createSpaceKey(QByteArray &key);
    // Writes the space access file of the current space data; path receives its name.
    bool writeSpaceFile(QString &path);
    // The stored form of a WebDAV space address: "dav://" or "davs://", the depot's credentials
    // (percent-encoded), host, start folder and space folder, each folder ending in "/".
    static QString databaseWebDavUrl(const CServerAccessKeyFile &key, const QString &spaceName);
    // Whether a space name can become one folder on a depot (and one element of a URL path).
    static bool isUsableSpaceName(const QString &name);
    // The text with one "/" at its end.
    static QString withSlash(const QString &text);
    // The folder that becomes the space's root: the space's folder name, as the core names it,
    // inside the folder chosen for it; with a "/" at the end.
    static QString spaceRootPath(const QString &localPath, const QString &spaceName);
    // The text of the first element of that tag, empty when there is none.
    static QString getXMLValue(QDomDocument &doc, const QString &tagName);

public slots:
    void onCreateNewSpace();
    void onCreateNewSpaceExisting();
    void onCreateNewQVPSSpace();
    void onCreateNewQVPSSpaceExisting();
    void onCreateNewWebDavSpace();
    void onCreateNewWebDavSpaceExisting();
    // Stops waiting for a creation on a hosting service: its later result is ignored.
    void onCancelCreateSpace();

signals:
    void doCreateNewSpace(QString iSpaceFile, bool isNewCreated, QString iMyPathToTheSpace,
        bool isExistingFolder, quint32 &outSpaceID, bool inviteAllOwnDevices, bool inviteFutureDevices);
    void onCreatedSpace(bool success, QString errorMsg);

protected slots:
    void onHostingAnswered(bool success, const QString &spaceUrl, const QString &errorText);
    void onQVPSSpaceCreated(bool usable, const QByteArray &body);
    void onWebDavDirectoryExists(bool exists);
    void onWebDavDirectoryCreated(bool ok);
    void onInternalError(int error);
    void onProxyAuthenticationFailed();
    void onTimeOut();

private:
    enum ERoad
    {
        eNoRoad,
        eHostingRoad,
        ePersonalRoad,
        eWebDavRoad
    };

    void dispatch(bool existing);
    int createSpace(bool existing);
    bool createQVPSSpace(bool existing);
    bool createWebDavSpace(bool existing);
    bool formatUrlToDatabaseWebDavUrl();
    // Starts a road unless one runs; false (logged) when one runs.
    bool begin(ERoad road);
    // Reports the result once and frees the creator for the next request.
    void finish(bool success, const QString &text);
    void report(bool success, const QString &text);
    // A road that could not start: its reason is logged (a Warning where the person's entries
    // make no address), the user gets a text.
    void failToStart(const char *logText, QtMsgType level = QtCriticalMsg);
    void handOver();
    bool readVersion(QString &version) const;
    IServerProbe *protocol(INetworkAccess::ETransport transport, std::unique_ptr<IServerProbe> &slot,
        const char *unsupportedText);
    IServerProbe *webDavProtocol();
    QString personalServerError(const QByteArray &body) const;

    CSpaceCreateWrapper m_SpaceData;
    std::unique_ptr<CServerAccessKeyFile> m_ServerAccessKeyFile;
    bool m_InviteAllOwnDevices = false;
    bool m_InviteFutureDevices = false;
    quint32 m_VersionCount = 0xFFFFFFFFu;
    const std::unique_ptr<IHostingSpaceRequest> m_Hosting;
    INetworkAccess &m_Network;
    std::unique_ptr<IServerProbe> m_HttpProtocol;
    std::unique_ptr<IServerProbe> m_WebDavProtocol;
    std::unique_ptr<IServerProbe> m_WebDavsProtocol;
    CTransferUrl2 m_URL;
    QString m_DatabaseWebDavUrl;
    enum EDavStep
    {
        eCheckFolder,
        eCheckTwin,
        eMakeFolder,
        eMakeData,
        eMakeLog
    };
    EDavStep m_DavStep = eCheckFolder;
    // The space folder's path on the depot, ending in "/".
    QString m_SpaceFolderPath;
    ERoad m_Road = eNoRoad;
    bool m_Busy = false;
    // The hosting service's request runs (also one that was cancelled), and whether it was for
    // an existing folder.
    bool m_WorkerBusy = false;
    bool m_WorkerExisting = false;
    // The running request was cancelled: its answer is dropped.
    bool m_Cancelled = false;
    // A hosting-service creation waiting for a cancelled request to end: -1 none, else existing.
    int m_PendingStart = -1;
    QString m_LastSpaceFile;
};
