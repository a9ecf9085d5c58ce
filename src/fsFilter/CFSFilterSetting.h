#pragma once

#include "QV2Interfaces/CFSFilterTypes.h"

#include <QString>

// One entry of an exclude list: its text, in the form its list expects, and the category
// reported when it matches. Entries are equal when their texts are equal ignoring case.
class CFSFilterSetting
{
public:
    CFSFilterSetting();
    CFSFilterSetting(const QString &text, CFSFilterTypes::_FSFilterType_ type);
    CFSFilterSetting(const CFSFilterSetting &other) = default;
    CFSFilterSetting &operator=(const CFSFilterSetting &other) = default;
    virtual ~CFSFilterSetting();

    // The type takes no part in equality.
    virtual bool operator==(const CFSFilterSetting &other) const;
    bool operator!=(const CFSFilterSetting &other) const { return !(*this == other); }

    const QString &getText() const { return m_Text; }
    void setText(const QString &text) { m_Text = text; }
    CFSFilterTypes::_FSFilterType_ getType() const { return m_Type; }
    void setType(CFSFilterTypes::_FSFilterType_ type) { m_Type = type; }

private:
    QString m_Text;
    CFSFilterTypes::_FSFilterType_ m_Type;
};

// Taken of the case-folded text: settings that compare equal must hash alike, or one name could
// be stored twice in a hash keyed by settings.
uint qHash(const CFSFilterSetting &setting, uint seed = 0);
