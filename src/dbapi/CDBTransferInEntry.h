#pragma once

#include <QString>
#include <QtGlobal>

// One row of tbl_transferin: a message package waiting to be read. Plain
// data; Status is left 0 by the reads that do not select it.
class CDBTransferInEntry
{
public:
    quint32 ID = 0;
    quint32 SpaceID = 0;
    quint32 Status = 0;
    QString File;
};
