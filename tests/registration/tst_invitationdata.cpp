// The invitation records that travel from the member wizard to the invitation sender.

#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CInvitationDocument.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"
#include "TestSupport.h"

#include <QMetaType>
#include <QtTest>

namespace {

CMemberInviteDataWrapper member(const QString &user, const QString &email)
{
    CMemberInviteDataWrapper m;
    m.setUserName(user);
    m.setEMail(email);
    return m;
}

} // namespace

class TstInvitationData : public QObject
{
    Q_OBJECT

private slots:
    void freshRecord();
    void addMember_data();
    void addMember();
    void copiesAreIndependent();
    void copyDataTakesEverything();
    void rightsAreLoggedInFlagNotation();
    void memberAssignmentChangesNothing();
    void memberOutsideTheList();
    void travelsThroughQueuedSignals();
    void invitationDocument_data();
    void invitationDocument();
};

void TstInvitationData::freshRecord()
{
    const CInvitationData data(INV_TYPE_INVITE);
    QCOMPARE(data.getInvitationType(), INV_TYPE_INVITE);
    QCOMPARE(data.getMemberCount(), 0);
    QVERIFY(data.getMessage().isEmpty() && data.getPassword().isEmpty() && data.getSpaceName().isEmpty());
    QVERIFY(data.getCurrentUser().isEmpty() && data.getGlobalSpaceID().isEmpty()
        && data.getShortMessage().isEmpty());
    QCOMPARE(data.getLocalSpaceID(), 0u);
    QVERIFY(!data.getSendSuccess() && !data.isOwnInvitation() && !data.isInviteOwnDevices()
        && !data.isInviteStoreForwardFutureDevices());
    QVERIFY(!data.hasPassword());

    const CMemberInviteDataWrapper fresh;
    QCOMPARE(fresh.getStatus(), 0);
    QCOMPARE(fresh.getLocalUserID(), 0u);
    QCOMPARE(int(fresh.getRights()), 0);
}

void TstInvitationData::addMember_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("count");
    QTest::newRow("differs in case only") << "ALICE"
                                          << "Alice@Example.ORG" << 1;
    QTest::newRow("same user, other address") << "alice"
                                              << "alice@other.org" << 2;
    QTest::newRow("other user, same address") << "bob"
                                              << "alice@example.org" << 2;
}

void TstInvitationData::addMember()
{
    QFETCH(QString, user);
    QFETCH(QString, email);
    QFETCH(int, count);
    CInvitationData data(INV_TYPE_NONE);
    data.addMember(member(QStringLiteral("alice"), QStringLiteral("alice@example.org")));
    data.addMember(member(user, email));
    QCOMPARE(data.getMemberCount(), count);
    QCOMPARE(data.getMembers().first().getUserName(), QStringLiteral("alice"));
}

void TstInvitationData::copiesAreIndependent()
{
    CInvitationData source(INV_TYPE_INVITE_ENCRYPTED);
    source.setPassword(QStringLiteral("pw"));
    source.addMember(member(QStringLiteral("a"), QStringLiteral("a@x")));
    CInvitationData copy(source);
    copy.setPassword(QStringLiteral("other"));
    copy.addMember(member(QStringLiteral("b"), QStringLiteral("b@x")));
    copy.getMemberAt(0).setStatus(3);
    QCOMPARE(source.getPassword(), QStringLiteral("pw"));
    QCOMPARE(source.getMemberCount(), 1);
    QCOMPARE(source.getMemberAt(0).getStatus(), 0);
    QCOMPARE(copy.getMemberCount(), 2);
    QCOMPARE(copy.getMemberAt(0).getStatus(), 3);
}

void TstInvitationData::copyDataTakesEverything()
{
    CInvitationData source(INV_TYPE_INVITE_STOREFORWARD);
    source.setMessage(QStringLiteral("hello"));
    source.setPassword(QStringLiteral("pw"));
    source.setSpaceName(QStringLiteral("Space"));
    source.setLocalSpaceID(42);
    source.setSendSuccess(true);
    source.setCurrentUser(QStringLiteral("me"));
    source.setGlobalSpaceID(QStringLiteral("G1"));
    source.setShortMessage(QStringLiteral("hi"));
    source.setIsOwnInvitation(true);
    source.setIsInviteOwnDevices(true);
    source.setIsInviteStoreForwardFutureDevices(true);
    for (const char *name : {"a", "b", "c"})
        source.addMember(member(QString::fromLatin1(name), QString::fromLatin1(name) + QStringLiteral("@x")));

    CInvitationData target(INV_TYPE_NONE);
    target.addMember(member(QStringLiteral("old"), QStringLiteral("old@x")));
    target.copyData(&source);
    QCOMPARE(target.getMemberCount(), 3);
    QCOMPARE(target.getMemberAt(2).getUserName(), QStringLiteral("c"));
    QCOMPARE(target.getInvitationType(), INV_TYPE_INVITE_STOREFORWARD);
    QCOMPARE(target.getMessage(), QStringLiteral("hello"));
    QCOMPARE(target.getPassword(), QStringLiteral("pw"));
    QCOMPARE(target.getSpaceName(), QStringLiteral("Space"));
    QCOMPARE(target.getLocalSpaceID(), 42u);
    QVERIFY(target.getSendSuccess() && target.isOwnInvitation() && target.isInviteOwnDevices()
        && target.isInviteStoreForwardFutureDevices());
    QCOMPARE(target.getCurrentUser(), QStringLiteral("me"));
    QCOMPARE(target.getGlobalSpaceID(), QStringLiteral("G1"));
    QCOMPARE(target.getShortMessage(), QStringLiteral("hi"));
}

void TstInvitationData::rightsAreLoggedInFlagNotation()
{
    TestSupport::LogCapture log;
    CMemberInviteDataWrapper m;
    m.setRights(QFlags<CRightMap::ERightFlag>(0x1 | 0x4));
    QCOMPARE(int(m.getRights()), 5);
    QVERIFY2(log.contains(QStringLiteral("QFlags(0x1|0x4)")), qPrintable(log.text()));
    QCOMPARE(CMemberInviteDataWrapper::rightsText(QFlags<CRightMap::ERightFlag>(2047)),
        QStringLiteral("QFlags(0x1|0x2|0x4|0x8|0x10|0x20|0x40|0x80|0x100|0x200|0x400)"));
    QCOMPARE(
        CMemberInviteDataWrapper::rightsText(QFlags<CRightMap::ERightFlag>()), QStringLiteral("QFlags()"));
}

void TstInvitationData::memberAssignmentChangesNothing()
{
    TestSupport::LogCapture log;
    CMemberInviteDataWrapper target = member(QStringLiteral("t"), QStringLiteral("t@x"));
    const CMemberInviteDataWrapper source = member(QStringLiteral("s"), QStringLiteral("s@x"));
    target = source;
    QCOMPARE(target.getUserName(), QStringLiteral("t"));
    QVERIFY2(log.contains(QStringLiteral("ASSERT: ")) && log.contains(QStringLiteral("false")),
        qPrintable(log.text()));
}

void TstInvitationData::memberOutsideTheList()
{
    TestSupport::LogCapture log;
    CInvitationData data(INV_TYPE_INVITE);
    data.addMember(member(QStringLiteral("a"), QStringLiteral("a@x")));
    for (const int pos : {-1, 1, 1000}) {
        CMemberInviteDataWrapper &outside = data.getMemberAt(pos);
        QVERIFY(outside.getUserName().isEmpty());
        outside.setUserName(QStringLiteral("scribble"));
    }
    QCOMPARE(data.getMemberCount(), 1);
    QCOMPARE(data.getMemberAt(0).getUserName(), QStringLiteral("a"));
    QVERIFY(data.getMemberAt(5).getUserName().isEmpty());
    QVERIFY(log.contains(QStringLiteral("(pos >= 0) && (pos < m_Members.count())")));
}

class CInvitationEmitter : public QObject
{
    Q_OBJECT
signals:
    void sent(CInvitationData data);
};

void TstInvitationData::travelsThroughQueuedSignals()
{
    registerInvitationMetaTypes();
    QVERIFY(QMetaType::type("CInvitationData") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("CMemberInviteDataWrapper") != QMetaType::UnknownType);
    CInvitationEmitter emitter;
    CInvitationData received(INV_TYPE_NONE);
    QThread thread;
    QObject receiver;
    receiver.moveToThread(&thread);
    connect(
        &emitter, &CInvitationEmitter::sent, &receiver,
        [&received](CInvitationData data) { received.copyData(&data); }, Qt::BlockingQueuedConnection);
    thread.start();
    CInvitationData data(INV_TYPE_INVITE);
    data.addMember(member(QStringLiteral("a"), QStringLiteral("a@x")));
    emit emitter.sent(data);
    thread.quit();
    QVERIFY(thread.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(received.getInvitationType(), INV_TYPE_INVITE);
    QCOMPARE(received.getMemberCount(), 1);
}

void TstInvitationData::invitationDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("extracted");
    QTest::addColumn<int>("command");
    const QByteArray xml
        = "<?xml version=\"1.0\"?><Command>15</Command><UserName>a&amp;b::QuorvexMaster</UserName>";
    const QString good = CInvitationDocument::armour(xml);
    QTest::newRow("armoured") << good << true << 15;
    QTest::newRow("real line breaks")
        << QString(good).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n")) << false << 0;
    QTest::newRow("odd hex") << QString(good).replace(
        QStringLiteral("\\r\\n-----END"), QStringLiteral("a\\r\\n-----END"))
                             << false << 0;
    QTest::newRow("text after the end") << good + QStringLiteral("x") << false << 0;
    QTest::newRow("XML that does not parse") << CInvitationDocument::armour("<Command>1</Comm") << true << 0;
    QTest::newRow("closing the wrapper")
        << CInvitationDocument::armour("<Command>1</Command></document><x>") << true << 0;
    QTest::newRow("too large") << CInvitationDocument::armour(QByteArray(CInvitationDocument::cMaxTextSize,
        'a')) << false << 0;
}

void TstInvitationData::invitationDocument()
{
    QFETCH(QString, text);
    QFETCH(bool, extracted);
    QFETCH(int, command);
    QString stored;
    QCOMPARE(CInvitationDocument::extract(text, stored), extracted);
    CInvitationDocument document;
    const bool loaded = extracted && document.load(stored);
    QCOMPARE(document.command(), command);
    if (command == 15) {
        QVERIFY(loaded);
        QVERIFY(stored.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><document "
                                                "distributor=\"Zek\" version=\"1.0\"><Command>")));
        QCOMPARE(document.value(QStringLiteral("UserName")), QStringLiteral("a&b::QuorvexMaster"));
    }
}

QTEST_MAIN(TstInvitationData)
#include "tst_invitationdata.moc"
