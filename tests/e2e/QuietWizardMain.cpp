// A local account's road through the space wizard, for the quiet-account test
// (quiet-local-account.sh runs it in a namespace that holds only the loopback,
// under a trace of its connections and name look-ups):
//     QuorvexTestQuietWizard [QtTest arguments]
// A fresh local account, installed as a person installs it (the settings name no
// outside service, so every default is the program's own), makes a space through
// the space wizard on a WebDAV depot (Apache mod_dav on 127.0.0.1) and opens the
// invitation list. The new-space page does not offer "Invite all my devices" and
// says why; the invitation list says that nothing was asked. The script fails the
// run on any name looked up and any connection beyond the loopback.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "WindowRoadSupport.h"

#include <QtTest>

#include <memory>

using namespace E2E;

namespace {

const char *const cUser = "newcomer";
const char *const cSpace = "Quiet";
const char *const cNewSpacePage = "SpaceWizardNewSpace";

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

private:
    CDavDepot m_Depot;
    CWindowRoad m_Road;
    std::unique_ptr<CDevice> m_Device;
    std::unique_ptr<CPerson> m_Person;
};

void TestQuietWizard::initTestCase()
{
    QString error;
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
    QVERIFY(
        !m_Device
             ->rows(
                 QStringLiteral("SELECT ID FROM tbl_space WHERE LocalName = '%1'").arg(QLatin1String(cSpace)))
             .isEmpty());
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

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TestQuietWizard test;
    return runTwoDeviceTest(test, argc, argv);
}

#include "QuietWizardMain.moc"
