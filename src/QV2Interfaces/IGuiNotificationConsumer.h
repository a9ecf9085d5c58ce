#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IGuiNotificationProducer;

// Consumer side of the pair for notifications for the GUI. The consuming class inherits it next to its
// QObject base, returns itself from getIGuiNotificationConsumer() and declares the slots below as Qt slots.
class IGuiNotificationConsumer
{
public:
    // Slots of the consuming class, one per signal of the pair.
    virtual void onRefreshDBPathInfo(quint32 spaceID, const QString &path) = 0;
    virtual void onUpdateVersionsByPath(quint32 spaceID, const QString &path) = 0;
    virtual void onRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize) = 0;
    virtual void onConflictDetected(quint32 spaceID, const QString &path, const QString &name) = 0;
    virtual void onNameCollisionDetected(quint32 spaceID, const QString &path, const QString &name) = 0;
    virtual void onEventInStarted(quint32 eventType) = 0;
    virtual void onEventInFinished(quint32 eventType) = 0;
    virtual void onEventOutStarted(quint32 eventType) = 0;
    virtual void onEventOutFinished(quint32 eventType) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIGuiNotificationConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIGuiNotificationProducer(IGuiNotificationProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIGuiNotificationProducer(IGuiNotificationProducer *producer);
    virtual ~IGuiNotificationConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IGuiNotificationProducer *> m_GuiNotificationProducers;
};
