#pragma once

#include <QFlags>
#include <QString>

// Whether the local user may perform an action on a space now. The least the socket API needs
// until the action table of the member models is here: it knows the one action the member
// queries check, showing a member's details, which needs the right to see the members of a space
// that is in sync and not deleted. Every other action is refused as undefined.
class CActionValidator
{
public:
    enum _Action_ : quint32
    {
        ACTION_NONE = 0x0,
        ACTION_USER_SHOW_DETAILS = 0x100000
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

    static ValidationResults isAllowed(_Action_ action, unsigned int spaceID, unsigned int itemID);
    // The names of the result's flags joined by ", "; "OK" for none.
    static QString validResultToString(ValidationResults result);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CActionValidator::ValidationResults)
