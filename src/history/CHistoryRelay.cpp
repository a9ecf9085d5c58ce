#include "CHistoryRelay.h"

CHistoryRelay::CHistoryRelay()
{
    qRegisterMetaType<CHistoryItem>("CHistoryItem");
    qRegisterMetaType<QList<CHistoryItem>>("QList<CHistoryItem>");
}

CHistoryRelay *CHistoryRelay::instance()
{
    // Made on first use and kept for the program's life: writers may announce until their threads
    // end.
    static CHistoryRelay *const s_Relay = new CHistoryRelay;
    return s_Relay;
}

void CHistoryRelay::announce(const QList<CHistoryItem> &entries)
{
    if (!entries.isEmpty())
        emit entriesStored(entries);
}
