#pragma once

#include "QV2Interfaces/CFSFilterTypes.h"

#include <QString>

// The one question a folder walk asks about each entry: is it excluded? The
// file-system filter answers it; it lies above the settings, so the walk
// knows it only through this.
class IDirEntryFilter
{
public:
    virtual ~IDirEntryFilter() = default;

    // True when the entry is excluded for the module; the parent path is
    // absolute and made relative to the space root first. `type` receives
    // the matching entry's category.
    virtual bool filter(const CFSFilterTypes::_FSFilterModule_ &module, const QString &spacePath,
        const QString &path, const QString &name, bool isDirectory, CFSFilterTypes::_FSFilterType_ &type)
        = 0;
};
