#pragma once

#include "IGuardedEmit.h"
#include "QV2Interfaces/ISerializable.h"
// Every unit that sees the whole class must see its pointer metatype declared as
// the interface pairs declare it, or two units register it with different flags.
#include "QV2Interfaces/InterfacePayloadTypes.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

class CEventFileInfo;

// Base of every synchronisation event: where it belongs, which database row it is,
// when and by whom it was made, and an optional file record. One event object is
// read and changed from several threads, so every class level guards its fields
// with the event's own (non-recursive) lock; each level writes and reads its own
// values in a critical section of its own, after its base.
//
// Events are guarded objects: released with IGuardedEmit::deleteEvent, never
// deleted while holders remain.
class AEvent : public QObject, public ISerializable, public IGuardedEmit
{
    Q_OBJECT
    Q_CLASSINFO("Version", "1.0.0")

public:
    explicit AEvent(QObject *parent = nullptr);
    // A new QObject without parent, a new lock, count 1, a deep copy of the file
    // record; the caller holds the source's lock (copyEvent does).
    AEvent(const AEvent &other);
    ~AEvent() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    int compareVersions(unsigned int streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    // Clears what has meaning only in this device's database; the message builder
    // calls it before the event is packed for upload.
    virtual void resetLocalData();
    unsigned int getSpaceID() override;
    IGuardedEmit *copyEvent() override;
    virtual unsigned int getEventVersion();

    // The record stays owned by the event.
    CEventFileInfo *getFileInfo();
    // The event takes ownership (an earlier record is deleted).
    void setFileInfo(CEventFileInfo *fileInfo);
    void setSpaceID(unsigned int spaceID);
    unsigned int getEventID();
    void setEventID(unsigned int eventID);
    int getPlatform();
    void setPlatform(int platform);
    QDateTime getEventTimeStamp();
    void setEventTimeStamp(const QDateTime &timeStamp);
    QString getGlobalCreatorID();
    void setGlobalCreatorID(const QString &creatorID);
    QString getGlobalSpaceID();
    void setGlobalSpaceID(const QString &globalSpaceID);
    QString getGlobalUserID();
    void setGlobalUserID(const QString &globalUserID);
    unsigned char getCreatorType();
    void setCreatorType(unsigned char creatorType);
    // The class version of the frame this event was last read from; 0 when made here.
    unsigned int getStreamVersion();

protected:
    // Copies of the own part of a subclass hold this lock (copyEvent).
    CEventFileInfo *m_FileInfo;
    mutable QMutex m_Lock;
    unsigned int m_SpaceID;
    unsigned int m_EventID;
    int m_Platform;
    QDateTime m_EventTimeStamp;
    QString m_GlobalCreatorID;
    QString m_GlobalSpaceID;
    QString m_GlobalUserID;
    unsigned char m_CreatorType;
    unsigned int m_StreamVersion;

    // The stream version without taking the lock (for readers that hold it already).
    unsigned int streamVersionUnlocked() const { return m_StreamVersion; }

private:
    AEvent &operator=(const AEvent &) = delete;
};

// An empty, not null, text: the initial value of most text fields of events.
inline QString emptyEventText()
{
    return QString::fromLatin1("", 0);
}
