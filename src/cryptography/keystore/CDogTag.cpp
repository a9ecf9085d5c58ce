/*
 * Keeps one process-wide table of registered addresses, so that what was never released can be
 * listed. init() inserts a tag's record, the destructor takes it out, and shutdown() logs the
 * records left and frees the table. The table stays sorted by address, which the binary search
 * relies on, and one mutex guards it.
 */
#include "CDogTag.h"

#include <QDebug>
#include <QMutex>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

MissingMemory *mm_addresses = nullptr;
int mm_nr_in_use = 0;
int mm_total_allocated = 0;
int mm_alloc_count = 0;

const int cGrowth = 4000;

// First index whose address is greater than `address` (insertion after equals).
int upperBound(void *address)
{
    int low = 0;
    int high = mm_nr_in_use;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (std::less_equal<void *>()(mm_addresses[middle].address, address))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

QMutex *mm_mutex_func()
{
    // Made on first use, so a tag inside a static object finds it whatever the order of
    // initialisation.
    static QMutex mutex;
    return &mutex;
}

void mm_assertion(const MissingMemory *record, void *address, const char *text)
{
    if (record) {
        qDebug("MM: %p (#%d) %s:%d %s", record->address, record->sequence, record->file, record->line, text);
        if (record->stack)
            qDebug() << *record->stack;
    } else {
        qDebug("MM: %p %s", address, text);
    }
}

CDogTag::CDogTag()
    : m_Address(nullptr)
{
}

CDogTag::~CDogTag()
{
    if (!m_Address)
        return;
    void *address = m_Address;
    m_Address = nullptr;
    QMutex *mutex = mm_mutex_func();
    mutex->lock();
    // Among equal addresses, this tag's own record.
    int found = -1;
    // Equal addresses lie side by side, so the search walks back from the end of their run: in A,
    // B, B, C the bound for B is 3, and indexes 2 and 1 are tried. Without a record of its own,
    // the tag takes the last one of the run.
    for (int i = upperBound(address) - 1; i >= 0 && mm_addresses[i].address == address; --i) {
        if (found < 0 || mm_addresses[i].stack == &m_Stack)
            found = i;
        if (mm_addresses[i].stack == &m_Stack)
            break;
    }
    if (found < 0) {
        mutex->unlock();
        mm_assertion(nullptr, address, "Pointer not allocated");
        return;
    }
    // Records are moved as raw bytes, here and in init(), so MissingMemory must stay trivially
    // copyable.
    std::memmove(mm_addresses + found, mm_addresses + found + 1,
        sizeof(MissingMemory) * size_t(mm_nr_in_use - found - 1));
    --mm_nr_in_use;
    mutex->unlock();
}

void CDogTag::init(void *address, int line, const char *file)
{
    m_Address = address;
    QMutex *mutex = mm_mutex_func();
    mutex->lock();
    if (mm_nr_in_use == mm_total_allocated) {
        MissingMemory *bigger = static_cast<MissingMemory *>(
            std::malloc(sizeof(MissingMemory) * size_t(mm_total_allocated + cGrowth)));
        if (!bigger) {
            mutex->unlock();
            // Nothing was registered; with the address cleared, the destructor does not look for a
            // record.
            m_Address = nullptr;
            qDebug("MM ERROR: Cannot allocate table big enough!");
            return;
        }
        if (mm_addresses)
            std::memcpy(bigger, mm_addresses, sizeof(MissingMemory) * size_t(mm_nr_in_use));
        std::free(mm_addresses);
        mm_addresses = bigger;
        mm_total_allocated += cGrowth;
    }
    const int at = upperBound(address);
    std::memmove(mm_addresses + at + 1, mm_addresses + at, sizeof(MissingMemory) * size_t(mm_nr_in_use - at));
    mm_addresses[at].address = address;
    mm_addresses[at].sequence = mm_alloc_count++;
    mm_addresses[at].line = line;
    mm_addresses[at].file = file ? file : "?";
    // Also tells which tag owns the record, so a registered tag must stay where it is in memory.
    mm_addresses[at].stack = &m_Stack;
    ++mm_nr_in_use;
    mutex->unlock();
}

// Belongs after the tags have gone: one still registered is logged as not free, and its destructor
// then finds no record and logs that too.
void CDogTag::shutdown()
{
    QMutex *mutex = mm_mutex_func();
    mutex->lock();
    for (int i = 0; i < mm_nr_in_use; ++i)
        mm_assertion(&mm_addresses[i], nullptr, "Not free");
    std::free(mm_addresses);
    mm_addresses = nullptr;
    mm_nr_in_use = 0;
    mm_total_allocated = 0;
    mm_alloc_count = 0;
    mutex->unlock();
}

int CDogTag::registrations()
{
    QMutexLocker locker(mm_mutex_func());
    return mm_nr_in_use;
}
