#pragma once

#include "CTreeModelUsers.h"
#include "CUserProxies.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "spaceFacts/IMemberFacts.h"
#include "threading/CSingleton.h"

#include <QAtomicPointer>
#include <QByteArray>
#include <QItemSelectionModel>
#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

class CUserEntry;
class CUserModelEntry;
class QThread;

// The one lock of every member facade object: the member controller writes the model under it
// in the GUI thread, and readers in any thread read under it. The writing thread may read while
// it writes (the controller's signals are emitted under the lock and their slots read).
class CMemberModelLock
{
public:
    void lockForRead();
    void lockForWrite();
    void unlock();

private:
    QReadWriteLock m_Lock {QReadWriteLock::Recursive};
    QAtomicPointer<QThread> m_Writer;
    // Held by the writing thread only.
    int m_WriteDepth = 0;
    int m_ReadInWrite = 0;
};

// How the rest of the system looks members up: names, ids, global ids, rights, states, devices
// and profile values, read from the one members tree under the shared lock. Each object has its
// own proxies and selection models; all share the model.
class CExternalUserModelController : public CSingleton<CExternalUserModelController>, public IMemberFacts
{
    friend class CSingleton<CExternalUserModelController>;

public:
    static CTreeModelUsers s_UserModel;

    explicit CExternalUserModelController(QObject *parent = nullptr);
    ~CExternalUserModelController() override;

    QAbstractItemModel *getModel() const;
    QAbstractItemModel *getProxyRemoveDoubleWithoutIcons() const;
    QAbstractItemModel *getProxyRemoveDouble();
    CDeviceProxyBySpaceAndUserID *getProxyDevices() const;
    CAllUserDevicesProxy *getAllUserDevicesProxy() const;
    QItemSelectionModel *getSelectionModelAll() const;
    QItemSelectionModel *getSelectionModelAllWithoutIcons() const;
    QItemSelectionModel *getSelectionModelUserProxySpaceDelegate() const;
    QItemSelectionModel *getSelectionModelDeviceProxy() const;

    bool getUserDataByID(unsigned int spaceID, const QString &userName, CUserEntry &out) const override;
    bool getUserMetaDataBySpaceIDTypeAndName(unsigned int userID, unsigned int spaceID, const QString &type,
        const QString &name, const QString &userName, CUserMetaEntry &out) const;
    bool getDeviceByGlobalID(unsigned int spaceID, const QString &userName, const QByteArray &deviceGlobalID,
        CDeviceEntry &out) const override;
    bool getDeviceByGlobalID(unsigned int spaceID, const QByteArray &deviceGlobalID, CDeviceEntry &out,
        QString &userName) const override;
    bool getUserMetaDataBySpaceIDAndType(unsigned int userID, unsigned int spaceID, const QString &type,
        const QString &userName, QList<CUserMetaEntry> &out) const;
    bool getUserMetaDataBySpaceID(
        unsigned int userID, unsigned int spaceID, const QString &userName, QList<CUserMetaEntry> &out) const;
    // Every metadata item of a member, of any type (the two above read his profile items only),
    // and the first of them with the type and name; the entries carry userID and spaceID.
    bool getAllUserMetaDataBySpaceID(unsigned int userID, unsigned int spaceID, const QString &userName,
        QList<CUserMetaEntry> &out) const override;
    bool getAnyUserMetaDataBySpaceIDTypeAndName(unsigned int userID, unsigned int spaceID,
        const QString &type, const QString &name, const QString &userName,
        CUserMetaEntry &out) const override;
    bool getDevicesByUserName(
        unsigned int spaceID, const QString &userName, QList<CDeviceEntry> &out) const override;
    bool getAllSpacesAdressesByUser(const QString &userName, QList<unsigned int> &out) const;
    bool getNotLeftSpaceAdressesByUser(const QString &userName, QList<unsigned int> &out) const;
    bool getAllUsersBySpaceID(unsigned int spaceID, QList<CTreeItemUserBase *> &out) const;
    bool getUserNameByID(unsigned int const &userID, QString &out) const override;
    bool getUserRightsFlag(
        unsigned int spaceID, const QString &userName, QFlags<CRightMap::ERightFlag> &out) const;
    int getUserStatus(unsigned int spaceID, QString userName) const;
    bool getUserRightBySpaceID(unsigned int spaceID, unsigned int userID, QString &out) const;
    bool getUserIDInSpace(unsigned int spaceID, const QString &userName, unsigned int &out) const;
    bool getUserStatusByID(unsigned int userID, CTreeItemUserBase::_EUserStatus_ &out) const;
    bool getLocalUserIDBySpaceID(unsigned int spaceID, const QString &userName, unsigned int &out) const;
    bool getUserIDsByUserName(const QString &userName, QList<unsigned int> &out) const;
    bool getGlobalUserIDByID(unsigned int userID, QString &out) const override;
    bool getLocalUserIDByGlobalID(
        unsigned int spaceID, const QString &globalUserID, unsigned int &out) const override;
    bool getExistingRightsInSpace(
        QString userName, unsigned int spaceID, QFlags<CRightMap::ERightFlag> &out) const;
    bool getActiveUserInSpace(unsigned int spaceID, QList<QString> &out);
    bool getUserInfo(const QModelIndex &index, QList<QString> &out) const;
    bool getAllUserNamesBySpaceID(
        unsigned int spaceID, QStringList &out, bool withoutAddresses) const override;
    bool getSourceIndexFromSide(const QModelIndex &sideIndex, QModelIndex &out) const;
    bool getUserByUserNameAndSpaceID(unsigned int spaceID, const QString &userName, QModelIndex &out) const;

    CUserProxySpaceDelegate m_UserProxySpaceDelegate;

protected:
    static CMemberModelLock s_Lock;
    CUserProxyRemoveDoubleWithOutIcons m_ProxyRemoveDoubleWithoutIcons;
    CUserProxyRemoveDouble m_ProxyRemoveDouble;
    mutable CAllUserDevicesProxy m_AllUserDevicesProxy;
    mutable CDeviceProxyBySpaceAndUserID m_ProxyDevices;
    QItemSelectionModel *m_SelectionModelAll = nullptr;
    QItemSelectionModel *m_SelectionModelAllWithoutIcons = nullptr;
    QItemSelectionModel *m_SelectionModelUserProxySpaceDelegate = nullptr;
    QItemSelectionModel *m_SelectionModelDeviceProxy = nullptr;

private:
    CTreeItemUser *memberAt(int row) const;
    // Copies of the member's metadata items of `type` (any type when null): the profile's or,
    // with profileOnly false, all. Only under a held lock.
    void copyMetas(unsigned int userID, unsigned int spaceID, const QString &type, const QString &userName,
        bool profileOnly, QList<CUserMetaEntry> &out) const;
};

// The one writer of the members tree, in the GUI thread: loads it, adds and removes members,
// changes their rights, states and profile values, and announces each change. Its facade part
// holds the proxies the GUI views show. When it is made it hands the members' facade in to the
// engine (IMemberFacts).
class CUserModelController : public QObject, public CExternalUserModelController
{
    Q_OBJECT

public:
    explicit CUserModelController(QObject *parent = nullptr);
    ~CUserModelController() override;

    void finalize();
    // False when the model has no such member or the store failed; the tree then keeps the old rights.
    bool setRightData(
        unsigned int spaceID, unsigned int userID, QFlags<CRightMap::ERightFlag> rights, bool writeToDB);
    void setRightDataFromSideWindow(QModelIndex sideIndex, QFlags<CRightMap::ERightFlag> rights,
        unsigned int &spaceID, unsigned int &userID, bool writeToDB);
    // Stores the values, then shows them; false when a store failed (the values after it are not
    // written, and the tree is left as it was).
    bool setUserMetaData(unsigned int spaceID, unsigned int userID, QList<CUserMetaEntry *> records);
    bool setUserMetaData(
        unsigned int spaceID, unsigned int userID, const QString &type, QMap<QString, QString> values);
    void setUserStatusByID(unsigned int const &userID, int const &status);
    void removeUserByLocID(unsigned int userID);
    void addUserByLocalID(unsigned int spaceID, unsigned int userID);
    // The model takes over the entry's records.
    bool addUser(const CUserModelEntry &entry, bool writeToDB, const QString &profileEMail,
        const QString &registrationEMail, const QString &storeForwardEMail);
    void setProxyPattern(QString pattern);
    QString getProxyPattern() const;

public slots:
    void onInitModel();
    void onDataChanged(const QModelIndex &indexBefore, const QModelIndex &indexAfter);

signals:
    void dataInUserModelChanged(QModelIndex indexBefore, QModelIndex indexAfter);
    void doAddIgnoreSpace(quint32 spaceID);
    void doRemoveIgnoreSpace(quint32 spaceID);
    void doRowsInserted();
    void dataChanged(QModelIndex first, QModelIndex last);

private:
    void refreshRemoveDoubleProxies();

    bool m_ModelInitialised = false;
};
