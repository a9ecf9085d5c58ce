#pragma once

#include "CDBAPI.h"

// The database access object of the scanner and the file-system side: the
// catalogue of CDBAPI, with the scanner's look-ups added by their owners.
class CDBFileSystemAPI : public CDBAPI
{
public:
    // A null database name stands for the configured one.
    explicit CDBFileSystemAPI(const QString &ownerTag);
    CDBFileSystemAPI(QString ownerTag, QString dataBaseName);
    ~CDBFileSystemAPI() override;
};
