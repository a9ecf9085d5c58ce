#pragma once

#include "spaceFacts/CSpaceSpellLog.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

class CDBAPI;

// What a worker needs of a space for each of its jobs.
class CSpaceData
{
public:
    CSpaceData() = default;
    CSpaceData(const QString &rootPath, const QByteArray &spaceKey, bool fat);
    virtual ~CSpaceData();

    QString m_RootPath;
    QByteArray m_SpaceKey;
    // The space lies on a volume whose time stamps have FAT resolution.
    bool m_Fat = false;
};

// One worker's cache of each space's root folder, key and FAT flag, so that the space facade and
// the database are asked once per space and processing run instead of once per job. Belongs to one
// worker and is used from its thread only; the owner calls reset() at the end of every run, so
// changes of a root or key made elsewhere reach the worker at its next run.
//
// Every look-up takes the worker's database object (may be null: the FAT flag is then false) and
// answers true when its out-parameters hold valid values. The look-ups that hand out the root
// folder check on a hit that it is still there and ask the space observer to find it again when
// it is not; a space whose root cannot be found is refused, never handed out.
class CSpaceDataCache
{
public:
    CSpaceDataCache();
    virtual ~CSpaceDataCache();

    CSpaceDataCache(const CSpaceDataCache &) = delete;
    CSpaceDataCache &operator=(const CSpaceDataCache &) = delete;

    bool getSpaceData(quint32 spaceID, QString &rootPath, QByteArray &spaceKey, bool &fat, CDBAPI *dataBase);
    bool getSpacePath(quint32 spaceID, QString &rootPath, CDBAPI *dataBase);
    bool getSpaceKey(quint32 spaceID, QByteArray &spaceKey, CDBAPI *dataBase);
    bool isFat32(quint32 spaceID, bool &fat, CDBAPI *dataBase);

    // Forgets every space.
    void reset();

    // Whether a recorded file-system name is one whose time stamps have FAT resolution.
    static bool isFatFileSystemName(const QString &fileSystemName);

private:
    enum _KeyLogText_
    {
        eKeyLogData,
        eKeyLogOnly,
        eKeyLogFat
    };

    // Fills `data` from the space facade, the observer and the database and stores it; false (and
    // nothing stored) for an unknown space or a root that cannot be found.
    bool refresh(quint32 spaceID, CSpaceData &data, CDBAPI *dataBase, _KeyLogText_ keyLogText);
    // Hands out a cached root only while it is there; else asks the observer to find it again.
    bool checkRootPath(quint32 spaceID, QString &rootPath, CDBAPI *dataBase);

    QHash<quint32, CSpaceData> m_Spaces;
    // Kept over reset(): a space that stays unknown or away is told once a spell.
    CSpaceSpellLog m_SpellLog;
};
