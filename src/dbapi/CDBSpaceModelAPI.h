#pragma once

#include "CDBAPI.h"

// The records the reads fill.
#include "CDeviceEntry.h"
#include "CFileEntry.h"
#include "CPathEntry.h"
#include "CUserEntry.h"
#include "CUserMetaEntry.h"
#include "CUserModelEntry.h"
#include "CVersionEntry.h"
#include "CVersionMetaEntry.h"

#include <QMap>

#include <functional>

// The database access object of the space model: the catalogue of CDBAPI,
// with the model's reads added by their owners.
class CDBSpaceModelAPI : public CDBAPI
{
public:
    CDBSpaceModelAPI(QString ownerTag, QString dataBaseName);
    ~CDBSpaceModelAPI() override;

    // The clean-up of CDBAPI, only while the connection is valid.
    void cleanUpRessources() override;

#include "CDBSpaceModelAPIFileMembers.h"
#include "CDBSpaceModelAPIMemberMembers.h"
#include "CDBSpaceModelAPISpaceMembers.h"
#include "CDBSpaceModelAPITransferMembers.h"
};
