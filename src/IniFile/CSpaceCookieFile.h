#pragma once

#include "CSpaceCookie.h"

#include <QMap>
#include <QString>

class CFSOperations;
class QDomDocument;
class QDomElement;

// The cookies of one volume, kept in one file encrypted with the static
// crypter (every device reads the cookies of a volume). Look-ups and changes
// work on the map in memory; only saveFile() writes, and it writes exactly
// the map. Usual sequence: construct, loadFile, look up or change, saveFile.
// One object per caller and thread: no locking.
class CSpaceCookieFile
{
public:
    explicit CSpaceCookieFile(const QString &path);
    virtual ~CSpaceCookieFile();

    CSpaceCookieFile(const CSpaceCookieFile &) = delete;
    CSpaceCookieFile &operator=(const CSpaceCookieFile &) = delete;

    // Whether the space folder at `spaceRoot` is the folder of the space `globalSpaceID`: its
    // hidden folder holds the cookie file, and the file a cookie of that space. Another space's
    // folder in its place (mounted or moved there), a folder without the file and a file that
    // cannot be read are not. The answer for an unchanged file is kept; any thread.
    static bool isSpaceFolderOf(const QString &spaceRoot, const QString &globalSpaceID);

    bool loadFile();
    bool saveFile();

    int getNumOfCookies() const;
    bool getCookie(quint32 cookieId, CSpaceCookie &cookie);
    bool cookieExistsByGlobalSpaceID(const QString &spaceId, quint32 &cookieId);
    bool cookieExistsByGlobalDeviceID(const QString &deviceId, quint32 &cookieId);
    // A cookie with id 0 gets the next free id, written back into `cookie`.
    bool addCookie(CSpaceCookie &cookie);
    // The same for a cookie the caller does not need back.
    bool addCookie(const CSpaceCookie &cookie);
    bool replaceCookie(quint32 cookieId, const CSpaceCookie &cookie);
    bool removeCookie(quint32 cookieId);

    CFSOperations *fileSystem();

    QString getFilePath() const { return m_FilePath; }
    quint32 getIdCounter() const { return m_IdCounter; }

    bool parse(const QDomDocument &document);
    bool parseCookieInfo(const QDomElement &element, quint32 &id, quint32 &versionMajor,
        quint32 &versionMinor, QDateTime &created, CSpaceCookie::_Platform &platform);
    bool parseCookieIdentification(
        const QDomElement &element, CSpaceCookie::_SpaceCookieIdentification_ &identification);
    bool parseCookieDescription(
        const QDomElement &element, CSpaceCookie::_SpaceCookieVolumeDescription_ &description);

private:
    quint32 m_IdCounter;
    QMap<quint32, CSpaceCookie> m_Cookies;
    QString m_FilePath;
    CFSOperations *m_FSOperations;
};
