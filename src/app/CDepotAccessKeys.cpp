#include "app/CDepotAccessKeys.h"

#include <QByteArray>

bool CDepotAccessKeys::reload()
{
    // Every question starts from the files as they are now: a file added or removed since counts.
    m_Converter.clear();
    return m_Converter.loadInServerAccessKeys();
}

bool CDepotAccessKeys::knows(const QString &depotKey) const
{
    QByteArray id;
    return m_Converter.getGlobalDepotID(depotKey, id);
}

bool CDepotAccessKeys::knowsWebDavDepot(
    const QString &hostUrl, const QString &startDir, const QString &userName) const
{
    return knows(CSakhConverter::webDavDepotKey(hostUrl, startDir, userName));
}

bool CDepotAccessKeys::knowsOwnServerDepot(const QString &hostUrl) const
{
    return knows(CSakhConverter::ownServerDepotKey(hostUrl));
}
