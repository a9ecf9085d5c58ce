// The transfer manager's preparation of downloads: the operation it builds for each URL type and
// kind of download, and the preparations it refuses.
#include "DownloadResultSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CSpecialDAVDownload.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QtTest>

using namespace DownloadTest;

class TstDownloadPrepare : public QObject, private CDownloadFrame
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void prepared_data();
    void prepared();
    void emptyGlobalIDRefused();
    void webDavWithoutPageSize();
};

void TstDownloadPrepare::initTestCase()
{
    QVERIFY(startFrame("downloadprepare"));
}

void TstDownloadPrepare::init()
{
    QVERIFY(freshCase(QStringLiteral("prep")));
}

void TstDownloadPrepare::cleanup()
{
    endCase();
}

void TstDownloadPrepare::prepared_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QByteArray>("position"); // stored log position, empty: none
    QTest::addColumn<QString>("path"); // empty: refused
    QTest::addColumn<bool>("webDav");
    QTest::addColumn<QString>("target"); // "temp" or "in": the archive's temporary folder or transferIn

    const QString gid = QStringLiteral("0123456789ABCDEF012_3");
    QTest::newRow("blob own protocol") << "qv2://u:00aa@127.0.0.1:1/alpha/?K1RID=7" << false << QByteArray()
                                       << "/alpha/data/" + gid + "D" << false << "temp";
    QTest::newRow("blob personal server") << "qvp://u:00aa@127.0.0.1:1/alpha/?K1RID=7" << false
                                          << QByteArray() << "/alpha/data/" + gid + "D" << false << "temp";
    QTest::newRow("blob WebDAV") << "dav://127.0.0.1:1/open/prep/" << false << QByteArray()
                                 << "/open/prep/data/012/" + gid << true << "temp";
    QTest::newRow("message older own protocol") << "http://u:00aa@127.0.0.1:1/alpha/" << true << QByteArray()
                                                << "/alpha/messages/" + gid << false << "in";
    QTest::newRow("message own protocol")
        << "qv2://u:00aa@127.0.0.1:1/alpha/?K1RID=7" << true << QByteArray("7_1048576")
        << QStringLiteral("/alpha/protolog/7.log") << false << "in";
    QTest::newRow("message own protocol without position")
        << "qv2://u:00aa@127.0.0.1:1/alpha/?K1RID=7" << true << QByteArray() << QString() << false << "in";
    QTest::newRow("unknown scheme") << "ftp://127.0.0.1:1/alpha/" << true << QByteArray("7_5") << QString()
                                    << false << "in";
}

void TstDownloadPrepare::prepared()
{
    QFETCH(QString, url);
    QFETCH(bool, message);
    QFETCH(QByteArray, position);
    QFETCH(QString, path);
    QFETCH(bool, webDav);
    QFETCH(QString, target);
    const QString gid = QStringLiteral("0123456789ABCDEF012_3");
    if (!position.isEmpty())
        QVERIFY(m_Manager->dataBase()->insertLogPosition(
            m_Space, position, QByteArray("0123456789ABCDEF012M"), 4096));
    if (url.startsWith(QLatin1String("ftp")))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("No Protocol-Object!$")));
    TTransferCommandPtr command = queueDownload(m_Space, 1, gid, message, 5000, url);

    const bool prepared = m_Manager->prepareBlobDownload(command);
    QCOMPARE(prepared, !path.isEmpty());
    auto *download = command.dynamicCast<CTransferCommandDownloadBlob>()->getDownload();
    QCOMPARE(download != nullptr, prepared);
    if (!prepared)
        return;
    QCOMPARE(download->getTransferUrl().getPathText(), path);
    auto *dav = dynamic_cast<CSpecialDAVDownload *>(download);
    QCOMPARE(dav != nullptr, webDav);
    const QString local = target == QLatin1String("temp")
        ? CArchiveManager::getLocalTempArchiveFolder(true, false) + gid
        : QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1/").arg(m_Space) + gid;
    if (dav) {
        QCOMPARE(
            int(dav->kind()), int(message ? CSpecialDAVDownload::eLogMessage : CSpecialDAVDownload::eBlob));
    } else {
        QCOMPARE(download->finalPath(), local);
        QCOMPARE(download->temporaryPath(), CDownload::temporaryPathFor(local));
    }
    QCOMPARE(m_Log->take(), QStringList());
}

void TstDownloadPrepare::emptyGlobalIDRefused()
{
    TTransferCommandPtr command = queueDownload(m_Space, 1, QString(), false, 10);
    QVERIFY(!m_Manager->prepareBlobDownload(command));
    QVERIFY(!command.dynamicCast<CTransferCommandDownloadBlob>()->getDownload());
}

void TstDownloadPrepare::webDavWithoutPageSize()
{
    // The space's depot has no key this machine could read a page size from.
    QVERIFY(
        m_Manager->dataBase()->insertLogPosition(m_Space, "4001", QByteArray("0123456789ABCDEF012M"), 77));
    TTransferCommandPtr command = queueDownload(m_Space, 1, QStringLiteral("0123456789ABCDEF012_3"), true, 0,
        QStringLiteral("dav://127.0.0.1:1/open/prep/"));
    QVERIFY(!m_Manager->prepareBlobDownload(command));
    QCOMPARE(m_Log->take(), QStringList {msg(26, QString::number(m_Space), m_Space, 0, 0)});
}

QTEST_GUILESS_MAIN(TstDownloadPrepare)
#include "tst_downloadprepare.moc"
