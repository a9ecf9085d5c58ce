#pragma once

#include "QV2Interfaces/ISharedFolderPrompt.h"

// The space deleter's question about a folder other installations still use, as message boxes.
// The texts keep the deleter's translation context.
class CSharedFolderPrompt : public ISharedFolderPrompt
{
public:
    bool deleteSharedFolder() override;
    void sharedFolderKept() override;
};
