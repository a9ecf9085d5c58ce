#pragma once

#include <QEvent>
#include <QObject>

// Posted by main with low priority just before the event loop starts; it
// reaches the listener after the events queued during the start-up (the
// supervisor's start among them), so the core begins its work last.
class CStartUpEvent : public QEvent
{
public:
    static const QEvent::Type cType = QEvent::Type(5757);

    CStartUpEvent();
    ~CStartUpEvent() override;
};

// Receives the start-up event and tells the start-up object.
class CStartUpEventListener : public QObject
{
    Q_OBJECT

public:
    CStartUpEventListener();
    ~CStartUpEventListener() override;

    // True only for the start-up event, which it answers with receivedStartUpEvent().
    bool event(QEvent *event) override;

signals:
    void receivedStartUpEvent();
};
