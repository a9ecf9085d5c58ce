#pragma once

#include "CEventsError.h"

// The synchroniser skipped a received event; a history note.
class CEventSkippedError : public CEventsError
{
    Q_OBJECT

public:
    explicit CEventSkippedError(QObject *parent = nullptr);
    CEventSkippedError(const CEventSkippedError &other);
    ~CEventSkippedError() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventsError *copyEvent() override;
};
