#include "IMemberFacts.h"

#include <atomic>

namespace {
std::atomic<const IMemberFacts *> s_Facts {nullptr};
} // namespace

const IMemberFacts *IMemberFacts::current()
{
    return s_Facts.load();
}

void IMemberFacts::handIn(const IMemberFacts *facts)
{
    s_Facts.store(facts);
}

void IMemberFacts::takeBack(const IMemberFacts *facts)
{
    const IMemberFacts *expected = facts;
    s_Facts.compare_exchange_strong(expected, nullptr);
}
