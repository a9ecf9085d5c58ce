#pragma once

#include "ITransfer.h"

class ALogicalProtocol;

// What the log transfers share: a logical protocol does the work and reports;
// the transfer owns it, forwards the operations to it and passes its reports
// on under the same signals, so that the poller and the scheduler handle a log
// access like any transfer.
class CLogTransfer : public ITransfer
{
    Q_OBJECT

public:
    enum ERelay
    {
        eOutcomes,
        eOutcomesAndPollReports
    };

    ~CLogTransfer() override;

    void abort() override;
    void reset() override;
    bool hostDontSupportRangeRequest() const override { return false; }
    // True without a logical protocol.
    bool isDAV() const override;

    // True when there is a logical protocol; logs its absence.
    bool isValid() const;

protected:
    // Takes over the protocol and relays its reports (the restore-id correction through the
    // event loop); a failed connection throws.
    CLogTransfer(ALogicalProtocol *protocol, ERelay relay);

    ALogicalProtocol *m_Protocol;
};
