#include "WindowRoadSupport.h"
#include "ShownTextSupport.h"

#include <QDir>

namespace E2E {

bool CWindowRoad::preparePictures()
{
    QDir(m_Pictures).removeRecursively();
    return QDir().mkpath(m_Pictures);
}

QString CWindowRoad::step(const QString &name)
{
    return QStringLiteral("%1-%2").arg(++m_Step, 2, 10, QLatin1Char('0')).arg(name);
}

bool CWindowRoad::waitWhileSyncing(const std::function<bool()> &done, int boundMs)
{
    return E2E::waitWhileSyncing(done, boundMs, m_People);
}

QStringList CWindowRoad::names(CPerson &person, const QString &view, const QStringList &path)
{
    QStringList shown;
    for (const QStringList &row : person.rows(QLatin1String(cRoadMain), view, path))
        shown << row.value(0);
    return shown;
}

bool CWindowRoad::waitForNames(CPerson &person, const QStringList &path,
    const std::function<bool(const QStringList &)> &good, int boundMs)
{
    return waitWhileSyncing([&]() { return good(names(person, QLatin1String(cRoadFiles), path)); }, boundMs);
}

QList<QStringList> CWindowRoad::versionRows(CPerson &person, const QString &space, const QString &file)
{
    QStringList path {space};
    path += file.split(QLatin1Char('/'));
    if (!person.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), path, false, 10000))
        return {};
    const QList<QStringList> files = person.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions));
    if (files.size() != 1)
        return {};
    return person.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions), {files.first().value(0)});
}

QString CWindowRoad::versionsText(CPerson &person)
{
    QStringList text;
    for (const QStringList &row : person.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions)))
        text << row.join(QLatin1Char('|'));
    return text.join(QStringLiteral("; "));
}

bool CWindowRoad::scanFromTheWindow(CPerson &person, const QString &space)
{
    return person.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), {space})
        && person.trigger(QStringLiteral("actnSpaceScann"));
}

bool CWindowRoad::makeWebDavDepot(CPerson &a, const QString &page, const QJsonObject &depot)
{
    // No depot yet: the person makes one from the list's entry.
    if (!a.choose(page, QStringLiteral("cmbBoxDepot"), E2E::shown("Create new WebDav Access ...")))
        return false;
    const QString dialog = QStringLiteral("DialogEditWebDavDepot");
    const QList<std::pair<QString, QString>> fields {
        {QStringLiteral("lnEditWebDavDepotName"), QStringLiteral("Team")},
        {QStringLiteral("lnEditWebDavUrl"), depot.value(QStringLiteral("hostUrl")).toString()},
        {QStringLiteral("lnEditWebDavUserName"), depot.value(QStringLiteral("user")).toString()},
        {QStringLiteral("lnEditWebDavPassword"), depot.value(QStringLiteral("password")).toString()},
        {QStringLiteral("lnEditWebDavStartDir"), QStringLiteral("spaces")}};
    if (!a.waitForWindow(dialog))
        return false;
    for (const auto &field : fields)
        if (!a.type(dialog, field.first, field.second))
            return false;
    if (!a.picture(step(QStringLiteral("depot-dialog")), dialog))
        return false;
    // Next runs the compatibility test and makes the depot's folder.
    if (!a.click(dialog, QStringLiteral("pshBtnNext"))
        || !a.waitForText(
            dialog, QStringLiteral("lblInfo"),
            [](const QString &text) { return text == E2E::shown("Depot successfully created."); }, 120000))
        return false;
    if (!a.picture(step(QStringLiteral("depot-tested")), dialog))
        return false;
    if (!a.click(dialog, QStringLiteral("pshBtnClose")) || !a.waitWindowGone(dialog))
        return false;
    // The new depot is in the list now (under the name given to it), made the default and chosen.
    return a.waitForText(page, QStringLiteral("cmbBoxDepot"),
        [](const QString &text) { return text.startsWith(QLatin1String("Team (WebDAV)")); });
}

bool CWindowRoad::createSpaceThroughTheWizard(CPerson &a, const QString &space,
    const std::function<bool(const QString &page)> &chooseDepot, QString &why)
{
    const auto failed = [&](const QString &what) {
        why = what + QStringLiteral(": ") + a.error();
        return false;
    };
    if (!a.trigger(QStringLiteral("actnSpaceCreate")) || !a.waitForWindow(QStringLiteral("SpaceWizardStart")))
        return failed(QStringLiteral("no space wizard"));
    if (!a.picture(step(QStringLiteral("wizard-start")), QStringLiteral("SpaceWizardStart")))
        return failed(QStringLiteral("no picture of the wizard"));
    if (!a.click(QStringLiteral("SpaceWizardStart"), QStringLiteral("tBtnNewSpace")))
        return failed(QStringLiteral("no new space"));

    const QString page = QStringLiteral("SpaceWizardNewSpace");
    if (!a.waitForWindow(page) || !a.type(page, QStringLiteral("lnEditSpaceName"), space))
        return failed(QStringLiteral("no name typed"));
    if (!chooseDepot(page))
        return failed(QStringLiteral("no depot chosen"));
    // The person picks a limit of ten versions.
    if (!a.choose(page, QStringLiteral("cmbBoxVersions"),
            E2E::shown("Keep %1 versions on server (maximum)", 10).arg(10))
        || !a.waitForText(page, QStringLiteral("cmbBoxVersions"),
            [](const QString &text) { return text.contains(QLatin1String("10 versions")); }))
        return failed(QStringLiteral("no version limit chosen"));
    if (!a.picture(step(QStringLiteral("wizard-new-space")), page))
        return failed(QStringLiteral("no picture of ") + page);
    if (!a.click(page, QStringLiteral("pshBtnNext")))
        return failed(QStringLiteral("no next"));

    const QString summary = QStringLiteral("SpaceWizardSummaryNew");
    if (!a.waitForWindow(summary)
        || !a.waitForText(
            summary, QStringLiteral("lblHostConnection"),
            [](const QString &text) {
                return text == E2E::shown("<b>Space erfolgreich auf Server angelegt</b>");
            },
            120000))
        return failed(QStringLiteral("the space was not made"));
    if (!a.picture(step(QStringLiteral("wizard-created")), summary))
        return failed(QStringLiteral("no picture of ") + summary);
    if (!a.click(summary, QStringLiteral("pshBtnNext")) || !a.waitWindowGone(summary))
        return failed(QStringLiteral("the summary stays"));
    // The space shows in the window.
    if (!waitForNames(a, {}, [&space](const QStringList &shown) { return shown.contains(space); }))
        return failed(QStringLiteral("the space is not in the tree"));
    return true;
}

} // namespace E2E
