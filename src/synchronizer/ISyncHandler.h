#pragma once

class AEvent;

// The handler of one family of events (see EventKinds::ESyncFamily): the job loop hands it every
// event whose class the table files under the family, with the space lock held.
class ISyncHandler
{
public:
    virtual ~ISyncHandler() = default;

    // Applies the event, as the user's own action in this program's GUI when `gui` is set. The
    // caller's reference goes to the handler, which ends the event exactly once. False when the
    // event is not of a class the family takes (the event is then untouched).
    virtual bool apply(AEvent *event, bool gui) = 0;
};
