#pragma once

#include "threading/CCallStack.h"

class QMutex;

// One registration of the allocation tracker.
struct MissingMemory
{
    void *address;
    int sequence;
    int line;
    const char *file;
    const CCallStack *stack;
};

// Allocation tracker of the key-store library: a tag registers an address
// with the place it was made; destroying the tag releases it. Addresses
// released without registration and registrations never released are reported.
class CDogTag
{
public:
    CDogTag();
    ~CDogTag();

    void init(void *address, int line, const char *file);
    static void shutdown();
    static int registrations();

private:
    CDogTag(const CDogTag &) = delete;
    CDogTag &operator=(const CDogTag &) = delete;

    void *m_Address;
    CCallStack m_Stack;
};

void mm_assertion(const MissingMemory *record, void *address, const char *text);
QMutex *mm_mutex_func();
