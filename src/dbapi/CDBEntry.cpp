#include "CDBEntry.h"

CDBEntry::~CDBEntry() { }

QString CDBEntry::debug() const
{
    return QStringLiteral("CDBEntry");
}
