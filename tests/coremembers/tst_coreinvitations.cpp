// Received invitations on a core without GUI over the private database, with a fake invitation
// sender in place of the real one: the list only, or automatic acceptance (joined) and refusal
// (sent to the inviter the stored row names); accepting writes the access file from the document
// (defaults for missing numbers, an unreadable file kept) and keeps the invitation when the space
// cannot be made; declining deletes it and hands a copy to the sender.
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "MemberRightsSupport.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "RegServerCom/InvitationInfo.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "core/CRegServerThreads.h"
#include "dbapi/CDBAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Lifts the core's protected invitation slots into reach; never made.
struct CCoreInvitationSlots : public CCore
{
    using CCore::onAcceptMessage;
    using CCore::onGotInvitation;
    using CCore::onReadyToJoinSpace;
    using CCore::onRefuseMessage;
};

// Takes the place of the invitation sender: keeps what a refusal would send and releases it.
class CFakeInvitationSender : public QObject
{
public:
    // Takes over the record and must release it, or the count of live objects in cleanup() would
    // no longer match.
    void onRefuseInvitation(InvitationInfo *info)
    {
        refusals << QStringLiteral("%1|%2|%3|%4")
                        .arg(info->invitationID)
                        .arg(info->globalSpaceID, info->inviterName, info->inviterRegServer);
        IGuardedEmit::deleteEvent(info);
    }
    QStringList refusals;
};

// The fields of an invitation document, with defaults that make an acceptable one. A test changes
// what it is about and calls xml() afterwards; text made earlier does not follow later changes.
struct SInvitationDoc
{
    QString name;
    QString globalID;
    QString url = QStringLiteral("qv2://user:pw@127.0.0.1:8080/spaces/");
    QString owner = QStringLiteral("anna::reg");
    // 1024 + 1, fewer rights than the 2047 offered in the join test at the end.
    QString rights = QStringLiteral("1025");
    QString key = QStringLiteral("space-key-of-thirty-two-bytes-32");
    // Written only when not null.
    QString authentication;
    QString logPageSize;
    QString versionCount;

    QString xml() const
    {
        QString text = QStringLiteral("<Invitation><Command>1</Command>");
        // Null and empty differ: a null value leaves the element out, an empty one would still
        // write it. Escaping keeps characters such as "<" and "&" in a value from breaking the
        // XML, and passing tag and value together keeps a "%1" inside a value as it is.
        const auto add = [&text](const char *tag, const QString &value) {
            if (value.isNull())
                return;
            text += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), value.toHtmlEscaped());
        };
        add("SpaceName", name);
        add("GlobalSpaceID", globalID);
        add("SpaceURL", url);
        add("SpaceKey", key);
        add("GlobalOwnerID", QStringLiteral("OWNER-ID"));
        add("GlobalOwnerName", owner);
        add("SpacePassword", QStringLiteral("space-password"));
        add("SpaceVersionRegular", QStringLiteral("1001"));
        add("SpaceVersion", QStringLiteral("1000"));
        add("SpaceType", QStringLiteral("1"));
        add("SpaceRights", rights);
        add("OriginalName", name);
        add("Authentication", authentication);
        add("LogPageSize", logPageSize);
        add("VersionCount", versionCount);
        return text + QStringLiteral("</Invitation>");
    }
};

} // namespace

// One core and one database serve all tests, so spaces and rows pile up from test to test. Each
// test therefore works with names of its own from doc() and counts by id or compares with a count
// taken before. Switches that a test may change are put back in init().
class TstCoreInvitations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void gotInvitation_data();
    void gotInvitation();
    void acceptWritesTheAccessFile_data();
    void acceptWritesTheAccessFile();
    void acceptRefusals_data();
    void acceptRefusals();
    void unreadableAccessFileIsKept();
    void missingDefaultFolderKeepsTheInvitation();
    void failedCreationKeepsTheInvitation();
    void declineSendsTheRefusal();
    void acceptedInvitationCapsTheJoin();

private:
    SInvitationDoc doc(const char *name) const;
    unsigned int storeInvitation(const SInvitationDoc &d, unsigned int kind, const QString &inviter);
    qlonglong invitationRows(unsigned int id) const
    {
        return m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_invitation WHERE ID = %1").arg(id));
    }
    qlonglong spaceRows(const QString &globalID) const
    {
        return m_F->db().count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE GlobalID = '%1'").arg(globalID));
    }
    // The caller gets a new object and passes it to a slot of the core, which sees to its release;
    // it must not be used after that.
    InvitationInfo *record(unsigned int id, const SInvitationDoc &d, unsigned int kind = 1) const;
    // The path follows from the owner, the space name and today's date, so ask for it only once
    // those fields of the document are final.
    QString accessPathOf(const SInvitationDoc &d) const
    {
        return CPSSFile::createPssFilePath(CCore::invitationOwnerName(d.owner), d.name, QDate::currentDate());
    }
    // Goes through the settings, not the core, and so outlasts a test; init() and
    // cleanupTestCase() switch it off again.
    void setAutoAccept(bool on)
    {
        CIniFileSettings::instance()->writeUiSettings(
            QStringLiteral("dialogs"), {{QStringLiteral("autoAcceptInvitations"), on}});
    }
    // Naming the slot through the derived struct gets past its protection, yet the pointer still
    // has the type of a CCore member, so the core needs no cast. With an empty path the core
    // chooses the access file's name itself.
    void accept(InvitationInfo *info, const QString &path)
    {
        void (CCore::*slot)(InvitationInfo *, QString) = &CCoreInvitationSlots::onAcceptMessage;
        (m_F->core()->*slot)(info, path);
    }

    std::unique_ptr<MemberRightsTest::CCoreOverDatabase> m_F;
    CFakeInvitationSender m_Sender;
    int m_LiveBefore = 0;
    QStringList m_Boxes;
    // Filled along with the access files as invitations are stored, so that cleanupTestCase() can
    // remove what joins leave on disk.
    QStringList m_GlobalIDs;
    QStringList m_AccessFiles;
};

void TstCoreInvitations::initTestCase()
{
    m_F = std::make_unique<MemberRightsTest::CCoreOverDatabase>("coreinvitations", QStringLiteral("bert"));
    QVERIFY(m_F->isValid());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEVINVITED"));
    m_F->reloadModel();
    CIniFileSettings::instance()->setOnlineState(true);
    CNetworkSettings::instance()->reinit();
    // The fake takes the real sender's place.
    QVERIFY(QObject::disconnect(m_F->core(), SIGNAL(doRefuseInvitation(InvitationInfo *)),
        CCoreTestAccess::regServerThreads(m_F->core()), SIGNAL(doRefuseInvitation(InvitationInfo *))));
    // A direct connection, so the refusal is recorded by the time the core's slot returns. The
    // forward to the real sender is cut first because this receiver releases the record.
    QVERIFY(connect(m_F->core(), &CCore::doRefuseInvitation, &m_Sender,
        &CFakeInvitationSender::onRefuseInvitation, Qt::DirectConnection));
    // Join messages end here: the event is released at once so that it does not count as a live
    // object.
    QVERIFY(connect(
        m_F->core(), &CCore::doJoinMessage, this, [](AEvent *event) { IGuardedEmit::deleteEvent(event); },
        Qt::DirectConnection));
    // Boxes are recorded as "title|text|type" and answered immediately with 0x400, so no test
    // waits for a click. The direct connection is what carries the answer back to the core.
    QVERIFY(connect(
        m_F->core(), &CCore::doShowMessageBox, this,
        [this](QString title, QString msg, int type, int) {
            m_Boxes << QStringLiteral("%1|%2|%3").arg(title, msg).arg(type);
            return 0x400;
        },
        Qt::DirectConnection));
    // Taken last, so that guarded objects which came with the set-up belong to the baseline and
    // not to the first test.
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreInvitations::cleanupTestCase()
{
    for (const QString &path : qAsConst(m_AccessFiles))
        QFile::remove(path);
    // Whole folders are deleted by these names, so an entry must be neither empty nor a path. The
    // ids come from doc(); acceptRefusals() puts in its "../../etc" only after storeInvitation()
    // has noted the original.
    for (const QString &globalID : qAsConst(m_GlobalIDs))
        QDir(CArchiveManager::getLocalArchiveFolder(true, false) + globalID).removeRecursively();
    setAutoAccept(false);
    // The core and its database go last, after the settings and folders above have been dealt
    // with.
    m_F.reset();
}

void TstCoreInvitations::init()
{
    m_Boxes.clear();
    m_Sender.refusals.clear();
    setAutoAccept(false);
    // Set again for each test because missingDefaultFolderKeepsTheInvitation() points the setting
    // at a folder that does not exist.
    const QString defaults = m_F->dir().filePath(QStringLiteral("default/"));
    QVERIFY(QDir().mkpath(defaults));
    CIniFileSettings::instance()->setDefaultSpacesPath(defaults);
}

void TstCoreInvitations::cleanup()
{
    // Runs after each test and each data row: records and events made in between must all have
    // been released, on paths that refuse as well as on those that join.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

SInvitationDoc TstCoreInvitations::doc(const char *name) const
{
    SInvitationDoc d;
    // For "got1" in process 4711 this gives the name "got1-4711" and the global id
    // "GINVgot1X4711".
    d.name = QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
    d.globalID = QStringLiteral("GINV%1X%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
    return d;
}

unsigned int TstCoreInvitations::storeInvitation(
    const SInvitationDoc &d, unsigned int kind, const QString &inviter)
{
    // Noted before the insert, so leftovers are removed even if it fails. Owner and name must be
    // set by now, since the path noted is built from them.
    m_GlobalIDs << d.globalID;
    m_AccessFiles << accessPathOf(d);
    unsigned int id = 0;
    // The same 7 stands in record() and in the calls of onGotInvitation, so that row, record and
    // message agree.
    if (!m_F->db().api().insertInvitation(7, QStringLiteral("reg"), d.xml(), kind, d.name, inviter,
            d.globalID, QDateTime::currentDateTimeUtc(), id))
        return 0;
    return id;
}

InvitationInfo *TstCoreInvitations::record(unsigned int id, const SInvitationDoc &d, unsigned int kind) const
{
    auto *info = new InvitationInfo;
    info->invitationID = id;
    // The kind may differ from the one in the stored row; acceptRefusals() uses this to offer kind
    // 2 for a row stored as kind 1.
    info->invitationType = kind;
    info->spaceName = d.name;
    info->globalSpaceID = d.globalID;
    // A copy of the document as it is now. Whoever changes the document later has to set this text
    // again.
    info->invitationText = d.xml();
    info->serverMessageID = 7;
    // Names the existing folder even in the test with the missing default path, which still
    // expects the error: a good folder here does not make up for a bad setting.
    info->spaceFolder = m_F->dir().filePath(QStringLiteral("default/"));
    info->inviterName = QStringLiteral("anna");
    info->inviterRegServer = QStringLiteral("reg");
    return info;
}

void TstCoreInvitations::gotInvitation_data()
{
    QTest::addColumn<bool>("autoAccept");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("wellFormed");
    // Expected: list shown, refusals sent, space joined, invitation row still there.
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("refused");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<bool>("kept");

    const QString qv2 = QStringLiteral("qv2://user:pw@127.0.0.1:8080/spaces/");
    QTest::newRow("automatic acceptance off: the list only")
        << false << 1 << true << qv2 << true << 1 << 0 << false << true;
    // Accepting uses up the stored row, and the list is not announced because nothing is left to
    // ask the user.
    QTest::newRow("kind 1 accepted") << true << 1 << true << qv2 << true << 0 << 0 << true << false;
    QTest::newRow("kind 15 declined") << true << 15 << true << qv2 << true << 0 << 1 << false << false;
    // The message text alone is enough to join. The last column is not compared here, as there is
    // no row to look for.
    QTest::newRow("not stored: accepted") << true << 1 << false << qv2 << true << 0 << 0 << true << false;
    QTest::newRow("unsupported scheme: nothing")
        << true << 1 << true << QStringLiteral("ftp://127.0.0.1/") << true << 0 << 0 << false << true;
    QTest::newRow("no scheme: nothing")
        << true << 1 << true << QStringLiteral("127.0.0.1/spaces") << true << 0 << 0 << false << true;
    // Only the message handed over is broken; the stored row still holds the complete document.
    QTest::newRow("no XML: nothing") << true << 1 << true << qv2 << false << 0 << 0 << false << true;
}

void TstCoreInvitations::gotInvitation()
{
    QFETCH(bool, autoAccept);
    QFETCH(int, kind);
    QFETCH(bool, stored);
    QFETCH(QString, url);
    QFETCH(bool, wellFormed);
    QFETCH(int, listed);
    QFETCH(int, refused);
    QFETCH(bool, joined);
    QFETCH(bool, kept);
    static int row = 0;
    // The counter is static because the function runs once per data row, and each run needs a
    // space the database does not know yet.
    SInvitationDoc d = doc(QByteArray("got" + QByteArray::number(++row)).constData());
    d.url = url;
    const QString text = wellFormed ? d.xml() : QStringLiteral("<Invitation><SpaceName>x");
    // A row of another space that has no bearing on this one.
    QVERIFY(storeInvitation(
        doc(QByteArray("other" + QByteArray::number(row)).constData()), 15, QStringLiteral("x")));
    // For the case without a row: an id far above those the few stored invitations get.
    unsigned int id = 900000 + row;
    if (stored) {
        id = storeInvitation(d, unsigned(kind), QStringLiteral("anna"));
        QVERIFY(id);
    } else {
        // storeInvitation() is skipped here, so the files and folder a join leaves have to be
        // noted by hand.
        m_GlobalIDs << d.globalID;
        m_AccessFiles << accessPathOf(d);
    }
    setAutoAccept(autoAccept);
    // Created after the set-up and before the call, so the spies count only what this message sets
    // off.
    QSignalSpy list(m_F->core(), &CCore::doGotInvitation);
    QSignalSpy tryJoin(m_F->core(), &CCore::doTryJoinSpace);

    (m_F->core()->*&CCoreInvitationSlots::onGotInvitation)(id, 7, text);

    QCOMPARE(list.count(), listed);
    QCOMPARE(m_Sender.refusals.size(), refused);
    // The other row names "x" as its inviter, so a refusal built from the wrong row would show up
    // here.
    if (refused)
        QCOMPARE(m_Sender.refusals.first(), QStringLiteral("%1|%2|anna|reg").arg(id).arg(d.globalID));
    QCOMPARE(spaceRows(d.globalID), joined ? 1 : 0);
    QCOMPARE(tryJoin.count(), joined ? 1 : 0);
    if (stored)
        QCOMPARE(invitationRows(id), kept ? 1 : 0);
    QCOMPARE(m_Boxes, QStringList());
}

void TstCoreInvitations::acceptWritesTheAccessFile_data()
{
    QTest::addColumn<QString>("authentication");
    QTest::addColumn<QString>("logPageSize");
    QTest::addColumn<QString>("versionCount");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    // The expected numbers, in the order authentication, log page size, version count.
    QTest::addColumn<QList<quint32>>("numbers");

    QTest::newRow("numbers absent: defaults")
        << QString() << QString() << QString() << QStringLiteral("anna::reg") << QString()
        << QList<quint32>({1, 2000, 4294967295u});
    QTest::newRow("numbers given") << QStringLiteral("2") << QStringLiteral("500") << QStringLiteral("12")
                                   << QStringLiteral("anna") << QString() << QList<quint32>({2, 500, 12});
    // A page size of 0 is not written; the access file reads its default back.
    QTest::newRow("no numbers count as 0")
        << QStringLiteral("x") << QStringLiteral("y") << QStringLiteral("0") << QStringLiteral("anna::a::b")
        << QString() << QList<quint32>({0, 2000, 4294967295u});
    // Names from the document become one file name in the access folder.
    QTest::newRow("hostile names") << QString() << QString() << QString() << QStringLiteral("../../x::reg")
                                   << QStringLiteral("../up/..") << QList<quint32>({1, 2000, 4294967295u});
}

void TstCoreInvitations::acceptWritesTheAccessFile()
{
    QFETCH(QString, authentication);
    QFETCH(QString, logPageSize);
    QFETCH(QString, versionCount);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QList<quint32>, numbers);
    static int row = 0;
    SInvitationDoc d = doc(QByteArray("file" + QByteArray::number(++row)).constData());
    // The unique part stays at the end, so a name such as "../up/..file4-4711" still belongs to
    // one row only.
    if (!name.isEmpty())
        d.name = name + d.name;
    d.authentication = authentication;
    d.logPageSize = logPageSize;
    d.versionCount = versionCount;
    d.owner = owner;
    const unsigned int id = storeInvitation(d, 1, QStringLiteral("anna"));
    QVERIFY(id);

    accept(record(id, d), QString());

    // Named after the owner's name before "::", the space name and today.
    const QString path = accessPathOf(d);
    // Holds for the owner "../../x" and the name "../up/.." as well: the file has to lie directly
    // in the access folder.
    QCOMPARE(QFileInfo(path).absolutePath() + QLatin1Char('/'), QV2GlobalData()->localPSSFileFolder(true));
    // The owner is cut at the first "::", so "anna::a::b" also gives a file name beginning with
    // "anna_".
    if (name.isEmpty())
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("anna_") + d.name + QLatin1Char('_')));
    std::unique_ptr<CPSSFile> pss(CPSSFile::readFromFile(path));
    QVERIFY(pss);
    QCOMPARE(pss->m_SpaceName, d.name);
    QCOMPARE(pss->m_GlobalSpaceID, d.globalID);
    QCOMPARE(pss->m_SpaceKey, QByteArray("space-key-of-thirty-two-bytes-32"));
    QCOMPARE(pss->m_SpaceRights, 1025u);
    // The file keeps the owner in full, with what follows "::", although only the first part goes
    // into its name.
    QCOMPARE(pss->m_GlobalOwnerName, owner);
    // Absent and unreadable are not the same: without the element authentication is 1, with "x" it
    // is 0. The page size "y" also turns into 0 and reads back as 2000, while a version count of
    // "0" becomes 4294967295, the largest 32-bit value.
    QCOMPARE(QList<quint32>({pss->m_Authentication, pss->m_LogPageSize, pss->m_VersionCount}), numbers);
    QCOMPARE(spaceRows(d.globalID), 1);
    QCOMPARE(invitationRows(id), 0);
}

void TstCoreInvitations::acceptRefusals_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<bool>("kept");

    // "OK" leaves the document as it is. A text starting with "url:", "key:" or "rights:" replaces
    // that field, "noname" takes the name out, and anything else becomes the whole invitation
    // text.
    const QString fine = QStringLiteral("OK");
    // A kind that cannot be accepted leaves the row alone, whereas the unusable documents below
    // cost the invitation its row.
    QTest::newRow("kind 2 is not accepted") << 2 << fine << fine << true;
    QTest::newRow("no XML: deleted") << 1 << QStringLiteral("<x") << fine << false;
    QTest::newRow("unsafe global id: deleted") << 1 << fine << QStringLiteral("../../etc") << false;
    QTest::newRow("no space name: deleted") << 15 << QStringLiteral("noname") << fine << false;
    // What a password taken by chance opens to, or a member sent: no depot, key or rights.
    QTest::newRow("an address of garbage: deleted")
        << 1 << QStringLiteral("url:\u00e4\u0007\u00c3(") << fine << false;
    QTest::newRow("an address without host: deleted")
        << 1 << QStringLiteral("url:dav:///spaces/") << fine << false;
    QTest::newRow("a key of garbage: deleted") << 1 << QStringLiteral("key:\u00fe\u0001x") << fine << false;
    QTest::newRow("rights of garbage: deleted") << 15 << QStringLiteral("rights:1x\u00f7") << fine << false;
}

void TstCoreInvitations::acceptRefusals()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, globalID);
    QFETCH(bool, kept);
    static int row = 0;
    SInvitationDoc d = doc(QByteArray("refused" + QByteArray::number(++row)).constData());
    // Stored while the document is still intact, so the row itself is good and only the record
    // handed over is spoilt.
    const unsigned int id = storeInvitation(d, 1, QStringLiteral("anna"));
    QVERIFY(id);
    if (globalID != QLatin1String("OK"))
        d.globalID = globalID;
    InvitationInfo *info = record(id, d, unsigned(kind));
    const QString element = text.section(QLatin1Char(':'), 0, 0);
    const QString content = text.section(QLatin1Char(':'), 1);
    if (text == QLatin1String("noname")) {
        // A cleared string is null, so xml() leaves out both SpaceName and OriginalName.
        d.name.clear();
        info->invitationText = d.xml();
    } else if (element == QLatin1String("url") || element == QLatin1String("key")
        || element == QLatin1String("rights")) {
        (element == QLatin1String("url")          ? d.url
                : element == QLatin1String("key") ? d.key
                                                  : d.rights)
            = content;
        // record() copied the text before the field was changed, so it is made anew; otherwise the
        // good document would be accepted.
        info->invitationText = d.xml();
    } else if (text != QLatin1String("OK")) {
        info->invitationText = text;
    }
    // Counts all spaces, since earlier tests have left theirs and a space made under an unexpected
    // id should be noticed too.
    const qlonglong spacesBefore = m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space"));

    accept(info, QString());

    QCOMPARE(invitationRows(id), kept ? 1 : 0);
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), spacesBefore);
    // Without a space name there is no file name to look for.
    if (!d.name.isEmpty())
        QVERIFY(!QFileInfo::exists(accessPathOf(d)));
}

void TstCoreInvitations::unreadableAccessFileIsKept()
{
    SInvitationDoc d = doc("unreadable");
    const unsigned int id = storeInvitation(d, 1, QStringLiteral("anna"));
    QVERIFY(id);
    const QString path = m_F->dir().filePath(QStringLiteral("chosen.pss"));
    QVERIFY(TestSupport::writeFile(path, "no access file"));

    // The path chosen by the caller is used this time, and the file already there must not be
    // overwritten from the document.
    accept(record(id, d), path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("no access file"));
    // The creation from that file fails: the invitation waits for another answer.
    QCOMPARE(spaceRows(d.globalID), 0);
    QCOMPARE(invitationRows(id), 1);
}

void TstCoreInvitations::missingDefaultFolderKeepsTheInvitation()
{
    SInvitationDoc d = doc("nofolder");
    const unsigned int id = storeInvitation(d, 1, QStringLiteral("anna"));
    QVERIFY(id);
    CIniFileSettings::instance()->setDefaultSpacesPath(m_F->dir().filePath(QStringLiteral("missing/")));

    accept(record(id, d), QString());

    // Exactly one box, of type 1, and its text is compared word for word, so rewording it in the
    // core means changing it here.
    QCOMPARE(m_Boxes,
        QStringList({QStringLiteral("QV Error|Your selected Space default path is not reachable.\n"
                                    "Please change your settings!|1")}));
    QCOMPARE(spaceRows(d.globalID), 0);
    QCOMPARE(invitationRows(id), 1);

    // Once the folder is right, accepting again joins.
    CIniFileSettings::instance()->setDefaultSpacesPath(m_F->dir().filePath(QStringLiteral("default/")));
    // The first record was given up to the core, so the second attempt needs a new one for the
    // same stored row.
    accept(record(id, d), QString());
    QCOMPARE(spaceRows(d.globalID), 1);
    QCOMPARE(invitationRows(id), 0);
}

void TstCoreInvitations::failedCreationKeepsTheInvitation()
{
    // The space is here already: its creation is refused, and the invitation stays for the list.
    SInvitationDoc d = doc("twice");
    const unsigned int first = storeInvitation(d, 1, QStringLiteral("anna"));
    QVERIFY(first);
    accept(record(first, d), QString());
    QCOMPARE(spaceRows(d.globalID), 1);
    // A second row for the same space with an id of its own; the first row went when the space was
    // joined.
    const unsigned int again = storeInvitation(d, 1, QStringLiteral("anna"));
    QVERIFY(again);
    // Only boxes from the second attempt are to be counted below.
    m_Boxes.clear();

    accept(record(again, d), QString());

    QCOMPARE(m_Boxes.size(), 1);
    QCOMPARE(spaceRows(d.globalID), 1);
    QCOMPARE(invitationRows(again), 1);
}

void TstCoreInvitations::declineSendsTheRefusal()
{
    SInvitationDoc d = doc("declined");
    const unsigned int id = storeInvitation(d, 15, QStringLiteral("anna"));
    QVERIFY(id);

    (m_F->core()->*&CCoreInvitationSlots::onRefuseMessage)(record(id, d, 15));

    QCOMPARE(invitationRows(id), 0);
    // The inviter is the one set in record(), as this slot gets a finished record and not just the
    // message text.
    QCOMPARE(m_Sender.refusals, QStringList({QStringLiteral("%1|%2|anna|reg").arg(id).arg(d.globalID)}));
    QCOMPARE(spaceRows(d.globalID), 0);

    // A second answer to the same invitation finds no row: logged, and sent all the same.
    (m_F->core()->*&CCoreInvitationSlots::onRefuseMessage)(record(id, d, 15));
    // The row is gone since the first answer, so the refusal cannot depend on finding it.
    QCOMPARE(m_Sender.refusals.size(), 2);
}

void TstCoreInvitations::acceptedInvitationCapsTheJoin()
{
    // The whole road: accepted automatically, then the engine offers more than the invitation gave.
    SInvitationDoc d = doc("road");
    // Same as the default, but written out because the last comparison rests on it.
    d.rights = QStringLiteral("1025");
    const unsigned int id = storeInvitation(d, 1, QStringLiteral("anna"));
    QVERIFY(id);
    setAutoAccept(true);
    // Must exist before the invitation arrives: the signal's first argument is the only place
    // where the test learns the new space's id.
    QSignalSpy tryJoin(m_F->core(), &CCore::doTryJoinSpace);
    (m_F->core()->*&CCoreInvitationSlots::onGotInvitation)(id, 7, d.xml());
    QCOMPARE(tryJoin.count(), 1);
    const quint32 spaceID = tryJoin.first().first().toUInt();
    // The log named the owner before the marker.
    QVERIFY(m_F->addMember(spaceID, QStringLiteral("anna"), QStringLiteral("U-ANNA"), 2047, 0));

    (m_F->core()->*&CCoreInvitationSlots::onReadyToJoinSpace)(
        spaceID, CRightMap::ERightFlags(2047), QString());

    // Offered 2047 (1024 + 512 and so on down to 1), invited with 1025 (1024 + 1): the active row
    // of the local user "bert" must hold 1025, so the invitation limits what the join may grant.
    QCOMPARE(m_F->db().rows(
                 QStringLiteral("SELECT UserType FROM tbl_user WHERE SpaceID = %1 AND UserName = 'bert' "
                                "AND UserStatus = 0")
                     .arg(spaceID)),
        QStringList({QStringLiteral("1025")}));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TstCoreInvitations)
#include "tst_coreinvitations.moc"
