// A second device joins through the windows, with no terminal: two devices of one local account on
// a WebDAV depot (Apache mod_dav behind the tests' proxy). A makes a space in the space wizard and
// backs its space access files up into a folder it picks in its settings window ("Backup
// Spacefiles"), protecting them with a pass phrase typed twice; the sealed file is carried from
// there to B as it is; B imports it in its settings window ("Import PSS Files"), where a wrong pass
// phrase is told and imports nothing and the right one takes the file in, and rejoins from it
// through "Re join Shared Space", taking the folder the rejoin page offers; B's folder then equals
// A's. Pictures under build/screenshots/e2eguirejoin/.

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

const char *const cUser = "newcomer";
const char *const cSpace = "Shared";
const char *const cSettings = "frmAdminPanel";
const char *const cPassPhrase = "a stick is no safe";

} // namespace

class TestE2EGuiRejoin : public QObject
{
    Q_OBJECT

public:
    TestE2EGuiRejoin()
        : m_Road(QStringLiteral(QV_SCREENSHOT_DIR "/e2eguirejoin"))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void spaceOnTheFirstDevice();
    void backupThroughTheSettingsWindow();
    void importAndRejoinOnTheSecondDevice();

private:
    QString step(const QString &name) { return m_Road.step(name); }

    CDavDepot m_Depot;
    CVirtualDisplay m_Display;
    CWindowRoad m_Road;
    STwoPeople m_People;
    QString m_Backup;
    QString m_Carried;
    quint32 m_SpaceA = 0;
};

void TestE2EGuiRejoin::initTestCase()
{
    QString error;
    // Both devices are the same local account.
    QVERIFY2(m_People.start(m_Depot, m_Display, m_Road, QLatin1String(cUser), error), qPrintable(error));
}

void TestE2EGuiRejoin::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_People.stop(m_Depot, why), qPrintable(why));
}

void TestE2EGuiRejoin::spaceOnTheFirstDevice()
{
    CPerson &a = *m_People.personA;
    QString why;
    QVERIFY2(m_Road.createSpaceOnANewWebDavDepot(a, m_Depot, QLatin1String(cSpace), why), qPrintable(why));
    m_SpaceA = STwoPeople::spaceNamed(*m_People.a, QLatin1String(cSpace));
    QVERIFY(m_SpaceA != 0);
    const QString root = m_People.a->spaceRoot(m_SpaceA);
    QVERIFY(writeUserFile(root + QStringLiteral("/notes.txt"), "written on A\n"));
    QVERIFY(writeUserFile(root + QStringLiteral("/docs/plan.txt"), "the plan\n"));
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        return m_People.a->queuesEmpty(m_SpaceA)
            && m_People.a->count(
                   QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1").arg(m_SpaceA))
            >= 3;
    }),
        qPrintable(m_People.a->queueSummary(m_SpaceA)));
}

void TestE2EGuiRejoin::backupThroughTheSettingsWindow()
{
    CPerson &a = *m_People.personA;
    m_Backup = m_People.a->home() + QStringLiteral("/backup");
    QVERIFY(QDir().mkpath(m_Backup));
    // Closing the window seals the files into the folder.
    QVERIFY2(m_Road.backUpAccessFiles(a, m_Backup, QLatin1String(cPassPhrase)), qPrintable(a.error()));
    QTRY_VERIFY_WITH_TIMEOUT(!onlyAccessFileIn(m_Backup).isEmpty(), 60000);
    const QString backedUp = onlyAccessFileIn(m_Backup);
    // Sealed: neither the space key nor the depot's password stands in it, only the pass phrase
    // opens it, and it is the owner's alone where the file system keeps modes.
    QFile sealed(backedUp);
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    const QByteArray bytes = sealed.readAll();
    QVERIFY(bytes.startsWith("QVSEALED"));
    QVERIFY(!bytes.contains("<document"));
    const QFileDevice::Permissions anyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(backedUp).permissions() & anyone, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Carried to the other device as it is, e.g. on a stick.
    const QString stick = m_People.b->home() + QStringLiteral("/stick");
    QVERIFY(QDir().mkpath(stick));
    m_Carried = stick + QLatin1Char('/') + QFileInfo(backedUp).fileName();
    QVERIFY(QFile::copy(backedUp, m_Carried));
    QCOMPARE(fileDigest(m_Carried), fileDigest(backedUp));
}

void TestE2EGuiRejoin::importAndRejoinOnTheSecondDevice()
{
    QVERIFY(!m_Carried.isEmpty());
    CPerson &b = *m_People.personB;
    const QString settings = QLatin1String(cSettings);
    const QByteArray carried = fileDigest(m_Carried);
    QVERIFY2(b.trigger(QStringLiteral("actnGUIShowPreferences")) && b.waitForWindow(settings),
        qPrintable(b.error()));
    QVERIFY2(b.click(settings, QStringLiteral("tBtnOptions")), qPrintable(b.error()));
    const QString name = QFileInfo(m_Carried).fileName();
    const QString imported = m_People.b->home() + QStringLiteral("/.qv2/pss/") + name;
    // A wrong pass phrase is told, and nothing is imported.
    QVERIFY2(b.click(settings, QStringLiteral("pshBtnImportPSS")), qPrintable(b.error()));
    QVERIFY2(m_Road.pick(b, m_Carried, QStringLiteral("import-chosen")), qPrintable(b.error()));
    QVERIFY2(m_Road.enterPassPhrase(
                 b, QStringLiteral("not the phrase"), false, QStringLiteral("import-wrong-pass-phrase")),
        qPrintable(b.error()));
    const QString refused = m_Road.answerBox(b, QStringLiteral("import-refused"));
    QVERIFY2(refused.contains(shown("Not imported: %1 (%2)")
                                  .arg(name, shown("the pass phrase is wrong, or the file was changed"))),
        qPrintable(refused + b.error()));
    QVERIFY(!QFileInfo::exists(imported));
    // The right one takes the file in, and the box says so.
    QVERIFY2(b.click(settings, QStringLiteral("pshBtnImportPSS")), qPrintable(b.error()));
    QVERIFY2(m_Road.pick(b, m_Carried, QStringLiteral("import-chosen-again")), qPrintable(b.error()));
    QVERIFY2(
        m_Road.enterPassPhrase(b, QLatin1String(cPassPhrase), false, QStringLiteral("import-pass-phrase")),
        qPrintable(b.error()));
    const QString done = m_Road.answerBox(b, QStringLiteral("import-done"));
    QVERIFY2(done.contains(shown("Imported: %1").arg(name)), qPrintable(done + b.error()));
    QVERIFY(QFileInfo::exists(imported));
    QVERIFY2(b.key(settings, settings, QStringLiteral("Escape")) && b.waitWindowGone(settings),
        qPrintable(b.error()));

    QVERIFY2(b.trigger(QStringLiteral("actnSpaceReEntry")), qPrintable(b.error()));
    QVERIFY2(m_Road.pick(b, imported, QStringLiteral("rejoin-file")), qPrintable(b.error()));
    QVERIFY(b.picture(step("rejoin-page"), QLatin1String(cRoadMain)));
    // The file names A's folder, which is A's space here: the page offers this device's folder.
    QVERIFY2(b.click(QLatin1String(cRoadMain), QStringLiteral("pshBtnRejoinAccept")), qPrintable(b.error()));

    quint32 spaceB = 0;
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        spaceB = m_People.b->rows(QStringLiteral("SELECT ID FROM tbl_space WHERE SyncStatus = 0"))
                     .value(0)
                     .toUInt();
        return spaceB != 0;
    }),
        qPrintable(m_People.b->diagnostics()));
    QString why;
    QVERIFY2(
        waitForSameTrees(*m_People.a, m_SpaceA, *m_People.b, spaceB, cRoadSyncBoundMs, why), qPrintable(why));
    QVERIFY(m_People.b->spaceRoot(spaceB).startsWith(m_People.b->home()));
    QVERIFY(spaceTree(m_People.b->spaceRoot(spaceB)).contains(QStringLiteral("docs/plan.txt")));
    // The carried file stays as it came; only this device's copy names its folder.
    QCOMPARE(fileDigest(m_Carried), carried);
    QVERIFY(b.picture(step("joined"), QLatin1String(cRoadMain)));
}

QTEST_GUILESS_MAIN(TestE2EGuiRejoin)
#include "tst_e2eguirejoin.moc"
