#pragma once

#include "CDeviceEntry.h"
#include "CFileTreeEntry.h"
#include "CUserEntry.h"
#include "CUserMetaEntry.h"

#include <QList>

// A member with his devices and metadata items, for the member views. It
// points to the records and does not own them: copies share them, and
// destroying an entry leaves them alive. Whoever read them frees them, for
// example with deleteRecords().
class CUserModelEntry : public CFileTreeEntry
{
public:
    CUserModelEntry() = default;
    ~CUserModelEntry() override;

    // The member's text, then each device's and each metadata item's, each
    // followed by a line feed; empty without a member.
    QString toString() const override;
    // The member's id; 0 without a member.
    unsigned int getLocID() const override;

    // Deletes the member, device and metadata records the entry points to
    // and empties it. For the owner of the records only: other copies of the
    // entry are left pointing at freed records.
    void deleteRecords();

    CUserEntry *m_User = nullptr;
    QList<CUserMetaEntry *> m_UserMetaList;
    QList<CDeviceEntry *> m_DeviceList;
};
