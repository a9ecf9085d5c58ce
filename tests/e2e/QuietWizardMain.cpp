// A local account's road through the space wizard, for the quiet-account test
// (quiet-local-account.sh runs it in a namespace that holds only the loopback,
// under a trace of its connections and name look-ups):
//     QuorvexTestQuietWizard [QtTest arguments]
// A fresh local account, installed as a person installs it (the settings name no
// outside service, so every default is the program's own), makes a space through
// the space wizard on a WebDAV depot (Apache mod_dav on 127.0.0.1) and opens the
// invitation list. The new-space page does not offer "Invite all my devices" and
// says why; the invitation list says that nothing was asked. Then the person changes
// the depot's address in its dialog, removes a member of the space in its
// members list, and looks in the Help menu, which offers no update check and no
// sending of log files (there is no server to ask); no notice tells of a failed
// sending. The script fails the run on any name looked up and any connection
// beyond the loopback.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ShownTextSupport.h"
#include "WindowRoadSupport.h"

#include <QtTest>

#include <memory>

using namespace E2E;

namespace {

const char *const cUser = "newcomer";
const char *const cSpace = "Quiet";
const char *const cNewSpacePage = "SpaceWizardNewSpace";
const char *const cSettings = "frmAdminPanel";
const char *const cDepotDialog = "DialogEditWebDavDepot";
const char *const cNotice = "msgBoxNotice";
const char *const cMember = "bert";
// A member removed from the space, in the member rows.
const int cMemberKicked = 5;

} // namespace

class TestQuietWizard : public QObject
{
    Q_OBJECT

public:
    TestQuietWizard()
        : m_Road(qEnvironmentVariable("QV_QUIET_PICTURES", QDir::currentPath() + QStringLiteral("/pictures")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void spaceThroughTheWizard();
    void invitationListAsksNothing();
    void depotAddressChanged();
    void memberRemoved();
    void helpMenuOffersNothingToAsk();

private:
    // The main window's notice (shown where no notification service is) tells of no failure.
    bool noFailureTold(QString &shownText);
    CDavDepot m_Depot;
    CWindowRoad m_Road;
    std::unique_ptr<CDevice> m_Device;
    std::unique_ptr<CPerson> m_Person;
    QJsonObject m_DepotAccess;
    quint32 m_SpaceID = 0;
};

void TestQuietWizard::initTestCase()
{
    QString error;
    // The device logs at the debug level: its log tells when a notice was handled.
    qputenv("QV_E2E_DEBUG_LOGS", "1");
    QVERIFY2(m_Depot.start(error), qPrintable(error));
    QVERIFY(m_Road.preparePictures());
    m_Device.reset(new CDevice(QLatin1String(cUser), QStringLiteral("quiet-device")));
    m_Device->keepDefaultServices();
    m_Device->showWindow(QString());
    QVERIFY2(startDeviceOn(m_Depot, *m_Device, error), qPrintable(error));
    m_Person.reset(new CPerson(*m_Device, m_Road.pictures()));
    m_Road.setPeople({m_Person.get()});
    QVERIFY2(m_Person->waitForWindow(QLatin1String(cRoadMain)), qPrintable(m_Person->error()));
}

void TestQuietWizard::cleanupTestCase()
{
    m_Person.reset();
    if (m_Device && m_Device->isRunning())
        QVERIFY2(m_Device->stop(), qPrintable(m_Device->diagnostics()));
}

void TestQuietWizard::spaceThroughTheWizard()
{
    CPerson &person = *m_Person;
    const QJsonObject depot
        = m_Depot.createSpace(QLatin1String(cSpace)).value(QStringLiteral("depot")).toObject();
    // What the new-space page offered, read as the person goes on: the road is walked to its end
    // either way, so whatever the creation sends out is in the trace.
    QJsonObject box;
    QJsonObject why;
    QString failure;
    const bool made = m_Road.createSpaceThroughTheWizard(
        person, QLatin1String(cSpace),
        [&](const QString &page) {
            box = person.read(page, QStringLiteral("chkBxInviteAllDevices"));
            why = person.read(page, QStringLiteral("lblNoRegistrationServer"));
            return m_Road.makeWebDavDepot(person, page, depot);
        },
        failure);
    QVERIFY2(made, qPrintable(failure));
    m_DepotAccess = depot;
    const QStringList space = m_Device->rows(
        QStringLiteral("SELECT ID FROM tbl_space WHERE LocalName = '%1'").arg(QLatin1String(cSpace)));
    QVERIFY(!space.isEmpty());
    m_SpaceID = space.first().toUInt();
    QVERIFY2(!box.value(QStringLiteral("checked")).toBool(), "the page ticks \"Invite all my devices\"");
    QVERIFY2(!box.value(QStringLiteral("visible")).toBool() && !box.value(QStringLiteral("enabled")).toBool(),
        "the page offers \"Invite all my devices\"");
    QVERIFY2(why.value(QStringLiteral("visible")).toBool(),
        qPrintable(QLatin1String(cNewSpacePage) + QStringLiteral(" does not say why")));
}

void TestQuietWizard::invitationListAsksNothing()
{
    CPerson &person = *m_Person;
    const QString main = QLatin1String(cRoadMain);
    QVERIFY2(person.trigger(QStringLiteral("actnShowInvitationList")), qPrintable(person.error()));
    // The page without invitations, saying why; no check that runs for seconds first.
    const auto shown = [&](const char *name) {
        return person.read(main, QLatin1String(name)).value(QStringLiteral("visible")).toBool();
    };
    QVERIFY2(StartUpSupport::waitFor([&]() { return shown("lblNoInvitationsLocalAccount"); }, 10000),
        qPrintable(person.windows()));
    QVERIFY(!shown("prgBarInvitationProggress"));
    QVERIFY(person.picture(m_Road.step(QStringLiteral("invitation-list")), main));
    QVERIFY2(person.click(main, QStringLiteral("pshBtnInvitationClose")), qPrintable(person.error()));
}

bool TestQuietWizard::noFailureTold(QString &shownText)
{
    const QJsonObject notice = m_Person->read(QLatin1String(cNotice), QStringLiteral("qt_msgbox_label"));
    shownText = notice.value(QStringLiteral("text")).toString();
    if (!notice.value(QStringLiteral("visible")).toBool())
        return true;
    for (const char *failed : {"Sending Depot Data to User: %1 failed.", "Kicking User: %1 failed.",
             "Revoke invitation for: %1 failed. Invitation might be already downloaded. Please kick the user "
             "after he appears in the space!"}) {
        const QString text = E2E::shown(failed);
        if (shownText.contains(text.left(text.indexOf(QLatin1String("%1")))))
            return false;
    }
    return true;
}

void TestQuietWizard::depotAddressChanged()
{
    QVERIFY(!m_DepotAccess.isEmpty());
    CPerson &person = *m_Person;
    const QString settings = QLatin1String(cSettings);
    const QString dialog = QLatin1String(cDepotDialog);
    // The settings window's depots: the space's depot, its address changed, tested and saved.
    QVERIFY2(person.trigger(QStringLiteral("actnGUIShowPreferences")) && person.waitForWindow(settings),
        qPrintable(person.error()));
    QVERIFY2(person.click(settings, QStringLiteral("tBtnDepots")), qPrintable(person.error()));
    QVERIFY2(person.waitForText(settings, QStringLiteral("cmbBoxDepot"),
                 [](const QString &text) { return text.startsWith(QLatin1String("Team (WebDAV)")); }),
        qPrintable(person.error()));
    QVERIFY2(person.click(settings, QStringLiteral("pshBtnEditWebDavDepot")) && person.waitForWindow(dialog),
        qPrintable(person.error() + person.windows()));
    // The address as the person writes it anew: the same server, its folder without the slash at
    // the end (the dialog saves only what changed).
    QString address = m_DepotAccess.value(QStringLiteral("hostUrl")).toString();
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    else
        address += QLatin1Char('/');
    QVERIFY2(person.type(dialog, QStringLiteral("lnEditWebDavUrl"), address), qPrintable(person.error()));
    QVERIFY(person.picture(m_Road.step(QStringLiteral("depot-address-again")), dialog));
    QVERIFY2(person.click(dialog, QStringLiteral("pshBtnNext"))
            && person.waitForText(
                dialog, QStringLiteral("lblInfo"),
                [](const QString &text) { return text == E2E::shown("Changes successfully updated."); },
                120000),
        qPrintable(person.error()));
    QVERIFY(person.picture(m_Road.step(QStringLiteral("depot-address-saved")), dialog));
    QVERIFY2(person.click(dialog, QStringLiteral("pshBtnClose")) && person.waitWindowGone(dialog),
        qPrintable(person.error()));
    QVERIFY2(person.key(settings, settings, QStringLiteral("Escape")) && person.waitWindowGone(settings),
        qPrintable(person.error()));
    // The members hear of the change through the space's log, not through a registration server:
    // the notice was handled without asking one, and nobody is told of a failed sending.
    QVERIFY2(StartUpSupport::waitFor(
                 [&]() {
                     return m_Device->logText().contains(QLatin1String(
                         "depot data notice not sent: a local account has no registration server"));
                 },
                 120000, 500),
        qPrintable(m_Device->diagnostics()));
    QString told;
    QVERIFY2(noFailureTold(told), qPrintable(told));
    QVERIFY(person.picture(m_Road.step(QStringLiteral("depot-address-changed")), QLatin1String(cRoadMain)));
}

void TestQuietWizard::memberRemoved()
{
    QVERIFY(m_SpaceID != 0);
    // A member of the space (as a space access file of another account brings one): its row,
    // which the program reads at its next start.
    m_Device->rows(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                                  "GlobalID, UserType, UserStatus) VALUES (%1, '%2', 'QuorvexMaster', 0, "
                                  "'B0000000000000000000000000000042', 1, 0)")
                       .arg(m_SpaceID)
                       .arg(QLatin1String(cMember)));
    const QString member
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = '%2'")
              .arg(m_SpaceID)
              .arg(QLatin1String(cMember));
    QCOMPARE(m_Device->count(member), 1);
    QVERIFY2(m_Device->stop(), qPrintable(m_Device->diagnostics()));
    QString error;
    QVERIFY2(m_Device->start(error), qPrintable(error));
    CPerson &person = *m_Person;
    QVERIFY2(person.waitForWindow(QLatin1String(cRoadMain)), qPrintable(person.error()));
    // The space's members show in the side window's list; the person removes bert there.
    QVERIFY2(person.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), {QLatin1String(cSpace)}),
        qPrintable(person.error()));
    const QString side = QStringLiteral("FormMainSideWindow");
    const QString list = QStringLiteral("trViewSpaceUsers");
    QString members;
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        members.clear();
        for (const QStringList &row : person.rows(side, list))
            members += row.join(QLatin1Char('|')) + QStringLiteral("; ");
        return members.contains(QLatin1String(cMember));
    }),
        qPrintable(QStringLiteral("members: ") + members + person.error()));
    QVERIFY2(person.chooseRow(side, list, {QLatin1String(cMember)}), qPrintable(person.error()));
    QVERIFY(person.picture(m_Road.step(QStringLiteral("member-chosen")), side));
    QVERIFY2(person.trigger(QStringLiteral("actnUserKickMember")), qPrintable(person.error()));
    // Removed on the space's own log once the removal was handled (no registration server asked).
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        return m_Device->count(member + QStringLiteral(" AND UserStatus = %1").arg(cMemberKicked)) == 1;
    }),
        qPrintable(m_Device->rows(QStringLiteral("SELECT SpaceID, UserName, UserStatus FROM tbl_user"))
                       .join(QLatin1Char(';'))
            + m_Device->diagnostics()));
    QString told;
    QVERIFY2(noFailureTold(told), qPrintable(told));
    QVERIFY(person.picture(m_Road.step(QStringLiteral("member-removed")), QLatin1String(cRoadMain)));
}

void TestQuietWizard::helpMenuOffersNothingToAsk()
{
    CPerson &person = *m_Person;
    const QString main = QLatin1String(cRoadMain);
    // A menu item does what it says or is not there: no update server and no log server to ask.
    for (const char *item : {"actnProgCheckForUpdates", "actnProgSendLogfiles"}) {
        const QJsonObject state = person.read(main, QLatin1String(item));
        QVERIFY2(state.value(QStringLiteral("class")).toString() == QLatin1String("QAction"),
            qPrintable(QLatin1String(item) + QStringLiteral(": ") + person.error()));
        QVERIFY2(!state.value(QStringLiteral("visible")).toBool(), item);
    }
    // What the menu does offer still shows.
    QVERIFY(person.read(main, QStringLiteral("actnGUIShowInfo")).value(QStringLiteral("visible")).toBool());
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TestQuietWizard test;
    return runTwoDeviceTest(test, argc, argv);
}

#include "QuietWizardMain.moc"
