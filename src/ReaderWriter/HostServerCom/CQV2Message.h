#pragma once

#include "CBlob.h"

// The destination of one message read straight out of a current-generation
// space log: the received log bytes stay in memory (at most
// CTransferObjectFiles::cMaxBufferedBytes), and isComplete takes the entry at
// their start, checks its markers and checksum, and writes only its message to
// the local file, afresh (temporary file renamed over it). Nothing reaches the
// disk before the entry has passed. The source-side operations are the blob's.
class CQV2Message : public CPrototype<CQV2Message, 3, CBlob, ATransferObject>
{
    Q_OBJECT

public:
    CQV2Message();
    // A copy starts as empty as a new object.
    CQV2Message(const CQV2Message &other);
    ~CQV2Message() override;

    bool addToBuffer(QByteArray &data) override;
    bool flush() override;
    bool isComplete(bool &damaged) override;

    bool isLoadBlobFromLog() const override { return m_IsLoadBlobFromLog; }
    void setIsLoadBlobFromLog(bool isLoadBlobFromLog) { m_IsLoadBlobFromLog = isLoadBlobFromLog; }

    // The entry checksum's hash (see CQV2Checksum).
    static quint32 hashArray(quint32 seed, const QByteArray &data, int index, int count);

private:
    bool m_IsLoadBlobFromLog = false;
};
