/*
 * Copies both strings, so the pair outlives the caller's arguments.
 */
#include "CHistoryMetaItem.h"

CHistoryMetaItem::CHistoryMetaItem(const QString &name, const QString &value)
    : m_Name(name)
    , m_Value(value)
{
}
