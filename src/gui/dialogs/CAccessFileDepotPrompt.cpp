#include "gui/dialogs/CAccessFileDepotPrompt.h"

#include "gui/dialogs/CModalPrompt.h"

#include <QStringList>

namespace {

// The depot's folder a person reads: the scheme the server speaks, host and folder, no login.
QString shownServer(const CPSSManager::TDepotDetails &details)
{
    return (details.depotType == 4 ? QStringLiteral("https://") : QStringLiteral("http://"))
        + details.location;
}

} // namespace

QString CAccessFileDepotPrompt::changesText(const CPSSManager::TImport &result)
{
    CPSSManager::TDepotDetails held;
    CPSSManager::TDepotDetails carried;
    if (result.held)
        CPSSManager::depotDetailsOf(*result.held, held);
    if (result.carried)
        CPSSManager::depotDetailsOf(*result.carried, carried);
    QStringList lines;
    if (result.difference.server)
        lines << tr("- the depot's address: %1 (here: %2)").arg(shownServer(carried), shownServer(held));
    if (result.difference.user)
        lines << tr("- the user name: %1 (here: %2)").arg(carried.user, held.user);
    if (result.difference.password)
        lines << tr("- the password");
    if (result.difference.options)
        lines << tr("- the depot's connection options");
    return lines.join(QLatin1Char('\n'));
}

QString CAccessFileDepotPrompt::questionText(const QString &fileName, const CPSSManager::TImport &result)
{
    return tr("%1 is the access file of the space \"%2\", which is here already. It reaches the space's "
              "depot with other access details than this device holds:\n%3\n\nThe depot refuses the "
              "login held here. Take the file's access details for the space?")
        .arg(fileName, result.spaceName, changesText(result));
}

bool CAccessFileDepotPrompt::takenOf(const CPSSManager::TImport &result, TTaken &taken)
{
    CPSSManager::TDepotDetails details;
    if (!result.carried || !CPSSManager::depotDetailsOf(*result.carried, details))
        return false;
    if (!SpaceDepotAccess::encryptLogin(
            details.user, details.password, taken.encryptedUser, taken.encryptedPassword))
        return false;
    taken.globalID = result.carried->m_GlobalSpaceID.toLatin1();
    taken.url = details.location;
    taken.depotType = details.depotType;
    taken.authentication = result.carried->m_Authentication;
    taken.logPageSize = result.carried->m_LogPageSize;
    return true;
}

QString CAccessFileDepotPrompt::resolve(QWidget *parent, const QString &fileName,
    const CPSSManager::TImport &result, std::optional<TTaken> &taken)
{
    taken.reset();
    switch (result.verdict) {
    case CPSSManager::eSameDepot:
        return tr("Already there: %1").arg(fileName);
    case CPSSManager::eKeptSpaceNotHere:
        return tr("Kept: %1 (this device holds the space's access file with other depot access details, "
                  "and the space is not joined here: nothing tells which are newer)")
            .arg(fileName);
    case CPSSManager::eKeptFollowsKeyFile:
        return tr("Kept: %1 (the space \"%2\" reaches its depot with a depot key file of this device: "
                  "change the login there, with \"Change the login…\")")
            .arg(fileName, result.spaceName);
    case CPSSManager::eKeptLoginWorks:
        return tr("Kept: %1 (its depot access details differ from this device's, but the depot takes the "
                  "login held here; the file carries no date, so its details may be older)")
            .arg(fileName);
    case CPSSManager::eMayTake:
        break;
    }
    const QMessageBox::StandardButton answer
        = CModalPrompt::message(QMessageBox::Question, parent, tr("Import space access files"),
            questionText(fileName, result), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return tr("Not taken: %1 (the depot access details held here were kept)").arg(fileName);
    TTaken details;
    if (!takenOf(result, details))
        return tr("Not taken: %1 (its depot address cannot be read)").arg(fileName);
    taken = details;
    return tr("Depot access updated: %1 (the space \"%2\" reaches its depot with the file's login now)")
        .arg(fileName, result.spaceName);
}
