#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

// A bounded first-in, first-out queue of packets. It belongs to one thread (its handler's) and
// takes no lock; producers elsewhere reach it only through queued signals.
class CByteArrayScheduler : public QObject
{
    Q_OBJECT

public:
    CByteArrayScheduler(quint32 limit, QObject *parent = nullptr);
    ~CByteArrayScheduler() override;

    int queueSize() const { return m_Queue.size(); }
    bool isEmpty() const { return m_Queue.isEmpty(); }
    quint32 limit() const { return m_Limit; }
    void clear();

public slots:
    // Queues a copy and announces its size; a full queue refuses it with `overflow`.
    void shedule(QByteArray in);
    // The oldest packet, which the caller then owns; null when none is queued.
    QByteArray *getFirstData();

signals:
    void dataAvailable(qint64 bytes);
    void overflow();

private:
    QList<QByteArray *> m_Queue;
    quint32 m_Limit;
};
