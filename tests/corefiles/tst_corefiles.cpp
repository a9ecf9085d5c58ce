// The core's slots for files, versions and transfers on a core without GUI: the transfer
// engine's messages become row texts and space states, progress moves rows and ends the host
// errors it proves over, files and versions open through the desktop (a recording one) as paths
// in argument lists, archived versions are restored from a real encrypted blob, missing blobs
// are asked for, and the main window's requests reach the models.
#include "CoreFilesSupport.h"
#include "CoreSlotsSupport.h"
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "QV2DataModules/CVersionModelController.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "archiveManager/CFileVersionControler.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

using namespace CoreFilesTest;

namespace {

const QByteArray cKey("0123456789abcdef0123456789ABCDEF");
const QString cLocalUser = QStringLiteral("corefiles-user");

// A depot credential as the space table stores it, for the local user of this run.
QByteArray storedCredential(const QByteArray &clear)
{
    CUserSpecificDataCrypter crypter(cLocalUser, QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray out;
    crypter.encrypt(clear, out);
    return out;
}

} // namespace

class TstCoreFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void transferMessageText_data();
    void transferMessageText();
    void transferOfASpaceNoLongerHere();
    void webDavWaitsForJoin_data();
    void webDavWaitsForJoin();
    void hostErrorSetsStateAndHistory();
    void damagedBlobToldOnce_data();
    void damagedBlobToldOnce();
    void loginErrorEndsWithFinishedTransfer();
    void loginErrorStaysWhileTheDepotRefuses();
    void restoreAskedOncePerSpace();
    void unknownMessageChangesNothing();
    void progressScalesAndEndsHostErrors_data();
    void progressScalesAndEndsHostErrors();
    void progressNeedsNoLookUpForAnnouncedTransfer();
    void transfersOffCountNothing();
    void relaysReachTheModels();
    void delayedFileEventMarksSpaceFirst();
    void fileOpensThroughDesktop_data();
    void fileOpensThroughDesktop();
    void otherProgramGetsThePathAsOneArgument_data();
    void otherProgramGetsThePathAsOneArgument();
    void archivedVersionRestoredAndOpened();
    void currentVersionOpensSpaceFile();
    void missingBlobIsAskedFor();
    void downloadsSelectTheirRowWhenListed();
    void unknownVersionAsksNothing();
    void hostileStoredNameIsRefused();
    void showInFileSystemFallsBackToFolder();
    void desktopEntryCommands_data();
    void desktopEntryCommands();
    void applicationsForFileType();
    void finallyDeletedFilesLeaveTransferList();
    void commentIsSentStoredAndMailed();
    void publishCancelledOrWithoutBlobWritesNothing();
    void publishAndWithdraw();
    void publishRefusedOnWebDav();
    void publicFileNames_data();
    void publicFileNames();
    void droppedFilePaths_data();
    void droppedFilePaths();
    void droppedFilesAreHandedToTheCopy();
    void versionDetailsShowAndMail();
    void commentRecipients_data();
    void commentRecipients();
    void guardedCountsStayZero();
    void depotCauseNamedAlike_data();
    void depotCauseNamedAlike();

private:
    QString transferText(const QString &globalID) const;
    // The transfer row's progress (total, done), or the state marks (0, 1) starting, (0, 2) off.
    QPoint transferProgress(const QString &globalID) const;
    int transferRow(const QString &globalID) const;
    // The version's blob in the archive, encrypted with the space key as the archiver writes it.
    bool writeArchivedBlob(const QString &globalVersionID, const QByteArray &content);
    quint32 spaceState(quint32 spaceID) const;

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CCore> m_Core;
    CRecordingLauncher m_Launcher;
    CHistoryModelController *m_History = nullptr;
    CSpaceController *m_Spaces = nullptr;
    quint32 m_Space = 0;
    quint32 m_WebDav = 0;
    QString m_Root;
    DBAPITest::SSeeded m_Seeded;
    int m_LiveBefore = 0;
    DBAPITest::SSeeded m_DavSeeded;
    // What the "user" answers in the publish dialog.
    int m_PublishAnswer = 0;
};

void TstCoreFiles::initTestCase()
{
    QVERIFY(prepareRun(m_Dir, m_Fixture, "corefiles"));
    QV2GlobalData()->setLocalUserName(cLocalUser);
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEVCOREFILES"));

    WatchDogTest::SSpace space;
    space.name = QStringLiteral("files");
    space.globalId = "GFILESSPACE";
    m_Root = m_Dir->filePath(QStringLiteral("files/"));
    space.root = m_Root;
    space.columns.insert(QStringLiteral("SpaceKey"), cKey);
    space.columns.insert(QStringLiteral("URL"), QStringLiteral("127.0.0.1:8080/depot/space/"));
    space.columns.insert(QStringLiteral("DepotType"), 2);
    space.columns.insert(QStringLiteral("DepotUserName"), storedCredential("user"));
    space.columns.insert(QStringLiteral("DepotPassword"), storedCredential("secret"));
    QVERIFY(QDir().mkpath(m_Root + QStringLiteral(".quorvex")));
    m_Space = WatchDogTest::addSpace(*m_Fixture, space);
    space.name = QStringLiteral("dav");
    space.globalId = "GDAVSPACE";
    space.root = m_Dir->filePath(QStringLiteral("dav/"));
    space.columns.insert(QStringLiteral("DepotType"), 3);
    space.columns.insert(QStringLiteral("URL"), QStringLiteral("127.0.0.1/dav/space/"));
    m_WebDav = WatchDogTest::addSpace(*m_Fixture, space);
    QVERIFY(m_Space && m_WebDav);

    using namespace DBAPITest;
    m_Seeded = m_Fixture->seed(
        {file("/", "report.final.txt", "GF1"), version("GF1", "GV1", 1, 8), version("GF1", "GV2", 2, 8),
            version("GF1", "GV3", 3, 0), current("GF1", "GV2"), file("/", "notes", "GF2"),
            version("GF2", "GV21", 3, 8), version("GF2", "GV22", 4, 8), current("GF2", "GV22"),
            file("/", "../escape.txt", "GF3"), version("GF3", "GV31", 1, 8), version("GF3", "GV32", 2, 8),
            current("GF3", "GV32"), file("/", "archive.tar.gz", "GF4"), version("GF4", "GV41", 1, 8),
            current("GF4", "GV41"), dir("/", "docs", "GD1"), dir("/", "..", "GD2")},
        m_Space);
    m_DavSeeded = m_Fixture->seed(
        {file("/", "w.txt", "GF5"), version("GF5", "GV51", 1, 8), current("GF5", "GV51")}, m_WebDav);
    QVERIFY(m_Seeded.fileId("GF1") && m_Seeded.versionId("GV3"));
    QVERIFY(m_Fixture->exec(
        QStringLiteral("UPDATE tbl_version SET CreatorID = 'DEVOTHER' WHERE CreatorID IS NULL")));

    m_Core = CCoreTestAccess::makeCore();
    QVERIFY(m_Core);
    m_Core->setDesktopLauncher(&m_Launcher);
    m_History = CCoreTestAccess::historyModelController(m_Core.get());
    m_Spaces = CCoreTestAccess::spaceController(m_Core.get());
    m_Spaces->onInitModel();
    m_Core->addActiveSpacesToHistory();

    QString name;
    QVERIFY(m_Spaces->getSpaceNameForSpace(m_Space, name));
    QVERIFY(connect(
        m_Core.get(), &CCore::doShowPublishDialog, this,
        [this](QString, QString, QString, QString &, bool) { return m_PublishAnswer; },
        Qt::DirectConnection));
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreFiles::cleanupTestCase()
{
    m_Core.reset();
    m_Fixture.reset();
}

void TstCoreFiles::init()
{
    m_Launcher = CRecordingLauncher();
    m_Spaces->setSpaceState(m_Space, 0);
    m_Spaces->setSpaceError(m_Space, 0);
    m_Spaces->setSpaceState(m_WebDav, 0);
    m_Spaces->setSpaceSyncState(m_WebDav, 0);
    QStringList keys;
    for (const CHistoryItem *item : m_History->getTransferModel()->getAllItems())
        keys << item->m_GlobalID;
    for (const QString &key : qAsConst(keys))
        m_History->deleteItemByGlobalID(key);
}

int TstCoreFiles::transferRow(const QString &globalID) const
{
    const QList<CHistoryItem *> &items = m_History->getTransferModel()->getAllItems();
    for (int row = 0; row < items.size(); ++row)
        if (items.at(row)->m_GlobalID == globalID)
            return row;
    return -1;
}

QString TstCoreFiles::transferText(const QString &globalID) const
{
    const int row = transferRow(globalID);
    if (row < 0)
        return QStringLiteral("<no row>");
    // The status cell holds the error text beside its progress bar.
    const QVariant status = m_History->getTransferModel()->index(row, 2).data(Qt::EditRole);
    return status.type() == QVariant::String ? status.toString() : QString();
}

QPoint TstCoreFiles::transferProgress(const QString &globalID) const
{
    const int row = transferRow(globalID);
    return row < 0 ? QPoint(-1, -1) : m_History->getTransferModel()->index(row, 2).data().toPoint();
}

bool TstCoreFiles::writeArchivedBlob(const QString &globalVersionID, const QByteArray &content)
{
    return CoreFilesTest::writeArchivedBlob(*m_Fixture,
        m_Dir->filePath(QStringLiteral("plain-") + globalVersionID), QStringLiteral("GFILESSPACE"),
        globalVersionID, cKey, content);
}

quint32 TstCoreFiles::spaceState(quint32 spaceID) const
{
    unsigned int state = 0;
    return m_Spaces->getSpaceStateForSpace(spaceID, state) ? state : 0xFFFFFFFFu;
}

void TstCoreFiles::transferMessageText_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<quint32>("retry");
    QTest::addColumn<quint32>("maximum");
    QTest::addColumn<QString>("text");
    QTest::newRow("host, retry 2 of 5") << 14 << 2u << 5u << "Host not reachable. (Retry 2 of 5)";
    QTest::newRow("host, last retry")
        << 14 << 5u << 5u << "Host not reachable. (Retry 5 of 5 Press Synchronize)";
    QTest::newRow("host, no retry count") << 14 << 0u << 5u << "Host not reachable.";
    QTest::newRow("host, no maximum") << 14 << 3u << 0u << "Host not reachable.";
    QTest::newRow("unknown network") << -1 << 1u << 3u << "Unknown Network Error. (Retry 1 of 3)";
    QTest::newRow("proxy") << 15 << 0u << 0u << "Proxy not reachable.";
    QTest::newRow("internal") << 20 << 4u << 4u << "Internal Server Error. (Retry 4 of 4 Press Synchronize)";
    QTest::newRow("incompatible") << 22 << 0u << 0u << "Server is incombatible to Quorvex.";
    QTest::newRow("redirect") << 23 << 0u << 0u << "Redirected to unknown Website.";
    QTest::newRow("webdav redirect") << 25 << 0u << 0u << "WebDAV does't support Redirects.";
    QTest::newRow("prepare") << 27 << 1u << 2u << "Failed to Prepare. (Retry 1 of 2)";
    QTest::newRow("load") << 28 << 0u << 0u << "Server load to high.";
    QTest::newRow("s3") << 29 << 0u << 0u << "S3 Access failed.";
    QTest::newRow("upload") << 1 << 0u << 0u << "Error while Uploading.";
    QTest::newRow("timeout") << 16 << 1u << 9u << "Timeout. (Retry 1 of 9)";
    QTest::newRow("write") << 12 << 3u << 3u << "Unable to write.";
    QTest::newRow("read") << 13 << 0u << 0u << "Unable to read.";
    QTest::newRow("log error") << 24 << 0u << 0u
                               << "Critical Log Error: File not found. Please contact Quorvex-Support.";
    QTest::newRow("depot file") << 26 << 0u << 0u << "Depot File not found.";
    QTest::newRow("blob") << 31 << 0u << 0u << "Blob too small.";
    QTest::newRow("clear") << -2 << 0u << 0u << "";
}

void TstCoreFiles::transferMessageText()
{
    QFETCH(int, message);
    QFETCH(quint32, retry);
    QFETCH(quint32, maximum);
    QFETCH(QString, text);
    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GT1"), QStringLiteral("a.txt"), 10, 0);
    m_History->insertError(QStringLiteral("GT1"), QStringLiteral("before"));
    transferMessage(m_Core.get(), message, QStringLiteral("GT1"), m_Space, retry, maximum);
    QCOMPARE(transferText(QStringLiteral("GT1")), text);
    QCOMPARE(spaceState(m_Space), 0u);
}

// A transfer's start reported after its space went (a device that left) shows no row and is
// no failure.
void TstCoreFiles::transferOfASpaceNoLongerHere()
{
    const int before = m_History->getTransferModel()->getAllItems().size();
    TestSupport::LogCapture log;
    newBlobInProgress(m_Core.get(), 987654u, QStringLiteral("GGONE1"), QStringLiteral("a.txt"), 10, 0);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QCOMPARE(m_History->getTransferModel()->getAllItems().size(), before);
    bool found = false;
    m_Core->transferRow(QStringLiteral("GGONE1"), found);
    QVERIFY(!found);
}

void TstCoreFiles::webDavWaitsForJoin_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<quint32>("syncState");
    QTest::addColumn<bool>("waits");
    QTest::newRow("upload, sync 1") << 1 << 1u << true;
    QTest::newRow("upload, sync 2") << 1 << 2u << false;
    QTest::newRow("timeout, sync 2") << 16 << 2u << true;
    QTest::newRow("timeout, sync 0") << 16 << 0u << false;
}

void TstCoreFiles::webDavWaitsForJoin()
{
    QFETCH(int, message);
    QFETCH(quint32, syncState);
    QFETCH(bool, waits);
    QVERIFY(m_Spaces->setSpaceSyncState(m_WebDav, syncState));
    newBlobInProgress(m_Core.get(), m_WebDav, QStringLiteral("GW1"), QStringLiteral("a.txt"), 10, 0);
    transferMessage(m_Core.get(), message, QStringLiteral("GW1"), m_WebDav, 2, 5);
    const QString text = transferText(QStringLiteral("GW1"));
    QCOMPARE(text == QLatin1String("Waiting for complete syncronisation to write own space join"), waits);
    QCOMPARE(text.endsWith(QLatin1String("(Retry 2 of 5)")), !waits);
}

void TstCoreFiles::hostErrorSetsStateAndHistory()
{
    QSignalSpy changed(m_Core.get(), &CCore::doSpacesChanged);
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_spacemeta")));
    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GH1"), QStringLiteral("a.txt"), 10, 0);
    transferMessage(m_Core.get(), 4, QStringLiteral("GH1"), m_Space);
    QCOMPARE(transferText(QStringLiteral("GH1")), QStringLiteral("Space deleted."));
    QCOMPARE(spaceState(m_Space), 1028u);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(
        m_Fixture->rows(
            QStringLiteral("SELECT Type, Name, Value FROM tbl_spacemeta WHERE SpaceID = %1").arg(m_Space)),
        QStringList() << QStringLiteral("QV2_ERROR_HOST|HOST_ERROR_1024|0"));
    // The same state again changes nothing.
    transferMessage(m_Core.get(), 4, QStringLiteral("GH1"), m_Space);
    QCOMPARE(changed.count(), 1);
    // Progress of a transfer does not end a deletion.
    setTransferProgress(m_Core.get(), QStringLiteral("GH1"), 0, 10, 5);
    QCOMPARE(spaceState(m_Space), 1028u);
}

void TstCoreFiles::damagedBlobToldOnce_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("noticeType");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<quint32>("historyType");
    QTest::addColumn<QString>("entry");
    // Given up: a warning that says what happens next (it is looked at again, not lost for good).
    QTest::newRow("given up as damaged: told")
        << 0 << 2
        << "Die Datei /docs/damaged.bin kam mehrmals beschaedigt vom Depot und liegt noch nicht in ihrem "
           "Ordner. Quorvex sieht bei jedem Start und dazwischen in immer laengeren Abstaenden wieder nach: "
           "sie kommt, sobald das Depot sie unbeschaedigt liefert, oder mit ihrer naechsten Version."
        << 56u << "File Error: damaged.bin corrupted.";
    QTest::newRow("not on the depot: the history alone")
        << 1 << -1 << "" << 56u << "File Error: damaged.bin File not found on Server.";
    // Come sound after all: good news, as a plain notice and an entry that is no error.
    QTest::newRow("arrived after all: good news")
        << 2 << 1
        << "Die Datei /docs/damaged.bin kam nun doch unbeschaedigt vom Depot und liegt in ihrem Ordner."
        << CHistoryItem::cArrivedAfterAllType << "damaged.bin came from the depot undamaged after all.";
    // A received change whose earlier change never came, given up: told by its file too.
    QTest::newRow("a change given up: told")
        << 3 << 2
        << "Eine Aenderung an /docs/damaged.bin wurde aufgegeben: die fruehere Aenderung, die sie braucht, "
           "kam nie an."
        << 56u << "File Error: damaged.bin change given up: the earlier change it needs never arrived.";
}

// A blob given up as damaged is told in the window once, naming the file, with its one history
// entry; the same entry arriving again (a second road that gave up the same blob) tells nothing.
void TstCoreFiles::damagedBlobToldOnce()
{
    QFETCH(int, road);
    QFETCH(int, noticeType);
    QFETCH(QString, notice);
    QFETCH(quint32, historyType);
    QFETCH(QString, entry);
    // The file and its version, as the history looks them up.
    const QByteArray version = "GVDAMAGED" + QByteArray::number(road + 1);
    QVERIFY(
        m_Fixture
            ->seed({DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("damaged.bin"), "GF" + version),
                       DBAPITest::version("GF" + version, version, 1)},
                m_Space)
            .versionId(version));
    const QString before
        = m_Fixture->rows(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM tbl_history")).value(0);
    QSignalSpy told(m_Core.get(), &CCore::doShowMessage);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000 + 1000 * road, Qt::UTC);
    const CHistoryText::SMessage *messages[] = {&CHistoryText::cCorrupted, &CHistoryText::cNotOnServer,
        &CHistoryText::cArrivedAfterAll, &CHistoryText::cNeverCame};
    for (int delivery = 0; delivery < 2; ++delivery) {
        auto *event = new CEventBlobError();
        auto *info = new CEventFileInfo();
        info->setFilePath(QStringLiteral("/docs/"));
        info->setFileName(QStringLiteral("damaged.bin"));
        event->setFileInfo(info);
        event->setSpaceID(m_Space);
        event->setGlobalID(QString::fromLatin1(version));
        event->setCreatorType(3);
        event->setEventTimeStamp(when);
        event->setErrorMessage(CHistoryText::source(*messages[road]));
        addEventToHistory(m_Core.get(), event);
    }
    QCOMPARE(told.count(), noticeType < 0 ? 0 : 1);
    if (noticeType >= 0) {
        QCOMPARE(told.first().at(0).toInt(), noticeType);
        QCOMPARE(told.first().at(1).toString(), notice);
        QCOMPARE(told.first().at(2).toUInt(), m_Space);
    }
    const QStringList entries = m_Fixture->rows(
        QStringLiteral("SELECT CONCAT(h.Type, ' ', hm.Value) FROM tbl_history h, tbl_historymeta hm WHERE "
                       "hm.HistoryID = h.ID AND hm.Name = 'MsgTxt' AND h.SpaceID = %1 AND h.ID > %2")
            .arg(m_Space)
            .arg(before));
    QCOMPARE(entries, QStringList {QString::number(historyType) + QLatin1Char(' ') + entry});
}

void TstCoreFiles::loginErrorEndsWithFinishedTransfer()
{
    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GL1"), QStringLiteral("a.txt"), 10, 0);
    m_Spaces->setSpaceState(m_Space, 32);
    transferMessage(m_Core.get(), 17, QStringLiteral("GL1"), m_Space, 1, 3);
    QCOMPARE(transferText(QStringLiteral("GL1")), QStringLiteral("Authentication failed. (Retry 1 of 3)"));
    unsigned int error = 0;
    QVERIFY(m_Spaces->getSpaceErrorForSpace(m_Space, error));
    QCOMPARE(error, 1u);
    QCOMPARE(spaceState(m_Space), 32u);
    // The finished upload ends the login error and the traffic limit it proves over.
    transferMessage(m_Core.get(), -3, QStringLiteral("GL1"), m_Space);
    QCOMPARE(transferText(QStringLiteral("GL1")), QStringLiteral("<no row>"));
    QVERIFY(m_Spaces->getSpaceErrorForSpace(m_Space, error));
    QCOMPARE(error, 0u);
    QCOMPARE(spaceState(m_Space), 0u);
}

// The poll's cycle drops the row of a space whose read failed in the last cycle (its "done"): that
// proves nothing of the login. While the depot still refuses it, the login error stays; a request
// that passes ends it.
void TstCoreFiles::loginErrorStaysWhileTheDepotRefuses()
{
    CNetworkState *state = CNetworkState::instance();
    state->setSyncState(CNetworkState::eOnline);
    state->setDepotLoginRefused(m_Space);
    const QString readRow = QString::number(m_Space);
    transferMessage(m_Core.get(), 17, readRow, m_Space);
    unsigned int error = 0;
    QVERIFY(m_Spaces->getSpaceErrorForSpace(m_Space, error));
    QCOMPARE(error, 1u);
    transferMessage(m_Core.get(), -3, readRow, m_Space);
    QVERIFY(m_Spaces->getSpaceErrorForSpace(m_Space, error));
    QCOMPARE(error, 1u);
    // A poll passes: the login works again.
    state->setDepotReachable(m_Space, true);
    transferMessage(m_Core.get(), -3, readRow, m_Space);
    QVERIFY(m_Spaces->getSpaceErrorForSpace(m_Space, error));
    QCOMPARE(error, 0u);
    state->forgetDepot(m_Space);
}

void TstCoreFiles::restoreAskedOncePerSpace()
{
    QSignalSpy boxes(m_Core.get(), &CCore::doShowMessageBox);
    QSignalSpy recover(m_Core.get(), &CCore::doShowRecoverSpace);
    newBlobInProgress(m_Core.get(), m_WebDav, QStringLiteral("GR1"), QStringLiteral("a.txt"), 10, 0);
    transferMessage(m_Core.get(), 11, QStringLiteral("GR1"), m_WebDav);
    QCOMPARE(transferText(QStringLiteral("GR1")), QStringLiteral("Disabled to Restore."));
    QCOMPARE(spaceState(m_WebDav), 512u);
    // No access file of the space: only the first box, no restore page.
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.first().at(1).toString().contains(QLatin1String("PSS-File nicht gefunden")));
    QCOMPARE(recover.count(), 0);
    transferMessage(m_Core.get(), 11, QStringLiteral("GR1"), m_WebDav);
    QCOMPARE(boxes.count(), 1);
}

void TstCoreFiles::unknownMessageChangesNothing()
{
    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GU1"), QStringLiteral("a.txt"), 10, 0);
    for (int message : {8, 30, 33, -4, 0, 19}) {
        transferMessage(m_Core.get(), message, QStringLiteral("GU1"), m_Space, 1, 2);
        QCOMPARE(transferText(QStringLiteral("GU1")), QString());
    }
    QCOMPARE(spaceState(m_Space), 0u);
    transferMessage(m_Core.get(), 21, QStringLiteral("GU1"), m_Space);
    QCOMPARE(transferProgress(QStringLiteral("GU1")), QPoint(0, 2));
    transferMessage(m_Core.get(), 32, QStringLiteral("GU1"), m_Space);
    QCOMPARE(transferProgress(QStringLiteral("GU1")), QPoint(0, 1));
    transferMessage(m_Core.get(), 18, QStringLiteral("GU1"), m_Space);
    QCOMPARE(transferText(QStringLiteral("GU1")), QStringLiteral("<no row>"));
}

void TstCoreFiles::progressScalesAndEndsHostErrors_data()
{
    QTest::addColumn<quint32>("direction");
    QTest::addColumn<quint32>("state");
    QTest::addColumn<quint32>("after");
    QTest::newRow("download ends traffic limit") << 2u << 32u << 0u;
    QTest::newRow("download ends maintenance") << 2u << 1u << 0u;
    QTest::newRow("download keeps read-only") << 2u << 128u << 128u;
    QTest::newRow("download keeps depot limit") << 2u << 16u << 16u;
    QTest::newRow("upload ends depot limit") << 0u << 16u << 0u;
    QTest::newRow("upload ends read-only") << 0u << 128u << 0u;
    QTest::newRow("upload keeps restore") << 0u << 512u << 512u;
}

void TstCoreFiles::progressScalesAndEndsHostErrors()
{
    QFETCH(quint32, direction);
    QFETCH(quint32, state);
    QFETCH(quint32, after);
    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GP1"), QStringLiteral("big.bin"), 1, direction);
    m_Spaces->setSpaceState(m_Space, state);
    // Between 2^32 and 2^33: halved twice, all three together.
    const qint64 maximum = (qint64(1) << 32) + 400;
    setTransferProgress(m_Core.get(), QStringLiteral("GP1"), 8, maximum, maximum / 2);
    // The list keeps the total and the part done; the minimum draws nothing.
    QCOMPARE(transferProgress(QStringLiteral("GP1")), QPoint(int(maximum >> 2), int((maximum / 2) >> 2)));
    QCOMPARE(spaceState(m_Space), after);
}

void TstCoreFiles::progressNeedsNoLookUpForAnnouncedTransfer()
{
    // No version has this id: the space can only come from the start's announcement.
    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GNOTINDB"), QStringLiteral("x"), 1, 2);
    m_Spaces->setSpaceState(m_Space, 32);
    setTransferProgress(m_Core.get(), QStringLiteral("GNOTINDB"), 0, 10, 1);
    QCOMPARE(spaceState(m_Space), 0u);
    bool found = false;
    QCOMPARE(m_Core->transferRow(QStringLiteral("GNOTINDB"), found).spaceID, m_Space);
    QVERIFY(found);
    // An id the core never saw start is looked up once and remembered (space 0 here).
    setTransferProgress(m_Core.get(), QStringLiteral("GUNSEEN"), 0, 10, 1);
    QCOMPARE(m_Core->transferRow(QStringLiteral("GUNSEEN"), found).spaceID, 0u);
    QVERIFY(found);
    // A finished transfer forgets its row.
    transferMessage(m_Core.get(), -3, QStringLiteral("GNOTINDB"), m_Space);
    m_Core->transferRow(QStringLiteral("GNOTINDB"), found);
    QVERIFY(!found);
}

void TstCoreFiles::transfersOffCountNothing()
{
    QSignalSpy out(m_Core.get(), &CCore::doUpdateEventOutProgress);
    QSignalSpy in(m_Core.get(), &CCore::doUpdateEventInProgress);
    QSignalSpy sync(m_Core.get(), &CCore::doSpaceSyncActiv);
    // Waiting events in both spaces; only spaces with transfers on count.
    QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_eventout (SpaceID, EventStatus, Event) VALUES "
                                           "(%1, 0, ''), (%1, 1, ''), (%1, 2, ''), "
                                           "(%2, 0, '')")
                                .arg(m_Space)
                                .arg(m_WebDav)));
    transferStateChange(m_Core.get(), m_WebDav, false);
    QCOMPARE(sync.count(), 1);
    QCOMPARE(sync.first().at(0).toBool(), false);
    QCOMPARE(out.count(), 2);
    QCOMPARE(out.last().at(0).toUInt(), 2u);
    transferStateChange(m_Core.get(), m_Space, false);
    // Nothing left to count: only the two zero signals.
    QCOMPARE(out.count(), 3);
    QCOMPARE(out.last().at(0).toUInt(), 0u);
    QCOMPARE(in.last().at(0).toUInt(), 0u);
    transferStateChange(m_Core.get(), m_Space, true);
    transferStateChange(m_Core.get(), m_WebDav, true);
    QCOMPARE(out.last().at(0).toUInt(), 3u);
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
}

void TstCoreFiles::relaysReachTheModels()
{
    for (int proxy = 0; proxy <= 6; ++proxy) {
        messageSearch(m_Core.get(), proxy);
        QCOMPARE(int(m_History->getActualProxy()), proxy);
    }
    auto *versions = QCoreApplication::instance()->findChild<CVersionModelController *>();
    QVERIFY(versions);
    fileSelected(m_Core.get(), 41, m_Space, 99);
    QCOMPARE(versions->shownFileID(), 41u);
    QCOMPARE(versions->shownSpaceID(), m_Space);
    CFileModelController *files = CCoreTestAccess::fileModelController(m_Core.get());
    copyOrPaste(m_Core.get(), false);
    QCOMPARE(files->lastKey(), 67);
    QCOMPARE(files->lastModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier));
    copyOrPaste(m_Core.get(), true);
    QCOMPARE(files->lastKey(), 86);

    QSignalSpy aborts(m_Core.get(), &CCore::doAbortTransfers);
    correctRestoreID(m_Core.get(), m_Space, 77);
    unsigned long long restoreID = 0;
    QVERIFY(m_Spaces->getRestoreIDForSpace(m_Space, restoreID));
    QCOMPARE(restoreID, 77ull);
    QCOMPARE(aborts.count(), 1);

    // Deleting selected message rows: from the bottom, out-of-range rows skipped, none for none.
    CHistoryModel *messages = m_History->getModel();
    m_History->clear();
    quint32 id = 900000;
    for (const char *text : {"c", "b", "a"}) {
        CHistoryItem entry;
        entry.m_HistoryID = ++id;
        entry.m_Flags = 10;
        entry.m_Text = QString::fromLatin1(text);
        m_History->prependEvent(entry);
    }
    messageDeleteSelected(m_Core.get(), {});
    QCOMPARE(messages->rowCount(), 3);
    messageDeleteSelected(m_Core.get(), {2, 0, 9});
    QCOMPARE(messages->rowCount(), 1);
    QCOMPARE(messages->data(messages->index(0, 1)).toString(), QStringLiteral("b"));
}

void TstCoreFiles::delayedFileEventMarksSpaceFirst()
{
    unsigned int errorSeen = 0;
    auto connection = connect(m_Core.get(), &CCore::doFileEventDelayed, this,
        [&](quint32 spaceID) { m_Spaces->getSpaceErrorForSpace(spaceID, errorSeen); });
    fileEventDelayed(m_Core.get(), m_Space);
    disconnect(connection);
    QCOMPARE(errorSeen, 6u);
}

void TstCoreFiles::fileOpensThroughDesktop_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("with");
    QTest::addColumn<bool>("defaultOpens");
    QTest::addColumn<bool>("chooser");
    QTest::newRow("plain") << "plain.txt" << false << true << false;
    QTest::newRow("no default application") << "plain.txt" << false << false << true;
    QTest::newRow("open with") << "plain.txt" << true << true << true;
    QTest::newRow("quote and shell words") << "it's $(touch x); `y`.txt" << true << true << true;
    QTest::newRow("missing file") << "" << false << true << false;
}

void TstCoreFiles::fileOpensThroughDesktop()
{
    QFETCH(QString, name);
    QFETCH(bool, with);
    QFETCH(bool, defaultOpens);
    QFETCH(bool, chooser);
    const QString path = name.isEmpty() ? m_Root + QStringLiteral("gone.txt") : m_Root + name;
    if (!name.isEmpty())
        QVERIFY(TestSupport::writeFile(path, "x"));
    m_Launcher.openAnswer = defaultOpens;
    m_Launcher.chosenCommand = QStringList()
        << QStringLiteral("/usr/bin/viewer") << QStringLiteral("--") << path;
    fileOpen(m_Core.get(), path, with);
    if (name.isEmpty()) {
        QVERIFY(m_Launcher.opened.isEmpty() && m_Launcher.started.isEmpty());
        return;
    }
    if (!with)
        QCOMPARE(m_Launcher.opened, QList<QUrl>() << QUrl::fromLocalFile(path));
    QCOMPARE(m_Launcher.chooserAskedFor.size(), chooser ? 1 : 0);
    if (chooser) {
        // The path is one argument of its own, exactly as on disk.
        QCOMPARE(m_Launcher.started.size(), 1);
        QCOMPARE(m_Launcher.started.first().first, QStringLiteral("/usr/bin/viewer"));
        QCOMPARE(m_Launcher.started.first().second, QStringList() << QStringLiteral("--") << path);
    }
    QFile::remove(path);
}

void TstCoreFiles::otherProgramGetsThePathAsOneArgument_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("giveProgram");
    QTest::addColumn<bool>("starts");
    // "listed" picks the one installed application; "other" the chooser's last entry.
    QTest::newRow("other program") << "other" << true << true;
    QTest::newRow("listed application") << "listed" << false << true;
    QTest::newRow("chooser cancelled") << "" << true << false;
    QTest::newRow("program choice cancelled") << "other" << false << false;
}

void TstCoreFiles::otherProgramGetsThePathAsOneArgument()
{
    QFETCH(QString, item);
    QFETCH(bool, giveProgram);
    QFETCH(bool, starts);
    // A program that writes each argument it got on a line of its own.
    const QString out = m_Dir->filePath(QStringLiteral("arguments.out"));
    QFile::remove(out);
    const QString recorder = m_Dir->filePath(QStringLiteral("record-arguments"));
    QVERIFY(TestSupport::writeFile(recorder,
        QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") + QFile::encodeName(out)
            + ".tmp' && mv '" + QFile::encodeName(out) + ".tmp' '" + QFile::encodeName(out) + "'\n"));
    QVERIFY(QFile::setPermissions(
        recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString apps = m_Dir->filePath(QStringLiteral("chooser-apps"));
    QVERIFY(QDir().mkpath(apps));
    QVERIFY(TestSupport::writeFile(apps + QStringLiteral("/recorder.desktop"),
        "[Desktop Entry]\nName=Recorder\nExec=" + QFile::encodeName(recorder)
            + " %f\nMimeType=text/plain;\n"));

    // Words a shell would run, were the path ever read by one.
    const QString path = m_Root + QStringLiteral("it's \"$(touch pwned)\" `touch pwned2`; x.txt");
    QVERIFY(TestSupport::writeFile(path, "x"));
    CScriptedDialogs dialogs;
    dialogs.item = item == QLatin1String("other") ? CDesktopLauncher::otherProgramText()
        : item == QLatin1String("listed")         ? QStringLiteral("Recorder")
                                                  : QString();
    dialogs.program = giveProgram ? recorder : QString();
    CWatchedDesktop desktop(&dialogs, QStringList() << apps);
    m_Core->setDesktopLauncher(&desktop);
    fileOpen(m_Core.get(), path, true);
    m_Core->setDesktopLauncher(&m_Launcher);

    QCOMPARE(dialogs.itemsShown,
        QList<QStringList>() << (QStringList()
            << QStringLiteral("Recorder") << CDesktopLauncher::otherProgramText()));
    QCOMPARE(dialogs.programsAsked, item == QLatin1String("other") ? 1 : 0);
    if (!starts) {
        QVERIFY(desktop.started.isEmpty());
    } else {
        QCOMPARE(desktop.started.size(), 1);
        QCOMPARE(desktop.started.first().first, recorder);
        QCOMPARE(desktop.started.first().second, QStringList() << path);
        // The program itself got the path whole, as its only argument.
        QTRY_VERIFY(QFileInfo::exists(out));
        QCOMPARE(TestSupport::readFile(out), path.toUtf8() + '\n');
    }
    for (const QString &folder : {m_Root, m_Dir->path(), QDir::currentPath()}) {
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/pwned")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/pwned2")));
    }
    QFile::remove(path);
}

void TstCoreFiles::archivedVersionRestoredAndOpened()
{
    // A real blob of version 1 in the archive, encrypted with the space key.
    QVERIFY(writeArchivedBlob(QStringLiteral("GV1"), "first version of the report\n"));

    const QString expected = CArchiveManager::getLocalRestoredVersionsFolder(true, false)
        + QStringLiteral("report[1].final.txt");
    for (int pass = 0; pass < 2; ++pass) {
        m_Launcher = CRecordingLauncher();
        versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), m_Seeded.versionId("GV1"), pass == 1);
        QCOMPARE(TestSupport::readFile(expected), QByteArray("first version of the report\n"));
        QVERIFY(!(QFileInfo(expected).permissions() & QFileDevice::WriteOwner));
        if (pass == 0) {
            QCOMPARE(m_Launcher.opened, QList<QUrl>() << QUrl::fromLocalFile(expected));
        } else {
            // Open with always asks; the chooser was cancelled.
            QCOMPARE(m_Launcher.chooserAskedFor, QStringList() << expected);
            QVERIFY(m_Launcher.started.isEmpty());
        }
    }
    QCOMPARE(QDir(CArchiveManager::getLocalRestoredVersionsFolder(true, false))
                 .entryList(QDir::Files | QDir::Hidden),
        QStringList() << QStringLiteral("report[1].final.txt"));
    QCOMPARE(
        CFileVersionControler::versionedFileName(QStringLiteral("notes"), 3), QStringLiteral("notes[3]."));
    QCOMPARE(CFileVersionControler::versionedFileName(QStringLiteral("a.tar.gz"), -2),
        QStringLiteral("a[2].tar.gz"));

    // A version marked archived whose blob is gone: nothing restored, opened or downloaded.
    QSignalSpy downloads(m_Core.get(), &CCore::doAddBlobForDownload);
    m_Launcher = CRecordingLauncher();
    versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF2"), m_Seeded.versionId("GV21"), false);
    QVERIFY(m_Launcher.opened.isEmpty());
    QCOMPARE(downloads.count(), 0);
    QVERIFY(!QFileInfo::exists(CArchiveManager::getLocalRestoredVersionsFolder(true, false) + "notes[3]."));
}

void TstCoreFiles::currentVersionOpensSpaceFile()
{
    const QString path = m_Root + QStringLiteral("report.final.txt");
    QVERIFY(TestSupport::writeFile(path, "current"));
    for (bool with : {false, true}) {
        m_Launcher = CRecordingLauncher();
        m_Launcher.chosenCommand = QStringList() << QStringLiteral("/usr/bin/editor") << path;
        versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), m_Seeded.versionId("GV2"), with);
        if (with) {
            QCOMPARE(m_Launcher.started.size(), 1);
            QCOMPARE(m_Launcher.started.first().second, QStringList() << path);
        } else {
            QCOMPARE(m_Launcher.opened, QList<QUrl>() << QUrl::fromLocalFile(path));
        }
    }
    QFile::remove(path);
    // Missing from the folder: nothing opens, nothing is restored.
    m_Launcher = CRecordingLauncher();
    versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), m_Seeded.versionId("GV2"), false);
    QVERIFY(m_Launcher.opened.isEmpty());
}

void TstCoreFiles::missingBlobIsAskedFor()
{
    QSignalSpy downloads(m_Core.get(), &CCore::doAddBlobForDownload);
    QSignalSpy shows(m_Core.get(), &CCore::doShowVersionDownload);
    versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), m_Seeded.versionId("GV3"), false);
    versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), m_Seeded.versionId("GV3"), true);
    QCOMPARE(downloads.count(), 2);
    QCOMPARE(downloads.first(),
        QList<QVariant>() << QVariant(m_Space) << QVariant(QStringLiteral("GV3"))
                          << QVariant(QStringLiteral("report.final.txt")));
    QCOMPARE(shows.count(), 2);
    QVERIFY(m_Launcher.opened.isEmpty() && m_Launcher.chooserAskedFor.isEmpty());
}

void TstCoreFiles::downloadsSelectTheirRowWhenListed()
{
    QSignalSpy downloads(m_Core.get(), &CCore::doAddBlobForDownload);
    QSignalSpy shows(m_Core.get(), &CCore::doShowVersionDownload);
    QSignalSpy selected(m_History, &CHistoryModelController::doShowInDownload);
    fileDownload(
        m_Core.get(), m_Space, m_Seeded.fileId("GF1"), m_Seeded.versionId("GV3"), QStringLiteral("noslash"));
    QCOMPARE(downloads.count(), 1);
    QCOMPARE(downloads.last().at(2).toString(), QStringLiteral("noslash"));
    QVERIFY(!shows.last().at(0).value<QModelIndex>().isValid());
    // The row arrives later: it is selected then.
    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GV3"), QStringLiteral("report.final.txt"), 5, 2);
    QCOMPARE(selected.count(), 1);
    // Listed already: the index comes at once.
    versionDownload(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), m_Seeded.versionId("GV3"));
    QCOMPARE(downloads.last().at(2).toString(), QStringLiteral("report.final.txt"));
    QVERIFY(shows.last().at(0).value<QModelIndex>().isValid());
    // A file id without a row: still asked for, with no name.
    versionDownload(m_Core.get(), m_Space, 999999, m_Seeded.versionId("GV3"));
    QCOMPARE(downloads.count(), 3);
    QCOMPARE(downloads.last().at(2).toString(), QString());
}

void TstCoreFiles::unknownVersionAsksNothing()
{
    QSignalSpy downloads(m_Core.get(), &CCore::doAddBlobForDownload);
    QSignalSpy shows(m_Core.get(), &CCore::doShowVersionDownload);
    fileDownload(m_Core.get(), m_Space, 1, 999999, QStringLiteral("/a/b"));
    versionDownload(m_Core.get(), m_Space, 1, 999999);
    versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), 999999, false);
    QCOMPARE(downloads.count(), 0);
    QCOMPARE(shows.count(), 0);
    QVERIFY(m_Launcher.opened.isEmpty());
}

void TstCoreFiles::hostileStoredNameIsRefused()
{
    // A name another member gave ("../escape.txt") never becomes a path outside the space.
    const QString outside = m_Dir->filePath(QStringLiteral("escape.txt"));
    QVERIFY(TestSupport::writeFile(outside, "outside"));
    versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF3"), m_Seeded.versionId("GV32"), false);
    versionOpen(m_Core.get(), m_Space, m_Seeded.fileId("GF3"), m_Seeded.versionId("GV31"), false);
    QVERIFY(m_Launcher.opened.isEmpty());
    QVERIFY(QDir(CArchiveManager::getLocalRestoredVersionsFolder(true, true))
                .entryList(QStringList() << QStringLiteral("*escape*"), QDir::Files | QDir::Hidden)
                .isEmpty());
    QFile::remove(outside);
}

void TstCoreFiles::showInFileSystemFallsBackToFolder()
{
    const QString path = m_Root + QStringLiteral("shown it's.txt");
    QVERIFY(TestSupport::writeFile(path, "x"));
    showInFileSystem(m_Core.get(), path, m_Space);
    QCOMPARE(m_Launcher.shown, QList<QUrl>() << QUrl::fromLocalFile(path));
    QVERIFY(m_Launcher.opened.isEmpty());
    m_Launcher = CRecordingLauncher();
    m_Launcher.showAnswer = false;
    showInFileSystem(m_Core.get(), path, m_Space);
    QCOMPARE(m_Launcher.opened, QList<QUrl>() << QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    m_Launcher = CRecordingLauncher();
    showInFileSystem(m_Core.get(), QString(), m_Space);
    QVERIFY(m_Launcher.shown.isEmpty() && m_Launcher.opened.isEmpty());
    QFile::remove(path);
}

void TstCoreFiles::desktopEntryCommands_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("command");
    const QString path = QStringLiteral("/s/it's $(x).txt");
    QTest::newRow("file code") << "viewer %f" << (QStringList() << "viewer" << path);
    QTest::newRow("url code") << "browser --new %U"
                              << (QStringList()
                                     << "browser"
                                     << "--new" << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QTest::newRow("no code") << "\"/opt/my app/run\" -x"
                             << (QStringList() << "/opt/my app/run"
                                               << "-x" << path);
    QTest::newRow("dropped codes") << "app %i %c %k %F" << (QStringList() << "app" << path);
    QTest::newRow("percent") << "app 100%% %f"
                             << (QStringList() << "app"
                                               << "100%" << path);
    QTest::newRow("empty") << "" << QStringList();
}

void TstCoreFiles::desktopEntryCommands()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, command);
    QCOMPARE(CDesktopLauncher::commandForFile(exec, QStringLiteral("/s/it's $(x).txt")), command);
}

void TstCoreFiles::applicationsForFileType()
{
    const QString first = m_Dir->filePath(QStringLiteral("apps1"));
    const QString second = m_Dir->filePath(QStringLiteral("apps2"));
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    QVERIFY(TestSupport::writeFile(first + QStringLiteral("/viewer.desktop"),
        "[Desktop Entry]\nName=Viewer\nExec=viewer %f\nMimeType=text/plain;image/png;\n[Action "
        "x]\nName=No\n"));
    QVERIFY(TestSupport::writeFile(second + QStringLiteral("/viewer.desktop"),
        "[Desktop Entry]\nName=Shadowed\nExec=other %f\nMimeType=text/plain;\n"));
    QVERIFY(TestSupport::writeFile(second + QStringLiteral("/hidden.desktop"),
        "[Desktop Entry]\nName=Hidden\nExec=h %f\nNoDisplay=true\nMimeType=text/plain;\n"));
    QVERIFY(TestSupport::writeFile(second + QStringLiteral("/parent.desktop"),
        "[Desktop Entry]\nName=Any text\nExec=t\nMimeType=text/x-generic;\n"));
    const QList<CDesktopLauncher::SApplication> apps = CDesktopLauncher::applicationsForType(
        QStringLiteral("text/plain"), QStringList() << QStringLiteral("text/x-generic"), {first, second});
    QStringList names;
    for (const auto &app : apps)
        names << app.name + QLatin1Char('=') + app.exec;
    QCOMPARE(names, QStringList() << QStringLiteral("Viewer=viewer %f") << QStringLiteral("Any text=t"));
}

void TstCoreFiles::finallyDeletedFilesLeaveTransferList()
{
    for (const char *id : {"GV2", "GV22", "GOTHER"})
        newBlobInProgress(m_Core.get(), m_Space, QString::fromLatin1(id), QStringLiteral("f"), 1, 0);
    emptyTrash(m_Core.get(), m_Space, {});
    QCOMPARE(m_History->getTransferModel()->rowCount(), 3);
    // An id without a row is skipped; the ids after it are still handled.
    emptyTrash(m_Core.get(), m_Space, {m_Seeded.fileId("GF1"), 999999, m_Seeded.fileId("GF1")});
    QCOMPARE(transferText(QStringLiteral("GV2")), QStringLiteral("<no row>"));
    QCOMPARE(m_History->getTransferModel()->rowCount(), 2);
    deleteFileFinally(m_Core.get(), m_Space, m_Seeded.fileId("GF2"));
    QCOMPARE(m_History->getTransferModel()->rowCount(), 1);
    QCOMPARE(transferRow(QStringLiteral("GOTHER")), 0);
}

void TstCoreFiles::commentIsSentStoredAndMailed()
{
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
    QVERIFY(m_Fixture->exec(
        QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                       "UserType, UserStatus) "
                       "VALUES (%1, 'anna', 'reg', 2, 'UA', 1, 0), (%1, 'bert', 'reg', 3, 'UB', 1, 0), "
                       "(%1, 'carl', 'reg', 4, 'UC', 1, 0), (%1, 'dora', 'reg', 5, 'UD', 1, 0)")
            .arg(m_Space)));
    QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) "
                                           "SELECT ID, SpaceID, 'QV_USERPROFILE', 'EMAIL', "
                                           "'anna@example.org' FROM tbl_user WHERE UserName = 'anna' "
                                           "UNION ALL SELECT ID, SpaceID, 'QV_USERPROFILE', 'Email', "
                                           "'carl@example.org;boss@example.org' FROM tbl_user "
                                           "WHERE UserName = 'carl' UNION ALL SELECT ID, SpaceID, "
                                           "'QV_USERPROFILE', 'email', 'NOEMAIL' FROM tbl_user "
                                           "WHERE UserName = 'dora'")));
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);
    QSignalSpy versions(m_Core.get(), &CCore::doUpdateVersionsByPath);
    QSignalSpy mails(m_Core.get(), &CCore::doSendNotificationEMail);

    addComment(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), QStringLiteral("looks good"), {});
    addComment(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), QString(),
        {QStringLiteral("anna"), QStringLiteral("bert"), QStringLiteral("carl"), QStringLiteral("dora")});
    QCOMPARE(started.count(), 2);
    QCOMPARE(started.first().at(0).toUInt(), 24u);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 1")), 2);
    QCOMPARE(versions.count(), 2);
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT VersionID, FileID, Type, Name, Value FROM tbl_versionmeta "
                                       "ORDER BY ID")),
        QStringList() << QStringLiteral("%1|%2|QVMeta|Comment|looks good")
                             .arg(m_Seeded.versionId("GV2"))
                             .arg(m_Seeded.fileId("GF1"))
                      << QStringLiteral("%1|%2|QVMeta|Comment|")
                             .arg(m_Seeded.versionId("GV2"))
                             .arg(m_Seeded.fileId("GF1")));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(DISTINCT GlobalID) FROM tbl_versionmeta")), 2);
    // Only the second comment had members; the carl's two addresses in one value went unused.
    QCOMPARE(mails.count(), 1);
    const QStringList rows = m_Fixture->rows(
        QStringLiteral("SELECT Type, Status, Receivers FROM tbl_notificationmessage WHERE ID = %1")
            .arg(mails.first().at(1).toUInt()));
    QCOMPARE(rows,
        QStringList() << QStringLiteral("1|1|anna@example.org;bert")
                + QV2GlobalData()->getRegServerUsernameDivider() + QV2GlobalData()->getRegServerName());
    // A file without a current version: nothing written, nothing sent.
    addComment(m_Core.get(), m_Space, 999999, QStringLiteral("x"), {QStringLiteral("anna")});
    QCOMPARE(started.count(), 2);
    QCOMPARE(mails.count(), 1);
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
}

void TstCoreFiles::publishCancelledOrWithoutBlobWritesNothing()
{
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
    QSignalSpy uploads(m_Core.get(), &CCore::doUploadPublicVersion);
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);
    // Cancelled, with the blob there; confirmed, with no blob for the current version.
    m_PublishAnswer = 0;
    publishVersion(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), QStringLiteral("report.final.txt"));
    m_PublishAnswer = 1;
    publishVersion(m_Core.get(), m_Space, m_Seeded.fileId("GF1"), QStringLiteral("report.final.txt"));
    QCOMPARE(uploads.count(), 0);
    QCOMPARE(started.count(), 0);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_versionmeta WHERE Name = 'PublicURL'")), 0);
    QVERIFY(QDir(CArchiveManager::getLocalPublishFolder(true, true))
                .entryList(QDir::Files | QDir::Hidden)
                .isEmpty());
}

void TstCoreFiles::publishAndWithdraw()
{
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
    QVERIFY(writeArchivedBlob(QStringLiteral("GV41"), "packed content"));

    QSignalSpy uploads(m_Core.get(), &CCore::doUploadPublicVersion);
    QSignalSpy deletes(m_Core.get(), &CCore::doDeletePublicVersion);
    QSignalSpy versions(m_Core.get(), &CCore::doUpdateVersionsByPath);
    m_PublishAnswer = 1;
    publishVersion(m_Core.get(), m_Space, m_Seeded.fileId("GF4"), QStringLiteral("archive.tar.gz"));
    const QString copy = CArchiveManager::getLocalPublishFolder(true, false) + QStringLiteral("GV41P.gz");
    QCOMPARE(TestSupport::readFile(copy), QByteArray("packed content"));
    // The shared address carries no login; the upload request carries the depot's whole URL.
    QCOMPARE(m_Fixture->rows(
                 QStringLiteral("SELECT Type, Name, Value FROM tbl_versionmeta WHERE Name = 'PublicURL'")),
        QStringList() << QStringLiteral(
            "QVMeta|PublicURL|http://127.0.0.1:8080/depot/space/public/GV41P.gz"));
    QCOMPARE(uploads.count(), 1);
    QCOMPARE(uploads.first().at(2).toString(), copy);
    QCOMPARE(uploads.first().at(3).toString(), QStringLiteral("GV41P.gz"));
    QCOMPARE(
        uploads.first().at(4).toString(), QStringLiteral("qv2://user:secret@127.0.0.1:8080/depot/space/"));
    QCOMPARE(versions.count(), 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 1);
    // Published already: nothing again.
    publishVersion(m_Core.get(), m_Space, m_Seeded.fileId("GF4"), QStringLiteral("archive.tar.gz"));
    QCOMPARE(uploads.count(), 1);

    unPublishVersion(m_Core.get(), m_Space, m_Seeded.versionId("GV41"), m_Seeded.fileId("GF4"), true);
    QCOMPARE(deletes.count(), 1);
    QCOMPARE(deletes.first().at(1).toString(),
        QStringLiteral("qv2://user:secret@127.0.0.1:8080/depot/space/public/GV41P.gz"));
    QCOMPARE(versions.count(), 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 2);
    // A version without a publication: nothing.
    unPublishVersion(m_Core.get(), m_Space, m_Seeded.versionId("GV1"), m_Seeded.fileId("GF1"), false);
    QCOMPARE(deletes.count(), 1);
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_versionmeta WHERE Name = 'PublicURL'")));
}

void TstCoreFiles::publishRefusedOnWebDav()
{
    QSignalSpy boxes(m_Core.get(), &CCore::doShowMessageBox);
    QSignalSpy uploads(m_Core.get(), &CCore::doUploadPublicVersion);
    m_PublishAnswer = 1;
    publishVersion(m_Core.get(), m_WebDav, m_DavSeeded.fileId("GF5"), QStringLiteral("w.txt"));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.first().at(0).toString(), QStringLiteral("Publish fuer WebDAV nicht moeglich"));
    QCOMPARE(uploads.count(), 0);
}

void TstCoreFiles::publicFileNames_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::newRow("suffix") << "GV9"
                            << "report.final.pdf"
                            << "GV9P.pdf";
    QTest::newRow("last suffix only") << "GV9"
                                      << "archive.tar.gz"
                                      << "GV9P.gz";
    QTest::newRow("no dot") << "GV9"
                            << "notes"
                            << "GV9P";
    QTest::newRow("unsafe id") << "../GV9"
                               << "a.txt"
                               << "";
    QTest::newRow("id with separator") << "GV/9"
                                       << "a.txt"
                                       << "";
}

void TstCoreFiles::publicFileNames()
{
    QFETCH(QString, globalID);
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QCOMPARE(CCore::publicFileName(globalID, fileName), name);
}

void TstCoreFiles::droppedFilePaths_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("relative");
    QTest::newRow("files") << QStringList {"/home/u/a.txt", "/home/u/b"} << "/home/u/"
                           << QStringList {"/a.txt", "/b"};
    QTest::newRow("folder first") << QStringList {"/home/u/dir/", "/home/u/c"} << "/home/u/"
                                  << QStringList {"/dir/", "/c"};
    QTest::newRow("other folder left out")
        << QStringList {"/home/u/a.txt", "/tmp/x.txt"} << "/home/u/" << QStringList {"/a.txt"};
    QTest::newRow("folder name deeper")
        << QStringList {"/data/a", "/data/x/data/b"} << "/data/" << QStringList {"/a", "/x/data/b"};
    QTest::newRow("other case is another folder")
        << QStringList {"/Data/a", "/data/b"} << "/Data/" << QStringList {"/a"};
    QTest::newRow("quote in name") << QStringList {"/s/it's $(x)"} << "/s/" << QStringList {"/it's $(x)"};
    QTest::newRow("nothing") << QStringList() << "" << QStringList();
}

void TstCoreFiles::droppedFilePaths()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, source);
    QFETCH(QStringList, relative);
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    QString sourceFolder;
    QList<QString> relativePaths;
    QCOMPARE(CCore::droppedFilePaths(urls, sourceFolder, relativePaths), !relative.isEmpty());
    QCOMPARE(sourceFolder, source);
    QCOMPARE(QStringList(relativePaths), relative);
    QVERIFY(!CCore::droppedFilePaths(
        {QUrl(QStringLiteral("https://example.org/a"))}, sourceFolder, relativePaths));
}

void TstCoreFiles::droppedFilesAreHandedToTheCopy()
{
    QVERIFY(QDir().mkpath(m_Root + QStringLiteral("docs")));
    QSignalSpy copies(m_Core.get(), &CCore::doCopyFiles);
    QSignalSpy offline(m_Core.get(), &CCore::doShowOfflineWarning);
    CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
    CNetworkState::instance()->setRegserverState(CNetworkState::ENetworkState(1));
    const QList<QUrl> outside {QUrl::fromLocalFile(m_Dir->filePath(QStringLiteral("out/a.txt"))),
        QUrl::fromLocalFile(m_Dir->filePath(QStringLiteral("out/sub/")))};
    addFileOrFolder(m_Core.get(), outside, m_Space, m_Space);
    QCOMPARE(copies.count(), 1);
    QCOMPARE(copies.last().at(0).value<QList<QString>>(), (QList<QString> {"/a.txt", "/sub/"}));
    QCOMPARE(copies.last().at(2).toString(), m_Dir->filePath(QStringLiteral("out/")));
    QCOMPARE(copies.last().at(3).toString(), m_Root);
    QCOMPARE(copies.last().at(4).toString(), m_Root);
    QCOMPARE(offline.count(), 0);
    // Into a folder of the space, while offline: warned, then copied.
    CNetworkState::instance()->setSyncState(CNetworkState::eStopped);
    addFileOrFolder(m_Core.get(), outside, m_Seeded.fileId("GD1"), m_Space);
    QCOMPARE(offline.count(), 1);
    QCOMPARE(copies.count(), 2);
    QCOMPARE(copies.last().at(3).toString(), m_Root + QStringLiteral("docs/"));
    CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
    // Back into the folder they come from: nothing.
    addFileOrFolder(m_Core.get(), {QUrl::fromLocalFile(m_Root + QStringLiteral("docs/x.txt"))},
        m_Seeded.fileId("GD1"), m_Space);
    QCOMPARE(copies.count(), 2);
    // A stored folder name that leaves the space: refused.
    addFileOrFolder(m_Core.get(), outside, m_Seeded.fileId("GD2"), m_Space);
    QCOMPARE(copies.count(), 2);
    addFileOrFolder(m_Core.get(), {}, m_Space, m_Space);
    QCOMPARE(copies.count(), 2);
}

void TstCoreFiles::versionDetailsShowAndMail()
{
    auto *versions = QCoreApplication::instance()->findChild<CVersionModelController *>();
    QVERIFY(versions);
    // The versions list of report.final.txt: version 2 carries a public URL and a comment.
    QVERIFY(
        m_Fixture->exec(QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, "
                                       "Value, Created, CreatorID, GlobalID) VALUES (%1, %2, %3, 'QVMeta', "
                                       "'PublicURL', 'http://127.0.0.1/public/GVP.txt', 1600000001000, "
                                       "'DEVICE', 'GVMD1'), (%1, %2, %3, 'QVMeta', 'Comment', 'the comment', "
                                       "1600000002000, 'DEVICE', 'GVMD2')")
                            .arg(m_Space)
                            .arg(m_Seeded.versionId("GV2"))
                            .arg(m_Seeded.fileId("GF1"))));
    // The list names each version's member: the seeding device belongs to one.
    QVERIFY(m_Fixture->exec(
        QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                       "GlobalID, UserType, UserStatus) VALUES (%1, 'writer', 'reg', 1, "
                       "'GUWRITER', 1, 1)")
            .arg(m_Space)));
    QVERIFY(m_Fixture->exec(
        QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                       "DeviceName, LastOnline, DeviceStatus) SELECT %1, ID, 7, 'DEVICE', "
                       "'desk', 0, 0 FROM tbl_user WHERE GlobalID = 'GUWRITER'")
            .arg(m_Space)));
    versions->versionModel()->setDataBaseName(m_Fixture->dataBaseName());
    versions->onResetVersionModel();
    QVERIFY(versions->getVersionsForFile(m_Seeded.fileId("GF1"), m_Space));
    versions->onNewFileProxyIDS({m_Seeded.fileId("GF1")});
    QAbstractItemModel *list = versions->getModel();
    const QModelIndex file = list->index(0, 0);
    const QModelIndex version2 = list->index(1, 0, file);
    QModelIndex rows[3] = {version2, QModelIndex(), QModelIndex()};
    for (int r = 0; r < list->rowCount(version2); ++r) {
        const QModelIndex meta = list->index(r, 0, version2);
        rows[meta.data(CVersionModelController::cRoleIsComment).toBool() ? 2 : 1] = meta;
    }
    QVERIFY(rows[1].isValid() && rows[2].isValid());
    QCOMPARE(
        rows[1].data(CVersionModelController::cRoleItemType).toInt(), CVersionModelController::cItemTypeMeta);
    QList<QString> offered;
    int commentAnswer = 1;
    bool shownAsWritten = false;
    auto connection = connect(
        m_Core.get(), &CCore::doShowAddVersionCommentDialog, this,
        [&](QString, QString, QList<QString> &users, QString &message, bool readOnly) -> int {
            offered = users;
            shownAsWritten = readOnly && message == QLatin1String("the comment");
            users = {QStringLiteral("anna")};
            message = QStringLiteral("read this");
            return commentAnswer;
        },
        Qt::DirectConnection);
    QSignalSpy publishShown(m_Core.get(), &CCore::doShowPublishDialog);
    QSignalSpy mails(m_Core.get(), &CCore::doSendNotificationEMail);
    auto select
        = [&](int r) { versions->getSelectionModel()->select(rows[r], QItemSelectionModel::ClearAndSelect); };

    versions->getSelectionModel()->clearSelection();
    showVersionDetails(m_Core.get(), m_Space, m_Seeded.fileId("GF1"));
    // A chosen version shows its comment first, read only, and sends nothing when it is closed.
    select(0);
    commentAnswer = 0;
    showVersionDetails(m_Core.get(), m_Space, m_Seeded.fileId("GF1"));
    QCOMPARE(publishShown.count(), 0);
    QCOMPARE(mails.count(), 0);
    QVERIFY(shownAsWritten);
    shownAsWritten = false;
    offered.clear();
    commentAnswer = 1;
    select(1);
    showVersionDetails(m_Core.get(), m_Space, m_Seeded.fileId("GF1"));
    QCOMPARE(publishShown.count(), 1);
    QCOMPARE(publishShown.first().at(2).toString(), QStringLiteral("http://127.0.0.1/public/GVP.txt"));
    QCOMPARE(publishShown.first().at(4).toBool(), true);
    QCOMPARE(mails.count(), 0);
    select(2);
    commentAnswer = 0;
    showVersionDetails(m_Core.get(), m_Space, m_Seeded.fileId("GF1"));
    QCOMPARE(mails.count(), 0);
    commentAnswer = 1;
    showVersionDetails(m_Core.get(), m_Space, m_Seeded.fileId("GF1"));
    disconnect(connection);
    QVERIFY(offered.contains(QStringLiteral("anna")));
    QVERIFY(shownAsWritten);
    QCOMPARE(mails.count(), 1);
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT FileID, MessageText, Receivers FROM tbl_notificationmessage "
                                       "WHERE ID = %1")
                            .arg(mails.first().at(1).toUInt())),
        QStringList() << QStringLiteral("%1|read this|anna@example.org").arg(m_Seeded.fileId("GF1")));
    versions->getSelectionModel()->clearSelection();
    versions->onResetVersionModel();
    QVERIFY(
        m_Fixture->exec(QStringLiteral("DELETE FROM tbl_versionmeta WHERE GlobalID IN ('GVMD1', 'GVMD2')")));
    QVERIFY(m_Fixture->exec(
        QStringLiteral("DELETE FROM tbl_device WHERE GlobalID = 'DEVICE' AND DeviceName = 'desk'")));
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_user WHERE GlobalID = 'GUWRITER'")));
}

void TstCoreFiles::commentRecipients_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("userName");
    QTest::newRow("address") << "a.b+c@mail.example.org" << true << true;
    QTest::newRow("second recipient") << "a@example.org;b@example.org" << false << false;
    QTest::newRow("comma") << "a@example.org,b@example.org" << false << false;
    QTest::newRow("blank") << "a@example.org b" << false << false;
    QTest::newRow("line feed") << "a@example.org\nBcc: b@example.org" << false << false;
    QTest::newRow("no domain") << "a@" << false << true;
    QTest::newRow("user name") << "bert::reg.example.org" << false << true;
    QTest::newRow("empty") << "" << false << false;
}

void TstCoreFiles::commentRecipients()
{
    QFETCH(QString, recipient);
    QFETCH(bool, address);
    QFETCH(bool, userName);
    recipient.replace(QLatin1String("\\n"), QLatin1String("\n"));
    QCOMPARE(CCore::isMailRecipient(recipient), address);
    QCOMPARE(CCore::isUserNameRecipient(recipient), userName);
}

void TstCoreFiles::guardedCountsStayZero()
{
    // Nothing these slots handled is left held: the history entries of the host errors went.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstCoreFiles::depotCauseNamedAlike_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("cause");
    // The transfer list's row (its retry numbers after it) and the history's line, in the language.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("line");
    const QDateTime until(QDate(2031, 5, 6), QTime(14, 5), Qt::LocalTime);
    const QString at = until.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    struct SRow
    {
        const char *tag;
        int cause;
        const char *row[2];
        const char *line[2];
    };
    const SRow table[] = {
        {"a page of the network", int(CDepotFailure::ePageOfItsOwn),
            {"Page of the network (try 1 of 3)", "Seite des Netzwerks (Versuch 1 von 3)"},
            {"Depot %1: the network answers with a page of its own (a sign-in page, say) instead of the "
             "depot: open a web page in a browser and sign in to the network",
                "Depot %1: das Netzwerk antwortet an Stelle des Depots mit einer eigenen Seite (etwa einer "
                "Anmeldeseite): öffnen Sie eine Webseite im Browser und melden Sie sich im Netzwerk an"}},
        {"a server that asks to wait", int(CDepotFailure::eAsksToWait),
            {"Asked to wait (try 1 of 3)", "Warten erbeten (Versuch 1 von 3)"},
            {"Depot %1: the server asks to wait (HTTP status 429) until %2",
                "Depot %1: der Server bittet zu warten (HTTP-Status 429), bis %2"}},
        {"a depot that moved", int(CDepotFailure::eMoved),
            {"Depot moved (try 1 of 3)", "Depot umgezogen (Versuch 1 von 3)"},
            {"Depot %1: the depot moved to https://127.0.0.1:8443/depot/space/: change the depot's address "
             "to it",
                "Depot %1: das Depot ist nach https://127.0.0.1:8443/depot/space/ umgezogen: ändern Sie die "
                "Adresse des Depots entsprechend"}},
        {"a storage server away", int(CDepotFailure::eStorageNotReachable),
            {"Storage offline (try 1 of 3)", "Speicher offline (Versuch 1 von 3)"},
            {"Depot %1: the server http://store.example.org:8081 that the depot keeps its files on cannot be "
             "reached",
                "Depot %1: der Server http://store.example.org:8081, auf dem das Depot seine Dateien ablegt, "
                "ist nicht erreichbar"}},
    };
    for (int language = 0; language < 2; ++language) {
        for (const SRow &row : table)
            QTest::addRow("%s, %s", language == 0 ? "en" : "de", row.tag)
                << QString::fromLatin1(language == 0 ? "en" : "de") << row.cause
                << QString::fromUtf8(row.row[language])
                << QString::fromUtf8(row.line[language]).replace(QStringLiteral("%2"), at);
    }
}

// While the depot is away for a cause the person can act on, the transfer list names that cause
// in the person's language, and the history has one line a spell saying the same: a second
// report of the spell adds none, the next spell its own.
void TstCoreFiles::depotCauseNamedAlike()
{
    QFETCH(QString, language);
    QFETCH(int, cause);
    QFETCH(QString, row);
    QFETCH(QString, line);
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR)));
    QVERIFY(QCoreApplication::installTranslator(&catalogue));
    CNetworkState *state = CNetworkState::instance();
    const auto restore = qScopeGuard([&] {
        state->setDepotReachable(m_Space, true);
        CDepotFailure::forgetAll();
        QCoreApplication::removeTranslator(&catalogue);
    });
    const QUrl depot = CDepotAwayCause::depotOfSpace(m_Space);
    QVERIFY(!depot.host().isEmpty());
    CDepotFailure failure;
    switch (cause) {
    case CDepotFailure::eAsksToWait:
        failure = CDepotFailure::asksToWait(429, QDateTime(QDate(2031, 5, 6), QTime(14, 5), Qt::LocalTime));
        break;
    case CDepotFailure::eMoved:
        failure = CDepotFailure::moved(QUrl(QStringLiteral("https://127.0.0.1:8443/depot/space/")));
        break;
    case CDepotFailure::eStorageNotReachable:
        failure = CDepotFailure::storageNotReachable(
            QUrl(QStringLiteral("http://store.example.org:8081/data/x")));
        break;
    default:
        failure = CDepotFailure(CDepotFailure::ePageOfItsOwn, 200);
        break;
    }
    const QString text = line.arg(CDepotFailure::depotText(depot));
    const auto lines = [&] {
        QStringList shown;
        for (const QString &stored : m_Fixture->rows(
                 QStringLiteral("SELECT hm.Value FROM tbl_history h, tbl_historymeta hm WHERE hm.HistoryID = "
                                "h.ID AND hm.Name = 'MsgTxt' AND h.SpaceID = %1 ORDER BY h.ID")
                     .arg(m_Space))) {
            CHistoryItem item;
            item.setData(stored, Qt::DisplayRole, 0);
            if (stored.startsWith(QLatin1String("Depot ")))
                shown << item.data(1, Qt::DisplayRole).toString();
        }
        return shown;
    };
    const QStringList before = lines();
    state->setSyncState(CNetworkState::eOnline);
    CDepotFailure::note(depot, failure);
    state->setDepotReachable(m_Space, false);
    const QStringList once = before + QStringList {text};
    QTRY_COMPARE(lines(), once);

    newBlobInProgress(m_Core.get(), m_Space, QStringLiteral("GCAUSE"), QStringLiteral("a.txt"), 10, 0);
    transferMessage(m_Core.get(), 23, QStringLiteral("GCAUSE"), m_Space, 1, 3);
    QCOMPARE(transferText(QStringLiteral("GCAUSE")), row);

    // More reports of the same spell: no other line.
    CDepotFailure::note(depot, failure);
    state->setWaitingWork({{m_Space, QDateTime::currentDateTimeUtc().addSecs(60)}});
    state->setWaitingWork({});
    QCoreApplication::processEvents();
    QCOMPARE(lines(), once);
    // The depot answered; a new spell of the same cause has a line of its own.
    state->setDepotReachable(m_Space, true);
    QCoreApplication::processEvents();
    state->setDepotReachable(m_Space, false);
    const QStringList twice = before + QStringList {text, text};
    QTRY_COMPARE(lines(), twice);
}

QTEST_MAIN(TstCoreFiles)
#include "tst_corefiles.moc"
