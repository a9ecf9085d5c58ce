#pragma once

#include "CLogTransfer.h"

// Appends a message package to a space's log through a logical protocol.
class CPutLog : public CLogTransfer
{
    Q_OBJECT

public:
    // Takes over the logical protocol (initialised for the message).
    explicit CPutLog(ALogicalProtocol *protocol);

    void processObject() override;
    // Whether it has been started: a logical protocol serves one run, a later try of the
    // package needs a new append.
    bool hasRun() const { return m_Ran; }
    // Where the append stored the message (a WebDAV slot's number); -1 when not known (the own
    // protocol's log appends at its end).
    qint64 storedLogPosition() const;

private:
    bool m_Ran = false;
};
