#pragma once

#include "CWebDAV2.h"

// The cheap look at an object: one HEAD, its answer's copy (CDepotCopy) kept by the engine. A 404
// is the object missing; any other failure ends the look at once, never retried: whoever looks
// then fetches the object whole, as without the look.
class CWebDavLookStep : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void notFound();

protected:
    void start() override;
    void onFinished(bool error) override;
};
