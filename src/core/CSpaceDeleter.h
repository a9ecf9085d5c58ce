#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class CDBAPI;
class CFSOperations;
class ISharedFolderPrompt;

// Removes the local traces of one space: its pre-archive and transfer folders, the link in the
// default spaces folder, its exchange folder (or the whole space folder), its folder in the local
// archive and, when asked, its database rows. One deleter serves one request: the caller fills it
// in the GUI thread (initDeleteSpace, which may ask the user), then runs deleteSpace once in a
// CSpaceDeleterThread. Folders that cannot be removed are moved aside into the to-delete folder,
// which the next start empties.
//
// Nothing outside the space is touched: a space root that is empty, relative, "/", the home
// folder, the data folder (or lies inside it), or a folder that holds one of those or the default
// spaces folder is refused, as is a root that is a symbolic link; symbolic links met while
// deleting are removed, never followed; a folder with another file system mounted below it is left
// alone; the archive folder is only removed for a well-formed global id; a folder moved aside
// never replaces one that waits there already.
class CSpaceDeleter : public QObject
{
    Q_OBJECT

public:
    // Result codes of finished(): the local deletion's last folder step failed or succeeded, or
    // the receiver is to delete the space on its hosting server (URL handed over).
    enum _ServerDeleteCode_ : quint32
    {
        eLocalFailed = 0,
        eLocalDone = 1,
        eServerOwnProtocol = 4211,
        eServerDAV = 4711,
        eServerDAVS = 4712
    };

    CSpaceDeleter();
    // The same on a database other than the program's own (empty: the program's own), and with
    // the given file-operation facade (taken over; null: a new one on first use).
    explicit CSpaceDeleter(const QString &dataBaseName, CFSOperations *fileSystem = nullptr);
    ~CSpaceDeleter() override;

    // GUI thread, before the worker thread starts: stores the request and runs the cookie check,
    // which may ask the user whether a folder other installations still use is to be deleted.
    void initDeleteSpace(unsigned int spaceID, const QString &spaceName, const QString &globalSpaceID,
        const QString &spacePath, bool deleteInFS, bool deleteInArchive, bool deleteOnServer,
        bool deleteInDB);
    void checkCookieFile();
    // The deletion run (worker thread). Ends with exactly one finished() emission, sent after the
    // space's lock has been released.
    void deleteSpace();

    bool moveDirForDelayedDelete(const QString &path);
    bool deleteSpaceInPrearchive(unsigned int spaceID);
    bool deleteSpaceInTransferIn(unsigned int spaceID);
    bool deleteSpaceInTransferOut(unsigned int spaceID);
    bool deleteLocalXChangeFolder(const QString &spacePath);
    bool deleteSpaceInFS(const QString &path);
    bool deleteFolderShortcut(const QString &path);
    bool deleteSymbolicLink(const QString &path);
    bool deleteShellLink(const QString &path);
    bool deleteSpaceInDB(unsigned int spaceID);
    // On failure `failureLevel` says how to log it (the desktop may keep no folder icons).
    bool resetFolderDecoration(const QString &path, QtMsgType &failureLevel);

    CDBAPI *dataBase();
    CFSOperations *fileSystem();
    void resetDBConnection();

    // Why a folder may not be treated as a space root; empty when it may.
    static QString spaceRootRefusal(const QString &spacePath);
    // Whether a global id may name a folder of the archive: ASCII letters, digits, '-' and '_',
    // 1 to 64 characters.
    static bool isWellFormedGlobalID(const QString &globalID);
    // The space name as one plain file name (never empty, ".", ".." or holding a separator).
    static QString folderNameForSpace(const QString &spaceName, unsigned int spaceID);

    // The question when other installations still use the folder; stays the caller's, null (the
    // default) asks nobody and keeps the folder.
    static void setSharedFolderPrompt(ISharedFolderPrompt *prompt);

    bool isFolderInUse() const { return m_FolderInUse; }
    bool isDeleteInFS() const { return m_DeleteInFS; }

public slots:
    void cleanUpFolderToDelete();

signals:
    void finished(const quint32 spaceID, const quint32 code, const QString spaceName, const QString spaceURL);

private:
    CSpaceDeleter(const CSpaceDeleter &) = delete;
    CSpaceDeleter &operator=(const CSpaceDeleter &) = delete;

    // The run's work under m_Mutex and the space's lock; answers the code and URL to report.
    void runDeletion(quint32 &code, QString &url);
    // The shared removal pattern of the folder operations; logName names the operation in the
    // failure line.
    bool removeFolder(const QString &folder, bool resetAttributes, const char *logName);

    QMutex m_Mutex;
    CDBAPI *m_DataBase;
    CFSOperations *m_FileSystem;
    quint32 m_SpaceID;
    bool m_DeleteInArchive;
    bool m_DeleteInFS;
    bool m_DeleteOnServer;
    bool m_DeleteInDB;
    QString m_SpaceName;
    bool m_FolderInUse;
    QString m_GlobalSpaceID;
    QString m_SpacePath;
    // The database the run works on (empty: the program's own).
    QString m_DataBaseName;
};
