// A person's road through the windows of three devices with members: anna's desk (A) and book (B)
// and bert's device (C), each registered at the tests' registration server, sharing a WebDAV depot
// (Apache mod_dav behind the tests' proxy). Invitations travel as the program sends them: sealed
// for each device and passed on by the registration server. The test acts only as a person does:
// it clicks, types, chooses and drags in the windows and changes files in the space folders. A
// picture of every step is saved under build/screenshots/e2eguimembers/.
//
// The road: A makes a space through the space wizard, which invites all of anna's devices, and
// invites bert through the member wizard; C accepts in its invitation list and the space shows in
// C's window; B accepts its invitation and joins as anna's second device; a file made on A shows in C's and
// B's trees; a comment A adds to it shows in C's versions list; a file dragged onto a folder in B's tree
// moves in A's folder; A removes bert in the space's members list: C's window says why, and a file A makes
// afterwards reaches B but never C.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "InviteSupport.h"
#include "ShownTextSupport.h"
#include "WindowRoadSupport.h"

#include <QtTest>

using E2E::CDevice;
using E2E::CPerson;
using E2E::cRoadFiles;
using E2E::cRoadMain;
using E2E::cRoadSyncBoundMs;
using E2E::cRoadVersions;

namespace {

const char *const cSpace = "Team";
const E2E::SRegisteredAccount cDesk = {"anna", "desk", 5101, 51, "0123456789abcdef0123456789abcdef"};
const E2E::SRegisteredAccount cBook = {"anna", "book", 5102, 51, "0123456789abcdef0123456789abcdef"};
const E2E::SRegisteredAccount cBert = {"bert", "bertpc", 6101, 61, "fedcba9876543210fedcba9876543210"};
// The devices ask the registration server for their messages every minute (the shortest the
// program allows): a removal reaches the removed member's device on its own.
const int cMessagePollSeconds = 60;
// How long a person waits before he asks his invitation list again.
const int cAskAgainMs = 5000;
// A member removed from the space, in the member rows.
const int cMemberKicked = 5;

QString pictureFolder()
{
    return QStringLiteral(QV_SCREENSHOT_DIR "/e2eguimembers");
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstE2EGuiMembers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void spaceThroughTheWizard();
    void secondUserAcceptsTheInvitation();
    void ownSecondDeviceJoins();
    void filesAndACommentShowOnTheOthers();
    void moveByDragAndDrop();
    void removedMemberStopsReceiving();

private:
    // The person opens his invitation list once the invitation is there and accepts it; true once
    // the space shows in his window, with its id and folder on the device.
    bool acceptInvitation(CPerson &person, quint32 &space, QString &root, QString &why);
    QString spaceRows(CDevice &device);

    E2E::CDavDepot m_Depot;
    CFakeRegServer m_RegServer;
    E2E::CVirtualDisplay m_Display;
    E2E::CWindowRoad m_Road {pictureFolder()};
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    std::unique_ptr<CDevice> m_C;
    std::unique_ptr<CPerson> m_PersonA;
    std::unique_ptr<CPerson> m_PersonB;
    std::unique_ptr<CPerson> m_PersonC;
    QString m_RootA;
    QString m_RootB;
    QString m_RootC;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    quint32 m_SpaceC = 0;
};

QString TstE2EGuiMembers::spaceRows(CDevice &device)
{
    return device.rows(QStringLiteral("SELECT ID, LocalName, SyncStatus, SpaceRoot FROM tbl_space"))
        .join(QLatin1Char(';'));
}

void TstE2EGuiMembers::initTestCase()
{
    QString error;
    QVERIFY2(m_Depot.start(error), qPrintable(error));
    QVERIFY(m_RegServer.start());
    // What a device sends to another (sealed for its key) is queued for that device.
    m_RegServer.setDeliverSentMessages(true);
    QVERIFY(m_Road.preparePictures());
    const bool virtualDisplay = m_Display.start();
    qInfo("the devices' windows are %s",
        virtualDisplay ? qPrintable(QStringLiteral("on the virtual display ") + m_Display.display())
                       : "offscreen (no Xvfb)");
    m_A.reset(new CDevice(QLatin1String(cDesk.user), QLatin1String(cDesk.device)));
    m_B.reset(new CDevice(QLatin1String(cBook.user), QLatin1String(cBook.device)));
    m_C.reset(new CDevice(QLatin1String(cBert.user), QLatin1String(cBert.device)));
    const QList<std::pair<CDevice *, const E2E::SRegisteredAccount *>> devices {
        {m_A.get(), &cDesk}, {m_B.get(), &cBook}, {m_C.get(), &cBert}};
    for (const auto &device : devices) {
        device.first->showWindow(m_Display.display());
        QVERIFY2(E2E::startRegisteredDevice(
                     m_RegServer, *device.first, *device.second, false, error, cMessagePollSeconds),
            qPrintable(error));
    }
    m_PersonA.reset(new CPerson(*m_A, pictureFolder()));
    m_PersonB.reset(new CPerson(*m_B, pictureFolder()));
    m_PersonC.reset(new CPerson(*m_C, pictureFolder()));
    m_Road.setPeople({m_PersonA.get(), m_PersonB.get(), m_PersonC.get()});
    for (CPerson *person : {m_PersonA.get(), m_PersonB.get(), m_PersonC.get()}) {
        QVERIFY2(person->waitForWindow(QLatin1String(cRoadMain)), qPrintable(person->error()));
        QVERIFY(person->picture(m_Road.step(QStringLiteral("started")), QLatin1String(cRoadMain)));
    }
}

void TstE2EGuiMembers::cleanupTestCase()
{
    m_PersonA.reset();
    m_PersonB.reset();
    m_PersonC.reset();
    QString why;
    const bool clean = E2E::stopDevices({m_A.get(), m_B.get(), m_C.get()}, why);
    m_A.reset();
    m_B.reset();
    m_C.reset();
    m_Depot.stop();
    QVERIFY2(clean, qPrintable(why));
}

void TstE2EGuiMembers::spaceThroughTheWizard()
{
    CPerson &a = *m_PersonA;
    QString why;
    QVERIFY2(m_Road.createSpaceOnANewWebDavDepot(a, m_Depot, QLatin1String(cSpace), why), qPrintable(why));
    const QStringList row
        = m_A->rows(QStringLiteral("SELECT ID, SpaceRoot FROM tbl_space WHERE LocalName = '%1'")
                        .arg(QLatin1String(cSpace)))
              .value(0)
              .split(QLatin1Char('|'));
    QCOMPARE(row.size(), 2);
    m_SpaceA = row.at(0).toUInt();
    m_RootA = row.at(1);
    QVERIFY(m_SpaceA != 0);
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/welcome.txt"), "before the invitations\n"));
    QVERIFY2(m_Road.scanFromTheWindow(a, QLatin1String(cSpace)), qPrintable(a.error()));
    QVERIFY2(m_Road.waitWhileSyncing([this]() {
        return m_A->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE Name = 'welcome.txt'")) == 1
            && m_A->queuesEmpty(m_SpaceA);
    }),
        qPrintable(m_A->queueSummary(m_SpaceA)));
    QVERIFY(a.picture(m_Road.step(QStringLiteral("space-shown")), QLatin1String(cRoadMain)));
}

bool TstE2EGuiMembers::acceptInvitation(CPerson &person, quint32 &space, QString &root, QString &why)
{
    CDevice &device = person.device();
    const auto failed = [&](const QString &what) {
        why = what + QStringLiteral(": ") + person.error() + QStringLiteral("\n") + device.diagnostics();
        return false;
    };
    // The invitation list fetches what waits on the registration server and shows it.
    const QString frame = QStringLiteral("pshBtnInvitationAccept");
    // A check that found nothing yet is asked for again, as a person would after a while.
    QElapsedTimer sinceAsked;
    const bool shown = m_Road.waitWhileSyncing([&]() {
        const QJsonObject accept = person.read(QLatin1String(cRoadMain), frame);
        if (accept.value(QStringLiteral("visible")).toBool()
            && accept.value(QStringLiteral("enabled")).toBool())
            return true;
        if (!sinceAsked.isValid() || sinceAsked.elapsed() > cAskAgainMs) {
            person.trigger(QStringLiteral("actnShowInvitationList"), 1000);
            sinceAsked.start();
        }
        return false;
    });
    if (!shown)
        return failed(QStringLiteral("no invitation shown"));
    if (!person.picture(m_Road.step(QStringLiteral("invitation")), QLatin1String(cRoadMain)))
        return failed(QStringLiteral("no picture"));
    if (!person.click(QLatin1String(cRoadMain), frame))
        return failed(QStringLiteral("not accepted"));
    const bool joined = m_Road.waitWhileSyncing([&]() {
        const QStringList row
            = device.rows(QStringLiteral("SELECT ID, SpaceRoot FROM tbl_space WHERE SyncStatus = 0"))
                  .value(0)
                  .split(QLatin1Char('|'));
        if (row.size() != 2)
            return false;
        space = row.at(0).toUInt();
        root = row.at(1);
        return m_Road.names(person, QLatin1String(cRoadFiles), {}).contains(QLatin1String(cSpace));
    });
    if (!joined)
        return failed(QStringLiteral("the space does not show: ") + spaceRows(device));
    return true;
}

void TstE2EGuiMembers::secondUserAcceptsTheInvitation()
{
    QVERIFY(m_SpaceA != 0);
    CPerson &a = *m_PersonA;
    // The space chosen in the tree is the one the wizard invites into.
    QVERIFY2(a.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), {QLatin1String(cSpace)}),
        qPrintable(a.error()));
    QVERIFY2(a.trigger(QStringLiteral("actnSpaceInviteMember")), qPrintable(a.error()));
    const QString wizard = QStringLiteral("CWizardMaster");
    QVERIFY2(a.waitForWindow(wizard), qPrintable(a.error()));
    QVERIFY2(a.type(wizard, QStringLiteral("lnEdtFind"), QStringLiteral("bert")), qPrintable(a.error()));
    QVERIFY2(a.click(wizard, QStringLiteral("pshBtnAdd")), qPrintable(a.error()));
    QVERIFY2(a.waitForText(wizard, QStringLiteral("pshBtnNext"),
                 [](const QString &text) { return text == QLatin1String("Send"); }),
        qPrintable(a.error()));
    QVERIFY(a.picture(m_Road.step(QStringLiteral("member-wizard")), wizard));
    QVERIFY2(a.click(wizard, QStringLiteral("pshBtnNext")), qPrintable(a.error()));
    QVERIFY2(a.waitWindowGone(wizard), qPrintable(a.error()));
    // A records bert as invited.
    const QString bert
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'bert'")
              .arg(m_SpaceA);
    QVERIFY2(
        m_Road.waitWhileSyncing([&]() { return m_A->count(bert) == 1; }), qPrintable(m_A->diagnostics()));

    QString why;
    QVERIFY2(acceptInvitation(*m_PersonC, m_SpaceC, m_RootC, why), qPrintable(why));
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_C, m_SpaceC, cRoadSyncBoundMs, why), qPrintable(why));
    QVERIFY2(m_Road.waitForNames(*m_PersonC, {QLatin1String(cSpace)},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("welcome.txt")); }),
        qPrintable(m_PersonC->error()));
    QVERIFY(m_PersonC->picture(m_Road.step(QStringLiteral("joined")), QLatin1String(cRoadMain)));
}

void TstE2EGuiMembers::ownSecondDeviceJoins()
{
    QVERIFY(m_SpaceC != 0);
    // The space wizard invited all of anna's devices (its box is ticked): B finds the invitation in
    // its list, waiting since the space was made.
    QString why;
    QVERIFY2(acceptInvitation(*m_PersonB, m_SpaceB, m_RootB, why), qPrintable(why));
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cRoadSyncBoundMs, why), qPrintable(why));
    // B is anna's second device: one member anna with two devices on A.
    const QString annaDevices
        = QStringLiteral("SELECT COUNT(*) FROM tbl_device d, tbl_user u WHERE d.UserID = u.ID AND "
                         "u.SpaceID = %1 AND u.UserName = 'anna' AND d.DeviceStatus = 0");
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        return m_A->count(annaDevices.arg(m_SpaceA)) == 2 && m_B->count(annaDevices.arg(m_SpaceB)) == 2;
    }),
        qPrintable(m_A->rows(QStringLiteral(
                                 "SELECT d.SpaceID, u.UserName, d.DeviceStatus FROM tbl_device d, tbl_user u "
                                 "WHERE d.UserID = u.ID"))
                       .join(QLatin1Char(';'))));
    QCOMPARE(
        m_A->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'anna'")
                       .arg(m_SpaceA)),
        1);
    QVERIFY2(m_Road.waitForNames(*m_PersonB, {QLatin1String(cSpace)},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("welcome.txt")); }),
        qPrintable(m_PersonB->error()));
    QVERIFY(m_PersonB->picture(m_Road.step(QStringLiteral("joined")), QLatin1String(cRoadMain)));
}

void TstE2EGuiMembers::filesAndACommentShowOnTheOthers()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &a = *m_PersonA;
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/notes.txt"), "first words\n"));
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/docs/plan.txt"), "the plan\n"));
    QVERIFY2(m_Road.scanFromTheWindow(a, QLatin1String(cSpace)), qPrintable(a.error()));
    for (CPerson *person : {m_PersonC.get(), m_PersonB.get()})
        QVERIFY2(m_Road.waitForNames(*person, {QLatin1String(cSpace)},
                     [](const QStringList &shown) {
                         return shown.contains(QLatin1String("notes.txt"))
                             && shown.contains(QLatin1String("docs"));
                     }),
            qPrintable(person->error()));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_C, m_SpaceC, cRoadSyncBoundMs, why), qPrintable(why));

    // A comments on the file's version.
    QVERIFY2(a.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles),
                 {QLatin1String(cSpace), QStringLiteral("notes.txt")}),
        qPrintable(a.error()));
    QVERIFY2(a.trigger(QStringLiteral("actnFileAddComment")), qPrintable(a.error()));
    const QString dialog = QStringLiteral("CDialogVersionMessage");
    const QString comment = QStringLiteral("Read this first, bert");
    QVERIFY2(a.waitForWindow(dialog), qPrintable(a.error()));
    QVERIFY2(a.type(dialog, QStringLiteral("txtEditVersionMessage"), comment), qPrintable(a.error()));
    QVERIFY(a.picture(m_Road.step(QStringLiteral("comment-dialog")), dialog));
    QVERIFY2(a.click(dialog, QStringLiteral("pshBtnSend")), qPrintable(a.error()));
    QVERIFY2(a.waitWindowGone(dialog), qPrintable(a.error()));

    // C's versions list shows it under the file's version, with its writer.
    CPerson &c = *m_PersonC;
    QString shown;
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        const QList<QStringList> versions
            = m_Road.versionRows(c, QLatin1String(cSpace), QStringLiteral("notes.txt"));
        const QList<QStringList> files = c.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions));
        QStringList texts;
        for (const QStringList &version : versions) {
            texts << version.join(QLatin1Char('|'));
            for (const QStringList &meta : c.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions),
                     {files.value(0).value(0), version.value(0)})) {
                texts << meta.join(QLatin1Char('|'));
                if (meta.value(0) == QLatin1String("Comment (anna)") && meta.value(1) == comment)
                    return true;
            }
        }
        shown = texts.join(QStringLiteral("; "));
        return false;
    }),
        qPrintable(
            QStringLiteral("C's versions list: ") + shown + QStringLiteral(" / ") + m_Road.versionsText(c)));
    QVERIFY(c.picture(m_Road.step(QStringLiteral("comment-on-c")), QLatin1String(cRoadMain)));
}

void TstE2EGuiMembers::moveByDragAndDrop()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &b = *m_PersonB;
    QVERIFY2(m_Road.waitForNames(b, {QLatin1String(cSpace), QStringLiteral("docs")},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("plan.txt")); }),
        qPrintable(b.error()));
    QVERIFY2(b.gui(QJsonObject {{"action", "drag"}, {"window", cRoadMain}, {"name", cRoadFiles},
                       {"path", QJsonArray {cSpace, "notes.txt"}}, {"to", QJsonArray {cSpace, "docs"}}})
                 .value(QStringLiteral("ok"))
                 .toBool(),
        qPrintable(b.error()));
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        return QFileInfo(m_RootA + QStringLiteral("/docs/notes.txt")).isFile()
            && !QFileInfo::exists(m_RootA + QStringLiteral("/notes.txt"));
    }),
        qPrintable(QDir(m_RootA).entryList().join(QLatin1Char(' '))));
    QCOMPARE(fileContent(m_RootA + QStringLiteral("/docs/notes.txt")), QByteArray("first words\n"));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cRoadSyncBoundMs, why), qPrintable(why));
    QVERIFY2(m_Road.waitForNames(b, {QLatin1String(cSpace), QStringLiteral("docs")},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("notes.txt")); }),
        qPrintable(b.error()));
    QVERIFY(b.picture(m_Road.step(QStringLiteral("moved-on-b")), QLatin1String(cRoadMain)));
    QVERIFY(m_PersonA->picture(m_Road.step(QStringLiteral("moved-on-a")), QLatin1String(cRoadMain)));
}

void TstE2EGuiMembers::removedMemberStopsReceiving()
{
    QVERIFY(m_SpaceC != 0);
    CPerson &a = *m_PersonA;
    CPerson &c = *m_PersonC;
    // The members of the space chosen in the tree show in the side window's members list; the
    // person picks bert there and removes him.
    QVERIFY2(a.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), {QLatin1String(cSpace)}),
        qPrintable(a.error()));
    const QString side = QStringLiteral("FormMainSideWindow");
    const QString list = QStringLiteral("trViewSpaceUsers");
    QString members;
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        members.clear();
        for (const QStringList &row : a.rows(side, list))
            members += row.join(QLatin1Char('|')) + QStringLiteral("; ");
        return members.contains(QLatin1String("bert"));
    }),
        qPrintable(QStringLiteral("A's members: ") + members + a.error()));
    QVERIFY2(a.chooseRow(side, list, {QStringLiteral("bert")}), qPrintable(a.error()));
    QVERIFY(a.picture(m_Road.step(QStringLiteral("members")), side));
    QVERIFY(a.picture(m_Road.step(QStringLiteral("members")), QLatin1String(cRoadMain)));
    QVERIFY2(a.trigger(QStringLiteral("actnUserKickMember")), qPrintable(a.error()));
    const QString kicked
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'bert' "
                         "AND UserStatus = %2")
              .arg(m_SpaceA)
              .arg(cMemberKicked);
    QVERIFY2(m_Road.waitWhileSyncing([&]() { return m_A->count(kicked) == 1 && m_A->queuesEmpty(m_SpaceA); }),
        qPrintable(m_A->rows(QStringLiteral("SELECT SpaceID, UserName, UserStatus FROM tbl_user"))
                       .join(QLatin1Char(';'))
            + m_A->diagnostics()));

    // C's window says why the space went.
    const QString why = E2E::shown("User %1 hat Sie aus dem Space %2 entfernt.")
                            .arg(QStringLiteral("anna"), QLatin1String(cSpace));
    QVERIFY2(c.waitForText(
                 QStringLiteral("msgBoxNotice"), QStringLiteral("qt_msgbox_label"),
                 [&why](const QString &text) { return text.contains(why); }, cRoadSyncBoundMs),
        qPrintable(c.error() + m_C->diagnostics()));
    QVERIFY(c.picture(m_Road.step(QStringLiteral("notice-on-c")), QStringLiteral("msgBoxNotice")));
    QVERIFY2(m_Road.waitForNames(
                 c, {}, [](const QStringList &shown) { return !shown.contains(QLatin1String(cSpace)); }),
        qPrintable(c.error()));
    QVERIFY(c.picture(m_Road.step(QStringLiteral("removed-on-c")), QLatin1String(cRoadMain)));

    // A file A makes afterwards reaches B (so A's package is on the depot and read), never C.
    QVERIFY(E2E::writeUserFile(m_RootA + QStringLiteral("/after.txt"), "after the removal\n"));
    QVERIFY2(m_Road.scanFromTheWindow(a, QLatin1String(cSpace)), qPrintable(a.error()));
    QVERIFY2(m_Road.waitWhileSyncing([&]() {
        return m_A->queuesEmpty(m_SpaceA) && QFileInfo(m_RootB + QStringLiteral("/after.txt")).isFile();
    }),
        qPrintable(m_A->queueSummary(m_SpaceA)));
    QString sameWhy;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cRoadSyncBoundMs, sameWhy),
        qPrintable(sameWhy));
    // C has taken in everything it could meanwhile: nothing of the space is left there.
    QVERIFY2(m_Road.waitWhileSyncing([&]() { return m_C->queuesEmpty(); }), qPrintable(m_C->queueSummary()));
    QVERIFY(!QFileInfo::exists(m_RootC + QStringLiteral("/after.txt")));
    QCOMPARE(m_C->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE Name = 'after.txt'")), 0);
    QCOMPARE(m_C->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), 0);
    QVERIFY(c.picture(m_Road.step(QStringLiteral("after-on-c")), QLatin1String(cRoadMain)));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TstE2EGuiMembers test;
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2eguimembers.moc"
