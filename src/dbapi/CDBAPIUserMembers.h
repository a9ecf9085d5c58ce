// Included inside class CDBAPI (public): the operations on members, their metadata, devices and keys.
// No include guard: this is a part of the class body.
//
// Member states, also used for devices: 0 active, 1 not registered (invited by
// e-mail), 2 invited, 3 declined, 4 left, 5 kicked.

// ---- Members (tbl_user) ---------------------------------------------------------
// Inserts the member row; the server assigns its key, read into userID.
bool insertUserEntry(const CDBUserEntry &entry, unsigned int &userID);
// Overwrites name, registration server, its user id, global id and type of
// the row (space, userID); the state stays. True also when no row matched.
bool updateUserEntry(const CDBUserEntry &entry, unsigned int &userID);
// Sets the entry's state on the member of the entry's space found by
// global id, or by user name and registration server. An empty global id
// or user name names no member: nothing changes. True when no error.
bool updateUserStatusByGlobalID(const CDBUserEntry &entry);
bool updateUserStatusByUserName(const CDBUserEntry &entry);
// The same, but an active member keeps its state.
bool updateUserStatusByUserNameExceptActive(const CDBUserEntry &entry);
// Exactly one row (20/205 otherwise); true.
bool updateUserEntryUserType(unsigned int userID, unsigned int spaceID, unsigned int userType);
// Deletes the detached rows (space 0) of the entry's account.
bool deleteZeroSpaceUsers(const CDBUserEntry &entry);
// Whether another member row, in any space or detached, has the entry's
// global id or account, or another row's profile or store-and-forward
// e-mail equals `email`.
bool userExistsInAllSpaces(const CDBUserEntry &entry, const QString &email);
// The member of the space with exactly this user name (letter case included), kicked
// members left out: true with its row id. An empty name names no member.
bool getUserIDByUserName(unsigned int spaceID, const QString &userName, unsigned int &userID);
// Whether the space has an owner; several rows 20/203, unknown count 10/104.
bool ownerExists(unsigned int spaceID);
// The member of the entry's space matched by global id, profile e-mail,
// either store-and-forward address or account: true with its row id in
// userID, false (userID untouched) when none; two rows throw 20/203.
bool userExists(const CDBUserEntry &entry, const QString &email, const QString &oldSFEmail,
    const QString &sfEmail, unsigned int &userID, bool forUpdate);
// Records a member in one transaction: updates the known row (a value the
// row argument leaves null or empty keeps the stored one; for an
// invitation, noOwnerUpdate, every stored name, id and type stays, and an
// active member stays active) or inserts a new one, stores the e-mail
// addresses and, unless noOwnerUpdate, makes a new member with a global
// id the owner of a space without one. All or nothing: a false result is
// rolled back when the call owns the transaction. userID is set when the
// result is true.
bool createOrUpdateUser(CDBUserEntry row, const QString &email, const QString &oldSFEmail,
    const QString &sfEmail, bool noOwnerUpdate, unsigned int &userID);
// The first member of a space whose row the caller inserted in the same, still open
// transaction: such a space has no members, devices or owner yet, so the look-ups of
// createOrUpdateUser and createOrUpdateDevice are left out. Inserts the member (after the
// clean-up of its account's rows without a space), its e-mail address and its device, and
// makes it the space's owner and local member; the owner update still requires a space
// without an owner, so a space that has one fails the call. All or nothing.
bool insertFirstMemberOfNewSpace(const CDBUserEntry &row, const QString &email, CDBDeviceEntry device,
    unsigned int &userID, unsigned int &deviceID);
// Invitations: a member in state 2 (by account) or 1 (by e-mail, kept as
// its store-and-forward address). Never sets the space owner.
bool inviteUserByRegServer(unsigned int spaceID, QString userName, QString regServerName,
    unsigned int userType, unsigned int &userID);
bool inviteUserByEmail(
    unsigned int spaceID, QString email, QString regServerName, unsigned int userType, unsigned int &userID);
// Removes a member that never joined (state 1, 2 or 3) with its metadata:
// deleted when still invited and known elsewhere (or invited by e-mail
// only), otherwise detached to space 0. True when the row went; false,
// with nothing changed, for an unknown member or one in another state.
bool deleteInactiveUser(unsigned int spaceID, unsigned int userID);
// When the space's own member row is active: its type, the number of
// active members of type adminType and the space's sync status; false
// leaves the outputs untouched.
bool getActiveAdmins(unsigned int spaceID, unsigned int adminType, unsigned int &adminCount,
    unsigned int &localUserType, unsigned int &syncStatus);
// The same, counting an administrator once per active device.
bool getActiveAdminsForSpaceLeave(unsigned int spaceID, unsigned int adminType, unsigned int &adminCount,
    unsigned int &localUserType, unsigned int &syncStatus);
// For the rights word of the member models (QFlags<CRightMap::ERightFlag>).
template <typename RightFlags>
bool getActiveAdminsForSpaceLeave(unsigned int spaceID, unsigned int adminType, unsigned int &adminCount,
    RightFlags &localUserRights, unsigned int &syncStatus)
{
    unsigned int localUserType = 0;
    if (!getActiveAdminsForSpaceLeave(spaceID, adminType, adminCount, localUserType, syncStatus))
        return false;
    localUserRights = RightFlags(QFlag(int(localUserType)));
    return true;
}

// ---- Member metadata (tbl_usermeta) ---------------------------------------------
// An empty value deletes (metaID 0); else updates the row in place, or
// inserts it (metaID the new key) when there is none.
bool setUserMetaEntry(unsigned int userID, unsigned int spaceID, const QString &type, const QString &name,
    const QString &value, unsigned int &metaID);
bool insertUserMetaEntry(const CDBUserMetaEntry &entry, unsigned int &metaID);
// False when several rows went (they are deleted all the same).
bool deleteUserMetaEntry(unsigned int userID, unsigned int spaceID, const QString &type, const QString &name);
// True when at least one row went.
bool deleteAllUserMetaEntriesByUserIDSpaceID(unsigned int userID, unsigned int spaceID);
bool deleteAllUserMetaEntriesBySpaceID(unsigned int spaceID);
// The values of one member of one space; with none false and `entries`
// left as it was, else `entries` holds them.
bool getUserMetaEntriesBySpaceID(unsigned int userID, unsigned int spaceID, QList<CDBUserMetaEntry> &entries);

// ---- Devices (tbl_device) and keys (tbl_key) ------------------------------------
// Sets the entry's state on the device of the entry's space with its
// global id (an empty one names no device), or on every device of the
// entry's member. True when no error.
bool updateDeviceStatusByGlobalID(const CDBDeviceEntry &entry);
bool updateAllDevicesForUser(const CDBDeviceEntry &entry);
// Several rows 20/203, unknown count 10/104.
bool globalDeviceIDExists(unsigned int spaceID, const QByteArray &globalID, unsigned int &deviceID);
// In one transaction: refreshes the known device of the entry's member
// (a device of another member is left alone: false), or inserts a new
// device in state 0 with LastOnline 0. deviceID is the row's key.
bool createOrUpdateDevice(const CDBDeviceEntry &entry, unsigned int &deviceID);
// The insert of createOrUpdateDevice alone, for a caller that knows the device is new.
bool insertNewDevice(const CDBDeviceEntry &entry, unsigned int &deviceID);
// The member's devices in state 0.
int getAllActiveDeviceStatusByUserID(const CDBDeviceEntry &entry, bool forUpdate);
// A member's device left (state 4: only that device, if it is the
// member's) or the member was kicked (state 5: all its devices); the
// member follows when no active device is left, or always when kicked.
// One transaction, all or nothing; activeDevices is the member's count
// of active devices.
bool updateDeviceAndUserStatus(CDBUserEntry user, CDBDeviceEntry device, int &activeDevices);
bool insertKeyEntry(const CDBKeyEntry &entry);
// True when exactly one key row has the device name; several 20/203.
bool keyExists(const QString &deviceName);
