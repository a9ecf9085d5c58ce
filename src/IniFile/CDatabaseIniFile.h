#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class CGlobalData;

// Writes the option file of the program's private database server ("qvstart.ini" in the user's
// "mysql/" folder), for MariaDB. The file is the program's own: at every start it is written whole
// from the program's keys, as a new file (0600) that takes the name, so nothing another user put
// into it, nor a handle another user kept open on the old file, reaches the server.
// Lives for one check: construct, checkSettings, destroy.
class CDatabaseIniFile
{
public:
    // Paths and names come from the given global data (the process-wide one
    // when null).
    explicit CDatabaseIniFile(const CGlobalData *globalData = nullptr);
    virtual ~CDatabaseIniFile();

    CDatabaseIniFile(const CDatabaseIniFile &) = delete;
    CDatabaseIniFile &operator=(const CDatabaseIniFile &) = delete;

    // Writes the file whole from the program's keys, whatever it held; true once written. What stood
    // at the name and was not the program's own file (checkOptionFile(): another user's entry, a
    // link, a file another name leads to, a line that names another option file or something the
    // launcher would run) is set aside first and told once (setAside()); nothing in it can keep the
    // file from being written. On failure the old file may remain: the server must not be started
    // with it.
    bool checkSettings();
    // What the last checkSettings() set aside, in words for the log (the path and why); empty when
    // nothing was.
    QString setAside() const { return m_SetAside; }
    // Where it was set aside, to be named to the person (the option file's own path when it was a
    // link or another user's entry, which is removed); empty when nothing was.
    QString setAsideAs() const { return m_SetAsideAs; }
    // Whether the option file at `path` may be handed to the launcher: the user's own plain file
    // with one link, not a link, naming no other option file and nothing the launcher would run or
    // load. `why` tells a refusal, with the path.
    static bool checkOptionFile(const QString &path, QString *why);
    // Why the last write failed.
    QString lastError() const { return m_LastError; }
    // The server runs this file of the program's own at its start ("init-file"); none when empty.
    void useInitFile(const QString &path);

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
    void setSkipNameResolve(const QString &value);
    void setInitFile(const QString &value);

    // Cache sizes in MiB from the size of the files table's data and index
    // files (8 when missing; at most 50 and 100).
    quint32 determineRecordCacheSize() const;
    quint32 determineIndexCacheSize() const;

    // The server installation the option file names: the program's own
    // bundled server when the resources folder holds one, else the system's.
    static QString serverBaseDir(const QString &resourcesDirectory);
    static QString serverMessagesDir(const QString &resourcesDirectory);
    // `text` as a value in single quotes the server reads back as it is (backslashes, quotes and
    // line breaks escaped: a folder's name never makes a line of its own).
    static QString quotedValue(const QString &text);

private:
    void setValue(const char *key, const QString &value);
    // The file's content: the section "mysqld" with the keys in the order they were set.
    QByteArray content() const;
    bool write();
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
    QString m_SkipNameResolve;
    QString m_InitFile; // quoted, as stored; empty: none
    // What the file is to hold, key by key in order ("mysqld/<key>"), and whether some of it has not
    // been written yet.
    QList<QPair<QString, QString>> m_Values;
    bool m_Pending = false;
    QString m_LastError;
    QString m_SetAside;
    QString m_SetAsideAs;
    QString m_FileName;
};
