#pragma once

#include "ATransferObject.h"

// One message file of a WebDAV log: a header of three comma-separated fields
// (version, state, global id) ended by ";", then the package. The first block
// received gives the header, which is checked and kept apart; isComplete
// writes the package alone to the local file, afresh (temporary file renamed
// over it). The package is held in memory up to
// CTransferObjectFiles::cMaxBufferedBytes; more is refused.
class CLogMessage : public CPrototype<CLogMessage, 2, ATransferObject, ATransferObject>
{
    Q_OBJECT

public:
    CLogMessage();
    // A copy starts as empty as a new object.
    CLogMessage(const CLogMessage &other);
    ~CLogMessage() override;

    bool init(quint64 seekPos, QString pathName, quint64 size) override;
    void reset() override;
    void rollBack() override;
    void getBuffer(quint64 length, QByteArray &buffer) override;
    bool addToBuffer(QByteArray &data) override;
    bool flush() override;
    bool isComplete(bool &damaged) override;
    QByteArray getHash() const override;

protected:
    QByteArray m_Header;
};
