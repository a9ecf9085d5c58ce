// Notices of other members: "the space was deleted on its server" and "the depot's access data
// changed" are taken only for a space known here and only from its owner; every notice, taken or
// refused, leaves the invitation table; a depot change without a depot type changes nothing.
#include "CoreSpacesSupport.h"
#include "IniFile/CGlobalData.h"
#include "core/CCore.h"
#include "dbapi/CDBAPI.h"
#include "spaceFacts/CSpaceController.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Builds notices as small XML texts, stores them as invitations and hands them to the core, then
// checks whether the space changed. The fixture holds one space owned by bob, with carol as a
// second member, and the local user is neither of them. Each row goes the same way: storeNotice()
// files the text, a slot of the core is called with the resulting id, and the tables show whether
// the notice was taken. init() empties the invitations first, so the final count of 0 speaks for
// that one notice.
QString notice(const QString &sender, const QString &globalID, int command, const QString &extra = QString())
{
    // The texts go in unescaped, so callers pass valid XML content. The extra elements are filled
    // in last, so a percent sign in them is not taken for a placeholder.
    return QStringLiteral("<quorvex><UserName>%1</UserName><SpaceTitle>noticed</SpaceTitle><GlobalSpaceID>%2"
                          "</GlobalSpaceID><Command>%3</Command>%4</quorvex>")
        .arg(sender, globalID)
        .arg(command)
        .arg(extra);
}

} // namespace

class TstCoreSpaceMemberNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void spaceDeleted_data();
    void spaceDeleted();
    void depotChanged_data();
    void depotChanged();

private:
    quint32 storeNotice(const QString &text);
    // Counts the whole table, which is enough because init() clears it before each row.
    qlonglong notices() const
    {
        return m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_invitation"));
    }

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    unsigned int m_Space = 0;
    QString m_GlobalID;
    // Goes up with every stored notice, so no two of a run share a message id.
    quint32 m_NextMessage = 1;
};

void TstCoreSpaceMemberNotices::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespacemembernotices");
    QVERIFY(m_F->isValid());
    QV2GlobalData()->setLocalUserName(QStringLiteral("me"));
    // The process id keeps the key file, which is named after this id, apart from that of another
    // run on the same machine.
    m_GlobalID = QStringLiteral("GNOTICE-%1").arg(QCoreApplication::applicationPid());
    m_Space = m_F->addSpace(QStringLiteral("noticed"), m_GlobalID.toLatin1());
    QVERIFY(m_Space);
    // bob owns the space; carol is another member.
    QVERIFY(m_F->db().exec(
        QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                       "GlobalID, UserType, UserStatus) VALUES (%1, 'bob', 'reg', 2, 'USER-BOB', "
                       "2047, 0), (%1, 'carol', 'reg', 3, 'USER-CAROL', 2047, 0)")
            .arg(m_Space)));
    // The owner is kept as the ID of a row in tbl_user, so bob has to be inserted before this.
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_space SET SpaceOwner = (SELECT ID FROM tbl_user WHERE "
                                          "UserName = 'bob') WHERE ID = %1")
                               .arg(m_Space)));
    // The users and the owner were written by plain SQL, past the model, so it is loaded again.
    m_F->reloadModel();
    m_F->core()->addActiveSpacesToHistory();
}

void TstCoreSpaceMemberNotices::cleanupTestCase()
{
    // The key file lies in a folder and not in the test database, so it needs removing on its own.
    QFile::remove(QV2GlobalData()->getLocalRemoteSAKFileFolder(true) + m_GlobalID + QStringLiteral(".sakw"));
    m_F.reset();
}

void TstCoreSpaceMemberNotices::init()
{
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_invitation")));
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_spacemeta")));
    QVERIFY(m_F->setSpace(m_Space, 0, 0));
}

quint32 TstCoreSpaceMemberNotices::storeNotice(const QString &text)
{
    // Remains 0 if no id is handed back, which the callers treat as a failure.
    unsigned int id = 0;
    // Everything but the text and the message id is the same for each row, so a different outcome
    // can only come from the text.
    m_F->db().api().insertInvitation(m_NextMessage++, QStringLiteral("reg"), text, 7,
        QStringLiteral("noticed"), QStringLiteral("bob"), m_GlobalID, QDateTime::currentDateTimeUtc(), id);
    return id;
}

void TstCoreSpaceMemberNotices::spaceDeleted_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<uint>("state");
    QTest::addColumn<QStringList>("meta");

    // Has to be put together exactly as in initTestCase(); otherwise even the owner's rows would
    // name an unknown space.
    const QString gid = QStringLiteral("GNOTICE-%1").arg(QCoreApplication::applicationPid());
    const QStringList taken {"QV2_ERROR_HOST|HOST_ERROR_1024|0"};
    // The sender is written as name::server and matches bob's UserName and RegServerName.
    QTest::newRow("from the owner") << notice("bob::reg", gid, 7) << 1024u << taken;
    // Upper and lower case do not matter, for the name or the server.
    QTest::newRow("owner's name in capitals") << notice("BOB::REG", gid, 7) << 1024u << taken;
    QTest::newRow("from another member") << notice("carol::reg", gid, 7) << 0u << QStringList();
    // The name alone is not enough to count as the owner.
    QTest::newRow("owner's name without server") << notice("bob", gid, 7) << 0u << QStringList();
    QTest::newRow("unknown space") << notice("bob::reg", "GNOTICE-OTHER", 7) << 0u << QStringList();
    // The known id with something in front of it is not the known id: refused like any other
    // unknown space.
    QTest::newRow("hostile space id") << notice("bob::reg", "../" + gid, 7) << 0u << QStringList();
    // Breaks off inside an element, so there is no sender or space to be read.
    QTest::newRow("no XML") << "<quorvex><UserName>bob::reg" << 0u << QStringList();
}

void TstCoreSpaceMemberNotices::spaceDeleted()
{
    QFETCH(QString, message);
    QFETCH(uint, state);
    QFETCH(QStringList, meta);
    const quint32 invID = storeNotice(message);
    QVERIFY(invID);
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onGotSpaceOnServerDeleted", Qt::DirectConnection,
        Q_ARG(quint32, invID), Q_ARG(quint32, 1u), Q_ARG(QString, message)));
    // 1024 if the notice was taken; otherwise the 0 set by init().
    QCOMPARE(m_F->column(m_Space, QStringLiteral("SpaceStatus")), QString::number(state));
    QCOMPARE(m_F->metaRows(m_Space), meta);
    // Taken or refused, the notice is done with.
    QCOMPARE(notices(), 0);
    // The local copy is the member's to decide about.
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(m_Space)), 1);
}

void TstCoreSpaceMemberNotices::depotChanged_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("depot");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("keyFile");

    const QString dav
        = QStringLiteral("<SpaceURL>dav://new.example/depot/</SpaceURL><DepotType>3</DepotType>"
                         "<DepotUserName>bob</DepotUserName><DepotPassword>s3cret</DepotPassword>"
                         "<Authentication>1</Authentication><LogPageSize>500</LogPageSize>");
    const QString personal
        = QStringLiteral("<SpaceURL>new.example:4711</SpaceURL><DepotType>5</DepotType>"
                         "<DepotUserName>bob</DepotUserName><DepotPassword>s3cret</DepotPassword>");
    // Names a new address, so the URL staying as it was shows that the missing type stops the
    // whole change, not just a part of it.
    const QString noType = QStringLiteral("<SpaceURL>dav://new.example/depot/</SpaceURL>"
                                          "<DepotUserName>bob</DepotUserName>");
    QTest::newRow("WebDAV from the owner") << "bob::reg" << dav << true << true;
    // Taken like the WebDAV depot, but type 5 leaves no key file.
    QTest::newRow("personal server from the owner") << "bob::reg" << personal << true << false;
    QTest::newRow("from another member") << "carol::reg" << dav << false << false;
    QTest::newRow("no depot type") << "bob::reg" << noType << false << false;
}

void TstCoreSpaceMemberNotices::depotChanged()
{
    QFETCH(QString, sender);
    QFETCH(QString, depot);
    QFETCH(bool, taken);
    QFETCH(bool, keyFile);
    const QString keyPath
        = QV2GlobalData()->getLocalRemoteSAKFileFolder(true) + m_GlobalID + QStringLiteral(".sakw");
    // A file left by an earlier row would pass for one written by this call.
    QFile::remove(keyPath);
    // Type 2 and the old address occur in none of the notices, so each of them tells a change from
    // none.
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotType = 2, URL = 'old.example/spaces/' WHERE ID = %1")
            .arg(m_Space)));
    m_F->reloadModel();
    const QString message = notice(sender, m_GlobalID, 11, depot);
    const quint32 invID = storeNotice(message);
    QSignalSpy abort(m_F->core(), SIGNAL(doAbortTransfers()));

    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onGotDepotDataChanged", Qt::DirectConnection,
        Q_ARG(quint32, invID), Q_ARG(quint32, 1u), Q_ARG(QString, message)));

    const QString type = m_F->column(m_Space, QStringLiteral("DepotType"));
    // Takes the first character after the opening tag, "3" or "5", so this works for types of one
    // digit only.
    QCOMPARE(type, taken ? depot.section(QStringLiteral("<DepotType>"), 1).left(1) : QStringLiteral("2"));
    QCOMPARE(m_F->column(m_Space, QStringLiteral("URL")).startsWith(QLatin1String("old.example")), !taken);
    // Running transfers are aborted only when the access data really changed.
    QCOMPARE(abort.count(), taken ? 1 : 0);
    QCOMPARE(QFileInfo::exists(keyPath), keyFile);
    QCOMPARE(notices(), 0);
    if (taken) {
        // Stored encrypted, never as the plain password.
        const QString stored = m_F->column(m_Space, QStringLiteral("HEX(DepotPassword)"));
        // An empty value would pass the next check without proving anything, so it is ruled out
        // first.
        QVERIFY(!stored.isEmpty());
        QVERIFY(!QByteArray::fromHex(stored.toLatin1()).contains("s3cret"));
    }
}

QTEST_MAIN(TstCoreSpaceMemberNotices)
#include "tst_corespacemembernotices.moc"
