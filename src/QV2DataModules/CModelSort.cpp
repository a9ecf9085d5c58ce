#include "CModelSort.h"

#include "dbapi/CHistoryItem.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace {

// Compares two items by one key; `less` is the strict order of the key.
template <typename Key, typename Less>
void sortByKey(QList<CHistoryItem *> &items, int left, int right, Qt::SortOrder order, Key key, Less less)
{
    // The keys are computed once per item, not once per comparison: texts are read by reference,
    // times are converted only here.
    using KeyType = decltype(key(*items.at(left)));
    std::vector<std::pair<KeyType, CHistoryItem *>> keyed;
    keyed.reserve(size_t(right - left + 1));
    for (int i = left; i <= right; ++i)
        keyed.emplace_back(key(*items.at(i)), items.at(i));
    const bool ascending = order == Qt::AscendingOrder;
    const auto before
        = [&](const std::pair<KeyType, CHistoryItem *> &a, const std::pair<KeyType, CHistoryItem *> &b) {
              return ascending ? less(a.first, b.first) : less(b.first, a.first);
          };
    // Already in order (the usual case: the list loads newest first): nothing to move.
    if (std::is_sorted(keyed.begin(), keyed.end(), before))
        return;
    std::stable_sort(keyed.begin(), keyed.end(), before);
    for (int i = left; i <= right; ++i)
        items[i] = keyed[size_t(i - left)].second;
}

} // namespace

double CModelSort::timeKey(const CHistoryItem &item)
{
    QDateTime time = item.m_CreationTime;
    if (time.timeSpec() == Qt::UTC)
        time = time.toTimeSpec(Qt::UTC);
    const qint64 seconds = time.isValid() ? time.toSecsSinceEpoch() : -1;
    // The unsigned 32-bit second count: a null time and times before 1970 wrap to the largest.
    const quint32 count = (seconds < 0 || seconds > qint64(0xFFFFFFFFu)) ? 0xFFFFFFFFu : quint32(seconds);
    const int millis = time.isValid() ? time.time().msec() : 0;
    return double(count) * 1000.0 + double(millis);
}

void CModelSort::quicksort(
    int left, int right, _THistorySortType_ type, Qt::SortOrder order, QList<CHistoryItem *> &items)
{
    if (left < 0 || right >= items.size() || left >= right)
        return;
    const auto textLess = [](const QString *a, const QString *b) { return *a < *b; };
    switch (type) {
    case SORT_ITEM_TYPE:
        sortByKey(
            items, left, right, order, [](const CHistoryItem &i) { return i.m_HistoryType; },
            [](quint32 a, quint32 b) { return a < b; });
        break;
    case SORT_FILE_NAME:
        sortByKey(
            items, left, right, order, [](const CHistoryItem &i) { return &i.m_Text; }, textLess);
        break;
    case SORT_SPACE_NAME:
        sortByKey(
            items, left, right, order, [](const CHistoryItem &i) { return &i.m_SpaceName; }, textLess);
        break;
    case SORT_USER_NAME:
        sortByKey(
            items, left, right, order, [](const CHistoryItem &i) { return &i.m_CreatorName; }, textLess);
        break;
    case SORT_DATE_TIME:
        sortByKey(
            items, left, right, order, [](const CHistoryItem &i) { return timeKey(i); },
            [](double a, double b) { return a < b; });
        break;
    default:
        break;
    }
}
