#pragma once

#include "CDBAPI.h"

// The database access object of the space model: the catalogue of CDBAPI,
// with the model's reads added by their owners.
class CDBSpaceModelAPI : public CDBAPI
{
public:
    CDBSpaceModelAPI(QString ownerTag, QString dataBaseName);
    ~CDBSpaceModelAPI() override;

    // The clean-up of CDBAPI, only while the connection is valid.
    void cleanUpRessources() override;

#include "CDBSpaceModelAPISpaceMembers.h"
#include "CDBSpaceModelAPIFileMembers.h"
#include "CDBSpaceModelAPIMemberMembers.h"
#include "CDBSpaceModelAPITransferMembers.h"
};
