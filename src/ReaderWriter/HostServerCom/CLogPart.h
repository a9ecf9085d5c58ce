#pragma once

#include "ATransferObject.h"

// An in-memory accumulator of log bytes: a log page read from a depot, taken
// back out for parsing, and the message files written out of it. At most
// CTransferObjectFiles::cMaxBufferedBytes are held; more is refused.
//
// The first flush after init writes the file afresh (temporary file renamed
// over it), so a message file never keeps bytes of an earlier, broken write;
// later flushes append the following blocks of the same file.
class CLogPart : public CPrototype<CLogPart, 1, ATransferObject, ATransferObject>
{
    Q_OBJECT

public:
    CLogPart();
    // A copy starts as empty as a new object.
    CLogPart(const CLogPart &other);
    ~CLogPart() override;

    bool init(quint64 seekPos, QString pathName, quint64 size) override;
    void reset() override;
    void rollBack() override;
    void getBuffer(quint64 length, QByteArray &buffer) override;
    bool addToBuffer(QByteArray &data) override;
    bool flush() override;
    bool isComplete(bool &damaged) override;
    QByteArray getHash() const override;

private:
    bool m_FreshFile = true;
};
