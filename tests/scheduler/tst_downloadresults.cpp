// What the transfer manager does with the end of a download: every classified failure of a blob
// and of a message download, the unclassified failure, a time-out whose abort fails at once, and
// the completion of message files and blobs into the archive, a failure at every statement of a
// blob's completion, and a completion whose commit went through with its answer lost.
#include "DownloadResultSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFlush.h"
#include "misc/DamagedBlobs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QtTest>

using namespace DownloadTest;

namespace {

// The expectations, written down from the error table of download failures.
struct SFailureRow
{
    AProtocol::TInternalErrorType error;
    int message;
    bool stop;
    bool spaceInMessage;
    bool add;
};

const SFailureRow cFailureRows[] = {
    {AProtocol::eForbidden, 0, false, false, true},
    {AProtocol::eDisabledForMaintenance, 2, true, true, false},
    {AProtocol::eDisabledByOwner, 3, true, true, false},
    {AProtocol::ePhysicalDiskLimitReached, 5, true, true, false},
    {AProtocol::eRepositoryDiskLimitReached, 6, true, true, false},
    {AProtocol::eRepositoryTrafficLimitReached, 7, true, true, false},
    {AProtocol::eSpaceReadOnly, 9, true, true, false},
    {AProtocol::eDisabledByProvider, 10, true, true, false},
    {AProtocol::eDisabledToRestore, 11, true, true, false},
    {AProtocol::eWritingDestination, 12, true, true, false},
    {AProtocol::eReadingSource, 13, true, true, false},
    {AProtocol::eAuthenticationFailed, 17, true, true, false},
    {AProtocol::eInternalServerError, 20, false, true, true},
    {AProtocol::eBadRequest, 22, false, true, true},
    {AProtocol::eMethodNotAllowed, 22, false, true, true},
    {AProtocol::eBadGateway, 22, false, true, true},
    {AProtocol::eProxyNotReachable, 15, false, true, true},
    {AProtocol::eHostNotReachable, 14, false, true, true},
    {AProtocol::eWebDAVRedirect, 25, false, true, true},
    {AProtocol::eS3AccessFailed, 29, false, true, true},
    {AProtocol::eExpectationFailed, -1, false, true, true},
    {AProtocol::eGeneralDisableFlag, -1, false, true, true},
    {AProtocol::eSpaceHasNoMoreHost, -1, false, true, true},
    {AProtocol::eFatalServerError, -1, false, true, true},
    {AProtocol::eMessageWaitForSlot, -1, false, true, true},
    {AProtocol::eConflict, -1, false, true, true},
    {AProtocol::eExists, -1, false, true, true},
    {AProtocol::eRequestRangeNotSatisfiable, -1, false, true, true},
    {AProtocol::eShowInBrowser, -1, false, true, true},
    {AProtocol::eCriticalLogErrorFileNotFound, -1, false, true, true},
    {AProtocol::eDepotNotFound, -1, false, true, true},
    {AProtocol::eUnknownError, -1, false, true, true},
    {AProtocol::eServiceUnavailable, -1, false, true, true},
};

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

bool writeBytes(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytes(int n, char seed)
{
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = char(seed + i % 13);
    return out;
}

} // namespace

class TstDownloadResults : public QObject, private CDownloadFrame
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failureTable_data();
    void failureTable();
    void unclassifiedFailure();
    void timeOutWhoseAbortFails();
    void finishedWithoutJob();
    void finishedMessage();
    void finishedBlob_data();
    void finishedBlob();
    void finishedClearsSpaceError();
    void completionFailsAtEveryStatement();
    void completionAnswerLost_data();
    void completionAnswerLost();
    void forcedToDiskBeforeRecorded_data();
    void forcedToDiskBeforeRecorded();

private:
    // The two downloads of every case: G1 is started and ends, G2 waits behind it.
    void queuePair(bool message, qint32 retrys, bool lastTry = false);
    // A version for G1 and the pair of blob downloads started, G1 of `blob`'s size with its bytes
    // in the temporary file `temp`: G1's archive file (removed) is returned.
    QString queueBlob(const QByteArray &blob, const QString &temp);
    qlonglong rowsOf(const QString &globalID);
    qlonglong eventsOf(const QString &globalID);
    QStringList fingerprintOf(const QString &globalID);

    QString m_G1;
    QString m_G2;
    TTransferCommandPtr m_First;
};

void TstDownloadResults::initTestCase()
{
    QVERIFY(startFrame("downloadresults"));
}

void TstDownloadResults::init()
{
    DamagedBlobs::shared().clear();
    QVERIFY(freshCase(QStringLiteral("dl")));
    m_G1 = JobQueueTest::CQueueFixture::uniqueID(QStringLiteral("DA%1").arg(
        QTest::currentDataTag() ? qHash(QString::fromLatin1(QTest::currentDataTag())) : 0u));
    m_G2 = m_G1 + QStringLiteral("B");
}

void TstDownloadResults::cleanup()
{
    m_First.reset();
    endCase();
}

void TstDownloadResults::queuePair(bool message, qint32 retrys, bool lastTry)
{
    for (const QString &gid : {m_G1, m_G2})
        QVERIFY(m_Manager->dataBase()->insertTransferLoad(m_Space, gid, 0, QStringLiteral("f"), 10, true));
    m_First = queueDownload(m_Space, 1, m_G1, message, 10);
    m_First->setRetrys(retrys);
    m_First.dynamicCast<CTransferCommandDownloadBlob>()->setLastTry(lastTry);
    queueDownload(m_Space, 2, m_G2, message, 10);
    QVERIFY(m_Manager->startQueued());
    QVERIFY(m_Manager->hasAttempt(1));
    m_Log->take();
}

QString TstDownloadResults::queueBlob(const QByteArray &blob, const QString &temp)
{
    const QString archived = CJobManager::archiveFileOf(m_Fixture->globalSpaceID(m_Space), m_G1);
    [&] {
        QVERIFY(m_Fixture->addVersion(m_Space, QStringLiteral("f.txt"), m_G1.toLatin1()));
        QFile::remove(archived);
        queuePair(false, -1);
        m_First.dynamicCast<CTransferCommandDownloadBlob>()->setSize(blob.size());
        QVERIFY(
            m_Fixture->db().exec(QStringLiteral("UPDATE tbl_transferload SET Size = %1 WHERE GlobalID = '%2'")
                                     .arg(blob.size())
                                     .arg(m_G1)));
        QVERIFY(writeBytes(temp, blob));
    }();
    return archived;
}

qlonglong TstDownloadResults::rowsOf(const QString &globalID)
{
    return m_Fixture->count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_transferload WHERE GlobalID = '%1'").arg(globalID));
}

qlonglong TstDownloadResults::eventsOf(const QString &globalID)
{
    // Each case begins with empty tables and finishes this one download only.
    Q_UNUSED(globalID)
    return m_Fixture->count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE EventStatus = 1 AND Flags = 0"));
}

QStringList TstDownloadResults::fingerprintOf(const QString &globalID)
{
    return m_Fixture->rows(
        QStringLiteral("SELECT COALESCE(HEX(ArchiveFingerprint), '') FROM tbl_version WHERE GlobalID = '%1'")
            .arg(globalID));
}

void TstDownloadResults::failureTable_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("lastTry");
    // In the lines, G1, G2, S (space id) and GS (global space id) stand for this run's values.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<int>("retrys");
    QTest::addColumn<int>("spaceMarked"); // 0 no, 1 yes with G1 exempt, 2 yes without it
    QTest::addColumn<bool>("rowKept");
    QTest::addColumn<int>("lastLogChanges");

    // Started with 8 tries left, the hand-out takes one: the table's retry info is 3 of 10.
    for (const bool message : {false, true}) {
        const char *kind = message ? "message" : "blob";
        for (const SFailureRow &row : cFailureRows) {
            const QString space = row.spaceInMessage ? QStringLiteral("S") : QStringLiteral("0");
            const QString failed = row.stop ? QStringLiteral("msg %1 G1 %2 0 0").arg(row.message).arg(space)
                                            : QStringLiteral("msg %1 G1 %2 3 10").arg(row.message).arg(space);
            QTest::addRow("%s %d", kind, int(row.error))
                << int(row.error) << message << false
                << QStringList {failed, QStringLiteral("msg %1 G2 S 0 0").arg(row.message)} << true
                << (row.stop ? 0 : 7) << (row.add ? 1 : 2) << true << 0;
        }
        QTest::addRow("%s space deleted", kind)
            << int(AProtocol::eSpaceDeleted) << message << false
            << QStringList {QStringLiteral("msg 4 G1 S 0 0"), QStringLiteral("count 2 0 1")} << false << 0
            << 0 << false << 0;
        QTest::addRow("%s server panic", kind)
            << int(AProtocol::eServerPanic) << message << false
            << QStringList {QStringLiteral("msg 28 G1 S 10 10"), QStringLiteral("msg 28 G2 S 0 0")} << true
            << 0 << 1 << true << 0;
        QTest::addRow("%s redirected to unknown site", kind)
            << int(AProtocol::eRedirectedToUnknownWebsite) << message << false
            << QStringList {QStringLiteral("blob 1 1 1 Meta-Daten 0 2"), QStringLiteral("msg 23 1 1 3 10"),
                   QStringLiteral("msg 23 G2 S 0 0")}
            << true << 7 << 1 << true << 0;
    }
    // A blob the depot does not have is fetched again after a wait, like a damaged one (the first
    // of its bounded fetches), and told only once it is given up.
    QTest::addRow("blob not found: fetched again later")
        << int(AProtocol::eNotFound) << false << false << QStringList {QStringLiteral("msg 31 G1 S 1 3")}
        << true << 7 << 0 << true << 0;
    QTest::addRow("message not found, first time: switched to the open page")
        << int(AProtocol::eNotFound) << true << false << QStringList() << true << 7 << 0 << true << 1;
    QTest::addRow("message not found on its last try")
        << int(AProtocol::eNotFound) << true << true
        << QStringList {QStringLiteral("msg -3 G1 S 0 0"), QStringLiteral("count 2 0 1")} << false << 7 << 0
        << false << 0;
}

void TstDownloadResults::failureTable()
{
    QFETCH(int, error);
    QFETCH(bool, message);
    QFETCH(bool, lastTry);
    QFETCH(QStringList, lines);
    QFETCH(int, spaceMarked);
    queuePair(message, 8, lastTry);
    auto *first
        = static_cast<CIdleDownload *>(m_First.dynamicCast<CTransferCommandDownloadBlob>()->getDownload());

    first->failInternal(AProtocol::TInternalErrorType(error));

    QStringList expected;
    for (QString line : lines) {
        line.replace(QStringLiteral(" G1 "), QLatin1Char(' ') + m_G1 + QLatin1Char(' '));
        line.replace(QStringLiteral(" G2 "), QLatin1Char(' ') + m_G2 + QLatin1Char(' '));
        line.replace(QStringLiteral(" S "), QStringLiteral(" %1 ").arg(m_Space));
        line.replace(QStringLiteral("file-G1"), QStringLiteral("file-") + m_G1);
        line.replace(QStringLiteral(" GS"), QLatin1Char(' ') + m_Fixture->globalSpaceID(m_Space));
        expected << line;
    }
    QCOMPARE(m_Log->take(), expected);
    QTEST(!CJobContainer::instance()->getDownload(1).isNull(), "putBack");
    QTEST(int(m_First->getRetrys()), "retrys");
    QCOMPARE(m_First->isInTransfer(), false);
    // A missing blob's next fetch waits for its damaged-object pause, not for a failed transfer's.
    QCOMPARE(m_First->getFailed(), message || error != AProtocol::eNotFound);
    QCOMPARE(m_Manager->spacesWithError().contains(m_Space), spaceMarked != 0);
    QCOMPARE(m_Manager->failedDownloads(m_Space).contains(m_G1), spaceMarked == 1);
    QTEST(rowsOf(m_G1) == 1, "rowKept");
    QCOMPARE(rowsOf(m_G2), 1);
    QTEST(first->m_LastLogChanges, "lastLogChanges");
    QCOMPARE(m_First.dynamicCast<CTransferCommandDownloadBlob>()->isLastTry(),
        message && error == AProtocol::eNotFound ? true : lastTry);
    // The slot is free again, and the failed download does not run again at once.
    QVERIFY(!m_Manager->hasAttempt(1));
    QCOMPARE(first->m_Starts, 1);
}

void TstDownloadResults::unclassifiedFailure()
{
    queuePair(false, -1);
    auto *first
        = static_cast<CIdleDownload *>(m_First.dynamicCast<CTransferCommandDownloadBlob>()->getDownload());
    first->fail();
    QCOMPARE(m_Log->take(), QStringList {msg(-1, m_G1, 0, 10, 10)});
    QCOMPARE(m_First->getRetrys(), 10);
    QVERIFY(m_First->getFailed());
    QVERIFY(!CJobContainer::instance()->getDownload(1).isNull());
    QVERIFY(!m_Manager->hasAttempt(1));
    // The back-off keeps it from starting again at once; the other download got the slot.
    QCOMPARE(first->m_Starts, 1);
    QVERIFY(m_Manager->hasAttempt(2));
}

void TstDownloadResults::timeOutWhoseAbortFails()
{
    queuePair(false, -1);
    CSlotManager::instance()->setSlotCount(2);
    m_Manager->onTimeOut(1);
    // The abort's own failure found the attempt closed: one message, one re-queue, one release.
    QCOMPARE(m_Log->messages(), QStringList {msg(16, m_G1, 0, 0, 10)});
    QList<QString> queued;
    CJobContainer::instance()->getAllDownloadGlobalFileIDsBySpaceID(m_Space, queued);
    QCOMPARE(queued.count(m_G1), 1);
    QVERIFY(!m_Manager->hasAttempt(1));
    QCOMPARE(CSlotManager::instance()->activeTransfers(), m_Manager->hasAttempt(2) ? 1 : 0);
}

void TstDownloadResults::finishedWithoutJob()
{
    queuePair(false, -1);
    QVERIFY(CJobContainer::instance()->getAndRemoveDownload(1));
    m_Manager->finished(1);
    QCOMPARE(m_Log->take(), QStringList());
    QVERIFY(!m_Manager->hasAttempt(1));
    // The freed slot went to the waiting download.
    QVERIFY(m_Manager->hasAttempt(2));
}

void TstDownloadResults::finishedMessage()
{
    queuePair(true, -1);
    // The listener reads the file; the manager never looks at it.
    m_Manager->finished(1);
    QCOMPARE(m_Log->take(),
        (QStringList {QStringLiteral("file 101 %1 %2 1").arg(m_Space).arg(m_G1), msg(-3, m_G1, m_Space, 0, 0),
            QStringLiteral("count 2 0 1")}));
    QCOMPARE(rowsOf(m_G1), 0);
}

void TstDownloadResults::finishedBlob_data()
{
    QTest::addColumn<qint64>("size"); // expected size of the command
    QTest::addColumn<int>("temporary"); // bytes in the temporary file, -1 none
    QTest::addColumn<int>("archive"); // 0 none, 1 the same blob, 2 another size, 3 same size other bytes
    QTest::addColumn<bool>("recorded"); // the version has the blob's fingerprint recorded
    QTest::addColumn<int>("outcome"); // 0 archived, else the message that put it back
    QTest::addColumn<int>("copies"); // the damaged copies the message counts (0: not damaged)

    QTest::newRow("fresh") << qint64(1000) << 1000 << 0 << false << 0 << 0;
    QTest::newRow("fresh with fingerprint") << qint64(1000) << 1000 << 0 << true << 0 << 0;
    QTest::newRow("size unknown is never refused") << qint64(-1) << 777 << 0 << false << 0 << 0;
    QTest::newRow("too small") << qint64(1000) << 600 << 0 << false << 31 << 1;
    QTest::newRow("empty") << qint64(1000) << 0 << 0 << false << 31 << 1;
    QTest::newRow("missing") << qint64(1000) << -1 << 0 << false << 31 << 0;
    QTest::newRow("archive holds it already") << qint64(1000) << 1000 << 1 << false << 0 << 0;
    QTest::newRow("archive of another size is replaced") << qint64(1000) << 1000 << 2 << false << 0 << 0;
    QTest::newRow("archive of other bytes is replaced") << qint64(1000) << 1000 << 3 << true << 0 << 0;
    // A copy the depot gave damaged: fetched again (the first of a bounded number of copies).
    QTest::newRow("download differs from the fingerprint") << qint64(1000) << 1000 << 0 << true << 31 << 1;
}

void TstDownloadResults::finishedBlob()
{
    QFETCH(qint64, size);
    QFETCH(int, temporary);
    QFETCH(int, archive);
    QFETCH(bool, recorded);
    QFETCH(int, outcome);
    QFETCH(int, copies);
    const QString failing = QString::fromLatin1(QTest::currentDataTag());
    const QByteArray blob = bytes(temporary < 0 ? 0 : temporary, 'a');
    // The fingerprint the version records: the blob's, or another one's when the download is bad.
    const QByteArray recordedBlob
        = failing.startsWith(QLatin1String("download differs")) ? bytes(temporary, 'z') : blob;
    QVERIFY(m_Fixture->addVersion(
        m_Space, QStringLiteral("f.txt"), m_G1.toLatin1(), recorded ? recordedBlob : QByteArray()));
    queuePair(false, -1);
    m_First.dynamicCast<CTransferCommandDownloadBlob>()->setSize(size);

    const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, true) + m_G1;
    QFile::remove(temp);
    if (temporary >= 0)
        QVERIFY(writeBytes(temp, blob));
    const QString archived = CJobManager::archiveFileOf(m_Fixture->globalSpaceID(m_Space), m_G1);
    QFile::remove(archived);
    if (archive == 1)
        QVERIFY(writeBytes(archived, blob));
    else if (archive == 2)
        QVERIFY(writeBytes(archived, bytes(500, 'q')));
    else if (archive == 3)
        QVERIFY(writeBytes(archived, bytes(temporary, 'q')));
    const qlonglong eventsBefore = m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin"));

    m_Manager->finished(1);

    const QStringList lines = m_Log->take();
    if (outcome != 0) {
        QCOMPARE(lines,
            QStringList {msg(
                outcome, m_G1, m_Space, quint32(copies), copies ? quint32(DamagedBlobs::cMaxFetches) : 0u)});
        QVERIFY(!CJobContainer::instance()->getDownload(1).isNull());
        QVERIFY(!m_First->isInTransfer());
        QVERIFY(!m_First->getFailed());
        QCOMPARE(m_First->getRetrys(), 10);
        QVERIFY(!m_First->getResetRetrys());
        QCOMPARE(rowsOf(m_G1), 1);
        // Nothing that is not the blob reaches the archive.
        QCOMPARE(QFileInfo::exists(archived), archive != 0);
        return;
    }
    const qlonglong eventID = m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_eventin"));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), eventsBefore + 1);
    QCOMPARE(lines,
        (QStringList {QStringLiteral("started 59"),
            QStringLiteral("event 59 %1 %2").arg(m_Fixture->globalSpaceID(m_Space)).arg(eventID),
            QStringLiteral("remove ") + m_G1, QStringLiteral("count 2 0 1")}));
    QCOMPARE(readBytes(archived), blob);
    QVERIFY(!QFileInfo::exists(temp));
    QCOMPARE(rowsOf(m_G1), 0);
    // The archive file is known by its fingerprint from now on.
    QCOMPARE(m_Fixture->rows(
                 QStringLiteral("SELECT HEX(ArchiveFingerprint) FROM tbl_version WHERE GlobalID = '%1'")
                     .arg(m_G1)),
        QStringList {QString::fromLatin1(sha256(blob).toHex().toUpper())});
}

void TstDownloadResults::finishedClearsSpaceError()
{
    queuePair(true, -1);
    m_Manager->handleErrorAndInformOtherTransfer(
        false, m_Space, CTransferManager::eMsgHostNotReachable, true, m_G1);
    QVERIFY(m_Manager->spacesWithError().contains(m_Space));
    m_Log->take();
    m_Manager->finished(1);
    QVERIFY(!m_Manager->spacesWithError().contains(m_Space));
    QVERIFY(m_Manager->failedDownloads(m_Space).isEmpty());
    const QStringList lines = m_Log->take();
    // The rows of the space are shown as starting again before the message is handed on.
    QVERIFY2(lines.indexOf(msg(32, m_G2, m_Space, 0, 0)) >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.indexOf(msg(32, m_G2, m_Space, 0, 0)) < lines.indexOf(msg(-3, m_G1, m_Space, 0, 0)));
    QVERIFY(!CJobContainer::instance()->getDownload(2)->getSpaceHasError());
}

// The fingerprint, the event and the row's deletion commit as one: a failure at any statement
// (transaction start and commit included) leaves the download either recorded once or to be done
// again, with nothing recorded; the job queue's rebuild then queues it once more (the archive file
// without its fingerprint is no shortcut), and its completion records it exactly once.
void TstDownloadResults::completionFailsAtEveryStatement()
{
    const QByteArray blob = bytes(1000, 'c');
    const QString fingerprint = QString::fromLatin1(sha256(blob).toHex().toUpper());
    const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, true) + m_G1;
    int faults = 0;
    int redone = 0;
    for (int failing = 0;; ++failing) {
        QVERIFY(failing < 60);
        if (failing > 0) {
            endCase();
            QVERIFY(freshCase(QStringLiteral("dl")));
        }
        const QString archived = queueBlob(blob, temp);
        QVERIFY(!QTest::currentTestFailed());

        CDBConnection &connection = m_Manager->dataBase()->dbConnection();
        int calls = 0;
        bool fired = false;
        QString met;
        connection.setFaultHook([&](const QString &statement, int) {
            if (calls++ != failing)
                return QSqlError();
            fired = true;
            met = statement.left(40);
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QStringLiteral("1105"));
        });
        m_Manager->finished(1);
        connection.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(!connection.isInTransaction());
        const QStringList lines = m_Log->take();
        const QString tag = QStringLiteral("statement %1").arg(failing);
        QVERIFY2(eventsOf(m_G1) <= 1, qPrintable(tag));
        if (eventsOf(m_G1) == 1) {
            // Recorded: all of it, and announced.
            QVERIFY2(lines.contains(QStringLiteral("remove ") + m_G1), qPrintable(tag));
            QCOMPARE(rowsOf(m_G1), 0);
            QCOMPARE(fingerprintOf(m_G1), QStringList {fingerprint});
            QCOMPARE(readBytes(archived), blob);
            if (!fired)
                break;
            ++faults;
            continue;
        }
        // Not recorded: none of it, nothing announced, the download put back.
        QVERIFY2(fired, qPrintable(tag));
        ++faults;
        ++redone;
        qInfo("a fault in \"%s\" leaves the download to be done again", qPrintable(met));
        QCOMPARE(lines.filter(QStringLiteral("event ")), QStringList());
        QCOMPARE(lines.filter(QStringLiteral("remove ")), QStringList());
        QCOMPARE(rowsOf(m_G1), 1);
        QCOMPARE(fingerprintOf(m_G1), QStringList {QString()});
        QVERIFY(!CJobContainer::instance()->getDownload(1).isNull());

        // After a stop here: the rebuild queues the download again instead of announcing it.
        endCase();
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("DELETE FROM tbl_transferload WHERE GlobalID = '%1'").arg(m_G2)));
        m_Manager = std::make_unique<CResultManager>(m_Fixture->db().dataBaseName());
        m_Log = std::make_unique<CSignalLog>(m_Manager.get());
        auto jobs = m_Fixture->newManager();
        QSignalSpy announced(jobs.get(), &CJobManager::doEventInStarted);
        TTransferCommandPtr again = CJobContainer::instance()->getDownloadByGlobalID(m_Space, m_G1);
        QVERIFY2(again, qPrintable(tag));
        QCOMPARE(announced.count(), 0);
        QVERIFY(m_Manager->startQueued());
        QVERIFY(writeBytes(temp, blob));
        m_Manager->finished(again->getCommandID());
        QCOMPARE(eventsOf(m_G1), 1);
        QCOMPARE(rowsOf(m_G1), 0);
        QCOMPARE(fingerprintOf(m_G1), QStringList {fingerprint});
        QCOMPARE(readBytes(archived), blob);
        QVERIFY(!QFileInfo::exists(temp));
    }
    // Every write of the completion was met: the fingerprint's, the event's, the row's, the commit.
    QVERIFY2(redone >= 6, qPrintable(QString::number(redone)));
    QVERIFY(faults >= redone);
}

void TstDownloadResults::completionAnswerLost_data()
{
    // The step whose answer is lost after the server carried it out, the error the client sees,
    // whether the first attempt's records are committed, and whether the synchroniser took its
    // event up from the table (and deleted it) before the retry.
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<bool>("takenUp");
    // The connection lost with the commit's answer: the commit is found committed, and the
    // completion is done at once.
    QTest::newRow("commit, connection lost") << QStringLiteral("COMMIT") << 2013 << true << false;
    QTest::newRow("commit, statement error") << QStringLiteral("COMMIT") << 1105 << true << false;
    QTest::newRow("commit, statement error, event taken up")
        << QStringLiteral("COMMIT") << 1105 << true << true;
    QTest::newRow("row deletion, connection lost")
        << QStringLiteral("DELETE FROM tbl_transferload") << 2013 << false << false;
    QTest::newRow("event insert, statement error")
        << QStringLiteral("INSERT INTO tbl_eventin") << 1105 << false << false;
}

// The completion is seen as failed and put back; its retry finds what the first attempt
// committed (its waiting event, or its row gone) and records nothing twice: one event, one
// fingerprint, no row. A first attempt that was rolled back is recorded by the retry as usual. A
// commit whose answer went with the connection is looked up: found committed, it is done at once.
void TstDownloadResults::completionAnswerLost()
{
    QFETCH(QString, step);
    QFETCH(int, code);
    QFETCH(bool, committed);
    QFETCH(bool, takenUp);
    const QByteArray blob = bytes(1000, 'd');
    const QString fingerprint = QString::fromLatin1(sha256(blob).toHex().toUpper());
    const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, true) + m_G1;
    const QString archived = queueBlob(blob, temp);
    QVERIFY(!QTest::currentTestFailed());
    // Only G1 is fetched here: the slot stays free for its retry.
    QVERIFY(CJobContainer::instance()->getAndRemoveDownload(2));

    CDBConnection &connection = m_Manager->dataBase()->dbConnection();
    int lost = 0;
    connection.setLostAnswerHook([&](const QString &statement, int) {
        if (lost > 0 || !statement.startsWith(step))
            return QSqlError();
        ++lost;
        return QSqlError(QStringLiteral("injected"), QStringLiteral("answer lost"), QSqlError::StatementError,
            QString::number(code));
    });
    m_Manager->finished(1);
    connection.setLostAnswerHook(CDBConnection::FaultHook());
    QCOMPARE(lost, 1);
    QVERIFY(!connection.isInTransaction());
    QStringList lines = m_Log->take();
    if (committed && code == 2013) {
        QVERIFY2(lines.contains(QStringLiteral("remove ") + m_G1), qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(eventsOf(m_G1), 1);
        QCOMPARE(rowsOf(m_G1), 0);
        QCOMPARE(fingerprintOf(m_G1), QStringList {fingerprint});
        QCOMPARE(readBytes(archived), blob);
        QVERIFY(!QFileInfo::exists(temp));
        const qlonglong eventID = m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_eventin"));
        QCOMPARE(lines.filter(QStringLiteral("event ")),
            QStringList {
                QStringLiteral("event 59 %1 %2").arg(m_Fixture->globalSpaceID(m_Space)).arg(eventID)});
        return;
    }
    // Seen as failed: nothing announced, the download put back.
    QCOMPARE(lines.filter(QStringLiteral("event ")), QStringList());
    QCOMPARE(lines.filter(QStringLiteral("remove ")), QStringList());
    QVERIFY(!CJobContainer::instance()->getDownload(1).isNull());
    QCOMPARE(eventsOf(m_G1), committed ? 1 : 0);
    QCOMPARE(rowsOf(m_G1), committed ? 0 : 1);
    QCOMPARE(fingerprintOf(m_G1), QStringList {committed ? fingerprint : QString()});
    const qlonglong storedID
        = m_Fixture->count(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM tbl_eventin"));
    if (takenUp)
        QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));

    // The retry, its back-off passed.
    m_Manager->retryPolicy().noteSuccess(1);
    QVERIFY(m_Manager->startQueued());
    QVERIFY(m_Manager->hasAttempt(1));
    m_Log->take();
    QVERIFY(writeBytes(temp, blob));
    m_Manager->finished(1);
    lines = m_Log->take();
    QCOMPARE(eventsOf(m_G1), takenUp ? 0 : 1);
    QCOMPARE(rowsOf(m_G1), 0);
    QCOMPARE(fingerprintOf(m_G1), QStringList {fingerprint});
    QCOMPARE(readBytes(archived), blob);
    QVERIFY(!QFileInfo::exists(temp));
    QVERIFY2(lines.contains(QStringLiteral("remove ") + m_G1), qPrintable(lines.join(QLatin1Char('\n'))));
    const QStringList announced = lines.filter(QStringLiteral("event "));
    if (takenUp) {
        QCOMPARE(announced, QStringList());
        return;
    }
    // The one stored event announced: the first attempt's when it committed.
    const qlonglong eventID = m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_eventin"));
    if (committed)
        QCOMPARE(eventID, storedID);
    QCOMPARE(announced,
        QStringList {QStringLiteral("event 59 %1 %2").arg(m_Fixture->globalSpaceID(m_Space)).arg(eventID)});
}

void TstDownloadResults::forcedToDiskBeforeRecorded_data()
{
    // The flush that fails: none, the blob's content, the archive folder with its new name.
    QTest::addColumn<int>("failing");
    QTest::newRow("both forced, then recorded") << 0;
    QTest::newRow("blob not forced") << 1;
    QTest::newRow("archive folder not forced") << 2;
}

// A power cut never leaves a completion recorded for a blob the disk holds short: the blob is
// forced to disk before it takes its name in the archive, the archive folder before the commit.
// A flush that fails puts the download back with nothing recorded.
void TstDownloadResults::forcedToDiskBeforeRecorded()
{
    QFETCH(int, failing);
    const QByteArray blob = bytes(1000, 'd');
    const QString temp = CArchiveManager::getLocalTempArchiveFolder(true, true) + m_G1;
    const QString archived = queueBlob(blob, temp);
    QVERIFY(!QTest::currentTestFailed());
    const QString archiveFolder = QDir::cleanPath(QFileInfo(archived).absolutePath());
    const QString tempFile = QDir::cleanPath(QFileInfo(temp).absoluteFilePath());
    QStringList steps;
    QMutex stepsMutex;
    CDiskFlush::setHookForTests([&](const QString &path, bool isFolder) {
        QMutexLocker lock(&stepsMutex);
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const int step = !isFolder && absolute == tempFile ? 1
            : isFolder && absolute == archiveFolder        ? 2
                                                           : 0;
        steps << (step == 1 ? QStringLiteral("blob")
                : step == 2 ? QStringLiteral("archive folder")
                            : absolute);
        return step == 0 || step != failing;
    });
    CDBConnection &connection = m_Manager->dataBase()->dbConnection();
    connection.setFaultHook([&](const QString &statement, int) {
        if (statement == QLatin1String("COMMIT")) {
            QMutexLocker lock(&stepsMutex);
            steps << statement;
        }
        return QSqlError();
    });
    m_Manager->finished(1);
    connection.setFaultHook(CDBConnection::FaultHook());
    CDiskFlush::setHookForTests(CDiskFlush::THook());
    const QString seen = steps.join(QLatin1String(", "));

    if (failing != 0) {
        QCOMPARE(eventsOf(m_G1), qlonglong(0));
        QCOMPARE(rowsOf(m_G1), qlonglong(1));
        QCOMPARE(fingerprintOf(m_G1), QStringList {QString()});
        QVERIFY(!CJobContainer::instance()->getDownload(1).isNull());
        // Nothing is committed once the flush failed.
        const int failed
            = steps.indexOf(failing == 1 ? QStringLiteral("blob") : QStringLiteral("archive folder"));
        QVERIFY2(failed >= 0 && !steps.mid(failed).contains(QStringLiteral("COMMIT")), qPrintable(seen));
        // A blob that was not forced never took its name.
        if (failing == 1)
            QVERIFY(!QFileInfo::exists(archived));
        return;
    }
    QCOMPARE(eventsOf(m_G1), qlonglong(1));
    QCOMPARE(readBytes(archived), blob);
    const int content = steps.indexOf(QStringLiteral("blob"));
    const int folder = steps.indexOf(QStringLiteral("archive folder"));
    QVERIFY2(content >= 0 && folder > content, qPrintable(seen));
    QVERIFY2(steps.lastIndexOf(QStringLiteral("COMMIT")) > folder, qPrintable(seen));
}

QTEST_GUILESS_MAIN(TstDownloadResults)
#include "tst_downloadresults.moc"
