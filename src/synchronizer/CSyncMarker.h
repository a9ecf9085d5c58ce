#pragma once

#include "synchronizer/ASyncPart.h"
#include "synchronizer/ISyncHandler.h"

// The marker that activates a space: the space is activated and the marker's row goes.
class CSyncMarker : public ASyncPart, public ISyncHandler
{
public:
    explicit CSyncMarker(CSyncContext &context);

    bool apply(AEvent *event, bool gui) override;

    // The worker's handler of the same name calls it.
    void processActivateSpace(AEvent *event);
};
