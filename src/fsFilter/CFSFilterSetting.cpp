/*
 * Bases both equality and hash of a list entry on its text alone, ignoring case, so "Temp/" and
 * "temp/" are one key whatever types they carry.
 */
#include "CFSFilterSetting.h"

#include <QHash>

CFSFilterSetting::CFSFilterSetting()
    : m_Type(CFSFilterTypes::TypeNone)
{
}

CFSFilterSetting::CFSFilterSetting(const QString &text, CFSFilterTypes::_FSFilterType_ type)
    : m_Text(text)
    , m_Type(type)
{
}

CFSFilterSetting::~CFSFilterSetting() { }

bool CFSFilterSetting::operator==(const CFSFilterSetting &other) const
{
    return m_Text.compare(other.m_Text, Qt::CaseInsensitive) == 0;
}

uint qHash(const CFSFilterSetting &setting, uint seed)
{
    return qHash(setting.getText().toCaseFolded(), seed);
}
