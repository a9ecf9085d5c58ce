#pragma once

#include <QVariant>

class CHistoryItem;

// How a history or transfer row looks in the lists: the icon by history type in the first column
// and bold type for unread rows. The rows lie below the icons; the history and transfer models
// hand this in when they are made.
class CHistoryItemLook
{
public:
    static void install();
    static QVariant look(const CHistoryItem &item, int column, int role);
};
