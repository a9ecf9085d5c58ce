#pragma once

#include "CSpaceFacadeLock.h"
#include "CSpaceModel.h"
#include "CSpaceProxyByUser.h"
#include "spaceTypes/CRightMap.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class CSpaceEntry;
class CSpaceTreeBaseItem;

// How every thread learns about spaces: getters that read the one space model
// under the facade's read lock and copy what they hand out. The process-wide
// reader is CSingleton<CExternalSpaceController>::instance(); the live
// CSpaceController (the writer, in the GUI thread) is a facade object too.
// Create the singleton in the GUI thread (the live controller does so): its
// proxy listens to the model's signals.
class CExternalSpaceController : public CSingleton<CExternalSpaceController>
{
    friend class CSingleton<CExternalSpaceController>;

public:
    ~CExternalSpaceController() override;

    bool getLocalSpaceNameForSpace(unsigned int spaceID, QString &name) const;
    bool getSpaceOwner(unsigned int spaceID, unsigned int &owner) const;
    bool getTransferEnabledForSpace(unsigned int spaceID, bool &enabled) const;
    bool getDownloadContentStatusForSpace(unsigned int spaceID, unsigned int &status) const;
    bool getSpaceSyncStateForSpace(unsigned int spaceID, unsigned int &state) const;
    bool getSpaceStateForSpace(unsigned int spaceID, unsigned int &state) const;
    bool getDeletedForSpace(unsigned int const &spaceID, unsigned int &deleted) const;
    bool getVersionCountForSpace(unsigned int const &spaceID, unsigned int &count) const;
    bool getGlobalIDForSpace(unsigned int spaceID, QString &globalID) const;
    bool getSpaceNameForSpace(unsigned int spaceID, QString &name) const;
    bool getLocalUserForSpace(unsigned int spaceID, unsigned int &localUser) const;
    bool getSpacePathForSpace(unsigned int spaceID, QString &path) const;
    bool getSpaceKeyForSpace(unsigned int spaceID, QByteArray &key) const;
    bool getSpaceErrorForSpace(unsigned int spaceID, unsigned int &error) const;
    bool getDepotTypeForSpace(unsigned int spaceID, unsigned int &depotType) const;
    bool getGlobalDepotIDForSpace(unsigned int spaceID, QString &globalDepotID) const;
    bool getLocalUserRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights) const;
    bool getRestoreIDForSpace(unsigned int spaceID, unsigned long long &restoreID) const;
    // False in `connected` while the space's depot did not answer its latest request.
    bool getDepotConnectedForSpace(unsigned int spaceID, bool &connected) const;
    // True in `refused` while the space's depot refused the login at its latest request.
    bool getDepotLoginRefusedForSpace(unsigned int spaceID, bool &refused) const;
    // Whether the space's transfers wait after failures, and when they are tried next.
    bool getWaitingWorkForSpace(unsigned int spaceID, bool &waits, QDateTime &nextTry) const;
    // The complete depot URL, credentials included: never log it.
    bool getSpaceURLForSpace(unsigned int spaceID, QString &url) const;

    bool isWebDAV(unsigned int spaceID) const;
    bool getDepotStatus(unsigned int spaceID, unsigned long long &trafficLimit,
        unsigned long long &trafficUsed, unsigned long long &storageLimit, unsigned long long &storageUsed,
        int &depotStatus, unsigned int &depotType) const;
    bool getInvitationDataForSpace(unsigned int spaceID, QString &localName, QString &originalName,
        QString &url, QString &globalID, QByteArray &key, unsigned int &spaceVersion) const;
    bool getSpaceEntryCopy(unsigned int spaceID, CSpaceEntry &entry) const;
    bool spaceExists(QString const &globalID) const;
    bool getSpaceIDByGlobalID(QString globalID, unsigned int &spaceID) const;
    bool getSpaceIDByLocalName(QString localName, unsigned int &spaceID) const;
    unsigned int getFirstSpaceID() const;
    int getSpaceCount() const;
    bool getSpaceIDsByGlobalDepotID(QByteArray globalDepotID, QList<unsigned int> &spaceIDs) const;
    QList<unsigned int> getAllSpaceIDs() const;
    QStringList getAllSpaceNames() const;
    QHash<unsigned int, QString> getAllSpaceURLs() const;
    bool getAllSpaceURLsForPolling(QMap<unsigned int, QString> &urls) const;
    int getActiveSpaces(QList<unsigned int> &spaceIDs) const;
    bool getActiveSpaceGlobalIDsAndRoots(
        QList<unsigned int> &spaceIDs, QStringList &rootPaths, QStringList &globalIDs) const;
    QStringList getSpaceNamesByID(QList<unsigned int> spaceIDs, bool checkRights) const;
    QSet<unsigned int> getSpacesWithParserError() const;
    CSpaceModel *getModel();

protected:
    CExternalSpaceController();

    // Only under a held read (or write) lock.
    QModelIndex getSpaceByLocalID(unsigned int spaceID) const;
    QVariant getItemDataBySpaceID(unsigned int spaceID, unsigned int column, bool &found) const;
    // The first row whose record carries the space id (column 0's value).
    const CSpaceTreeBaseItem *findRow(unsigned int spaceID) const;
    // One column of a space under the read lock, converted into `out`; the
    // out-parameter is written also for an unknown space.
    template <typename Out, typename Convert>
    bool readColumn(unsigned int spaceID, int column, Out &out, Convert convert) const;
    // The display value of (row, column) through the model's index.
    static QVariant rowValue(int row, int column);

    static CSpaceModel s_SpaceModel;
    static CSpaceFacadeLock s_Lock;

    CSpaceProxyByUser m_ProxySpaces;
};
