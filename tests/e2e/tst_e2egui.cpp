// A person's road through the program's windows, on two devices of one user sharing a WebDAV
// depot (Apache mod_dav behind the tests' proxy). Each device is the whole program with its
// window, under a virtual X server when the machine has one (offscreen otherwise); the test acts
// only as a person does: it clicks, types and chooses in the windows (found by object names) and
// changes files in the space folders. A picture of every step is saved under
// build/screenshots/e2egui/.
//
// The road: A makes a space through the space wizard (a new WebDAV depot in the depot dialog with
// its compatibility test, a new folder, a version limit) and it shows in A's window; the access
// file the wizard wrote is carried to B, which joins from it through the window's re-entry; files
// and folders made in A's folder show in B's tree with their versions; a rename in B's tree
// reaches A's folder; a file moved to the trash from B's window leaves A's folder (and B's window
// shows it in the trash, with the trash's count) and comes back when B restores it; an older
// version made current from B's versions list is the file on A; each device's message list tells
// of the other's changes; both devices change one file while the depot is away, and A settles the
// conflict in its dialog, keeping both contents as versions; A quits from its window's menu and
// starts again with the view it had.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "WindowRoadSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QtTest>

using E2E::CDevice;
using E2E::CPerson;

namespace {

const int cSyncBoundMs = 300000;
const char *const cMain = "frmQuorvexMain";
const char *const cFiles = "treeViewFiles";
const char *const cVersions = "treeViewVersions";
const char *const cSpace = "Project";

QString pictureFolder()
{
    return QStringLiteral(QV_SCREENSHOT_DIR "/e2egui");
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstE2EGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void spaceThroughTheWizard();
    void secondDeviceJoinsFromTheAccessFile();
    void filesShowInTheOtherTree();
    void renameInTheTree();
    void trashAndRestoreFromTheWindow();
    void makeCurrentFromTheVersionsList();
    void conflictWhileTheDepotIsAway();
    void historyListsWhatHappened();
    void quitAndStartAgain();

private:
    // The names a view shows under the path (column 0).
    QStringList names(CPerson &person, const QString &view, const QStringList &path);
    bool waitForNames(CPerson &person, const QStringList &path,
        const std::function<bool(const QStringList &)> &good, int boundMs = cSyncBoundMs);
    // The versions list's rows of the file (path in the space) once the person selected it: the
    // list shows the file, its versions under it.
    QList<QStringList> versionRows(CPerson &person, const QString &file);
    QString versionsText(CPerson &person);
    // The person asks his window for a scan of the space (after changing files in its folder).
    bool scanFromTheWindow(CPerson &person);
    QString step(const QString &name);

    E2E::CDavDepot m_Depot;
    E2E::CVirtualDisplay m_Display;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    std::unique_ptr<CPerson> m_PersonA;
    std::unique_ptr<CPerson> m_PersonB;
    QString m_RootA;
    QString m_RootB;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    E2E::CWindowRoad m_Road {pictureFolder()};
};

QString TstE2EGui::step(const QString &name)
{
    return m_Road.step(name);
}

QStringList TstE2EGui::names(CPerson &person, const QString &view, const QStringList &path)
{
    return m_Road.names(person, view, path);
}

bool TstE2EGui::waitForNames(CPerson &person, const QStringList &path,
    const std::function<bool(const QStringList &)> &good, int boundMs)
{
    return m_Road.waitForNames(person, path, good, boundMs);
}

QList<QStringList> TstE2EGui::versionRows(CPerson &person, const QString &file)
{
    return m_Road.versionRows(person, QLatin1String(cSpace), file);
}

QString TstE2EGui::versionsText(CPerson &person)
{
    return m_Road.versionsText(person);
}

bool TstE2EGui::scanFromTheWindow(CPerson &person)
{
    return m_Road.scanFromTheWindow(person, QLatin1String(cSpace));
}

void TstE2EGui::initTestCase()
{
    QString error;
    QVERIFY2(m_Depot.start(error), qPrintable(error));
    QVERIFY(m_Road.preparePictures());
    const bool virtualDisplay = m_Display.start();
    qInfo("the devices' windows are %s",
        virtualDisplay ? qPrintable(QStringLiteral("on the virtual display ") + m_Display.display())
                       : "offscreen (no Xvfb)");
    m_A.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("desk")));
    m_B.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("book")));
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        device->showWindow(m_Display.display());
        QVERIFY2(E2E::startDeviceOn(m_Depot, *device, error), qPrintable(error));
    }
    m_PersonA.reset(new CPerson(*m_A, pictureFolder()));
    m_PersonB.reset(new CPerson(*m_B, pictureFolder()));
    m_Road.setPeople({m_PersonA.get(), m_PersonB.get()});
    QVERIFY2(m_PersonA->waitForWindow(QLatin1String(cMain)), qPrintable(m_PersonA->error()));
    QVERIFY2(m_PersonB->waitForWindow(QLatin1String(cMain)), qPrintable(m_PersonB->error()));
    QVERIFY(m_PersonA->picture(step("started"), QLatin1String(cMain)));
    QVERIFY(m_PersonB->picture(step("started"), QLatin1String(cMain)));
}

void TstE2EGui::cleanupTestCase()
{
    m_PersonA.reset();
    m_PersonB.reset();
    QString why;
    const bool clean = E2E::stopTwoDevices(m_Depot, m_A, m_B, why);
    QVERIFY2(clean, qPrintable(why));
}

void TstE2EGui::spaceThroughTheWizard()
{
    CPerson &a = *m_PersonA;
    const QJsonObject depot
        = m_Depot.createSpace(QLatin1String(cSpace)).value(QStringLiteral("depot")).toObject();
    QString why;
    QVERIFY2(m_Road.createSpaceThroughTheWizard(a, depot, QLatin1String(cSpace), why), qPrintable(why));
    const QStringList row
        = m_A->rows(QStringLiteral("SELECT ID, SpaceRoot, VersionCount FROM tbl_space WHERE LocalName = '%1'")
                        .arg(QLatin1String(cSpace)))
              .value(0)
              .split(QLatin1Char('|'));
    QCOMPARE(row.size(), 3);
    m_SpaceA = row.at(0).toUInt();
    m_RootA = row.at(1);
    QVERIFY(m_SpaceA != 0);
    QVERIFY2(QFileInfo(m_RootA).isDir(), qPrintable(m_RootA));
    QCOMPARE(row.at(2), QStringLiteral("10"));
    QVERIFY(a.picture(step("space-shown"), QLatin1String(cMain)));
}

void TstE2EGui::secondDeviceJoinsFromTheAccessFile()
{
    QVERIFY(m_SpaceA != 0);
    QVERIFY2(E2E::waitWhileSyncing([this]() { return m_A->queuesEmpty(m_SpaceA); }, cSyncBoundMs,
                 {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(m_A->queueSummary(m_SpaceA)));
    // The person carries the access file the wizard wrote over to the other device.
    QString accessFile;
    QDirIterator it(m_A->home() + QStringLiteral("/.qv2"), {QStringLiteral("*.pss")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().contains(QLatin1String(cSpace)))
            accessFile = path;
    }
    QVERIFY2(!accessFile.isEmpty(), "the wizard wrote no access file");
    const QString carried = m_B->home() + QStringLiteral("/") + QFileInfo(accessFile).fileName();
    QVERIFY(QFile::copy(accessFile, carried));

    CPerson &b = *m_PersonB;
    QVERIFY2(b.trigger(QStringLiteral("actnSpaceReEntry")), qPrintable(b.error()));
    QVERIFY2(b.waitForWindow(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY2(b.type(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), carried),
        qPrintable(b.error()));
    QVERIFY(b.picture(step("access-file-chosen"), QStringLiteral("QFileDialog")));
    QVERIFY2(b.key(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), QStringLiteral("Return")),
        qPrintable(b.error()));
    QVERIFY2(b.waitWindowGone(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY(b.picture(step("rejoin-page"), QLatin1String(cMain)));
    // The file names the folder the space has on A; both devices share this machine, so that
    // folder is taken here and the person picks this device's own folder for spaces.
    QVERIFY2(b.click(QLatin1String(cMain), QStringLiteral("pshBtnSpacePath")), qPrintable(b.error()));
    QVERIFY2(b.waitForWindow(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY2(b.type(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), m_B->spacesBase()),
        qPrintable(b.error()));
    QVERIFY2(b.key(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), QStringLiteral("Return")),
        qPrintable(b.error()));
    QVERIFY2(b.waitWindowGone(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY(b.picture(step("rejoin-folder-chosen"), QLatin1String(cMain)));
    QVERIFY2(b.click(QLatin1String(cMain), QStringLiteral("pshBtnRejoinAccept")), qPrintable(b.error()));

    QVERIFY2(
        waitForNames(b, {}, [](const QStringList &shown) { return shown.contains(QLatin1String(cSpace)); }),
        qPrintable(b.error()));
    const QString devices = QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1");
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() {
                     const QStringList row
                         = m_B->rows(
                                  QStringLiteral("SELECT ID, SpaceRoot FROM tbl_space WHERE SyncStatus = 0"))
                               .value(0)
                               .split(QLatin1Char('|'));
                     if (row.size() != 2)
                         return false;
                     m_SpaceB = row.at(0).toUInt();
                     m_RootB = row.at(1);
                     return m_A->count(devices.arg(m_SpaceA)) == 2 && m_B->count(devices.arg(m_SpaceB)) == 2;
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(m_B->rows(QStringLiteral("SELECT ID, SyncStatus, SpaceRoot FROM tbl_space"))
                       .join(QLatin1Char(';'))));
    QVERIFY(b.picture(step("joined"), QLatin1String(cMain)));
}

void TstE2EGui::filesShowInTheOtherTree()
{
    QVERIFY(m_SpaceB != 0);
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/notes.txt"), "first words\n"));
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/docs/plan.txt"), "the plan\n"));
    QVERIFY2(scanFromTheWindow(*m_PersonA), qPrintable(m_PersonA->error()));
    CPerson &b = *m_PersonB;
    QVERIFY2(waitForNames(b, {QLatin1String(cSpace)},
                 [](const QStringList &shown) {
                     return shown.contains(QLatin1String("notes.txt"))
                         && shown.contains(QLatin1String("docs"));
                 }),
        qPrintable(b.error()));
    QVERIFY2(waitForNames(b, {QLatin1String(cSpace), QStringLiteral("docs")},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("plan.txt")); }),
        qPrintable(b.error()));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));

    // An edit on A is a second version in B's versions list.
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/notes.txt"), "second words, longer\n"));
    QVERIFY2(scanFromTheWindow(*m_PersonA), qPrintable(m_PersonA->error()));
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    QVERIFY2(E2E::waitWhileSyncing([&]() { return versionRows(b, QStringLiteral("notes.txt")).size() == 2; },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(b.error() + QStringLiteral(" versions shown: ") + versionsText(b)));
    QVERIFY(b.picture(step("versions-on-b"), QLatin1String(cMain)));
}

void TstE2EGui::renameInTheTree()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &b = *m_PersonB;
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cFiles),
                 {QLatin1String(cSpace), QStringLiteral("notes.txt")}),
        qPrintable(b.error()));
    QVERIFY2(b.trigger(QStringLiteral("actnFileRename")), qPrintable(b.error()));
    QVERIFY2(b.waitForWindow(QStringLiteral("DialogRename")), qPrintable(b.error()));
    QVERIFY2(
        b.type(QStringLiteral("DialogRename"), QStringLiteral("lnEditRename"), QStringLiteral("minutes.txt")),
        qPrintable(b.error()));
    QVERIFY(b.picture(step("rename-dialog"), QStringLiteral("DialogRename")));
    QVERIFY2(b.click(QStringLiteral("DialogRename"), QStringLiteral("pshButtonOk")), qPrintable(b.error()));
    QVERIFY2(b.waitWindowGone(QStringLiteral("DialogRename")), qPrintable(b.error()));
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() {
                     return QFileInfo(m_RootA + QStringLiteral("/minutes.txt")).isFile()
                         && !QFileInfo::exists(m_RootA + QStringLiteral("/notes.txt"));
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QDir(m_RootA).entryList().join(QLatin1Char(' '))));
    QCOMPARE(fileContent(m_RootA + QStringLiteral("/minutes.txt")), QByteArray("second words, longer\n"));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    QVERIFY(m_PersonA->picture(step("renamed-on-a"), QLatin1String(cMain)));
}

void TstE2EGui::trashAndRestoreFromTheWindow()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &b = *m_PersonB;
    const QStringList docs {QLatin1String(cSpace), QStringLiteral("docs")};
    const QStringList trash {QLatin1String(cSpace), QStringLiteral("Papierkorb*")};
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cFiles),
                 docs + QStringList {QStringLiteral("plan.txt")}),
        qPrintable(b.error()));
    QVERIFY2(b.trigger(QStringLiteral("actnFileDelete")), qPrintable(b.error()));
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() { return !QFileInfo::exists(m_RootA + QStringLiteral("/docs/plan.txt")); },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        "the trashed file stays in A's folder");
    // B's window shows the file in the trash, no longer in its folder.
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() {
                     return !names(b, QLatin1String(cFiles), docs).contains(QStringLiteral("plan.txt"))
                         && names(b, QLatin1String(cFiles), trash).contains(QStringLiteral("plan.txt"));
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QStringLiteral("B shows: %1 / trash: %2")
                       .arg(names(b, QLatin1String(cFiles), docs).join(QLatin1Char(' ')),
                           names(b, QLatin1String(cFiles), trash).join(QLatin1Char(' ')))));
    QVERIFY(b.picture(step("trashed-on-b"), QLatin1String(cMain)));

    // Restored from the trash in B's window: back in its folder on both devices.
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cFiles),
                 trash + QStringList {QStringLiteral("plan.txt")}),
        qPrintable(b.error()));
    QVERIFY2(b.trigger(QStringLiteral("actnFileRecoverFromTrash")), qPrintable(b.error()));
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() { return QFileInfo(m_RootA + QStringLiteral("/docs/plan.txt")).isFile(); },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        "the restored file is not back in A's folder");
    QCOMPARE(fileContent(m_RootA + QStringLiteral("/docs/plan.txt")), QByteArray("the plan\n"));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    QVERIFY2(waitForNames(
                 b, docs, [](const QStringList &shown) { return shown.contains(QLatin1String("plan.txt")); }),
        qPrintable(b.error()));
    QVERIFY(b.picture(step("restored-on-b"), QLatin1String(cMain)));
}

void TstE2EGui::makeCurrentFromTheVersionsList()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &b = *m_PersonB;
    // The older of the file's two versions (the list shows the newest first).
    const QList<QStringList> versions = versionRows(b, QStringLiteral("minutes.txt"));
    QVERIFY2(versions.size() == 2, qPrintable(versionsText(b)));
    const QList<QStringList> files = b.rows(QLatin1String(cMain), QLatin1String(cVersions));
    QVERIFY(!files.isEmpty());
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cVersions),
                 {files.first().value(0), versions.at(1).value(0)}),
        qPrintable(b.error()));
    QVERIFY(b.picture(step("version-chosen"), QLatin1String(cMain)));
    QVERIFY2(b.trigger(QStringLiteral("actnVersionMakeCurrent")), qPrintable(b.error()));
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() { return fileContent(m_RootA + QStringLiteral("/minutes.txt")) == "first words\n"; },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QString::fromUtf8(fileContent(m_RootA + QStringLiteral("/minutes.txt")))));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    // The newer content stays a version.
    QVERIFY2(
        E2E::waitWhileSyncing([&]() { return versionRows(b, QStringLiteral("minutes.txt")).size() >= 2; },
            cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(versionsText(b)));
    QVERIFY(b.picture(step("made-current-on-b"), QLatin1String(cMain)));
}

void TstE2EGui::conflictWhileTheDepotIsAway()
{
    QVERIFY(m_SpaceB != 0);
    const QByteArray desk("the desk's words, kept\n");
    const QByteArray book("the book's words\n");
    // The versions of the space with that content, on the device.
    const auto versionsWith = [](CDevice &device, quint32 space, const QByteArray &content) {
        const QString md5
            = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        return device.count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND "
                                           "(LOWER(Fingerprint) = '%2' OR LOWER(HEX(Fingerprint)) = '%2')")
                                .arg(space)
                                .arg(md5));
    };
    m_Depot.beginOutage(E2E::ADepot::e503);
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/minutes.txt"), desk));
    QVERIFY(E2E::writeUserFile(m_RootB + QStringLiteral("/minutes.txt"), book));
    QVERIFY2(scanFromTheWindow(*m_PersonA), qPrintable(m_PersonA->error()));
    QVERIFY2(scanFromTheWindow(*m_PersonB), qPrintable(m_PersonB->error()));
    // Both edits are recorded as versions while the depot is away (and wait to go out).
    const bool waiting = StartUpSupport::waitFor(
        [&]() { return versionsWith(*m_A, m_SpaceA, desk) == 1 && versionsWith(*m_B, m_SpaceB, book) == 1; },
        cSyncBoundMs, 250);
    m_Depot.endOutage();
    QVERIFY2(waiting,
        qPrintable(m_A->queueSummary(m_SpaceA) + QStringLiteral(" / ") + m_B->queueSummary(m_SpaceB)));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));

    // On A the person finds the conflicting version in the versions list and settles the conflict
    // in its dialog, keeping both.
    CPerson &a = *m_PersonA;
    bool opened = false;
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() {
                     const QList<QStringList> versions = versionRows(a, QStringLiteral("minutes.txt"));
                     const QList<QStringList> files = a.rows(QLatin1String(cMain), QLatin1String(cVersions));
                     for (const QStringList &version : versions) {
                         if (files.isEmpty()
                             || !a.chooseRow(QLatin1String(cMain), QLatin1String(cVersions),
                                 {files.first().value(0), version.value(0)}, false, 5000))
                             continue;
                         // Enabled only for a version in conflict.
                         if (a.trigger(QStringLiteral("actnVersionDissolveConflict"), 1000)) {
                             opened = true;
                             return true;
                         }
                     }
                     return false;
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QStringLiteral("no version in conflict on A: ") + versionsText(a)));
    QVERIFY(opened);
    const QString dialog = QStringLiteral("CCopyDialogConflict");
    QVERIFY2(a.waitForWindow(dialog), qPrintable(a.error()));
    QVERIFY(a.picture(step("conflict-dialog"), dialog));
    QVERIFY2(a.click(dialog, QStringLiteral("pshBtnIgnore")), qPrintable(a.error()));
    QVERIFY2(a.waitWindowGone(dialog), qPrintable(a.error()));
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    // Both contents remain as versions on both devices.
    QVERIFY2(E2E::waitWhileSyncing(
                 [&]() {
                     return versionsWith(*m_A, m_SpaceA, desk) >= 1 && versionsWith(*m_A, m_SpaceA, book) >= 1
                         && versionsWith(*m_B, m_SpaceB, desk) >= 1
                         && versionsWith(*m_B, m_SpaceB, book) >= 1;
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        "not both contents are versions on both devices");
    QVERIFY(a.picture(step("conflict-settled"), QLatin1String(cMain)));
}

void TstE2EGui::historyListsWhatHappened()
{
    QVERIFY(m_SpaceB != 0);
    // Each device's message list tells of the other device's changes it took in.
    const QList<std::pair<CPerson *, QString>> expected {
        {m_PersonA.get(), QStringLiteral("minutes.txt")}, {m_PersonB.get(), QStringLiteral("plan.txt")}};
    for (const auto &pair : expected) {
        CPerson *person = pair.first;
        const QString name = pair.second;
        QVERIFY2(
            person->choose(QLatin1String(cMain), QStringLiteral("cmbBoxViews"), QStringLiteral("Messages")),
            qPrintable(person->error()));
        QString shown;
        QVERIFY2(E2E::waitWhileSyncing(
                     [&]() {
                         QStringList rows;
                         for (const QStringList &row :
                             person->rows(QLatin1String(cMain), QStringLiteral("tblViewHistory")))
                             rows << row.join(QLatin1Char(' '));
                         shown = rows.join(QStringLiteral(" / "));
                         return shown.contains(name);
                     },
                     cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
            qPrintable(person->device().name() + QStringLiteral(" lists: ") + shown));
        QVERIFY(person->picture(step("history"), QLatin1String(cMain)));
    }
}

void TstE2EGui::quitAndStartAgain()
{
    QVERIFY(m_SpaceA != 0);
    CPerson &a = *m_PersonA;
    // The message list is the view shown when A quits (the window has no status area here, so
    // the person quits from the window's menu); it is the view shown again after the start.
    QVERIFY2(a.waitForText(QLatin1String(cMain), QStringLiteral("cmbBoxViews"),
                 [](const QString &text) { return text == QLatin1String("Messages"); }),
        qPrintable(a.error()));
    QVERIFY2(a.trigger(QStringLiteral("actnProgExit")), qPrintable(a.error()));
    QVERIFY2(m_A->waitForEnd(120000), qPrintable(m_A->diagnostics()));
    QString error;
    QVERIFY2(m_A->start(error), qPrintable(error));
    QVERIFY2(a.waitForWindow(QLatin1String(cMain)), qPrintable(a.error()));
    QVERIFY2(a.waitForText(QLatin1String(cMain), QStringLiteral("cmbBoxViews"),
                 [](const QString &text) { return text == QLatin1String("Messages"); }),
        qPrintable(a.error()));
    QVERIFY(a.picture(step("started-again"), QLatin1String(cMain)));
    // Back in the spaces view, the space and its files are there.
    QVERIFY2(a.choose(QLatin1String(cMain), QStringLiteral("cmbBoxViews"), QStringLiteral("SharedSpaces")),
        qPrintable(a.error()));
    QVERIFY2(waitForNames(a, {QLatin1String(cSpace)},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("minutes.txt")); }),
        qPrintable(a.error()));
    QVERIFY(a.picture(step("spaces-again"), QLatin1String(cMain)));
}

QTEST_GUILESS_MAIN(TstE2EGui)
#include "tst_e2egui.moc"
