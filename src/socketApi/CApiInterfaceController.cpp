#include "CApiInterfaceController.h"

#include "dbapi/CDBAPI.h"
#include "spaceFacts/IMemberFacts.h"
#include "threading/QVExceptionGuard.h"

namespace {

enum : int
{
    cOK = 0,
    cDataBaseError = 301,
    cNoSuchSpace = 311,
    cNoSuchFile = 321,
    cFileDeleted = 322,
    cNotADirectory = 323,
    cIsADirectory = 324,
    cNoSuchVersion = 331,
    cNoSuchVersionMeta = 332,
    cNoSuchUser = 341,
    cNoUsersInSpace = 342,
    cNoSuchDevice = 343
};

const char *const cUnknown = "! Unkown exception.";

// Runs one database step of a look-up; anything it throws is logged under `logName` and
// becomes 301. The step's own code otherwise.
template <typename Step> int guardedStep(const char *function, const char *logName, Step &&step)
{
    int code = cOK;
    if (!qvExceptionGuard(function, logName, cUnknown, [&] { code = step(); }))
        return cDataBaseError;
    return code;
}

} // namespace

CAPIInterfaceController::CAPIInterfaceController(QObject *parent)
    : QObject(parent)
    , CExternalSpaceController()
{
    initErrorCodes();
}

CAPIInterfaceController::~CAPIInterfaceController() { }

void CAPIInterfaceController::initErrorCodes()
{
    m_ErrorCodes = QMap<int, QString>();
    m_ErrorCodes.insert(cDataBaseError, QStringLiteral("Database error."));
    m_ErrorCodes.insert(cNoSuchSpace, QStringLiteral("No such space."));
    m_ErrorCodes.insert(cNoSuchFile, QStringLiteral("No such file."));
    m_ErrorCodes.insert(cFileDeleted, QStringLiteral("File is deleted."));
    m_ErrorCodes.insert(cNotADirectory, QStringLiteral("Not a directory."));
    m_ErrorCodes.insert(cIsADirectory, QStringLiteral("Is a directory."));
    m_ErrorCodes.insert(cNoSuchVersion, QStringLiteral("No such version."));
    m_ErrorCodes.insert(cNoSuchVersionMeta, QStringLiteral("No such versionmeta."));
    m_ErrorCodes.insert(cNoSuchUser, QStringLiteral("No such user."));
    m_ErrorCodes.insert(cNoUsersInSpace, QStringLiteral("No users in space."));
    m_ErrorCodes.insert(cNoSuchDevice, QStringLiteral("No such device."));
}

QString CAPIInterfaceController::errorIdToString(int code) const
{
    return m_ErrorCodes.value(code, QStringLiteral("Unknown Error"));
}

QString CAPIInterfaceController::globalIDText(const QByteArray &globalID)
{
    const int zero = globalID.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? globalID : globalID.left(zero));
}

QString CAPIInterfaceController::contentPath(const CDBApiFileEntry &dir)
{
    QString path = dir.getPath() + dir.getName();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// ---- spaces, members, devices -------------------------------------------------

const IMemberFacts *CAPIInterfaceController::members()
{
    return IMemberFacts::current();
}

bool CAPIInterfaceController::getGlobalUserIDByID(unsigned int userID, QString &globalID) const
{
    const IMemberFacts *facts = members();
    return facts && facts->getGlobalUserIDByID(userID, globalID);
}

int CAPIInterfaceController::getSpaceByGlobalID(const QByteArray &spaceGlobalID, CSpaceEntry &space) const
{
    unsigned int spaceID = 0;
    if (!getSpaceIDByGlobalID(globalIDText(spaceGlobalID), spaceID))
        return cNoSuchSpace;
    if (!getSpaceEntryCopy(spaceID, space))
        return cNoSuchSpace;
    return cOK;
}

int CAPIInterfaceController::getUserByGlobalIDs(const QByteArray &userGlobalID,
    const QByteArray &spaceGlobalID, CUserEntry &user, CSpaceEntry &space) const
{
    const int code = getSpaceByGlobalID(spaceGlobalID, space);
    if (code != cOK)
        return code;
    const IMemberFacts *facts = members();
    if (!facts)
        return cNoSuchUser;
    unsigned int userID = 0;
    if (!facts->getLocalUserIDByGlobalID(space.getSpaceID(), globalIDText(userGlobalID), userID))
        return cNoSuchUser;
    QString name;
    if (!facts->getUserNameByID(userID, name))
        return cNoSuchUser;
    if (!facts->getUserDataByID(space.getSpaceID(), name, user))
        return cNoSuchUser;
    return cOK;
}

int CAPIInterfaceController::getAllUsersByGlobalID(
    const QByteArray &spaceGlobalID, QList<CUserEntry> &users, CSpaceEntry &space) const
{
    const int code = getSpaceByGlobalID(spaceGlobalID, space);
    if (code != cOK)
        return code;
    const IMemberFacts *facts = members();
    QStringList names;
    if (!facts || !facts->getAllUserNamesBySpaceID(space.getSpaceID(), names, true))
        return cNoUsersInSpace;
    users.clear();
    for (const QString &name : qAsConst(names)) {
        CUserEntry user;
        if (!facts->getUserDataByID(space.getSpaceID(), name, user))
            return cNoSuchUser;
        users.append(user);
    }
    return cOK;
}

int CAPIInterfaceController::getUserDeviceByGlobalIDs(const QByteArray &spaceGlobalID,
    const QByteArray &deviceGlobalID, CUserEntry &user, CSpaceEntry &space, CDeviceEntry &device) const
{
    const int code = getSpaceByGlobalID(spaceGlobalID, space);
    if (code != cOK)
        return code;
    const IMemberFacts *facts = members();
    QString owner;
    if (!facts || !facts->getDeviceByGlobalID(space.getSpaceID(), deviceGlobalID, device, owner))
        return cNoSuchDevice;
    if (!facts->getUserDataByID(space.getSpaceID(), owner, user))
        return cNoSuchUser;
    return cOK;
}

int CAPIInterfaceController::getUserDeviceByGlobalIDs(const QByteArray &userGlobalID,
    const QByteArray &spaceGlobalID, const QByteArray &deviceGlobalID, CUserEntry &user, CSpaceEntry &space,
    CDeviceEntry &device) const
{
    const int code = getUserByGlobalIDs(userGlobalID, spaceGlobalID, user, space);
    if (code != cOK)
        return code;
    const IMemberFacts *facts = members();
    if (!facts || !facts->getDeviceByGlobalID(space.getSpaceID(), user.getUserName(), deviceGlobalID, device))
        return cNoSuchDevice;
    return cOK;
}

int CAPIInterfaceController::getUserDevicesByGlobalIDs(const QByteArray &userGlobalID,
    const QByteArray &spaceGlobalID, CUserEntry &user, CSpaceEntry &space, QList<CDeviceEntry> &devices) const
{
    const int code = getUserByGlobalIDs(userGlobalID, spaceGlobalID, user, space);
    if (code != cOK)
        return code;
    // A member without devices is no error.
    if (const IMemberFacts *facts = members())
        facts->getDevicesByUserName(space.getSpaceID(), user.getUserName(), devices);
    return cOK;
}

int CAPIInterfaceController::getUserMetaByGlobalIDs(const QByteArray &userGlobalID,
    const QByteArray &spaceGlobalID, const QString &name, const QString &type, CUserEntry &user,
    CSpaceEntry &space, CUserMetaEntry &meta) const
{
    const int code = getUserByGlobalIDs(userGlobalID, spaceGlobalID, user, space);
    if (code != cOK)
        return code;
    // An entry that does not exist is no error: the record stays as built.
    if (const IMemberFacts *facts = members())
        facts->getAnyUserMetaDataBySpaceIDTypeAndName(
            user.getID(), space.getSpaceID(), type, name, user.getUserName(), meta);
    return cOK;
}

int CAPIInterfaceController::getUserMetasByGlobalIDs(const QByteArray &userGlobalID,
    const QByteArray &spaceGlobalID, CUserEntry &user, CSpaceEntry &space, QList<CUserMetaEntry> &metas) const
{
    const int code = getUserByGlobalIDs(userGlobalID, spaceGlobalID, user, space);
    if (code != cOK)
        return code;
    if (const IMemberFacts *facts = members())
        facts->getAllUserMetaDataBySpaceID(user.getID(), space.getSpaceID(), user.getUserName(), metas);
    return cOK;
}

// ---- files and directories ----------------------------------------------------

int CAPIInterfaceController::getFile(const QByteArray &spaceGlobalID, const QByteArray &fileGlobalID,
    CDBAPI *dataBase, CDBApiFileEntry &file) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getFileByGlobalID", [&] {
        if (!dataBase->getFileByGlobalID(fileGlobalID, spaceGlobalID, file))
            return int(cNoSuchFile);
        return file.isDirectory() ? int(cIsADirectory) : int(cOK);
    });
}

int CAPIInterfaceController::getDir(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID,
    CDBAPI *dataBase, CDBApiFileEntry &dir) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getDirByGlobalID", [&] {
        if (!dataBase->getDirByGlobalID(spaceGlobalID, dirGlobalID, dir))
            return int(cNoSuchFile);
        return dir.isDirectory() ? int(cOK) : int(cNotADirectory);
    });
}

int CAPIInterfaceController::readDirRow(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID,
    CDBAPI *dataBase, unsigned int &spaceID, CDBFileEntry &row) const
{
    spaceID = 0;
    if (!getSpaceIDByGlobalID(globalIDText(spaceGlobalID), spaceID))
        return cNoSuchSpace;
    return guardedStep("readDirRow", "getFileEntryByGlobalID", [&] {
        return dataBase->getFileEntryByGlobalID(spaceID, dirGlobalID, row) ? int(cOK) : int(cNoSuchFile);
    });
}

int CAPIInterfaceController::getFilesInDir(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID,
    CDBAPI *dataBase, QList<CDBApiFileEntry> &files, CDBApiFileEntry &dir) const
{
    if (!dataBase)
        return cOK;
    unsigned int spaceID = 0;
    CDBFileEntry row;
    int code = readDirRow(spaceGlobalID, dirGlobalID, dataBase, spaceID, row);
    if (code != cOK)
        return code;
    dir.setVariantID(*row.getVariantID());
    dir.setVariantCreatorID(*row.getVariantCreatorID());
    dir.setVariantCurrentVersionID(*row.getVariantCurrentVersionID());
    dir.setVariantCurrentVersionInFSID(*row.getVariantCurrentVersionInFSID());
    dir.setVariantName(*row.getVariantName());
    dir.setVariantPath(*row.getVariantPath());
    dir.setVariantCreated(*row.getVariantCreated());
    dir.setSpaceID(spaceID);
    dir.setGlobalID(dirGlobalID);
    dir.setGlobalSpaceID(spaceGlobalID);
    // The conflict bit is not the listing's business.
    dir.setFlags(row.isDirectory() || row.isDeleted() ? 1u : 0u);
    if (row.isDeleted())
        return cFileDeleted;
    if (!row.isDirectory())
        return cNotADirectory;
    const QString path = contentPath(dir);
    return guardedStep(__FUNCTION__, "getDirContentFilesByPath", [&] {
        // Nothing found is an empty folder, no error.
        dataBase->getDirContentFilesByPath(spaceGlobalID, path, files);
        return int(cOK);
    });
}

int CAPIInterfaceController::getDirsInDir(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID,
    CDBAPI *dataBase, QList<CDBApiFileEntry> &dirs) const
{
    if (!dataBase)
        return cOK;
    unsigned int spaceID = 0;
    CDBFileEntry row;
    int code = readDirRow(spaceGlobalID, dirGlobalID, dataBase, spaceID, row);
    if (code != cOK)
        return code;
    if (row.isDeleted())
        return cFileDeleted;
    if (!row.isDirectory())
        return cNotADirectory;
    CDBApiFileEntry dir;
    dir.setPath(row.getPath());
    dir.setName(row.getName());
    const QString path = contentPath(dir);
    return guardedStep(__FUNCTION__, "getDirContentDirByPath", [&] {
        dataBase->getDirContentDirByPath(spaceGlobalID, path, dirs);
        return int(cOK);
    });
}

// ---- versions and version metadata --------------------------------------------

int CAPIInterfaceController::getFileVersion(const QByteArray &spaceGlobalID, const QByteArray &fileGlobalID,
    const QByteArray &versionGlobalID, CDBAPI *dataBase, CDBApiVersionEntry &version, bool withLocalIDs) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getFileVersionByGlobalID", [&] {
        if (!dataBase->getFileVersionByGlobalID(versionGlobalID, fileGlobalID, spaceGlobalID, version))
            return int(cNoSuchVersion);
        if (!withLocalIDs)
            return int(cOK);
        unsigned int spaceID = 0;
        if (!getSpaceIDByGlobalID(globalIDText(spaceGlobalID), spaceID))
            return int(cNoSuchSpace);
        CDBVersionEntry row;
        if (!dataBase->getVersionEntryByGlobalID(spaceID, versionGlobalID, row))
            return int(cNoSuchVersion);
        version.setSpaceID(spaceID);
        version.setFileID(row.getFileID());
        version.setID(row.getID());
        return int(cOK);
    });
}

int CAPIInterfaceController::getDirContentVersions(
    const CDBApiFileEntry &dir, bool currentOnly, CDBAPI *dataBase, QList<CDBApiVersionEntry> &versions) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getDirContentVersions", [&] {
        // The read answers false for a folder without versions, which is an empty folder and no
        // error; a statement that cannot run raises.
        dataBase->getFileVersionsByPath(dir.getGlobalSpaceID(), contentPath(dir), currentOnly, versions);
        return int(cOK);
    });
}

int CAPIInterfaceController::getFileVersions(const QByteArray &spaceGlobalID, const QByteArray &fileGlobalID,
    CDBAPI *dataBase, QList<CDBApiVersionEntry> &versions) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getFileVersionsByGlobalID", [&] {
        return dataBase->getFileVersionsByGlobalID(fileGlobalID, spaceGlobalID, versions) ? int(cOK)
                                                                                          : int(cNoSuchFile);
    });
}

int CAPIInterfaceController::getConflictedVersions(
    const CDBApiFileEntry &file, CDBAPI *dataBase, QList<QByteArray> &versionIDs) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getConflictedGlobalVersionIDsByID", [&] {
        return dataBase->getConflictedGlobalVersionIDsByID(file.getSpaceID(), file.getID(), versionIDs)
            ? int(cOK)
            : int(cNoSuchFile);
    });
}

int CAPIInterfaceController::getVersionMetaByGlobalID(
    const QByteArray &metaGlobalID, CDBAPI *dataBase, CDBVersionMetaEntry &meta) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getVersionMetaByGlobalID", [&] {
        return dataBase->getVersionMetaEntryByGlobalID(metaGlobalID, meta) ? int(cOK)
                                                                           : int(cNoSuchVersionMeta);
    });
}

int CAPIInterfaceController::getVersionMetasByGlobalID(
    const QByteArray &versionGlobalID, CDBAPI *dataBase, QList<CDBVersionMetaEntry> &metas) const
{
    if (!dataBase)
        return cOK;
    return guardedStep(__FUNCTION__, "getVersionMetasByGlobalID", [&] {
        return dataBase->getVersionMetaEntrysByGlobalID(versionGlobalID, metas) ? int(cOK)
                                                                                : int(cNoSuchVersion);
    });
}
