#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// One space access file: everything needed to join, rejoin or recover a
// space from its depot without an invitation. The file holds the space key
// and password, so it is encrypted under the local user name and the master
// pass phrase, written mode 0600 into a folder private to the user.
//
// A plain value object: its users read and set the fields directly.
class CPSSFile
{
public:
    CPSSFile(const QString &filePath, const QString &spaceName, const QString &spaceURL,
        const QString &globalSpaceID, const QByteArray &spaceKey, const QString &globalOwnerID,
        const QString &spacePassword, quint32 spaceVersionRegular, quint32 spaceVersion,
        const QString &spaceType, quint32 spaceRights, const QString &originalName,
        const QString &globalOwnerName, const QString &info, const QString &spacePath, bool onlyMeta,
        bool onlyCurrent, const QByteArray &globalDepotID, quint32 versionCount, quint32 authentication,
        quint32 logPageSize);
    // Wipes the secrets before their memory is released.
    ~CPSSFile();

    CPSSFile(const CPSSFile &) = default;
    CPSSFile &operator=(const CPSSFile &) = default;

    // "<user>_<space>_<dd.MM.yyyy>.pss" in the user's space access folder.
    // Both names are made safe as a file name first (see safeFileNamePart);
    // empty for an empty name or an invalid date.
    static QString createPssFilePath(const QString &userName, const QString &spaceName, const QDate &date);

    // A name as it may stand in a file name: path separators, control
    // characters and runs of dots ("..") become '_'. A name that is safe
    // already comes back unchanged, so files named before are still found.
    static QString safeFileNamePart(const QString &name);

    // Completes the empty fields (and always the two download flags) from
    // the file at m_FilePath. True at once when there is no file; false for
    // a file that cannot be read, decrypted or parsed, or that lacks a
    // required element.
    bool readFromFile();
    // A new record read from `path`, or null when it is no file or cannot be read.
    static CPSSFile *readFromFile(const QString &path);
    // An empty record to be filled and written to `path`.
    static CPSSFile *newRecord(const QString &path);
    // Writes the record encrypted to m_FilePath, then copies it into the
    // backup folder when the settings ask for one.
    bool saveToFile();

    // Files larger than this are not space access files and are not read.
    static const qint64 cMaximumFileSize = 1024 * 1024;
    // Defaults for files written before the elements existed.
    static const quint32 cDefaultVersionCount = 0xFFFFFFFFu;
    static const quint32 cDefaultAuthentication = 1;
    static const quint32 cDefaultLogPageSize = 2000;

    QString m_FilePath;
    QString m_SpaceName;
    QString m_SpaceURL;
    QString m_GlobalSpaceID;
    QByteArray m_SpaceKey;
    QString m_GlobalOwnerID;
    QString m_SpacePassword;
    // The old version element; never read back from a file.
    quint32 m_SpaceVersion;
    QString m_SpaceType;
    // A CRightMap::ERightFlags value.
    quint32 m_SpaceRights;
    QString m_OriginalName;
    QString m_GlobalOwnerName;
    // Kept in memory only, never written.
    QString m_Info;
    QString m_SpacePath;
    bool m_OnlyMeta;
    bool m_OnlyCurrent;
    QByteArray m_GlobalDepotID;
    quint32 m_SpaceVersionRegular;
    quint32 m_VersionCount;
    // A CNetworkSettings::_EAuthentication_ value.
    quint32 m_Authentication;
    quint32 m_LogPageSize;
};

// The space access files of the user's folder, loaded once and then found,
// rewritten or deleted by global space id. Made on the stack for one
// operation; owns the records it loaded.
class CPSSManager
{
public:
    CPSSManager();
    ~CPSSManager();

    CPSSManager(const CPSSManager &) = delete;
    CPSSManager &operator=(const CPSSManager &) = delete;

    // Reads every regular file of the space access folder; files that are no
    // readable space access file are skipped. Always true.
    bool loadInPSSFiles();
    // The look-ups need loadInPSSFiles() first; global ids match without
    // regard to case, the first loaded match decides.
    bool findPSSForSpace(const QString &globalSpaceID, QString &path) const;
    // Writes the space's current URL (from the space facade) into its file.
    bool updateSpaceURLByGlobalSpaceID(const QString &globalSpaceID);
    bool deletePSSFileByGlobalSpaceID(const QString &globalSpaceID);

    const QList<CPSSFile *> &files() const { return m_PSSFiles; }

    // Whether the file lies in this device's space access folder (by its real path, not by a
    // name that merely contains the folder's text).
    static bool isOwnAccessFile(const QString &file);
    // This device's own copy of an access file chosen elsewhere (another device's folder, a
    // carried file): written into the access folder under the same name, so that what this
    // device writes into it (its own folder for the space, its download choices) never changes
    // the file it came from. A file of the folder is its own copy. Empty when the file cannot be
    // read or the copy not written.
    static QString ownCopyOf(const QString &file);

private:
    CPSSFile *findByGlobalSpaceID(const QString &globalSpaceID) const;

    QList<CPSSFile *> m_PSSFiles;
};
