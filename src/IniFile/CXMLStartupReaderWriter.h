#pragma once

#include "threading/CSingleton.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

// Reader and writer of the encrypted start-up file: the account values that
// the program needs before the database server runs, as one small XML
// document, with a backup copy beside it. Every public operation but
// saveDataFile and loadDataFile runs under the object's own lock.
class CXMLStartupReaderWriter : public CSingleton<CXMLStartupReaderWriter>
{
public:
    static const char *const C_XML_INI_DEVICE_NAME;
    static const char *const C_XML_INI_DEVICE_ID;
    static const char *const C_XML_INI_USER_NAME;
    static const char *const C_XML_INI_USER_EMAIL;
    static const char *const C_XML_INI_USER_ID;
    static const char *const C_XML_INI_MD5_PASSWORD;
    static const char *const C_XML_INI_SHA256_PASSWORD;
    static const char *const C_XML_INI_GLOBALDEVICE;
    static const char *const C_XML_INI_REGSERVERNAME;
    static const char *const C_XML_INI_REGSERVERURL;
    static const char *const C_XML_INI_REGSERVERPATH;
    static const char *const C_XML_INI_UPDATEAVAILABLE;
    static const char *const C_XML_INI_DISTRIBUTOR;

    CXMLStartupReaderWriter();
    ~CXMLStartupReaderWriter() override;

    CXMLStartupReaderWriter(const CXMLStartupReaderWriter &) = delete;
    CXMLStartupReaderWriter &operator=(const CXMLStartupReaderWriter &) = delete;

    void setFileName(const QString &fileName);
    QString getFileName() const;
    void setBackupFileName(const QString &fileName);
    QString getBackupFileName() const;

    void setSettings(const QHash<QString, QString> &settings);
    QHash<QString, QString> getSettings() const;
    void setSettingValue(const QString &key, const QString &value);

    // Saves to the main file; when that fails, to the backup file, and still
    // answers false.
    bool saveData();
    // Loads the main file and refreshes the backup from it; falls back to the
    // backup, which then replaces the main file.
    bool loadData();
    bool init();

    // One file, no lock: for saveData and loadData, which hold it.
    bool saveDataFile(const QString &path);
    bool loadDataFile(const QString &path);

    // The keys of the document, in the order they are written.
    static QStringList keys();

    // One pair per key. A getter answers the value without surrounding white
    // space, or an empty text; a setter stores the value as given.
    QString getDeviceName() const;
    void setDeviceName(const QString &value);
    QString getDeviceID() const;
    void setDeviceID(const QString &value);
    QString getUserName() const;
    void setUserName(const QString &value);
    QString getUserEmail() const;
    void setUserEmail(const QString &value);
    QString getUserID() const;
    void setUserID(const QString &value);
    QString getMD5Passwd() const;
    void setMD5Passwd(const QString &value);
    QString getSHA256Passwd() const;
    void setSHA256Passwd(const QString &value);
    QString getGlobalDeviceID() const;
    void setGlobalDeviceID(const QString &value);
    QString getRegServerName() const;
    void setRegServerName(const QString &value);
    QString getRegServerUrl() const;
    void setRegServerUrl(const QString &value);
    QString getRegServerPath() const;
    void setRegServerPath(const QString &value);
    QString getUpdateAvailable() const;
    void setUpdateAvailable(const QString &value);
    QString getDistributor() const;
    void setDistributor(const QString &value);

private:
    QString value(const char *key) const;
    bool restoreCopy(const QString &source, const QString &target, const char *deleteMessage);

    mutable QMutex m_SettingsMutex;
    bool m_IsLoaded;
    QString m_FileName;
    QString m_BackupFileName;
    QHash<QString, QString> m_Settings;
};
