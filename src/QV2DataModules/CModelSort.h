#pragma once

#include <QList>
#include <Qt>

class CHistoryItem;

// Orders the history model's item list in place by one of its five columns. Only the pointers
// move; the items stay the model's.
class CModelSort
{
public:
    // The key of each column of the history model.
    enum _THistorySortType_
    {
        SORT_ITEM_TYPE = 0,
        SORT_FILE_NAME = 1,
        SORT_SPACE_NAME = 2,
        SORT_USER_NAME = 3,
        SORT_DATE_TIME = 4
    };

    // Sorts items[left..right] (both inclusive) by the column's key, ascending for
    // Qt::AscendingOrder and descending for any other value. Equal keys keep their relative order,
    // and input that is already in order costs one pass: the history arrives presorted by time.
    // A type outside 0-4 leaves the list as it is.
    static void quicksort(
        int left, int right, _THistorySortType_ type, Qt::SortOrder order, QList<CHistoryItem *> &items);

    // The time key: whole UTC seconds since 1970 as an unsigned 32-bit count (a null time or one
    // before 1970 gives 4294967295) times 1000, plus the milliseconds of the time of day.
    static double timeKey(const CHistoryItem &item);
};
