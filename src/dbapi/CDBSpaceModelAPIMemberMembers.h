// Members of CDBSpaceModelAPI, included inside the class body.
// No include guard: this is a part of the class body.

// ---- Members, their devices and metadata, for the member views -------------------
// The records these reads create belong to the caller (CUserModelEntry
// values do not own what they point to).

// The metadata items of a member of a space; the number appended.
int getUserMeta(QList<CUserMetaEntry *> &list, quint32 spaceID, quint32 userID);
// The devices in state 0, of all members or of one member of a space; the
// number appended.
int getDevices(QList<CDeviceEntry *> &list);
int getDevices(QList<CDeviceEntry *> &list, quint32 spaceID, quint32 userID);
// Every member of every space but the kicked ones (state 5), by member id,
// each with all his devices and metadata items; the number appended, 0
// with nothing appended when a statement fails.
int getUsers(QList<CUserModelEntry> &list);
// One member of a space whatever his state, with his devices and metadata.
// The records `entry` pointed to before are deleted and replaced (`entry`
// holds the records of an earlier read of its own). False, with `entry`
// unchanged, when a statement fails or there is no such member.
bool getUserEntryByLocalID(quint32 spaceID, quint32 userID, CUserModelEntry &entry);
// Writes the member, then his devices, then his metadata items, in one
// transaction, stopping at the first write that answers false. The texts
// are the profile e-mail and the old and new store-and-forward addresses.
// The records take the ids of the rows written; a metadata item whose
// empty value removed its row is taken out of the list and deleted. When
// the call owns the transaction a false answer or an exception rolls back
// everything and leaves the records as they came in; inside a caller's
// transaction the caller decides, and the records keep the ids they got.
bool createOrUpdateUserEntryInDB(
    CUserModelEntry &entry, const QString &text1, const QString &text2, const QString &text3);
