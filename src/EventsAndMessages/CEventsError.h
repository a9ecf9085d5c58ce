#pragma once

#include "AEvent.h"

// Base of the error events: a message text, kept for the history only.
class CEventsError : public AEvent
{
    Q_OBJECT

public:
    explicit CEventsError(QObject *parent = nullptr);
    CEventsError(const CEventsError &other);
    ~CEventsError() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    // A group class has no type id: throws "groupclass! instantiate subclass!".
    unsigned char getClassTypeID() const override;
    CEventsError *copyEvent() override;

    QString getErrorMessage() const { return m_ErrorMessage; }
    void setErrorMessage(const QString &message) { m_ErrorMessage = message; }

protected:
    QString m_ErrorMessage;
};
