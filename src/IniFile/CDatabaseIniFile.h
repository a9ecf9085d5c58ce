#pragma once

#include <QString>
#include <QtGlobal>

class CGlobalData;
class QSettings;

// Creates and repairs the option file of the program's private database
// server ("qvstart.ini" in the user's "mysql/" folder), written for MariaDB.
// Lives for one check: construct, checkSettings, destroy (which writes).
class CDatabaseIniFile
{
public:
    // Paths and names come from the given global data (the process-wide one
    // when null).
    explicit CDatabaseIniFile(const CGlobalData *globalData = nullptr);
    virtual ~CDatabaseIniFile();

    CDatabaseIniFile(const CDatabaseIniFile &) = delete;
    CDatabaseIniFile &operator=(const CDatabaseIniFile &) = delete;

    // Writes every key into a missing file; in an existing file rewrites the
    // keys that follow the program's and user's folders when they differ.
    void checkSettings();

    QString fileName() const;

    void setSocket(const QString &value);
    void setInitConnect(const QString &value);
    void setBaseDir(const QString &value);
    void setDataDir(const QString &value);
    void setDefaultCharacterSet(const QString &value);
    void setCollationServer(const QString &value);
    void setDefaultStorageEngine(const QString &value);
    void setSqlMode(const QString &value);
    void setMaxConnections(quint32 value);
    void setQueryCacheSize(quint32 value);
    void setTableCache(quint32 value);
    void setTmpTableSize(const QString &value);
    void setThreadCacheSize(quint32 value);
    void setSortBufferSize(const QString &value);
    void setPidFile(const QString &value);
    void setWaitTimeOut(const QString &value);
    void setLogOutput(const QString &value);
    void setMaxAllowedPacketSize(const QString &value);
    void setLanguage(const QString &value);
    void setBindAddress(const QString &value);
    void setTmpDir(const QString &value);

    QString getSocket() const;
    QString getBaseDir() const;
    QString getDataDir() const;
    QString getWaitTimeOut() const;
    QString getMaxAllowedPacketSize() const;
    QString getLanguage() const;
    QString getBindAddress() const;
    QString getTmpDir() const;

    // Cache sizes in MiB from the size of the files table's data and index
    // files (8 when missing; at most 50 and 100).
    quint32 determineRecordCacheSize() const;
    quint32 determineIndexCacheSize() const;

    // The server installation the option file names: the program's own
    // bundled server when the resources folder holds one, else the system's.
    static QString serverBaseDir(const QString &resourcesDirectory);
    static QString serverMessagesDir(const QString &resourcesDirectory);

private:
    quint32 cacheSize(const QString &fileName, quint32 bound) const;
    // The server's private temporary folder; the server does not start without it.
    void makeTmpFolder() const;

    const CGlobalData *m_GlobalData;
    QString m_Socket;
    QString m_InitConnect;
    QString m_BaseDir;
    QString m_DataDir;
    QString m_DefaultCharacterSet;
    QString m_CollationServer;
    QString m_DefaultStorageEngine;
    QString m_SqlMode;
    quint32 m_MaxConnections;
    quint32 m_QueryCacheSize;
    quint32 m_TableCache;
    QString m_TmpTableSize;
    quint32 m_ThreadCacheSize;
    QString m_SortBufferSize;
    QString m_PidFile;
    QString m_WaitTimeOut;
    QString m_LogOutput;
    QString m_MaxAllowedPacketSize;
    QString m_Language;
    QString m_BindAddress;
    QString m_TmpDir; // quoted, as stored
    QString m_TmpFolder;
    QSettings *m_Settings;
};
