#pragma once

#include "misc/PolicySafeCloneable.h"

#include <QString>

// Base of the row records that hold one value per column of a table row. It
// cannot be instantiated; records derive through
// Policy::SafeCloneable<Record, CDBEntry>.
class CDBEntry : public Policy::SafeCloneableBase
{
public:
    CDBEntry() { }
    CDBEntry(const CDBEntry &) { }
    ~CDBEntry() override = 0;

    CDBEntry *doClone() const override = 0;
    CDBEntry *doNewInstance() const override = 0;

    // A one-line description of the record.
    virtual QString debug() const;

protected:
    CDBEntry &operator=(const CDBEntry &) { return *this; }
};
