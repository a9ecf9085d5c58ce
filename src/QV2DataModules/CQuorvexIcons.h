#pragma once

#include "CIconProvider.h"
#include "threading/CSingleton.h"

// The program's icon set. Only the groups the data models ask for are loaded.
class CQuorvexIcons : public Icons::CIconProvider, public CSingleton<CQuorvexIcons>
{
    friend class CSingleton<CQuorvexIcons>;

private:
    CQuorvexIcons();
};
