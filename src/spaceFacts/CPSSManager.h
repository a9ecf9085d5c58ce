#pragma once

#include "cryptography/CPassPhraseSeal.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDomDocument;
class QXmlStreamWriter;

// One space access file: everything needed to join, rejoin or recover a
// space from its depot without an invitation. The file holds the space key
// and password, so it is encrypted under the local user name and the master
// pass phrase, written mode 0600 into a folder private to the user. Plain XML
// is never taken for one: the program writes them encrypted only. The copy
// made for carrying to another device (the backup folder's) is sealed under a
// pass phrase the person chose instead (CPassPhraseSeal).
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

    // Why a file is no space access file this device can read.
    struct TReadFailure
    {
        enum EKind
        {
            eNone,
            eNoFile,
            eNotRegular,
            eTooLarge,
            eUnreadable,
            eEmpty,
            ePlain,
            eNotDecryptable,
            eBadXml,
            eMissingElement,
            eMalformedElement,
            // A sealed copy: its pass phrase missing or wrong, or the copy cut or changed.
            eNoPassPhrase,
            eWrongPassPhrase,
            eDamagedSeal,
            // Read and checked, but this device's file could not be written.
            eNotWritten
        };
        EKind kind = eNone;
        // The element, or the reader's reason, for the log.
        QString detail;
        // The failure in a few words for a log line.
        QString text() const;
    };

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
    // The same without a log line: `failure` tells why there is no record.
    static CPSSFile *readFromFile(const QString &path, TReadFailure &failure);
    // The document this record is written as, plain; empty (logged) when a text of it cannot be
    // carried by XML.
    QByteArray toXml() const;
    // The record in `xml` (a sealed copy's content), as readFromFile() takes it from a file.
    static CPSSFile *fromXml(const QString &path, const QByteArray &xml, TReadFailure &failure);
    // Writes this record sealed under `key` to `target`, mode 0600 where the file system keeps
    // modes, replacing a file there that is an earlier copy of a space access file (sealed, or in
    // this device's own format) and nothing else.
    bool saveSealedTo(const QString &target, const CPassPhraseSeal::TKey &key) const;
    // An empty record to be filled and written to `path`.
    static CPSSFile *newRecord(const QString &path);
    // Writes the record encrypted to m_FilePath, then seals a copy into the
    // backup folder when the settings ask for one and hold its pass phrase's key.
    bool saveToFile();

    // Files larger than this are not space access files and are not read.
    static const qint64 cMaximumFileSize = 1024 * 1024;
    // Defaults for files written before the elements existed.
    static const quint32 cDefaultVersionCount = 0xFFFFFFFFu;
    static const quint32 cDefaultAuthentication = 1;
    static const quint32 cDefaultLogPageSize = 2000;

private:
    // Completes the empty fields from a document read already; failures are logged at `level`.
    bool fill(const QDomDocument &document, TReadFailure &failure, QtMsgType level);
    void writeDocument(QXmlStreamWriter &xml) const;
    // Whether the written document reads back (XML cannot carry every character).
    bool readsBack(const QXmlStreamWriter &xml, const QByteArray &document) const;

public:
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

    // Reads every regular file of the space access folder; a file that is no
    // readable space access file is skipped with a warning naming it. Always true.
    bool loadInPSSFiles();
    // The look-ups need loadInPSSFiles() first; global ids match without
    // regard to case, the first loaded match decides.
    bool findPSSForSpace(const QString &globalSpaceID, QString &path) const;
    // Writes the space's current URL (from the space facade) into its file.
    bool updateSpaceURLByGlobalSpaceID(const QString &globalSpaceID);
    // The same, with the authentication kind and the log page size of the space's depot (a page
    // size of 0 keeps the file's).
    bool updateSpaceDepotByGlobalSpaceID(
        const QString &globalSpaceID, quint32 authentication, quint32 logPageSize);
    bool deletePSSFileByGlobalSpaceID(const QString &globalSpaceID);

    const QList<CPSSFile *> &files() const { return m_PSSFiles; }
    // The loaded file of the space, or null; it stays the manager's.
    const CPSSFile *fileOf(const QString &globalSpaceID) const { return findByGlobalSpaceID(globalSpaceID); }

    // Whether the file lies in this device's space access folder (by its real path, not by a
    // name that merely contains the folder's text).
    static bool isOwnAccessFile(const QString &file);
    // This device's own copy of an access file chosen elsewhere (another device's folder, a
    // carried file): written into the access folder under the same name, so that what this
    // device writes into it (its own folder for the space, its download choices) never changes
    // the file it came from. A file of the folder is its own copy. Empty when the file cannot be
    // read or the copy not written.
    static QString ownCopyOf(const QString &file);

    // The depot an access file's address names: WebDAV (3) or WebDAVS (4), the folder above the
    // space's own as the space records keep it ("host:port/path/", no scheme, no credentials),
    // and the login.
    struct TDepotDetails
    {
        quint32 depotType = 0;
        QString location;
        QString user;
        QString password;
    };
    // False when the address is no WebDAV address of a space folder.
    static bool depotDetailsOf(const CPSSFile &file, TDepotDetails &details);

    // What of a space's depot access two access files of it tell differently.
    struct TDepotDifference
    {
        bool server = false;
        bool user = false;
        bool password = false;
        // The authentication kind or the log page size.
        bool options = false;
        bool any() const { return server || user || password || options; }
    };
    static TDepotDifference depotDifference(const CPSSFile &held, const CPSSFile &carried);

    // Whether other depot access details of a space here may replace the ones held. An access
    // file carries no date or sequence that would tell the newer of two: only the depot's own
    // verdict does. Details the depot refuses may go; details it takes, or that no depot judged
    // yet, stay.
    enum EDepotVerdict
    {
        eSameDepot,
        // The space is not joined here: nothing shows which details are newer.
        eKeptSpaceNotHere,
        // The space here follows a depot key file of this device: its login changes there.
        eKeptFollowsKeyFile,
        // The depot has not refused the login held here.
        eKeptLoginWorks,
        // The depot refuses the login held here: the file's may replace it.
        eMayTake
    };
    static EDepotVerdict judgeDepotChange(
        const TDepotDifference &difference, bool spaceHere, bool followsKeyFile, bool loginRefused);

    // What became of one file chosen for import.
    struct TImport
    {
        enum EOutcome
        {
            eImported,
            // The access folder holds this space's file already, with the same depot access.
            eAlreadyThere,
            // The access folder holds this space's file already, and the chosen one reaches the
            // space's depot with other access details: `verdict` tells whether they may be taken.
            eDepotDiffers,
            eRefused
        };
        EOutcome outcome = eRefused;
        // The file in the access folder (imported or already there).
        QString target;
        CPSSFile::TReadFailure failure;
        // eDepotDiffers: the chosen file's record and the one held, what differs and the verdict.
        std::shared_ptr<const CPSSFile> carried;
        std::shared_ptr<const CPSSFile> held;
        TDepotDifference difference;
        EDepotVerdict verdict = eSameDepot;
        // The space's local name here, when it is here.
        QString spaceName;
    };
    // The pass phrase of a sealed copy, asked once when the first one is met; no value: the
    // person gave none.
    using TPassPhrase = std::function<std::optional<QString>()>;
    // Reads and checks a file chosen for import (size, decryption or the pass phrase of a sealed
    // copy, the XML bound, the elements an access file holds) and only then writes this device's
    // own file of it into the access folder (in this device's format). `known` keeps the key of a
    // pass phrase for the next files of the same backup.
    static TImport importFile(
        const QString &path, const TPassPhrase &passPhrase, CPassPhraseSeal::TKey *known = nullptr);
    // Seals a copy of every access file of the folder into the backup folder under `key`; how
    // many were written. Files there that are not copies of access files stay as they are.
    static int sealAllInto(const QString &backupFolder, const CPassPhraseSeal::TKey &key);

private:
    CPSSFile *findByGlobalSpaceID(const QString &globalSpaceID) const;

    QList<CPSSFile *> m_PSSFiles;
};
