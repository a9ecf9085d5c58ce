#pragma once

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class CPathEntry;

// Whether the local user may perform an action now: on a space, or on a file or version item of
// a space. Combines the local user's rights in the space with the space's status values and, for
// item actions, the item's state. The empty result means allowed. Stores and changes nothing;
// called from the GUI thread (menus, drops, pastes) and from the socket API's thread.
class CActionValidator : public QObject
{
    Q_OBJECT

public:
    // Compared for equality only; from ACTION_USER_DELETE_USER on each value is a run of bits.
    // Values reach 0xF0000000, so the type is unsigned.
    enum _Action_ : quint32
    {
        ACTION_NONE = 0x0,
        ACTION_MODIFY_FILE = 0x1,
        ACTION_PUBLISH_VERSION = 0x2,
        ACTION_DELETE_FINALLY = 0x4,
        ACTION_FILE_OPEN = 0x8,
        ACTION_SPACE_CREATE = 0x10,
        ACTION_SPACE_DELETE = 0x20,
        ACTION_SPACE_DELETE_UNSYNCED = 0x40,
        ACTION_SPACE_INVITE_ALL_OWN_DEVICES = 0x80,
        ACTION_SPACE_INVITE_MEMBER = 0x100,
        ACTION_SPACE_INVITE_MEMBER_CONTEXT = 0x200,
        ACTION_SPACE_LEAVE = 0x400,
        ACTION_SPACE_RE_ENTRY = 0x800,
        ACTION_SPACE_RECOVER = 0x1000,
        ACTION_SPACE_RENAME = 0x2000,
        ACTION_SPACE_SCAN = 0x4000,
        ACTION_SPACE_SEND_EMAIL = 0x8000,
        ACTION_SPACE_SYNC_ON = 0x10000,
        ACTION_SPACE_SYNC_OFF = 0x20000,
        ACTION_USER_KICK_MEMBER = 0x40000,
        ACTION_USER_SEND_MESSAGE = 0x80000,
        ACTION_USER_SHOW_DETAILS = 0x100000,
        ACTION_USER_CHANGE_RIGHTS = 0x200000,
        ACTION_SHOW_IN_FS = 0x400000,
        ACTION_USER_DELETE_USER = 0x780000,
        ACTION_FILE_DELETE_LOCALLY = 0xF00000,
        ACTION_FILE_OPEN_WITH = 0x1E00000,
        ACTION_FILE_COPY = 0x3C00000,
        ACTION_FILE_CREATE_FOLDER = 0xF000000,
        ACTION_FILE_DOWNLOAD = 0x1E000000,
        ACTION_VERSION_OPEN = 0x3C000000,
        ACTION_VERSION_OPEN_WITH = 0x78000000,
        ACTION_VERSION_DOWNLOAD = 0xF0000000,
        ACTION_DOWNLOAD_CURRENT_VERSIONS = 0xE0000000,
        ACTION_DOWNLOAD_ALL_VERSIONS = 0xC0000000
    };

    enum _ValidationResult_
    {
        RESULT_UNDEFINED = -1,
        RESULT_OK = 0,
        RESULT_INVALID_RIGHTS = 1,
        RESULT_INVALID_SPACE_STATE = 4,
        RESULT_INVALID_SYNC_STATE = 8,
        RESULT_INVALID_USER_STATE = 16,
        RESULT_INVALID_ARCHIVE_STATE = 32,
        RESULT_INVALID_TRANSFER = 64,
        RESULT_INVALID_ID = 128,
        RESULT_INVALID_FILE_SYSTEM = 256,
        RESULT_SPACE_DELETED = 512
    };
    Q_DECLARE_FLAGS(ValidationResults, _ValidationResult_)

    // How an item id becomes the record of the files model's item (null: no such item). The
    // files model registers its item table here; until it does, every item id names no item.
    using ItemLookup = CPathEntry *(*)(quint32 itemID);
    static void setItemLookup(ItemLookup lookup);

    static void initActions();
    static ValidationResults isAllowed(_Action_ action, unsigned int spaceID, unsigned int itemID);
    // 0 when at least one item gives 0, otherwise -1 (also for an empty list).
    static ValidationResults isAllowed(
        _Action_ action, unsigned int spaceID, const QList<unsigned int> &itemIDs);
    // By the GUI's action name; an unknown name stands for the action value 0 (-1).
    static ValidationResults isAllowed(const QString &actionName, unsigned int spaceID, unsigned int itemID);
    static ValidationResults isAllowed(
        const QString &actionName, unsigned int spaceID, const QList<unsigned int> &itemIDs);
    // The check itself, on an item record the caller already holds (null: no item).
    static ValidationResults isAllowedForItem(_Action_ action, unsigned int spaceID, const CPathEntry *item);

    static QString validResultToString(ValidationResults result);
    static bool checkPathTooLong(unsigned int spaceID, const CPathEntry *item, bool newChild);

    // The action of a GUI action name; ACTION_NONE for an unknown one.
    static _Action_ actionForName(const QString &actionName);
    static int actionNameCount();

private:
    static const QHash<QString, _Action_> &actions();
    static const QHash<int, QString> &results();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CActionValidator::ValidationResults)
