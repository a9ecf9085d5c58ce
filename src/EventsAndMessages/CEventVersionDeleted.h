#pragma once

#include "CEventFileDeleted.h"

// A version removed for good: the file-deleted event's form with its own type id.
// Its file-event ids name the version (global id) and its file (parent global id).
class CEventVersionDeleted : public CEventFileDeleted
{
public:
    explicit CEventVersionDeleted(QObject *parent = nullptr);
    CEventVersionDeleted(const CEventVersionDeleted &other);
    ~CEventVersionDeleted() override;

    unsigned char getClassTypeID() const override;
    CEventVersionDeleted *copyEvent() override;
};
