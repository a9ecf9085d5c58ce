#pragma once

#include "spaceTypes/CRightMap.h"

#include <QList>
#include <QString>
#include <QVariant>

class CSpaceEntry;

// One row of the space model: a space's record under the invisible root.
// The item owns its record and its children. The facade reads every space
// attribute through data(): columns 0 to 27 are what the model shows, 28 to 33
// (the depot credentials, the complete depot URL and other values a view must
// not show) lie beyond columnCount() and are reached only on the item itself.
// No lock of its own: used under the facade lock or in the GUI thread.
class CSpaceTreeBaseItem
{
public:
    enum EColumn
    {
        eColSpaceID = 0,
        eColLocalName = 1,
        eColSpaceOwner = 2,
        eColPollInterval = 3,
        eColPriority = 4,
        eColSpaceVersion = 5,
        eColLastSuccess = 6,
        eColLastFailure = 7,
        eColTransferEnabled = 8,
        eColDownloadContent = 10,
        eColSyncStatus = 11,
        eColSpaceStatus = 12,
        eColDeleted = 13,
        eColVersionCount = 14,
        eColSpaceType = 15,
        eColSpacePassword = 16,
        eColGlobalSpaceID = 17,
        eColURL = 19,
        eColSpaceName = 21,
        eColOrignalName = 22,
        eColLocalUser = 23,
        eColSpaceRoot = 24,
        eColSpacekey = 25,
        eColSpaceError = 26,
        eColDepotType = 27,
        eColDepotUserName = 28,
        eColDepotPassword = 29,
        eColDepotGlobalID = 30,
        eColLocalUserRights = 31,
        eColRestoreID = 32,
        eColCompleteURL = 33
    };
    // What a view of the model may see.
    static constexpr int cColumnCount = 28;

    CSpaceTreeBaseItem(unsigned int spaceID, CSpaceTreeBaseItem *parent);
    virtual ~CSpaceTreeBaseItem();
    CSpaceTreeBaseItem(const CSpaceTreeBaseItem &) = delete;
    CSpaceTreeBaseItem &operator=(const CSpaceTreeBaseItem &) = delete;

    virtual int columnCount() const;
    virtual QVariant data(int column, int role) const;
    // The icon of the name column. The icons belong to the GUI models, which hand the source in at
    // start-up; without one the column has no icon.
    using TIconSource = QVariant (*)();
    static void setSpaceIconSource(TIconSource source);
    // Takes the record over; a record held before is not deleted.
    virtual void setData(CSpaceEntry *entry);

    void appendChild(CSpaceTreeBaseItem *child);
    CSpaceTreeBaseItem *child(int row) const;
    int childCount() const;
    int row() const;
    CSpaceTreeBaseItem *parent() { return m_Parent; }
    void resetParent() { m_Parent = nullptr; }
    QList<CSpaceTreeBaseItem *> &children() { return m_Children; }
    const QList<CSpaceTreeBaseItem *> &children() const { return m_Children; }
    unsigned int getSpaceID() const { return m_SpaceID; }
    CSpaceEntry *getData() const { return m_Entry; }
    void deleteChilds();

    // Forwarded to the record; nothing happens without one.
    void setTransferState(unsigned int state);
    void setSpaceOwner(unsigned int owner);
    void setSpaceVersion(unsigned int version);
    void setSpaceStatus(unsigned int status);
    void setSpaceError(unsigned int error);
    void setSpaceDeleted(unsigned int deleted);
    void setRestoreID(unsigned long long restoreID);
    void setSpaceSyncStatus(unsigned int status);
    void setDepotTrafficLimit(unsigned long long value);
    void setDepotTrafficAct(unsigned long long value);
    void setDepotVolumeLimit(unsigned long long value);
    void setDepotVolumeAct(unsigned long long value);
    void setDepotStatus(int status);
    void setLocalSpaceRights(CRightMap::ERightFlags rights);
    void setSpaceRoot(QString root);

private:
    QVariant displayData(int column) const;

    QList<CSpaceTreeBaseItem *> m_Children;
    CSpaceEntry *m_Entry = nullptr;
    CSpaceTreeBaseItem *m_Parent;
    unsigned int m_SpaceID;
};
