#pragma once

#include "CTreeItemUser.h"

#include <QAbstractItemModel>
#include <QList>
#include <QRecursiveMutex>
#include <QString>

class CDBSpaceModelAPI;
class CUserModelEntry;
class CUserMetaEntry;

// The Qt item model of all members of all spaces: a flat list of member items (one per member
// per space) with each member's rights item, meta container and devices container below it.
// Filled once from the database, changed afterwards only through its own operations (database
// first, then the tree), under the member controller's write lock. One instance, the member
// facade's static model.
class CTreeModelUsers : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CTreeModelUsers(QObject *parent = nullptr);
    ~CTreeModelUsers() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    virtual int initModel(QModelIndex &first, QModelIndex &last);

    void finalize();
    CDBSpaceModelAPI *dataBase();
    // The database the model's own connection opens (tests); empty for the program's.
    void setDataBaseName(const QString &name) { m_DataBaseName = name; }
    bool isInitialised() const { return m_Initialised; }

    int rowForNode(CTreeItemUserBase *node) const;
    QModelIndex indexForNode(CTreeItemUserBase *node) const;
    CTreeItemUserBase *nodeForIndex(const QModelIndex &index) const;
    QModelIndex getUserByID(unsigned int userID);
    CTreeItemUser *getUserBySpaceID(unsigned int spaceID, const QString &name) const;
    QModelIndex getUserByUserNameAndSpaceID(unsigned int spaceID, const QString &name) const;
    QList<CTreeItemUserDevices *> getDevicesByUserName(unsigned int spaceID, const QString &name);
    // The member's profile items; with profileOnly false, his metadata items of every type.
    QList<CTreeItemUserMetaData *> getUserMetaBySpaceID(
        unsigned int spaceID, const QString &name, bool profileOnly = true);

    bool addUser(const CUserModelEntry &entry, QModelIndex &first, QModelIndex &last, bool writeToDB,
        const QString &profileEMail, const QString &registrationEMail, const QString &storeForwardEMail);
    bool addUserByLocalID(
        unsigned int spaceID, unsigned int localUserID, QModelIndex &first, QModelIndex &last);
    // Not Qt's setData: the new rights of a rights item, stored first when writeToDB; false when
    // the index is no rights item or the store failed (the tree is then unchanged).
    bool setData(const QModelIndex &index, const QFlags<CRightMap::ERightFlag> &rights, bool writeToDB);
    using QAbstractItemModel::setData;
    bool setUserMetaData(unsigned int spaceID, unsigned int localUserID, QList<CUserMetaEntry *> records,
        QModelIndex &first, QModelIndex &last);
    int removeUserByLocalID(unsigned int localUserID);
    void removeNode(CTreeItemUserBase *node);
    // Tells the views that a member's record changed in place (status).
    void announceMemberChanged(CTreeItemUser *member);

signals:
    void doInitFinished();
    // Emitted where the tree changed, with the first and last index of what changed (they may
    // lie on two levels or be invalid): the proxies, the controller and the all-devices proxy
    // rebuild on it. Qt's dataChanged is emitted beside it only with valid corners of one parent.
    void doChanged(const QModelIndex &first, const QModelIndex &last);

private:
    CTreeItemUser *memberItem(int row) const;
    CTreeItemUser *findMember(unsigned int userID, unsigned int spaceID) const;
    void announce(const QModelIndex &first, const QModelIndex &last);

    mutable QRecursiveMutex m_Mutex;
    bool m_Initialised = false;
    CTreeItemUserBase *m_Root;
    CDBSpaceModelAPI *m_DataBase = nullptr;
    QString m_DataBaseName;
};
