#pragma once

#include "CDBEntry.h"

// One name/value property of a history entry (a row of tbl_historymeta as the
// history uses it).
class CDBHistoryMetaEntry : public Policy::SafeCloneable<CDBHistoryMetaEntry, CDBEntry>
{
public:
    CDBHistoryMetaEntry() { }
    CDBHistoryMetaEntry(const QString &name, const QString &value)
        : m_Name(name)
        , m_Value(value)
    {
    }

    const QString &getName() const { return m_Name; }
    void setName(const QString &name) { m_Name = name; }
    const QString &getValue() const { return m_Value; }
    void setValue(const QString &value) { m_Value = value; }

private:
    QString m_Name;
    QString m_Value;
};
