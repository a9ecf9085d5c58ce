#pragma once

#include "CDBVersionEntry.h"

#include <QList>

// A version as the socket-API queries report it: the version's values, the
// global ids of its space and file, and the global ids and numbers of the
// versions shown as its parents (one entry per parent edge, in the same order).
#define QV_CDBAPIVERSIONENTRY_VALUES(F) F(GlobalSpaceID, Bytes) F(GlobalFileID, Bytes)

class CDBApiVersionEntry : public Policy::SafeCloneable<CDBApiVersionEntry, CDBVersionEntry>
{
public:
    CDBApiVersionEntry();

    const QList<QVariant> &getDisplayParentGlobalIDs() const { return m_DisplayParentGlobalIDs; }
    const QList<QVariant> &getDisplayParentNumbers() const { return m_DisplayParentNumbers; }
    // Appends one parent edge: the parent's global id and version number.
    void appendDisplayParent(const QByteArray &globalID, int versionNo);
    // The same with the values as a result row gives them: a version without
    // a shown parent has one edge of two null values.
    void appendDisplayParent(const QVariant &globalID, const QVariant &versionNo);
    void clearDisplayParents();

    // Set by the socket API for the versions that make up a conflict; invalid
    // (not known) until then.
    const QVariant &getIsConflicted() const { return m_IsConflicted; }
    bool isConflicted() const { return m_IsConflicted.toBool(); }
    void setIsConflicted(bool conflicted) { m_IsConflicted = QVariant(conflicted); }

    // Spare values, not filled by the database layer.
    const QVariant &getSpareBytes() const { return m_SpareBytes; }
    void setSpareBytes(const QByteArray &value) { m_SpareBytes = QVariant(value); }
    const QVariant &getSpareNumber() const { return m_SpareNumber; }
    void setSpareNumber(int value) { m_SpareNumber = QVariant(value); }

    QV_DB_RECORD_MORE_VALUES(CDBVersionEntry, QV_CDBAPIVERSIONENTRY_VALUES)

private:
    QList<QVariant> m_DisplayParentGlobalIDs;
    QList<QVariant> m_DisplayParentNumbers;
    QVariant m_SpareBytes;
    QVariant m_SpareNumber;
    QVariant m_IsConflicted;
};
