#pragma once

#include "CWebDAVSettings.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QNetworkProxy>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

class CServerAccessKeyFile;
class CServerAccessKeyManager;

// What the depot look-ups need to know about a space; the space facade answers
// in the program.
class ISpaceDepotLookup
{
public:
    virtual ~ISpaceDepotLookup() = default;
    virtual bool isWebDAV(unsigned int spaceID) const = 0;
    virtual bool getGlobalDepotIDForSpace(unsigned int spaceID, QString &globalDepotID) const = 0;
    virtual bool getGlobalIDForSpace(unsigned int spaceID, QString &globalID) const = 0;
};

// The program's network settings: the proxy in force (also installed as Qt's
// application proxy), the number of parallel transfer connections, the block
// size, depot URLs and log page sizes from the server access keys, and the
// two tables of WebDAV host settings ("WebDAVSettings.xml" shipped with the
// program, "WebDAVUserSettings.xml" written by the compatibility test).
//
// Values from the settings file and from key files are bounded before use:
// the connection count lies in [1, cMaximumPorts], the block size in
// [cMinimumBlocksize, cMaximumBlocksize], a log page size in
// [1, cMaximumLogPageSize].
//
// The proxy password is kept encrypted in the settings file (the settings
// store encrypts it); it never appears in a log line.
class CNetworkSettings : public QObject, public CSingleton<CNetworkSettings>
{
    Q_OBJECT
    friend class CSingleton<CNetworkSettings>;

public:
    // The depot's authentication method, stored in space access files as its decimal value
    // (1 for files that lack it). The kinds are named where depots are configured.
    enum _EAuthentication_ : int
    {
        eAuthenticationDefault = 1
    };
    typedef _EAuthentication_ TAuthentication;

    static constexpr int cDefaultPorts = 3;
    static constexpr int cMaximumPorts = 64;
    static constexpr quint64 cMinimumBlocksize = 256000;
    // Every transfer slot holds a block in memory.
    static constexpr quint64 cMaximumBlocksize = 16 * 1024 * 1024;
    static constexpr quint64 cDefaultLogPageSize = 2000;
    static constexpr quint64 cMaximumLogPageSize = 100000;

    ~CNetworkSettings() override;

    // Reads the proxy (the system's when the settings ask for the automatic one, written back
    // when it changed), installs it as application proxy, reads the connection count and the
    // block size, and reloads the server access key files; the result is that of the reload.
    bool reinit();

    // The system's HTTP proxy for the ping address ("communication/pingurl"), or NoProxy.
    // On this platform Qt's system configuration is the environment only: http_proxy
    // (https_proxy for an https address, falling back to http_proxy) and no_proxy, in lower
    // case; all_proxy, upper-case names and the desktop's settings are not read, and a SOCKS
    // proxy named there is not taken.
    static QNetworkProxy findSystemProxy();
    // The first HTTP proxy of the list with a host and a port above 1; NoProxy when there is none.
    static QNetworkProxy firstUsableHttpProxy(const QList<QNetworkProxy> &proxies);
    // For the proxy settings: where the automatic proxy comes from.
    static QString automaticProxyNote();

    QNetworkProxy getProxy() const;
    // Installs the proxy for new requests at once; writes nothing to the settings file.
    void setProxy(const QNetworkProxy &proxy);
    // "host: <host> port: <port> type: <type name>" and a line break; never user or password.
    // While the proxy in force is the system's, a second line says where it comes from
    // (automaticProxyNote()).
    QString getCurrentProxySettings() const;
    // True while the proxy in force is the system's: the settings asked for it at the last
    // reinit(), and no setProxy() has replaced it since.
    bool isAutomaticProxy() const;

    int getPorts() const;
    quint64 getBlocksize() const;
    quint64 getBlockSize() const { return getBlocksize(); }
    bool useBlocks() const;
    // Whether reinit() has run at least once.
    bool isInitialized() const;

    // The URL of a depot from its local server access key ("webdav", "webdavs" and "qvp" keys).
    bool getDepotURL(const QByteArray &globalDepotID, QString &url);
    static bool depotURLFromKey(const CServerAccessKeyFile &key, QString &url);
    // How many message files one log folder of the space's depot holds: 2000 for the own
    // protocol, else from the depot's key; always sets the page size (2000 on false).
    bool getLogPageSize(unsigned int spaceID, unsigned long long &pageSize);
    static bool logPageSize(unsigned int spaceID, unsigned long long &pageSize,
        const ISpaceDepotLookup &spaces, CServerAccessKeyManager *keys);

    static int boundedPorts(qint64 ports);
    static quint64 boundedBlocksize(quint64 bytes);
    static quint64 boundedLogPageSize(quint64 pageSize);

    // ---- WebDAV host settings (each holds m_Mutex for its whole run) ----------------
    // Read the shipped and the user's file and merge them into their tables; a file that
    // cannot be read or is malformed is logged and refused, the table stays as it was.
    bool reload();
    bool reloadUserSettings();
    // (host, protocol); false, or an empty list, for a host in neither table.
    bool isProgressEnabled(const QString &host, const QString &protocol) const;
    bool isUploadOverwriteEnabled(const QString &host, const QString &protocol) const;
    bool verificationWithHead(const QString &host, const QString &protocol) const;
    // (host, keyword, protocol)
    QList<quint16> getSuccessResult(
        const QString &host, const QString &keyword, const QString &protocol) const;
    QList<quint16> getFailResult(const QString &host, const QString &keyword, const QString &protocol) const;
    bool isInOfficialWhiteList(const QString &host) const;
    bool isInUserWhiteList(const QString &host, const QString &protocol) const;
    QString specialHostCheck(const QString &host) const;

    // The same for a server's URL (http or https, as a transfer URL carries it), under the key
    // the compatibility test files it by (CWebDAVUserSettingsFile::hostKey: the host, with
    // ":<port>" when the port is not the scheme's default); the shipped table, which names
    // hosts only, is also asked by the host alone.
    bool isProgressEnabled(const QUrl &server) const;
    bool isUploadOverwriteEnabled(const QUrl &server) const;
    bool verificationWithHead(const QUrl &server) const;
    // What a LOCK of an unmapped name does there; eLockModelUnknown for a server not tested.
    CWebDAVSettings::ELockModel lockModel(const QUrl &server) const;
    QList<quint16> getSuccessResult(const QUrl &server, const QString &keyword) const;
    QList<quint16> getFailResult(const QUrl &server, const QString &keyword) const;
    bool isInOfficialWhiteList(const QUrl &server) const;
    bool isInUserWhiteList(const QUrl &server) const;

    // Whether large blobs may be written to the server in ranges: false once it has shown that
    // it writes none (kept in the user's file with the compatibility test's results, so that it
    // holds after a restart).
    bool takesRangedWrites(const QUrl &server) const;
    // The server has shown that it writes no ranges: kept here and in the user's file. True when
    // it was not known before (the caller tells it once).
    bool noteNoRangedWrites(const QUrl &server);
    // Whether the server is known to write ranges (its file entry says so, or a probe of this run
    // showed it); false where that is not known (a large blob probes it first) or it writes none.
    bool knownToTakeRangedWrites(const QUrl &server) const;
    // A probe showed that the server writes ranges: kept for this run, so that later blobs are not
    // probed again (a server that showed none stays so).
    void noteRangedWritesProven(const QUrl &server);

    // Registers TAuthentication under "CNetworkSettings::TAuthentication"; any thread, any number of times.
    static void registerMetaTypes();

signals:
    void doSettingsChanged();

private:
    CNetworkSettings();

    bool readHostSettingsFile(const QString &fileName, TWebDAVHostTable &table, const char *notLoaded,
        const char *loaded, TWebDAVRangeTable *ranges = nullptr);
    // The shipped entry wins outright over the user's; null for a host in neither table.
    const CWebDAVSettings *findHostSettings(const QString &host) const;
    const CWebDAVSettings *findHostSettings(const QUrl &server) const;
    // The first shipped entry of the keys, else the user's entry of its key.
    const CWebDAVSettings *findHostSettings(const QStringList &shippedKeys, const QString &userKey) const;

    // Guards everything below (the host tables and the reader for the whole of an operation,
    // the other values while they are read or written).
    mutable QRecursiveMutex m_Mutex;
    CEncryptedXMLReader m_Reader;
    TWebDAVHostTable m_WebDAVSettings;
    TWebDAVHostTable m_WebDAVUserSettings;
    // What servers showed of ranged writes, from the user's file and from this run.
    TWebDAVRangeTable m_RangedWrites;
    int m_Ports;
    QNetworkProxy m_Proxy;
    quint64 m_Blocksize;
    CServerAccessKeyManager *m_ServerAccessKeyManager;
    bool m_AutomaticProxy;
    bool m_UseBlocks;
    bool m_Initialized;
};

Q_DECLARE_METATYPE(CNetworkSettings::TAuthentication)
