#pragma once

#include "QV2Interfaces/IEventProducer.h"

#include <QObject>
#include <QString>

// Makes events from the user's actions: the least the program needs until event generation is
// built. It takes part in the wiring as an event producer and makes no event yet.
class CGenerateEvent : public QObject, public IEventProducer
{
    Q_OBJECT

public:
    explicit CGenerateEvent(const QString &name);
    ~CGenerateEvent() override;

    QObject *getIEventProducer() const override;
    const QString &getName() const { return m_Name; }

signals:
    void doActivateSpace(quint32 spaceID);
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);

private:
    QString m_Name;
};
