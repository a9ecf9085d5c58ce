#pragma once

#include "CLogTransfer.h"

// Reads a space's log on its depot (a poll of the log poller) through a
// logical protocol; relays the poll's own reports (new messages, log pages,
// the end of a poll) besides the outcomes.
class CGetLog : public CLogTransfer
{
    Q_OBJECT

public:
    // Takes over the logical protocol (initialised for the space's log position).
    explicit CGetLog(ALogicalProtocol *protocol);

    void processObject() override;
};
