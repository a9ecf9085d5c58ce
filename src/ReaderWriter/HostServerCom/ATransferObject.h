#pragma once

#include "misc/CPrototype.h"
#include "misc/CPrototypeFactory.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QSharedPointer>
#include <QString>

// Base of the local end of a transfer: a file path, a position, a size and a
// buffer of data on its way in or out. What each operation means in detail is
// the concrete object's to say.
class ATransferObject : public QObject, public APrototypeBase
{
    Q_OBJECT

public:
    explicit ATransferObject(QObject *parent = nullptr);
    // QObject cannot be copied: a copy starts as empty as a new object.
    ATransferObject(const ATransferObject &other);
    ~ATransferObject() override;

    virtual bool init(quint64 seekPos, QString pathName, quint64 size) = 0;
    virtual void reset() = 0;
    virtual void rollBack() = 0;
    virtual quint64 getSeekPos() const { return m_SeekPos; }
    virtual quint64 getSize() const { return m_Size; }
    virtual QString getPathName() const { return m_PathName; }
    virtual void getBuffer(quint64 length, QByteArray &buffer) = 0;
    virtual void setSize(quint64 size) { m_Size = size; }
    virtual bool addToBuffer(QByteArray &data) = 0;
    virtual bool flush() = 0;
    virtual bool isComplete(bool &complete) = 0;
    virtual QByteArray getHash() const = 0;
    virtual bool isAllRead() const { return m_SeekPos == m_Size; }
    virtual void initHash() { }
    // The local file opened for reading and writing; null (with doErrorReadingSource
    // emitted and the failure logged) when it cannot be opened.
    virtual QSharedPointer<QIODevice> getSource();
    // Removes the local file; true when it is gone or never was.
    virtual bool removeOnSource() const;
    // True for a message read straight out of a depot's log file (the download then judges it
    // after its first reply); the message object of the current log generation says so.
    virtual bool isLoadBlobFromLog() const { return false; }

    bool initialize() override { return true; }
    void finalize() override { }

signals:
    void doErrorReadingSource();
    void doErrorWritingDestination();
    void doWaitForSlot();
    void doDamaged();
    void doParseError();

protected:
    QString m_PathName;
    quint64 m_SeekPos = 0;
    quint64 m_Size = 0;
    QByteArray m_Buffer;

private:
    ATransferObject &operator=(const ATransferObject &) = delete;
};

// The factory's constructor registers the classes of this root by id (in
// CPrototypeFactoryTransferObjects.cpp); declared here, before any use of the factory can instantiate it.
template <> CPrototypeFactory<ATransferObject, false>::CPrototypeFactory();
