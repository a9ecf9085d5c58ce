/*
 * Declares a file event with two lists of target folders, which callers can extend, clear or edit
 * in place.
 */
#pragma once

#include "CEventsFile.h"

#include <QList>
#include <QStringList>

// A file is recovered from the trash into new parent folders.
class CEventFileRecoveredFromTrash : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFileRecoveredFromTrash(QObject *parent = nullptr);
    CEventFileRecoveredFromTrash(const CEventFileRecoveredFromTrash &other);
    ~CEventFileRecoveredFromTrash() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFileRecoveredFromTrash *copyEvent() override;

    // Lists themselves, without the lock; callers sharing the event guard them.
    QList<unsigned int> &getTargetParentLocalIDs() { return m_TargetParentLocalIDs; }
    void addTargetParentLocalID(unsigned int localID);
    void addTargetParentLocalIDs(const QList<unsigned int> &localIDs);
    // Call this before adding when the old ids should go, since the add methods keep them.
    void clearTargetParentLocalIDs() { m_TargetParentLocalIDs.clear(); }
    // Edits through this reference change what serializeObject writes, and they bypass the
    // duplicate check of the add methods. The reference must not outlive the event.
    QStringList &getTargetParentGlobalIDs() { return m_TargetParentGlobalIDs; }
    void addTargetParentGlobalID(const QString &globalID);
    void addTargetParentGlobalIDs(const QStringList &globalIDs);
    void clearTargetParentGlobalIDs() { m_TargetParentGlobalIDs.clear(); }

protected:
    QList<unsigned int> m_TargetParentLocalIDs;
    QStringList m_TargetParentGlobalIDs;
};
