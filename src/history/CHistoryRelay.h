#pragma once

#include "dbapi/CHistoryItem.h"

#include <QList>
#include <QMetaType>
#include <QObject>

// Where the entries that writers stored inside their own transactions are announced, once each,
// after their commit: the core takes them into the history list (an entry of a rolled-back
// transaction is never announced). Announcing is safe from any thread; the receivers get the
// entries through their own event loops.
class CHistoryRelay : public QObject
{
    Q_OBJECT

public:
    static CHistoryRelay *instance();

    // Emits entriesStored for a list that is not empty.
    void announce(const QList<CHistoryItem> &entries);

signals:
    void entriesStored(QList<CHistoryItem> entries);

private:
    CHistoryRelay();
};

Q_DECLARE_METATYPE(CHistoryItem)
Q_DECLARE_METATYPE(QList<CHistoryItem>)
