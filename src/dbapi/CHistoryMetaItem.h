#pragma once

#include <QString>

// A name/value pair attached to a history or transfer row.
class CHistoryMetaItem
{
public:
    CHistoryMetaItem(const QString &name, const QString &value);

    void setName(const QString &name) { m_Name = name; }
    void setValue(const QString &value) { m_Value = value; }
    const QString &getName() const { return m_Name; }
    const QString &getValue() const { return m_Value; }

private:
    QString m_Name;
    QString m_Value;
};
