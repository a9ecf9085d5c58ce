// Bringing a space into use and guarding the actions that need the network: activation writes
// sync status 0 and announces the space; the gate refuses an expired version first and asks to
// go online and to switch the space's transfers on; the depot type follows the address's kind;
// a broken module records its error and clears the host state.
#include "CoreSpacesSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "core/CCore.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CSpaceController.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TstCoreSpaceActivation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void activateSpace();
    void activateUnknownSpace();
    void onlineGate_data();
    void onlineGate();
    void spaceCreatingOpensWizardOnlyThroughGate();
    void depotType_data();
    void depotType();
    void brokenSpace_data();
    void brokenSpace();

private:
    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    unsigned int m_Joined = 0;
    unsigned int m_Enabled = 0;
    unsigned int m_Disabled = 0;
    // The answers the "user" gives, in order; the questions asked.
    QList<int> m_Answers;
    QStringList m_Questions;
};

void TstCoreSpaceActivation::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespaceactivation");
    QVERIFY(m_F->isValid());
    m_Joined = m_F->addSpace(QStringLiteral("joined"), "GSPACE-JOINED", 1);
    m_Enabled = m_F->addSpace(QStringLiteral("enabled"), "GSPACE-ENABLED", 0, true);
    m_Disabled = m_F->addSpace(QStringLiteral("disabled"), "GSPACE-DISABLED", 0, false);
    QVERIFY(m_Joined && m_Enabled && m_Disabled);
    m_F->reloadModel();
    m_F->core()->addActiveSpacesToHistory();
    // Stands in for the main controller's modal box: answers in the emitting call.
    connect(
        m_F->core(), &CCore::doShowMessageBox, this,
        [this](QString title, QString msg, int type, int buttons) {
            Q_UNUSED(buttons);
            m_Questions << title + QLatin1Char('|') + msg + QLatin1Char('|') + QString::number(type);
            return m_Answers.isEmpty() ? 0 : m_Answers.takeFirst();
        },
        Qt::DirectConnection);
}

void TstCoreSpaceActivation::cleanupTestCase()
{
    m_F.reset();
}

void TstCoreSpaceActivation::init()
{
    m_Answers.clear();
    m_Questions.clear();
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_spacemeta")));
}

void TstCoreSpaceActivation::activateSpace()
{
    QVERIFY(!m_F->core()->historyFactory().isActiveSpace(m_Joined));
    QSignalSpy changed(m_F->core(), SIGNAL(doSpacesChanged(quint32)));
    QSignalSpy activated(m_F->core(), SIGNAL(doActivateSpace(quint32)));
    QVERIFY(QMetaObject::invokeMethod(
        m_F->core(), "onActivateSpace", Qt::DirectConnection, Q_ARG(quint32, m_Joined)));

    QCOMPARE(m_F->column(m_Joined, QStringLiteral("SyncStatus")), QStringLiteral("0"));
    CSpaceEntry entry;
    QVERIFY(CExternalSpaceController::instance()->getSpaceEntryCopy(m_Joined, entry));
    QCOMPARE(int(entry.getSyncStatus()), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toUInt(), m_Joined);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toUInt(), m_Joined);
    QVERIFY(m_F->core()->historyFactory().isActiveSpace(m_Joined));
}

void TstCoreSpaceActivation::activateUnknownSpace()
{
    QSignalSpy changed(m_F->core(), SIGNAL(doSpacesChanged(quint32)));
    QSignalSpy activated(m_F->core(), SIGNAL(doActivateSpace(quint32)));
    m_F->core()->activateSpace(99999u);
    QCOMPARE(changed.count() + activated.count(), 0);
    QVERIFY(!m_F->core()->historyFactory().isActiveSpace(99999u));
}

void TstCoreSpaceActivation::onlineGate_data()
{
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("passwordWrong");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("space");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("expiredSignals");
    QTest::addColumn<int>("syncAllOn");
    QTest::addColumn<int>("questions");

    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    const int cancel = QMessageBox::Cancel;
    QTest::newRow("program-wide, all in order")
        << false << false << true << "none" << QList<int>() << true << 0 << 0 << 0;
    // The first rule decides: the wrong password is not looked at.
    QTest::newRow("expired before wrong password")
        << true << true << true << "enabled" << QList<int>() << false << 1 << 0 << 0;
    QTest::newRow("offline, yes, program-wide")
        << false << false << false << "none" << QList<int> {yes} << true << 0 << 1 << 1;
    QTest::newRow("offline, no") << false << false << false << "enabled" << QList<int> {no} << false << 0 << 0
                                 << 1;
    QTest::newRow("offline, cancel") << false << false << false << "none" << QList<int> {cancel} << false << 0
                                     << 0 << 1;
    // Without the GUI nobody answers: the gate refuses where it would have asked.
    QTest::newRow("offline, nobody answers")
        << false << false << false << "none" << QList<int>() << false << 0 << 0 << 1;
    QTest::newRow("offline, yes, then the space is asked about")
        << false << false << false << "disabled" << QList<int> {yes, no} << false << 0 << 1 << 2;
    QTest::newRow("transfers on") << false << false << true << "enabled" << QList<int>() << true << 0 << 0
                                  << 0;
    QTest::newRow("transfers off, yes")
        << false << false << true << "disabled" << QList<int> {yes} << true << 0 << 0 << 1;
    QTest::newRow("transfers off, no")
        << false << false << true << "disabled" << QList<int> {no} << false << 0 << 0 << 1;
    // An unreadable switch lets the action go on.
    QTest::newRow("unknown space") << false << false << true << "unknown" << QList<int>() << true << 0 << 0
                                   << 0;
}

void TstCoreSpaceActivation::onlineGate()
{
    QFETCH(bool, expired);
    QFETCH(bool, passwordWrong);
    QFETCH(bool, online);
    QFETCH(QString, space);
    QFETCH(QList<int>, answers);
    QFETCH(bool, result);
    QFETCH(int, expiredSignals);
    QFETCH(int, syncAllOn);
    QFETCH(int, questions);

    CIniFileSettings::instance()->setVersionExpired(expired);
    CIniFileSettings::instance()->setOnlineState(online);
    QV2GlobalData()->setAccountActive(true);
    if (!passwordWrong)
        QV2GlobalData()->setPasswordWrong(false);
    else
        QV2GlobalData()->setPasswordWrong(true);
    const quint32 spaceID = space == QLatin1String("enabled") ? m_Enabled
        : space == QLatin1String("disabled")                  ? m_Disabled
        : space == QLatin1String("unknown")                   ? 99999u
                                                              : 0u;
    // A "yes" before switched the space's transfers on for real.
    if (spaceID == m_Disabled)
        m_F->spaceController()->setTransferChanged(false, m_Disabled);
    m_Answers = answers;
    QSignalSpy expiredSpy(m_F->core(), SIGNAL(doSystemVersionExpired(bool)));
    QSignalSpy syncAllOnSpy(m_F->core(), SIGNAL(doActnSyncAllSpaceOn()));

    const bool gate = m_F->core()->checkSpaceOnline(spaceID);
    CIniFileSettings::instance()->setVersionExpired(false);
    QV2GlobalData()->setPasswordWrong(false);

    QCOMPARE(gate, result);
    QCOMPARE(expiredSpy.count(), expiredSignals);
    if (expiredSignals)
        QCOMPARE(expiredSpy.at(0).at(0).toBool(), true);
    QCOMPARE(syncAllOnSpy.count(), syncAllOn);
    QCOMPARE(m_Questions.size(), questions);
    for (const QString &question : m_Questions)
        QVERIFY2(question.startsWith(QLatin1String("Achtung|")) && question.endsWith(QLatin1String("|0")),
            qPrintable(question));
    if (questions == 1 && spaceID == m_Disabled && online)
        QVERIFY(m_Questions.at(0).contains(QLatin1String("Der Space ist im Offline-Modus!")));
    if (!online)
        QVERIFY(m_Questions.at(0).contains(QLatin1String("Quorvex ist im Offline-Modus!")));
}

void TstCoreSpaceActivation::spaceCreatingOpensWizardOnlyThroughGate()
{
    QV2GlobalData()->setAccountActive(true);
    QSignalSpy wizard(m_F->core(), SIGNAL(doOpenSpaceWizard()));
    CIniFileSettings::instance()->setOnlineState(true);
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceCreating", Qt::DirectConnection));
    QCOMPARE(wizard.count(), 1);
    CIniFileSettings::instance()->setOnlineState(false);
    m_Answers = {QMessageBox::No};
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceCreating", Qt::DirectConnection));
    QCOMPARE(wizard.count(), 1);
}

void TstCoreSpaceActivation::depotType_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<uint>("depotType");

    QTest::newRow("own protocol, old generation") << "http://host.example:8080/space/" << 1u;
    QTest::newRow("own protocol over https, old generation") << "https://host.example/space/" << 1u;
    QTest::newRow("own protocol") << "qv2://user:pw@host.example/space/" << 2u;
    QTest::newRow("own protocol over tls") << "qv2s://user:pw@host.example/space/" << 2u;
    QTest::newRow("webdav") << "dav://user:pw@dav.example/depot/space/" << 3u;
    QTest::newRow("webdav over tls") << "davs://user:pw@dav.example/depot/space/" << 4u;
    QTest::newRow("personal server") << "qvp://user:pw@127.0.0.1:4711/space/" << 5u;
    QTest::newRow("other scheme") << "ftp://host.example/space/" << 0u;
}

void TstCoreSpaceActivation::depotType()
{
    QFETCH(QString, url);
    QFETCH(uint, depotType);
    CTransferUrl2 transferUrl;
    transferUrl.setUrl(url);
    QCOMPARE(m_F->core()->getDepotTypeFromTransferUrl(transferUrl), depotType);
}

void TstCoreSpaceActivation::brokenSpace_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("endState");
    QTest::addColumn<uint>("endError");
    QTest::addColumn<int>("outOfPolling");
    QTest::addColumn<QStringList>("meta");

    QTest::newRow("0 changes nothing") << 0 << 8u << 0u << 0 << QStringList();
    QTest::newRow("wrong login") << 1 << 0u << 1u << 0 << QStringList {"QV2_ERROR_LOGIN|SPACE_ERROR_LOGIN|0"};
    QTest::newRow("3 kept, empty texts") << 3 << 0u << 3u << 1 << QStringList {"||0"};
    QTest::newRow("parser") << 5 << 0u << 5u << 1 << QStringList {"QV2_ERROR_FS|SPACE_ERROR_PARSER|0"};
    QTest::newRow("root path lost") << 6 << 0u << 6u << 1
                                    << QStringList {"QV2_ERROR_FS|SPACE_ERROR_ROOTPATHLOST|0"};
    QTest::newRow("watcher aborted") << 7 << 0u << 7u << 1
                                     << QStringList {"QV2_ERROR_FS|SPACE_ERROR_ROOTPATHINVALID|0"};
    QTest::newRow("above 7") << 9 << 0u << 9u << 1 << QStringList {"||0"};
}

void TstCoreSpaceActivation::brokenSpace()
{
    QFETCH(int, code);
    QFETCH(uint, endState);
    QFETCH(uint, endError);
    QFETCH(int, outOfPolling);
    QFETCH(QStringList, meta);

    QVERIFY(m_F->setSpace(m_Enabled, 8, 0));
    QSignalSpy removePolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onActivateBrokenSpace", Qt::DirectConnection,
        Q_ARG(quint32, m_Enabled), Q_ARG(qint32, code)));
    QCOMPARE(m_F->column(m_Enabled, QStringLiteral("SpaceStatus")), QString::number(endState));
    QCOMPARE(m_F->column(m_Enabled, QStringLiteral("SpaceError")), QString::number(endError));
    QCOMPARE(removePolling.count(), outOfPolling);
    QCOMPARE(m_F->metaRows(m_Enabled), meta);
    QVERIFY(m_F->setSpace(m_Enabled, 0, 0));
}

QTEST_MAIN(TstCoreSpaceActivation)
#include "tst_corespaceactivation.moc"
