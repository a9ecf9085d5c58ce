#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class CEncryptedXMLReader;
class CEncryptedXMLWriter;

// One server access key: everything needed to reach one depot, in memory and
// in its key file (one XML document, normally encrypted per user). A value
// class: copy it freely, but a copy-constructed key carries no crypt
// credentials, so whoever saves a copy sets them again.
//
// The key holds a depot password: nothing here ever logs a field value.
class CServerAccessKeyFile
{
public:
    enum _SpaceServerType_ : qint32
    {
        eNone = 0,
        eHttp = 1,
        eHttps = 2,
        eWebDav = 3,
        eWebDavs = 4,
        eQVP = 5
    };
    enum _SakhType_ : qint32
    {
        eLocalDepot = 0,
        eRemoteDepot = 1
    };

    // "dd.MM.yyyy hh:mm:ss": both time stamps, written and read as UTC.
    static const char *const cServerAccessKeyFileDateFormat;

    CServerAccessKeyFile();
    explicit CServerAccessKeyFile(const QString &filePath);
    CServerAccessKeyFile(const CServerAccessKeyFile &other);
    CServerAccessKeyFile &operator=(const CServerAccessKeyFile &other);
    virtual ~CServerAccessKeyFile();

    void setCryptUserName(const QString &userName);
    void setCryptPassPhrase(const QString &passPhrase);

    static QString spaceServerTypeToString(_SpaceServerType_ type);
    static _SpaceServerType_ spaceServerTypeByString(const QString &text);

    bool save(const QString &path, bool userSpecific, bool overwrite);
    bool save(bool userSpecific, bool overwrite);
    bool saveByLoadSettings();
    bool saveUnencrypted(const QString &path, bool overwrite);
    bool saveUnencrypted(bool overwrite);
    bool load(const QString &path);
    // Reads a file that need not be a key file (a carried or backed-up copy): its failure is the
    // caller's to report (logged at debug level only); plain XML is refused when `plainRefused`.
    bool loadChecked(const QString &path, bool plainRefused);
    bool load();
    bool loadFromString(const QString &xml);
    bool loadUnencrypted(const QString &path);
    bool loadUnencrypted();

    bool readData(CEncryptedXMLReader &reader);
    bool writeData(CEncryptedXMLWriter &writer);

    // ---- Fields ----------------------------------------------------------
    QString getFilePath() const { return m_FilePath; }
    void setFilePath(const QString &path) { m_FilePath = path; }
    QString getVersion() const { return m_Version; }
    void setVersion(const QString &version) { m_Version = version; }
    QString getClientVersion() const { return m_ClientVersion; }
    void setClientVersion(const QString &version) { m_ClientVersion = version; }
    QString getDistributor() const { return m_Distributor; }
    void setDistributor(const QString &distributor) { m_Distributor = distributor; }
    QDateTime getCreated() const { return m_Created; }
    void setCreated(const QDateTime &created) { m_Created = created; }
    _SpaceServerType_ getType() const { return m_Type; }
    void setType(_SpaceServerType_ type) { m_Type = type; }
    bool isDefault() const { return m_Default; }
    void setDefault(bool isDefault) { m_Default = isDefault; }
    QString getHostUrl() const { return m_HostUrl; }
    void setHostUrl(const QString &url) { m_HostUrl = url; }
    QString getHostName() const { return m_HostName; }
    void setHostName(const QString &name) { m_HostName = name; }
    QString getPassword() const { return m_Password; }
    void setPassword(const QString &password) { m_Password = password; }
    QString getRepositoryName() const { return m_RepositoryName; }
    void setRepositoryName(const QString &name) { m_RepositoryName = name; }
    QString getOwnerName() const { return m_OwnerName; }
    void setOwnerName(const QString &name) { m_OwnerName = name; }
    quint32 getRepositoryID() const { return m_RepositoryID; }
    void setRepositoryID(quint32 id) { m_RepositoryID = id; }
    quint64 getRepositorySize() const { return m_RepositorySize; }
    void setRepositorySize(quint64 size) { m_RepositorySize = size; }
    quint64 getRepositoryTraffic() const { return m_RepositoryTraffic; }
    void setRepositoryTraffic(quint64 traffic) { m_RepositoryTraffic = traffic; }
    QDateTime getRepositoryCreated() const { return m_RepositoryCreated; }
    void setRepositoryCreated(const QDateTime &created) { m_RepositoryCreated = created; }
    QString getContractNumber() const { return m_ContractNumber; }
    void setContractNumber(const QString &number) { m_ContractNumber = number; }
    QString getAdminLink() const { return m_AdminLink; }
    void setAdminLink(const QString &link) { m_AdminLink = link; }
    QString getShopLink() const { return m_ShopLink; }
    void setShopLink(const QString &link) { m_ShopLink = link; }
    QString getDistributorName() const { return m_DistributorName; }
    void setDistributorName(const QString &name) { m_DistributorName = name; }
    bool isLoadedWithStaticCrypter() const { return m_LoadedWithStaticCrypter; }
    QString getUserName() const { return m_UserName; }
    void setUserName(const QString &name) { m_UserName = name; }
    QString getStartDir() const { return m_StartDir; }
    void setStartDir(const QString &dir) { m_StartDir = dir; }
    quint32 getLogPageSize() const { return m_LogPageSize; }
    void setLogPageSize(quint32 size) { m_LogPageSize = size; }
    qint32 getAuthentication() const { return m_Authentication; }
    void setAuthentication(qint32 authentication) { m_Authentication = authentication; }
    QString getCryptUserName() const { return m_CryptUserName; }
    bool hasCryptPassPhrase() const { return !m_CryptPassPhrase.isEmpty(); }
    QByteArray getGlobalDepotID() const { return m_GlobalDepotID; }
    void setGlobalDepotID(const QByteArray &id) { m_GlobalDepotID = id; }
    bool getSaveUserSpecific() const { return m_SaveUserSpecific; }
    void setSaveUserSpecific(bool userSpecific) { m_SaveUserSpecific = userSpecific; }
    _SakhType_ getSakhType() const { return m_SakhType; }
    void setSakhType(_SakhType_ type) { m_SakhType = type; }

protected:
    bool readHttpData(CEncryptedXMLReader &reader);
    bool readHttpsData(CEncryptedXMLReader &reader);
    bool readWebDavData(CEncryptedXMLReader &reader);
    bool readWebDavsData(CEncryptedXMLReader &reader);
    bool readQVPSData(CEncryptedXMLReader &reader);
    bool writeHttpData(CEncryptedXMLWriter &writer);
    bool writeHttpsData(CEncryptedXMLWriter &writer);
    bool writeWebDavData(CEncryptedXMLWriter &writer);
    bool writeWebDavsData(CEncryptedXMLWriter &writer);
    bool writeQVPSData(CEncryptedXMLWriter &writer);

private:
    // Builds the document for a save to `path` by `function`, which a path
    // that exists and may not be overwritten refuses; false also when the
    // type has no element set.
    bool buildDocument(
        CEncryptedXMLWriter &writer, const QString &path, bool overwrite, const char *function);
    // The root element and the elements every type starts with; the log page
    // size and the authentication only `withPaging`.
    void writeHead(CEncryptedXMLWriter &writer, bool withPaging);

    QString m_FilePath;
    QString m_Version;
    QString m_ClientVersion;
    QString m_Distributor;
    QDateTime m_Created;
    _SpaceServerType_ m_Type;
    bool m_Default;
    QString m_HostUrl;
    QString m_HostName;
    QString m_Password;
    QString m_RepositoryName;
    QString m_OwnerName;
    quint32 m_RepositoryID;
    quint64 m_RepositorySize;
    quint64 m_RepositoryTraffic;
    QDateTime m_RepositoryCreated;
    QString m_ContractNumber;
    QString m_AdminLink;
    QString m_ShopLink;
    QString m_DistributorName;
    bool m_LoadedWithStaticCrypter;
    QString m_UserName;
    QString m_StartDir;
    quint32 m_LogPageSize;
    qint32 m_Authentication;
    QString m_CryptUserName;
    QString m_CryptPassPhrase;
    QByteArray m_GlobalDepotID;
    bool m_SaveUserSpecific;
    _SakhType_ m_SakhType;
};
