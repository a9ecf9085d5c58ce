#pragma once

// Root of the classes that own a piece of the rule library.
class CClipsObject
{
public:
    virtual ~CClipsObject() = default;
};
