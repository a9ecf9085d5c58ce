#include "CSpaceDataCache.h"

#include "dbapi/CDBAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "threading/LogMessageTemplate.h"

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

} // namespace

CSpaceData::CSpaceData(const QString &rootPath, const QByteArray &spaceKey, bool fat)
    : m_RootPath(rootPath)
    , m_SpaceKey(spaceKey)
    , m_Fat(fat)
{
}

CSpaceData::~CSpaceData() { }

CSpaceDataCache::CSpaceDataCache() { }

CSpaceDataCache::~CSpaceDataCache()
{
    m_Spaces.clear();
}

void CSpaceDataCache::reset()
{
    QV_LOG_DEBUG << "clearing cache ...";
    m_Spaces.clear();
}

bool CSpaceDataCache::isFatFileSystemName(const QString &fileSystemName)
{
    // Besides the FAT names themselves: "msdos", and "fuseblk", behind which the removable disks of
    // other systems are mounted; their time stamps are as coarse.
    const QString name = fileSystemName.toUpper();
    return name.contains(QLatin1String("FAT")) || name == QLatin1String("MSDOS")
        || name == QLatin1String("FUSEBLK");
}

bool CSpaceDataCache::checkRootPath(quint32 spaceID, QString &rootPath, CDBAPI *dataBase)
{
    CFSSpaceObserver *observer = CSingleton<CFSSpaceObserver>::instance();
    if (observer->spaceRootPathExists(spaceID)) {
        // The observer's root is the current one: another worker may have relocated the space
        // after this root was read, and the old place must not be handed out.
        const QString observed = observer->observedPath(spaceID);
        if (!observed.isEmpty())
            rootPath = observed;
        return true;
    }
    // A root that stays away is told once a spell, not at each job of the space.
    int held = 0;
    const bool tell = m_SpellLog.admit(QStringLiteral("root:%1").arg(spaceID), &held);
    if (tell)
        QV_LOG_WARNING << "lost space root path - searching ..." << spaceID << rootPath << THeldBack {held};
    QString found = rootPath;
    if (!observer->refreshSpaceRootPath(spaceID, found, dataBase)) {
        if (tell)
            QV_LOG_WARNING << "failed to find space space root path" << spaceID << rootPath;
        return false;
    }
    rootPath = found;
    return true;
}

bool CSpaceDataCache::refresh(quint32 spaceID, CSpaceData &data, CDBAPI *dataBase, _KeyLogText_ keyLogText)
{
    QV_LOG_DEBUG << "space data not found in cache for SpaceID:" << spaceID << " - refreshing ...";
    CExternalSpaceController *facade = CSingleton<CExternalSpaceController>::instance();
    // A space that went meanwhile (left, deleted) is asked for by each job still queued for it.
    int held = 0;
    if (!facade->getSpacePathForSpace(spaceID, data.m_RootPath)) {
        if (m_SpellLog.admit(QStringLiteral("gone:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Could not get SpacePath For Space " << spaceID << THeldBack {held};
        return false;
    }
    if (!facade->getSpaceKeyForSpace(spaceID, data.m_SpaceKey)) {
        if (!m_SpellLog.admit(QStringLiteral("gone:%1").arg(spaceID), &held))
            return false;
        switch (keyLogText) {
        case eKeyLogData:
            QV_LOG_WARNING << "Could not get SpaceKey for Space" << spaceID << THeldBack {held};
            break;
        case eKeyLogOnly:
            QV_LOG_WARNING << "could not get spacekey for spaceid" << spaceID << THeldBack {held};
            break;
        case eKeyLogFat:
            QV_LOG_WARNING << "could not get spacekey for space" << spaceID << THeldBack {held};
            break;
        }
        return false;
    }
    if (!checkRootPath(spaceID, data.m_RootPath, dataBase))
        return false;
    data.m_Fat = false;
    QString fileSystemName;
    if (dataBase && dataBase->getFileSystemNameForSpace(spaceID, fileSystemName))
        data.m_Fat = isFatFileSystemName(fileSystemName);
    m_Spaces.insert(spaceID, data);
    return true;
}

bool CSpaceDataCache::getSpaceData(
    quint32 spaceID, QString &rootPath, QByteArray &spaceKey, bool &fat, CDBAPI *dataBase)
{
    fat = false;
    auto it = m_Spaces.find(spaceID);
    if (it != m_Spaces.end()) {
        rootPath = it->m_RootPath;
        spaceKey = it->m_SpaceKey;
        fat = it->m_Fat;
        if (!checkRootPath(spaceID, rootPath, dataBase))
            return false;
        // A root found again holds for the rest of the run.
        it = m_Spaces.find(spaceID);
        if (it != m_Spaces.end())
            it->m_RootPath = rootPath;
        return true;
    }
    CSpaceData data;
    if (!refresh(spaceID, data, dataBase, eKeyLogData))
        return false;
    rootPath = data.m_RootPath;
    spaceKey = data.m_SpaceKey;
    fat = data.m_Fat;
    return true;
}

bool CSpaceDataCache::getSpacePath(quint32 spaceID, QString &rootPath, CDBAPI *dataBase)
{
    // The same look-up and root test as for the whole record; the caller only keeps the root.
    QByteArray spaceKey;
    bool fat = false;
    return getSpaceData(spaceID, rootPath, spaceKey, fat, dataBase);
}

bool CSpaceDataCache::getSpaceKey(quint32 spaceID, QByteArray &spaceKey, CDBAPI *dataBase)
{
    const auto it = m_Spaces.constFind(spaceID);
    if (it != m_Spaces.cend()) {
        spaceKey = it->m_SpaceKey;
        return true;
    }
    CSpaceData data;
    if (!refresh(spaceID, data, dataBase, eKeyLogOnly))
        return false;
    spaceKey = data.m_SpaceKey;
    return true;
}

bool CSpaceDataCache::isFat32(quint32 spaceID, bool &fat, CDBAPI *dataBase)
{
    fat = false;
    const auto it = m_Spaces.constFind(spaceID);
    if (it != m_Spaces.cend()) {
        fat = it->m_Fat;
        return true;
    }
    CSpaceData data;
    if (!refresh(spaceID, data, dataBase, eKeyLogFat))
        return false;
    fat = data.m_Fat;
    return true;
}
