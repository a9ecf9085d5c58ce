// Where a download comes from and goes to: depot paths by URL type and protocol, the sizes it
// expects, and where a cut download continues.
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/ReaderWriter/CDownloadPlan.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "misc/CPath.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const quint64 cUnknown = CDownload::cUnknownSize;

struct SPlanFixture
{
    QTemporaryDir dir;
    QHash<QByteArray, QPair<QByteArray, unsigned long long>> positions;
    QList<QByteArray> asked;
    bool pageSizeKnown = true;
    unsigned long long pageSize = 2000;

    CDownloadPlan::SInputs inputs()
    {
        CDownloadPlan::SInputs in;
        in.blockSize = 65536;
        in.userAppPath = dir.path() + QStringLiteral("/app/");
        in.tempArchiveFolder = dir.path() + QStringLiteral("/archiv/temp/");
        in.logPosition
            = [this](quint32, const QByteArray &id, QByteArray &position, unsigned long long &size) {
                  asked << id;
                  if (!positions.contains(id))
                      return false;
                  position = positions.value(id).first;
                  size = positions.value(id).second;
                  return true;
              };
        in.pageSize = [this](quint32, unsigned long long &size) {
            if (pageSizeKnown)
                size = pageSize;
            return pageSizeKnown;
        };
        // The blob layout itself belongs to the upload side; any fixed suffix shows it was applied.
        in.blobPath = [](CTransferUrl2 &url, const QString &globalID) {
            CPath path = url.getPath();
            path.append(CPath(QStringLiteral("data/%1D").arg(globalID)));
            url.setPath(path);
        };
        return in;
    }
};

CTransferCommandDownloadBlob *newCommand(
    const QString &url, const QString &globalID, bool message, qint64 size)
{
    auto *command = new CTransferCommandDownloadBlob();
    command->setCommandID(7);
    command->setSpaceID(3);
    command->setGlobalID(globalID);
    command->setIsMessage(message);
    command->setSize(size);
    command->setSpaceURL(CTransferUrl2(url));
    return command;
}

bool writeFile(const QString &path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

} // namespace

class tst_DownloadPlan : public QObject
{
    Q_OBJECT

private slots:
    void prefixAndLogEntry_data();
    void prefixAndLogEntry();
    void targetAndResumption_data();
    void targetAndResumption();
    void source_data();
    void source();
    void unsafeGlobalIDRefused();
};

void tst_DownloadPlan::prefixAndLogEntry_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("logEntry");
    QTest::newRow("with _") << "ABC123_4"
                            << "ABC123" << QByteArray("ABC123M");
    QTest::newRow("without _") << "ABC123"
                               << "ABC123" << QByteArray("ABC123M");
    QTest::newRow("two _") << "A_B_C"
                           << "A" << QByteArray("AM");
}

void tst_DownloadPlan::prefixAndLogEntry()
{
    QFETCH(QString, globalID);
    QTEST(CDownloadPlan::prefixOf(globalID), "prefix");
    QTEST(CDownloadPlan::logEntryIDOf(globalID), "logEntry");
}

void tst_DownloadPlan::targetAndResumption_data()
{
    QTest::addColumn<bool>("message");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("partial"); // -1: no partial file
    QTest::addColumn<quint64>("expectedSize");
    QTest::addColumn<quint64>("localSize");
    QTest::addColumn<qint64>("partialAfter"); // -1: no partial file

    QTest::newRow("blob fresh") << false << qint64(1000) << -1 << quint64(1000) << quint64(0) << qint64(-1);
    QTest::newRow("blob cut at 600 resumes")
        << false << qint64(1000) << 600 << quint64(1000) << quint64(600) << qint64(600);
    QTest::newRow("blob whole partial")
        << false << qint64(1000) << 1000 << quint64(1000) << quint64(1000) << qint64(1000);
    QTest::newRow("blob partial longer is cut to nothing")
        << false << qint64(1000) << 1500 << quint64(1000) << quint64(0) << qint64(0);
    QTest::newRow("blob size unknown")
        << false << qint64(-1) << 600 << cUnknown << quint64(600) << qint64(600);
    QTest::newRow("blob size 0 is known")
        << false << qint64(0) << 10 << quint64(0) << quint64(0) << qint64(0);
    QTest::newRow("message size 0 is unknown")
        << true << qint64(0) << -1 << cUnknown << quint64(0) << qint64(-1);
    QTest::newRow("message size given")
        << true << qint64(300) << 100 << quint64(300) << quint64(100) << qint64(100);
}

void tst_DownloadPlan::targetAndResumption()
{
    QFETCH(bool, message);
    QFETCH(qint64, size);
    QFETCH(int, partial);
    SPlanFixture fixture;
    const QString gid = QStringLiteral("9F00AA11_2");
    QScopedPointer<CTransferCommandDownloadBlob> command(
        newCommand(QStringLiteral("qv2://u:p@127.0.0.1:1/space/"), gid, message, size));
    const CDownloadPlan::SInputs inputs = fixture.inputs();
    const QString target = message ? inputs.userAppPath + QStringLiteral("transferIn/3/") + gid
                                   : inputs.tempArchiveFolder + gid;
    if (partial >= 0)
        QVERIFY(writeFile(CDownload::temporaryPathFor(target), partial));

    CDownloadPlan plan;
    QVERIFY(plan.planTarget(*command, inputs));
    QCOMPARE(plan.localTarget, target);
    QTEST(plan.expectedSize, "expectedSize");
    QTEST(plan.localSize, "localSize");
    const QFileInfo after(CDownload::temporaryPathFor(target));
    QTEST(after.exists() ? after.size() : qint64(-1), "partialAfter");
}

void tst_DownloadPlan::source_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QByteArray>("position"); // empty: no row
    QTest::addColumn<qulonglong>("messageSize");
    QTest::addColumn<bool>("pageSizeKnown");
    QTest::addColumn<qulonglong>("pageSize");
    // Expected: an empty path means refused.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("objectType");
    QTest::addColumn<quint64>("seekPos");
    QTest::addColumn<quint64>("expectedSize");
    QTest::addColumn<quint64>("blockSize");
    QTest::addColumn<bool>("webDav");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("failureText");
    QTest::addColumn<bool>("lookedUp");

    const QString qv1 = QStringLiteral("http://u:p@127.0.0.1:1/space/");
    const QString qv2 = QStringLiteral("qv2://u:p@127.0.0.1:1/space/");
    const QString qvp = QStringLiteral("qvp://u:p@127.0.0.1:1/space/");
    const QString dav = QStringLiteral("dav://u:p@127.0.0.1:1/open/space/");
    const int ok = CDownloadPlan::eNone;
    const int refused = CDownloadPlan::eRefused;
    const QString none;

    QTest::newRow("blob own") << qv2 << false << "ABCDEF_1" << QByteArray() << 0ull << true << 2000ull
                              << "/space/data/ABCDEF_1D" << 0 << quint64(0) << quint64(500) << quint64(65536)
                              << false << ok << none << false;
    QTest::newRow("blob WebDAV") << dav << false << "ABCDEF_1" << QByteArray() << 0ull << true << 2000ull
                                 << "/open/space/data/ABCDEF_1D" << 0 << quint64(0) << quint64(500)
                                 << quint64(65536) << true << ok << none << false;
    QTest::newRow("message QV1 never looks up")
        << qv1 << true << "ABCDEF_1" << QByteArray() << 0ull << true << 2000ull << "/space/messages/ABCDEF_1"
        << 0 << quint64(0) << quint64(500) << quint64(65536) << false << ok << none << false;
    QTest::newRow("message QV2 7_1048576")
        << qv2 << true << "ABCDEF_1" << QByteArray("7_1048576") << 4096ull << true << 2000ull
        << "/space/protolog/7.log" << 3 << quint64(1048576) << quint64(4096) << quint64(4096) << false << ok
        << none << true;
    QTest::newRow("message QVP like QV2")
        << qvp << true << "ABCDEF" << QByteArray("7_1048576") << 4096ull << true << 2000ull
        << "/space/protolog/7.log" << 3 << quint64(1048576) << quint64(4096) << quint64(4096) << false << ok
        << none << true;
    QTest::newRow("message QV2 2_ refused")
        << qv2 << true << "ABCDEF_1" << QByteArray("2_") << 4096ull << true << 2000ull << none << 0
        << quint64(0) << quint64(0) << quint64(0) << false << refused << none << true;
    QTest::newRow("message QV2 12 refused")
        << qv2 << true << "ABCDEF_1" << QByteArray("12") << 4096ull << true << 2000ull << none << 0
        << quint64(0) << quint64(0) << quint64(0) << false << refused << "no _ not supported for QV2!"
        << true;
    QTest::newRow("message QV2 page not a number")
        << qv2 << true << "ABCDEF_1" << QByteArray("..%2F_5") << 4096ull << true << 2000ull << none << 0
        << quint64(0) << quint64(0) << quint64(0) << false << refused << none << true;
    QTest::newRow("message QV2 size 0") << qv2 << true << "ABCDEF_1" << QByteArray("7_5") << 0ull << true
                                        << 2000ull << none << 0 << quint64(0) << quint64(0) << quint64(0)
                                        << false << refused << "message size out of range: 0" << true;
    QTest::newRow("message QV2 no row")
        << qv2 << true << "ABCDEF_1" << QByteArray() << 0ull << true << 2000ull << none << 0 << quint64(0)
        << quint64(0) << quint64(0) << false << refused << "No Log-Position found, cancel!" << true;
    QTest::newRow("message WebDAV 4001") << dav << true << "ABCDEF_1" << QByteArray("4001") << 77ull << true
                                         << 2000ull << "/open/space/log/2L/1M" << 2 << quint64(0)
                                         << quint64(0) << quint64(65536) << true << ok << none << true;
    QTest::newRow("message WebDAV 3_5 refused")
        << dav << true << "ABCDEF_1" << QByteArray("3_5") << 77ull << true << 2000ull << none << 0
        << quint64(0) << quint64(0) << quint64(0) << true << refused << "_ not supported for WebDAV!" << true;
    QTest::newRow("message WebDAV page size unknown")
        << dav << true << "ABCDEF_1" << QByteArray("4001") << 77ull << false << 2000ull << none << 0
        << quint64(0) << quint64(0) << quint64(0) << true << int(CDownloadPlan::ePageSizeUnknown)
        << "Could not get LogPageSize for Space 3" << true;
    QTest::newRow("message WebDAV page size 0")
        << dav << true << "ABCDEF_1" << QByteArray("4001") << 77ull << true << 0ull << none << 0 << quint64(0)
        << quint64(0) << quint64(0) << true << int(CDownloadPlan::ePageSizeUnknown)
        << "Could not get LogPageSize for Space 3" << true;
}

void tst_DownloadPlan::source()
{
    QFETCH(QString, url);
    QFETCH(bool, message);
    QFETCH(QString, globalID);
    QFETCH(QByteArray, position);
    QFETCH(qulonglong, messageSize);
    QFETCH(QString, path);
    SPlanFixture fixture;
    QFETCH(bool, pageSizeKnown);
    fixture.pageSizeKnown = pageSizeKnown;
    QFETCH(qulonglong, pageSize);
    fixture.pageSize = pageSize;
    if (!position.isEmpty())
        fixture.positions.insert(CDownloadPlan::logEntryIDOf(globalID), qMakePair(position, messageSize));
    QScopedPointer<CTransferCommandDownloadBlob> command(newCommand(url, globalID, message, 500));
    const CDownloadPlan::SInputs inputs = fixture.inputs();

    CDownloadPlan plan;
    QVERIFY(plan.planTarget(*command, inputs));
    const bool planned = plan.planSource(*command, inputs);
    QCOMPARE(planned, !path.isEmpty());
    QTEST(int(plan.failure()), "failure");
    QTEST(plan.failureText(), "failureText");
    QTEST(plan.webDav, "webDav");
    QTEST(!fixture.asked.isEmpty(), "lookedUp");
    if (!planned)
        return;
    QCOMPARE(plan.url.getPathText(), path);
    QTEST(plan.objectType, "objectType");
    QTEST(plan.seekPos, "seekPos");
    QTEST(plan.expectedSize, "expectedSize");
    QTEST(plan.blockSize, "blockSize");
    QCOMPARE(plan.loadFromLog, plan.objectType == 3);
    if (!fixture.asked.isEmpty())
        QCOMPARE(fixture.asked.first(), CDownloadPlan::logEntryIDOf(globalID));
}

void tst_DownloadPlan::unsafeGlobalIDRefused()
{
    SPlanFixture fixture;
    for (const QString &gid :
        {QStringLiteral("../x"), QStringLiteral("a/b"), QString(), QStringLiteral("..")}) {
        QScopedPointer<CTransferCommandDownloadBlob> command(
            newCommand(QStringLiteral("qv2://u:p@127.0.0.1:1/space/"), gid, false, 10));
        CDownloadPlan plan;
        QVERIFY2(!plan.planTarget(*command, fixture.inputs()), qPrintable(gid));
        QCOMPARE(int(plan.failure()), int(CDownloadPlan::eRefused));
    }
}

QTEST_GUILESS_MAIN(tst_DownloadPlan)
#include "tst_downloadplan.moc"
