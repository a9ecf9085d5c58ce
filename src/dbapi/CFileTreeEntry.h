#pragma once

#include <QString>

// The common base of the space-model records (spaces, folders, files,
// versions, members, devices): code that holds a record of any kind can print
// it and ask for its local id.
class CFileTreeEntry
{
public:
    CFileTreeEntry() = default;
    CFileTreeEntry(const CFileTreeEntry &) = default;
    CFileTreeEntry &operator=(const CFileTreeEntry &) = default;
    virtual ~CFileTreeEntry();

    virtual QString toString() const;
    virtual unsigned int getLocID() const;

    unsigned int getSpaceID() const { return m_SpaceID; }

protected:
    // Set by the derived records; a record is built with space 0.
    unsigned int m_SpaceID = 0;
};
