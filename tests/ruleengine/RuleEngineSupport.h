#pragma once

// What the rule-engine tests stand in for: a space's watcher that hands notifications on.

#include "QV2Interfaces/IFSNotificationProducer.h"

#include <QObject>
#include <QString>

class CFSNotification;

namespace RuleEngineTest {

// Stands where a space's watcher stands: each notification goes out as a guarded copy to every
// receiver, the sender's own reference released.
class CNotificationSource : public QObject, public IFSNotificationProducer
{
    Q_OBJECT

public:
    explicit CNotificationSource(quint32 spaceID)
        : m_SpaceID(spaceID)
    {
    }
    QObject *getIFSNotificationProducer() const override { return const_cast<CNotificationSource *>(this); }

    // A notification of `type` (a file-system job type) for the item `name` in the folder `path`.
    void send(int type, quint64 fsid, const QString &path, const QString &name);

signals:
    void newFSNotification(CFSNotification *notification);

private:
    quint32 m_SpaceID;
};

} // namespace RuleEngineTest
