// Getters of the statements on the ledger of what waits to be looked at again later.
#include "CDBAPIGetterDefinitions.h"

namespace {

using namespace CDBAPIStatementText;

// Every column but the id, in the order the reads of CDBAPI_Ledger.cpp take them.
const char cLedgerColumns[]
    = "SpaceID , Kind , ItemKey , Looks , NextLook , Since , Cause , Name , Size , Place , "
      "Detail , Counter , CopyTag , CopySize , CopyModified";

QString ledgerSelect(const char *where, const char *orderBy)
{
    return sqlSelect("tbl_ledger", cLedgerColumns, where, nullptr, nullptr, orderBy);
}

QString ledgerInsert(bool replace)
{
    const QString insert = sqlInsert("tbl_ledger", cLedgerColumns,
        ":lSpaceID , :lKind , :lItemKey , :lLooks , :lNextLook , :lSince , :lCause , :lName , :lSize , "
        ":lPlace , :lDetail , :lCounter , :lCopyTag , :lCopySize , :lCopyModified");
    if (!replace)
        return insert;
    return insert
        + QStringLiteral(
            " ON DUPLICATE KEY UPDATE Looks = VALUES(Looks) , NextLook = VALUES(NextLook) , "
            "Cause = VALUES(Cause) , Name = VALUES(Name) , Size = VALUES(Size) , Place = "
            "VALUES(Place) , Detail = VALUES(Detail) , Counter = VALUES(Counter) , CopyTag = "
            "VALUES(CopyTag) , CopySize = VALUES(CopySize) , CopyModified = VALUES(CopyModified)");
}

} // namespace

#include "CDBAPIStatements_Ledger.def"
