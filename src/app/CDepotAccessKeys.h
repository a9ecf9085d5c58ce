#pragma once

#include "IniFile/CSakhConverter.h"
#include "gui/dialogs/IDepotAccessKeys.h"

// The windows' questions about the key files, answered by the start-up's key converter.
class CDepotAccessKeys : public IDepotAccessKeys
{
public:
    bool reload() override;
    bool knowsWebDavDepot(
        const QString &hostUrl, const QString &startDir, const QString &userName) const override;
    bool knowsOwnServerDepot(const QString &hostUrl) const override;

private:
    bool knows(const QString &depotKey) const;

    CSakhConverter m_Converter;
};
