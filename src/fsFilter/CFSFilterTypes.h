#pragma once

#include <QtGlobal>

// The enums of the file-system filter.
class CFSFilterTypes
{
public:
    // Category of the entry that matched a path: 1 to 6, -1 or -2; 0 when nothing matched. The
    // filter signals carry it as an unsigned 32-bit number.
    enum _FSFilterType_ : qint32
    {
    };
};
