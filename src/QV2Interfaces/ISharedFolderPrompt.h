#pragma once

// What the space deleter asks the user (GUI thread) when other installations still use the folder
// of the space being deleted. The program hands its implementation in when it shows windows;
// without one nobody is asked and the folder stays.
class ISharedFolderPrompt
{
public:
    virtual ~ISharedFolderPrompt() = default;
    // Whether the folder is to be deleted anyway.
    virtual bool deleteSharedFolder() = 0;
    // The folder stays (the user asked for no deletion of it): tells the user so.
    virtual void sharedFolderKept() = 0;
};
