#pragma once

#include <QtGlobal>

// A scan of one space asked by a module below the supervisor (the archive manager's restore, so
// that what it placed or kept is recorded at once). The supervisor hands itself in when it is
// made and takes itself back when it goes; without one the request waits for the next scan.
class ISpaceScanRequest
{
public:
    virtual ~ISpaceScanRequest() = default;

    // Safe from any thread: the scan is queued, not run in the caller.
    virtual void requestSpaceScan(quint32 spaceID) = 0;

    // The one in force, or null; safe from any thread.
    static ISpaceScanRequest *current();
    // Hands one in (null takes it back); takeBack() forgets it only if it is still `request`.
    static void handIn(ISpaceScanRequest *request);
    static void takeBack(ISpaceScanRequest *request);
};
