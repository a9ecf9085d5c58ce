#pragma once

#include "dbapi/CDBApiFileEntry.h"
#include "dbapi/CDBApiVersionEntry.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class CDBAPI;
class IMemberFacts;

// The socket API's data access: the query commands hand it the global ids a request
// carried and get back a code (0 or one of the table's) with the records filled. Spaces,
// members and devices come from the read facades it is itself; files and versions from
// the database object of the calling channel peer. Members, their devices and metadata are
// read from the members' facade handed in (IMemberFacts), each getter handing out copies; with
// none handed in no member is found.
// Nothing escapes as an exception.
// Reach it through CSingleton<CAPIInterfaceController>::instance().
class CAPIInterfaceController : public QObject,
                                public CExternalSpaceController,
                                public CSingleton<CAPIInterfaceController>
{
    Q_OBJECT
    friend class CSingleton<CAPIInterfaceController>;

public:
    ~CAPIInterfaceController() override;

    QString errorIdToString(int code) const;

    // Spaces, members, devices and member metadata, from the models.
    int getSpaceByGlobalID(const QByteArray &spaceGlobalID, CSpaceEntry &space) const;
    int getUserByGlobalIDs(const QByteArray &userGlobalID, const QByteArray &spaceGlobalID, CUserEntry &user,
        CSpaceEntry &space) const;
    int getAllUsersByGlobalID(
        const QByteArray &spaceGlobalID, QList<CUserEntry> &users, CSpaceEntry &space) const;
    int getUserDeviceByGlobalIDs(const QByteArray &spaceGlobalID, const QByteArray &deviceGlobalID,
        CUserEntry &user, CSpaceEntry &space, CDeviceEntry &device) const;
    int getUserDeviceByGlobalIDs(const QByteArray &userGlobalID, const QByteArray &spaceGlobalID,
        const QByteArray &deviceGlobalID, CUserEntry &user, CSpaceEntry &space, CDeviceEntry &device) const;
    int getUserDevicesByGlobalIDs(const QByteArray &userGlobalID, const QByteArray &spaceGlobalID,
        CUserEntry &user, CSpaceEntry &space, QList<CDeviceEntry> &devices) const;
    int getUserMetaByGlobalIDs(const QByteArray &userGlobalID, const QByteArray &spaceGlobalID,
        const QString &name, const QString &type, CUserEntry &user, CSpaceEntry &space,
        CUserMetaEntry &meta) const;
    int getUserMetasByGlobalIDs(const QByteArray &userGlobalID, const QByteArray &spaceGlobalID,
        CUserEntry &user, CSpaceEntry &space, QList<CUserMetaEntry> &metas) const;
    // A member's global id by his local id (the space records name their local user and owner so).
    bool getGlobalUserIDByID(unsigned int userID, QString &globalID) const;

    // Files and directories, from the caller's database object (null: 0, nothing read).
    int getFile(const QByteArray &spaceGlobalID, const QByteArray &fileGlobalID, CDBAPI *dataBase,
        CDBApiFileEntry &file) const;
    int getDir(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID, CDBAPI *dataBase,
        CDBApiFileEntry &dir) const;
    int getFilesInDir(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID, CDBAPI *dataBase,
        QList<CDBApiFileEntry> &files, CDBApiFileEntry &dir) const;
    int getDirsInDir(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID, CDBAPI *dataBase,
        QList<CDBApiFileEntry> &dirs) const;

    // Versions and version metadata, likewise.
    int getFileVersion(const QByteArray &spaceGlobalID, const QByteArray &fileGlobalID,
        const QByteArray &versionGlobalID, CDBAPI *dataBase, CDBApiVersionEntry &version,
        bool withLocalIDs) const;
    int getDirContentVersions(const CDBApiFileEntry &dir, bool currentOnly, CDBAPI *dataBase,
        QList<CDBApiVersionEntry> &versions) const;
    int getFileVersions(const QByteArray &spaceGlobalID, const QByteArray &fileGlobalID, CDBAPI *dataBase,
        QList<CDBApiVersionEntry> &versions) const;
    int getConflictedVersions(
        const CDBApiFileEntry &file, CDBAPI *dataBase, QList<QByteArray> &versionIDs) const;
    int getVersionMetaByGlobalID(
        const QByteArray &metaGlobalID, CDBAPI *dataBase, CDBVersionMetaEntry &meta) const;
    int getVersionMetasByGlobalID(
        const QByteArray &versionGlobalID, CDBAPI *dataBase, QList<CDBVersionMetaEntry> &metas) const;

    // A global id as the look-ups read it: its bytes up to the first zero byte, as ASCII.
    static QString globalIDText(const QByteArray &globalID);
    // The folder whose entries lie directly in a directory: Path and Name, ending in "/".
    static QString contentPath(const CDBApiFileEntry &dir);

private:
    explicit CAPIInterfaceController(QObject *parent = nullptr);
    // The members' facade in force, or null.
    static const IMemberFacts *members();
    void initErrorCodes();
    // The directory row of both listings (311, 321), read into `row`.
    int readDirRow(const QByteArray &spaceGlobalID, const QByteArray &dirGlobalID, CDBAPI *dataBase,
        unsigned int &spaceID, CDBFileEntry &row) const;

    QMap<int, QString> m_ErrorCodes;
};
