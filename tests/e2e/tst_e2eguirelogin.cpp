// The depot's password changes while two devices of one local account use it, and both take the
// new one through their windows: a WebDAV depot (Apache mod_dav behind the tests' proxy), A made
// the space in the space wizard, B joined it from A's sealed space access file. The server's owner
// changes the password; both devices show "Login refused" and hold their uploads. A takes the new
// password through "Change the login…" (its depot key file). B takes it in one row through its own
// "Change the login…" (B reaches the depot with the access details that came with the space's
// access file), in the other by importing the sealed access file A wrote after its change, which
// B's settings window says it will take. Then a change made on each device reaches the other.
// Pictures under build/screenshots/e2eguirelogin/.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ShownTextSupport.h"
#include "WindowRoadSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

using namespace E2E;

namespace {

const char *const cUser = "relogin";
const char *const cSpace = "Shared";
const char *const cDepotDialog = "DialogEditWebDavDepot";
const char *const cPassPhrase = "a stick is no safe";
// Bound for a device to meet the changed password: its next poll of the depot, or its upload.
const int cRefusalBoundMs = 300000;

} // namespace

class TestE2EGuiRelogin : public QObject
{
    Q_OBJECT

public:
    TestE2EGuiRelogin()
        : m_Road(QStringLiteral(QV_SCREENSHOT_DIR "/e2eguirelogin"))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void spaceOnBothDevices();
    void passwordChangesAndBothTakeIt_data();
    void passwordChangesAndBothTakeIt();

private:
    // The person's window names the refused login in its status bar.
    bool waitForRefusal(CPerson &person);
    // The person opens the side window's "Change the login…" of the space and enters the new
    // password in the depot dialog; true once the dialog said the change is done and closed.
    bool changeTheLogin(CPerson &person, const QString &password, const QString &picture, QString &why);
    QString step(const QString &name) { return m_Road.step(name); }

    CDavDepot m_Depot;
    CVirtualDisplay m_Display;
    CWindowRoad m_Road;
    STwoPeople m_People;
    QString m_Backup;
    QString m_Stick;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
};

bool TestE2EGuiRelogin::waitForRefusal(CPerson &person)
{
    return person.waitForText(
        QLatin1String(cRoadMain), QStringLiteral("lblStatusbarDepot"),
        [](const QString &text) { return text.contains(QLatin1String("href=\"space:")); }, cRefusalBoundMs);
}

bool TestE2EGuiRelogin::changeTheLogin(
    CPerson &person, const QString &password, const QString &picture, QString &why)
{
    const auto failed = [&](const QString &what) {
        why = what + QStringLiteral(": ") + person.error();
        return false;
    };
    const QString dialog = QLatin1String(cDepotDialog);
    if (!person.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), {QLatin1String(cSpace)}))
        return failed(QStringLiteral("space not chosen"));
    // The side window offers the change while the depot refuses the login.
    if (!person.click(QStringLiteral("*"), QStringLiteral("pshBtnEditDepot"), cRefusalBoundMs))
        return failed(QStringLiteral("no \"Change the login…\""));
    if (!person.waitForWindow(dialog))
        return failed(QStringLiteral("no depot dialog"));
    if (!person.picture(step(picture + QStringLiteral("-dialog")), dialog)
        || !person.type(dialog, QStringLiteral("lnEditWebDavPassword"), password))
        return failed(QStringLiteral("password not typed"));
    if (!person.picture(step(picture + QStringLiteral("-typed")), dialog)
        || !person.click(dialog, QStringLiteral("pshBtnNext")))
        return failed(QStringLiteral("no Next"));
    // Next tests the depot's folder with the new login, then stores it.
    if (!person.waitForText(
            dialog, QStringLiteral("lblInfo"),
            [](const QString &text) { return text == E2E::shown("Changes successfully updated."); }, 180000))
        return failed(QStringLiteral("the change was not stored"));
    if (!person.picture(step(picture + QStringLiteral("-stored")), dialog)
        || !person.click(dialog, QStringLiteral("pshBtnClose")) || !person.waitWindowGone(dialog))
        return failed(QStringLiteral("dialog not closed"));
    return true;
}

void TestE2EGuiRelogin::initTestCase()
{
    QString error;
    // Both devices are the same local account.
    QVERIFY2(m_People.start(m_Depot, m_Display, m_Road, QLatin1String(cUser), error), qPrintable(error));
}

void TestE2EGuiRelogin::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_People.stop(m_Depot, why), qPrintable(why));
}

void TestE2EGuiRelogin::spaceOnBothDevices()
{
    CPerson &a = *m_People.personA;
    CPerson &b = *m_People.personB;
    QString why;
    QVERIFY2(m_Road.createSpaceOnANewWebDavDepot(a, m_Depot, QLatin1String(cSpace), why), qPrintable(why));
    m_SpaceA = STwoPeople::spaceNamed(*m_People.a, QLatin1String(cSpace));
    QVERIFY(m_SpaceA != 0);
    QVERIFY(writeUserFile(m_People.a->spaceRoot(m_SpaceA) + QStringLiteral("/notes.txt"), "written on A\n"));

    // A backs its access files up, sealed; the file is carried to B, imported and joined there.
    m_Backup = m_People.a->home() + QStringLiteral("/backup");
    QVERIFY(QDir().mkpath(m_Backup));
    QVERIFY2(m_Road.backUpAccessFiles(a, m_Backup, QLatin1String(cPassPhrase)), qPrintable(a.error()));
    QTRY_VERIFY_WITH_TIMEOUT(!onlyAccessFileIn(m_Backup).isEmpty(), 60000);
    m_Stick = m_People.b->home() + QStringLiteral("/stick");
    QVERIFY(QDir().mkpath(m_Stick));
    const QString carried = m_Stick + QLatin1Char('/') + QFileInfo(onlyAccessFileIn(m_Backup)).fileName();
    QVERIFY(QFile::copy(onlyAccessFileIn(m_Backup), carried));
    QString summary;
    QVERIFY2(m_Road.importAccessFile(
                 b, carried, QLatin1String(cPassPhrase),
                 [&summary](const QString &text) {
                     summary = text;
                     return QString();
                 },
                 why),
        qPrintable(why));
    const QString name = QFileInfo(carried).fileName();
    QVERIFY2(summary.contains(shown("Imported: %1").arg(name)), qPrintable(summary));
    QVERIFY2(b.trigger(QStringLiteral("actnSpaceReEntry")), qPrintable(b.error()));
    QVERIFY2(m_Road.pick(
                 b, m_People.b->home() + QStringLiteral("/.qv2/pss/") + name, QStringLiteral("rejoin-file")),
        qPrintable(b.error()));
    QVERIFY2(b.click(QLatin1String(cRoadMain), QStringLiteral("pshBtnRejoinAccept")), qPrintable(b.error()));
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        m_SpaceB = m_People.b->rows(QStringLiteral("SELECT ID FROM tbl_space WHERE SyncStatus = 0"))
                       .value(0)
                       .toUInt();
        return m_SpaceB != 0;
    }),
        qPrintable(m_People.b->diagnostics()));
    QVERIFY2(waitForSameTrees(*m_People.a, m_SpaceA, *m_People.b, m_SpaceB, cRoadSyncBoundMs, why),
        qPrintable(why));
    // B reaches the depot with the access details that came with the file: no depot key file.
    QVERIFY(QDir(m_People.b->home() + QStringLiteral("/.qv2/server_access_keys"))
                .entryList({QStringLiteral("*.sakw"), QStringLiteral("*.sakws")}, QDir::Files)
                .isEmpty());
    QVERIFY(b.picture(step("joined"), QLatin1String(cRoadMain)));
}

void TestE2EGuiRelogin::passwordChangesAndBothTakeIt_data()
{
    QTest::addColumn<bool>("throughAccessFile");
    QTest::addColumn<QString>("password");
    QTest::newRow("B changes the login") << false << QStringLiteral("changed once");
    QTest::newRow("B imports A's access file") << true << QStringLiteral("changed twice");
}

void TestE2EGuiRelogin::passwordChangesAndBothTakeIt()
{
    QFETCH(bool, throughAccessFile);
    QFETCH(QString, password);
    QVERIFY(m_SpaceA != 0 && m_SpaceB != 0);
    CPerson &a = *m_People.personA;
    CPerson &b = *m_People.personB;
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1, 1);
    const QString backedUp = onlyAccessFileIn(m_Backup);
    const QByteArray before = fileDigest(backedUp);

    // The server's owner changes the password; each device then has work the depot refuses.
    QVERIFY(m_Depot.setPassword(password.toUtf8()));
    const QString fileA = QStringLiteral("from-a-%1.txt").arg(tag);
    const QString fileB = QStringLiteral("from-b-%1.txt").arg(tag);
    QVERIFY(writeUserFile(m_People.a->spaceRoot(m_SpaceA) + QLatin1Char('/') + fileA, "written on A\n"));
    QVERIFY(writeUserFile(m_People.b->spaceRoot(m_SpaceB) + QLatin1Char('/') + fileB, "written on B\n"));
    QVERIFY2(waitForRefusal(a), qPrintable(a.error()));
    QVERIFY2(waitForRefusal(b), qPrintable(b.error()));
    QVERIFY(a.picture(step(QStringLiteral("refused-a")), QLatin1String(cRoadMain)));
    QVERIFY(b.picture(step(QStringLiteral("refused-b")), QLatin1String(cRoadMain)));

    // A changes the login of its depot key file.
    QString why;
    QVERIFY2(changeTheLogin(a, password, QStringLiteral("a-login"), why), qPrintable(why));

    if (!throughAccessFile) {
        // B's own "Change the login…" opens the depot dialog for the space's own access details.
        QVERIFY2(changeTheLogin(b, password, QStringLiteral("b-login"), why), qPrintable(why));
    } else {
        // A's backup holds the access file with the new login; carried to B and imported there,
        // B's settings window says what changes and takes it when asked to.
        QTRY_VERIFY_WITH_TIMEOUT(fileDigest(backedUp) != before, 60000);
        const QString carried = m_Stick + QLatin1Char('/') + QFileInfo(backedUp).fileName();
        QFile::remove(carried);
        QVERIFY(QFile::copy(backedUp, carried));
        const QString name = QFileInfo(carried).fileName();
        QStringList boxes;
        QVERIFY2(m_Road.importAccessFile(
                     b, carried, QLatin1String(cPassPhrase),
                     [&boxes](const QString &text) {
                         boxes << text;
                         // The person takes the file's details; the summary is closed.
                         return boxes.size() == 1 ? QStringLiteral("Yes") : QString();
                     },
                     why),
            qPrintable(why));
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.first().contains(shown("- the password")), qPrintable(boxes.first()));
        QVERIFY2(!boxes.first().contains(password), qPrintable(boxes.first()));
        QVERIFY2(boxes.last().contains(
                     shown("Depot access updated: %1 (the space \"%2\" reaches its depot with the file's "
                           "login now)")
                         .arg(name, QLatin1String(cSpace))),
            qPrintable(boxes.last()));
    }

    // Both converge: what each wrote while the login was refused reaches the other.
    QVERIFY2(waitForSameTrees(*m_People.a, m_SpaceA, *m_People.b, m_SpaceB, cRoadSyncBoundMs, why),
        qPrintable(why + m_People.a->diagnostics() + m_People.b->diagnostics()));
    const TTree tree = spaceTree(m_People.b->spaceRoot(m_SpaceB));
    QVERIFY2(tree.contains(fileA) && tree.contains(fileB),
        qPrintable(QStringList(tree.keys()).join(QLatin1Char(','))));
    QVERIFY(a.picture(step(QStringLiteral("converged-a")), QLatin1String(cRoadMain)));
    QVERIFY(b.picture(step(QStringLiteral("converged-b")), QLatin1String(cRoadMain)));
}

QTEST_GUILESS_MAIN(TestE2EGuiRelogin)
#include "tst_e2eguirelogin.moc"
