// A notification e-mail to the members of a space, and recovering a deleted space: the old copy
// moved aside under the first free backup name or removed by a real space deleter, the old row and
// model record gone, the space made anew from its access file; failures that keep the old space.
#include "CoreSlotsSupport.h"
#include "CoreSpacesSupport.h"
#include "FsTreeSnapshot.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "dbapi/CHistoryItem.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

// The mail space lives for the whole run and also serves as the neighbour that a recovery must not
// touch. Tests that recover a space make one of their own under a separate name, because its row,
// model record or folder may be gone afterwards. No dialog opens: message boxes are recorded in
// m_Boxes, and the member dialog is answered from m_Answer and m_Ticked.
class TstCoreSpaceRecover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void spaceMail_data();
    void spaceMail();
    void requestGoesOnlyWhenOnline_data();
    void requestGoesOnlyWhenOnline();
    void backupPath_data();
    void backupPath();
    void keptFolderMovesAsideAndSpaceIsMadeAnew();
    void deletedFolderWithoutAccessFileIsAbandoned();
    void failedDeletionKeepsTheSpace();
    void failedRenameKeepsTheSpace();
    void unknownSpaceChangesNothing();

private:
    // The process ID keeps two runs apart, since access files and archive folders are named by
    // this ID. For process 4711 the name "keep" gives "GREC-keep-4711".
    QString gid(const QString &name) const
    {
        return QStringLiteral("GREC-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    }
    // Ends in "/" like a stored root. Tests that need the bare folder name, to append "_backup"
    // for example, chop that one character.
    QString rootOf(const QString &name) const
    {
        return m_F->dir().filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/');
    }
    unsigned int makeSpace(const QString &name);
    // An access file of the space in the user's access folder; its path.
    QString writeAccess(const QString &name);
    // Asks the space controller, not the database. The tests that expect a removed space count the
    // rows of tbl_space separately where both matter.
    bool known(unsigned int spaceID) const
    {
        QString path;
        return CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, path);
    }
    // Builds a member's full address from the global settings, so the expected receivers follow
    // the configured divider and server name.
    QString divided(const QString &name) const
    {
        return name + QV2GlobalData()->getRegServerUsernameDivider() + QV2GlobalData()->getRegServerName();
    }

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    unsigned int m_MailSpace = 0;
    QStringList m_Boxes;
    // The members handed to the dialog at its last call, before the answer replaced them.
    QStringList m_Offered;
    QStringList m_Ticked;
    // 1 accepts the dialog with m_Ticked as the chosen members; another value cancels it.
    int m_Answer = 1;
    // Paths of the access files written so far. They are removed one by one in cleanupTestCase.
    QStringList m_AccessFiles;
};

void TstCoreSpaceRecover::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespacerecover");
    QVERIFY(m_F->isValid());
    m_F->signInAnna(QStringLiteral("DEVICE-RECOVER-1"));
    const QString defaults = m_F->dir().filePath(QStringLiteral("default/"));
    QVERIFY(QDir().mkpath(defaults));
    // The setting belongs to a singleton, so it is pointed into the fixture's directory before the
    // first space is made.
    CIniFileSettings::instance()->setDefaultSpacesPath(defaults);

    // Stand in for the main controller's dialogs.
    m_F->recordBoxes(m_Boxes);
    // The dialog is a signal with a return value and two reference arguments. Only a direct
    // connection can hand the int, the chosen users and the message back to the code that emitted
    // it.
    connect(
        m_F->core(), &CCore::doShowAddSpaceCommentDialog, this,
        [this](QString, QList<QString> &users, QString &message, bool readOnly) {
            // Recorded before the answer is chosen, so the cancelled row can check the offered
            // names too.
            m_Offered = users;
            // On a cancel both outputs are emptied. Otherwise the full list of offered members
            // would still stand in users, as if all had been ticked.
            if (readOnly || m_Answer != 1) {
                users.clear();
                message.clear();
                return m_Answer;
            }
            users = m_Ticked;
            message = QStringLiteral("Meeting at ten");
            return 1;
        },
        Qt::DirectConnection);

    m_MailSpace = makeSpace(QStringLiteral("mail"));
    QVERIFY(m_MailSpace);
    // Each member stands for one case of spaceMail: a profile address, none at all, an address
    // switched off, a name already qualified with its server, a name that is itself an e-mail
    // address, and a profile holding two addresses.
    QVERIFY(m_F->db().exec(QStringLiteral(
        "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, UserType, "
        "UserStatus) "
        "VALUES (%1, 'anna', 'reg', 2, 'UA', 1, 0), (%1, 'bert', 'reg', 3, 'UB', 1, 0), "
        "(%1, 'carl', 'reg', 4, 'UC', 1, 0), (%1, 'dora', 'reg', 5, 'UD', 1, 0), "
        "(%1, 'emil::other', 'other', 6, 'UE', 1, 0), (%1, 'guest@example.org', 'reg', 7, 'UF', 1, 0), "
        "(%1, 'fred', 'reg', 8, 'UG', 1, 0)")
                               .arg(m_MailSpace)));
    // The property name is spelt EMAIL, Email and email, and two of these spellings must yield an
    // address, so a lookup that minds letter case fails the "addresses only" row. The user IDs are
    // selected from tbl_user because the insert above left them to the database.
    QVERIFY(m_F->db().exec(QStringLiteral(
        "INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) "
        "SELECT ID, SpaceID, 'QV_USERPROFILE', 'EMAIL', 'anna@example.org' FROM tbl_user WHERE UserName = "
        "'anna' "
        "UNION ALL SELECT ID, SpaceID, 'QV_USERPROFILE', 'Email', 'carl@example.org' FROM tbl_user "
        "WHERE UserName = 'carl' UNION ALL SELECT ID, SpaceID, 'QV_USERPROFILE', 'email', 'NOEMAIL' FROM "
        "tbl_user "
        "WHERE UserName = 'dora' UNION ALL SELECT ID, SpaceID, 'QV_USERPROFILE', 'Email', "
        "'fred@example.org;boss@example.org' FROM tbl_user WHERE UserName = 'fred'")));
}

void TstCoreSpaceRecover::cleanupTestCase()
{
    for (const QString &file : qAsConst(m_AccessFiles))
        QFile::remove(file);
    // The list has to name each space the tests use; a new test space needs its name added here. A
    // folder that was never made is no error for removeRecursively.
    for (const char *name : {"mail", "keep", "gone", "fails", "stuck", "unknown"})
        QDir(CArchiveManager::getLocalArchiveFolder(true, false) + gid(QLatin1String(name)))
            .removeRecursively();
    m_F.reset();
}

void TstCoreSpaceRecover::init()
{
    // Qt Test calls init before every data row as well, so a recorded box or a cancelled answer
    // cannot reach the next row.
    m_Boxes.clear();
    m_Offered.clear();
    m_Ticked.clear();
    m_Answer = 1;
}

// Returns 0 when a step fails, and callers check that with QVERIFY, which cannot be used here
// because it returns without a value. The folders are made before the model is reloaded, so the
// space has its files by the time the controller learns of the new row.
unsigned int TstCoreSpaceRecover::makeSpace(const QString &name)
{
    const unsigned int id = m_F->addSpace(name, gid(name).toLatin1());
    const QString root = rootOf(name);
    // These folders and the one file are the whole content of a test space.
    // keptFolderMovesAsideAndSpaceIsMadeAnew compares the moved folder with exactly this tree, so
    // an addition here has to be repeated there.
    if (!id || !QDir().mkpath(root + QStringLiteral(".quorvex/.xchgIn"))
        || !QDir().mkpath(root + QStringLiteral("sub"))
        || !TestSupport::writeFile(root + QStringLiteral("sub/a.txt"), "user data"))
        return 0;
    m_F->reloadModel();
    return id;
}

// Writes the file into the user's access folder under the space's global ID and returns its path,
// or an empty string when saving fails. A test that skips this call has a space that cannot be
// made anew.
QString TstCoreSpaceRecover::writeAccess(const QString &name)
{
    const QString path = QV2GlobalData()->localPSSFileFolder(true) + gid(name) + QStringLiteral(".pss");
    // The file carries the same global ID as the space's row. That ID is what still identifies the
    // space after its row has been deleted and written again.
    CPSSFile pss(path, name, QStringLiteral("qv2://user:pw@127.0.0.1:8080/spaces/"), gid(name),
        QByteArrayLiteral("space-key-of-thirty-two-bytes-32"), QString(), QStringLiteral("space-password"),
        1001, 1000, QStringLiteral("1"), 0x7ff, name, QStringLiteral("bert::reg"), QString(), QString(),
        false, false, QByteArray(), 10, 1, 2000);
    if (!pss.saveToFile())
        return QString();
    m_AccessFiles << path;
    return path;
}

void TstCoreSpaceRecover::spaceMail_data()
{
    // An empty receivers value means that no message may be stored and no mail signal sent.
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("receivers");

    QTest::newRow("addresses only") << QStringList {"anna", "carl"} << 1
                                    << QStringLiteral("anna@example.org;carl@example.org");
    // Addresses first, then the user addresses; a qualified name is taken as it is.
    QTest::newRow("mixed") << QStringList {"bert", "anna", "emil::other"} << 1
                           << QStringLiteral("anna@example.org;") + divided(QStringLiteral("bert"))
            + QStringLiteral(";emil::other");
    QTest::newRow("user addresses only") << QStringList {"bert"} << 1 << divided(QStringLiteral("bert"));
    // "noEmail" in any letter case, and a profile value naming two addresses, reach nobody.
    QTest::newRow("no mail wanted") << QStringList {"dora", "fred"} << 1 << QString();
    QTest::newRow("nobody ticked") << QStringList() << 1 << QString();
    // A member with a valid address is ticked here, so an ignored cancel would show up as a stored
    // message.
    QTest::newRow("cancelled") << QStringList {"anna"} << 0 << QString();
}

void TstCoreSpaceRecover::spaceMail()
{
    QFETCH(QStringList, ticked);
    QFETCH(int, answer);
    QFETCH(QString, receivers);
    // The comparison below expects the table to hold one row at most, so messages of earlier data
    // rows have to go.
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_notificationmessage")));
    m_Ticked = ticked;
    m_Answer = answer;
    QSignalSpy mails(m_F->core(), &CCore::doSendNotificationEMail);

    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSendSpaceEMail", Qt::DirectConnection,
        Q_ARG(quint32, m_MailSpace), Q_ARG(QString, QStringLiteral("mail"))));

    // Every member is offered (the space's local user too), names with "@" are not.
    for (const char *name : {"anna", "bert", "carl", "dora", "emil::other", "fred"})
        QVERIFY2(m_Offered.contains(QLatin1String(name)), name);
    QVERIFY2(!m_Offered.join(QLatin1Char(' ')).contains(QLatin1Char('@')),
        qPrintable(m_Offered.join(QLatin1Char(' '))));
    // NULL columns are turned into the text 'null', so that a missing file or version can be told
    // from an empty or zero one in the joined row.
    const QStringList rows
        = m_F->db().rows(QStringLiteral("SELECT ID, SpaceID, IFNULL(FileID, 'null'), IFNULL(VersionID, "
                                        "'null'), Type, Status, Subject, MessageText, "
                                        "Receivers FROM tbl_notificationmessage"));
    // With nobody to write to, both the stored row and the signal are missing; the checks below
    // need a sent mail.
    if (receivers.isEmpty()) {
        QCOMPARE(rows, QStringList());
        QCOMPARE(mails.count(), 0);
        return;
    }
    QCOMPARE(mails.count(), 1);
    QCOMPARE(mails.at(0).at(0).toUInt(), m_MailSpace);
    // The row's ID must equal the signal's second argument, which is how a receiver of the signal
    // finds the stored text. For message 3 of space 1 the row starts "3|1|null|null|1|1|".
    QCOMPARE(rows,
        QStringList {QStringLiteral("%1|%2|null|null|1|1|Quorvex Space Notification|Meeting at ten|%3")
                         .arg(mails.at(0).at(1).toUInt())
                         .arg(m_MailSpace)
                         .arg(receivers)});
}

void TstCoreSpaceRecover::requestGoesOnlyWhenOnline_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    // The question to go online is not answered with Yes.
    QTest::newRow("offline") << false;
}

void TstCoreSpaceRecover::requestGoesOnlyWhenOnline()
{
    QFETCH(bool, online);
    CIniFileSettings::instance()->setOnlineState(online);
    QSignalSpy asked(m_F->core(), SIGNAL(doRecoverSpace(quint32, QString)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onRecoverSpaceCheck", Qt::DirectConnection,
        Q_ARG(quint32, m_MailSpace), Q_ARG(QString, QStringLiteral("mail"))));
    // The online state is a global setting. It is put back before the first check, because a
    // failing QCOMPARE leaves the function and would keep later tests offline.
    CIniFileSettings::instance()->setOnlineState(true);
    QCOMPARE(asked.count(), online ? 1 : 0);
    // Offline the user is asked once and nothing is requested; online the request goes out without
    // a question.
    QCOMPARE(m_Boxes.count(), online ? 0 : 1);
    if (online) {
        QCOMPARE(asked.at(0).at(0).toUInt(), m_MailSpace);
        QCOMPARE(asked.at(0).at(1).toString(), QStringLiteral("mail"));
    }
    // Asking for a recovery does not remove anything yet, whichever way the question ends.
    QVERIFY(known(m_MailSpace));
}

void TstCoreSpaceRecover::backupPath_data()
{
    // An entry ending in "=file" is created as a file, the others as folders.
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList() << QStringLiteral("s_backup");
    QTest::newRow("two taken") << QStringList {"s_backup", "s_backup_1"} << QStringLiteral("s_backup_2");
    // A file of that name is taken as well: the rename could not replace it.
    QTest::newRow("file taken") << QStringList {"s_backup=file"} << QStringLiteral("s_backup_1");
}

void TstCoreSpaceRecover::backupPath()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    TestSupport::TempDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("s"))));
    for (const QString &entry : qAsConst(taken)) {
        // Chopping five characters removes the "=file" mark, so "s_backup=file" becomes a file
        // called "s_backup".
        if (entry.endsWith(QLatin1String("=file")))
            QVERIFY(TestSupport::writeFile(dir.filePath(entry.chopped(5)), "x"));
        else
            QVERIFY(QDir().mkpath(dir.filePath(entry)));
    }
    // The trailing "/" of a stored root goes before the name is formed.
    QCOMPARE(CCore::recoveryBackupPath(dir.filePath(QStringLiteral("s/"))), dir.filePath(expected));
    // An empty path, the bare root and a relative path yield no backup name, and the answer is an
    // empty string.
    QCOMPARE(CCore::recoveryBackupPath(QString()), QString());
    QCOMPARE(CCore::recoveryBackupPath(QStringLiteral("/")), QString());
    QCOMPARE(CCore::recoveryBackupPath(QStringLiteral("relative/s")), QString());
}

void TstCoreSpaceRecover::keptFolderMovesAsideAndSpaceIsMadeAnew()
{
    const unsigned int id = makeSpace(QStringLiteral("keep"));
    QVERIFY(id);
    const QString root = rootOf(QStringLiteral("keep"));
    const QString bare = root.chopped(1);
    // With "_backup" and "_backup_1" taken, the folder has to move to "_backup_2", and the two
    // older backups must not be written into.
    QVERIFY(QDir().mkpath(bare + QStringLiteral("_backup")));
    QVERIFY(QDir().mkpath(bare + QStringLiteral("_backup_1")));
    const QString access = writeAccess(QStringLiteral("keep"));
    QVERIFY(!access.isEmpty());
    CHistoryModelController *history = CCoreTestAccess::historyModelController(m_F->core());
    QVERIFY(history);
    // One history entry for this space and one for the mail space: after the recovery the first
    // must be gone and the second still there.
    CHistoryItem mine;
    mine.m_SpaceID = id;
    CHistoryItem other;
    other.m_SpaceID = m_MailSpace;
    history->prependEvent(mine);
    history->prependEvent(other);
    history->prependTransferEvent(
        id, QStringLiteral("GV-KEEP"), QStringLiteral("a.txt"), 2, 9, QStringLiteral("keep"));
    // Counted after the entries were added, so the later "minus one" stands for this space's entry
    // alone, whatever the models held before.
    const int historyRows = history->getModel()->rowCount();
    const int transferRows = history->getTransferModel()->rowCount();
    QSignalSpy deleted(m_F->core(), SIGNAL(doSpaceDeleted(quint32)));
    QSignalSpy notices(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));

    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onRecoverSpace", Qt::DirectConnection,
        Q_ARG(QString, gid(QStringLiteral("keep"))), Q_ARG(bool, false)));

    // All done before the slot returned: the user's files moved aside whole, the old space gone.
    QCOMPARE(TestSupport::snapshotTree(bare + QStringLiteral("_backup_2")).keys(),
        (QStringList {".quorvex", ".quorvex/.xchgIn", "sub", "sub/a.txt"}));
    // Exactly one deletion is announced, and with the old ID, although the space exists again at
    // the end.
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toUInt(), id);
    QCOMPARE(history->getModel()->rowCount(), historyRows - 1);
    QCOMPARE(history->getTransferModel()->rowCount(), transferRows - 1);
    // Row and model record are checked separately, since one could be removed without the other.
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(id)), 0);
    QVERIFY(!known(id));
    // Made anew from its access file, as a new row.
    unsigned int again = 0;
    QVERIFY(CExternalSpaceController::instance()->getSpaceIDByGlobalID(gid(QStringLiteral("keep")), again));
    // The global ID stays while the row ID changes, so code that kept the old number no longer
    // finds the space.
    QVERIFY(again != id);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(1).toString(),
        QStringLiteral("Der Space keep wird auf Basis des PSS-Files: %1 wiederhergestellt!").arg(access));
    // The notice still carries the ID of the old space, not that of the new row.
    QCOMPARE(notices.at(0).at(2).toUInt(), id);
    QCOMPARE(notices.at(0).at(3).toUInt(), 10000u);
}

// With the flag set to true the folder is deleted by a space deleter on a thread of its own, so
// unlike the kept folder this recovery goes on after the slot has returned.
void TstCoreSpaceRecover::deletedFolderWithoutAccessFileIsAbandoned()
{
    const unsigned int id = makeSpace(QStringLiteral("gone"));
    QVERIFY(id);
    QSignalSpy notices(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    QSignalSpy noPolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));

    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onRecoverSpace", Qt::DirectConnection,
        Q_ARG(QString, gid(QStringLiteral("gone"))), Q_ARG(bool, true)));
    // Nothing has been reported yet: the outcome reaches the core only once the event loop runs,
    // which wait() does for up to 30 seconds.
    QCOMPARE(notices.count(), 0);
    QVERIFY(notices.wait(30000));
    // The finished deleter and its thread are freed before the test goes on.
    QTRY_COMPARE_WITH_TIMEOUT(m_F->core()->spaceDeleterCount(), 0, 30000);
    // Objects given to deleteLater go when their deferred delete event is handled. Sending those
    // events here frees them now, not in the middle of a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!QFileInfo::exists(rootOf(QStringLiteral("gone"))));
    // The mail space lies beside the deleted one under the same "spaces/" folder and must keep its
    // files.
    QVERIFY(QFileInfo(rootOf(QStringLiteral("mail")) + QStringLiteral("sub/a.txt")).isFile());
    QCOMPARE(noPolling.count(), 1);
    // The old row is gone even though no new space could be made: without an access file the
    // recovery ends with the space removed.
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(id)), 0);
    QCOMPARE(m_Boxes,
        QStringList {QStringLiteral(
            "Space wiederherstellen.|Space gone kann nicht wiederhergestellt werden, da dass PSS-File "
            "nicht gefunden wurde!|1")});
    QCOMPARE(notices.at(0).at(1).toString(), QStringLiteral("Wiederherstellen wird abgebrochen!"));
}

void TstCoreSpaceRecover::failedDeletionKeepsTheSpace()
{
    const unsigned int id = makeSpace(QStringLiteral("fails"));
    QVERIFY(id);
    QSignalSpy notices(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    // Must stay silent: a deletion signal here would make its listeners drop a space that still
    // exists.
    QSignalSpy deleted(m_F->core(), SIGNAL(doSpaceDeleted(quint32)));
    // What the deleter reports when the folder could not be disposed of.
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onToRecoverSpaceDeleted", Qt::DirectConnection,
        Q_ARG(quint32, id), Q_ARG(quint32, 0), Q_ARG(QString, QStringLiteral("fails"))));

    // The slot is called directly with 0 as its second argument, so no folder has to resist a real
    // deletion to reach this path.
    QCOMPARE(deleted.count(), 0);
    QVERIFY(known(id));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(1).toString(),
        QStringLiteral(
            "Es ist ein Fehler beim Wiederherstellen des Spaces fails aufgetreten! Bitte wenden Sie "
            "sich an den Support!"));
    // The failure is told by a notice alone; no box waits for an answer.
    QCOMPARE(m_Boxes, QStringList());
}

void TstCoreSpaceRecover::failedRenameKeepsTheSpace()
{
    const unsigned int id = makeSpace(QStringLiteral("stuck"));
    QVERIFY(id);
    // The folder is no longer there to be moved.
    QVERIFY(QDir(rootOf(QStringLiteral("stuck"))).removeRecursively());
    QSignalSpy notices(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onRecoverSpace", Qt::DirectConnection,
        Q_ARG(QString, gid(QStringLiteral("stuck"))), Q_ARG(bool, false)));

    // The rename fails inside the slot, so the box is already recorded when the slot returns. No
    // notice follows, because the recovery ends there.
    QCOMPARE(m_Boxes,
        QStringList {QStringLiteral(
            "Space-Folder konnte nicht umbenannt werden|Space-Folder konnte nicht umbenannt werden|2")});
    QCOMPARE(notices.count(), 0);
    // The rename comes before the old space is taken out, so its failure leaves the record in
    // place.
    QVERIFY(known(id));
    // A failed move must not leave an empty backup folder, which would count as taken at the next
    // attempt.
    QVERIFY(!QFileInfo::exists(rootOf(QStringLiteral("stuck")).chopped(1) + QStringLiteral("_backup")));
}

void TstCoreSpaceRecover::unknownSpaceChangesNothing()
{
    // Counted before the call, so the test does not depend on which spaces earlier tests left
    // behind.
    const qlonglong spaces = m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space"));
    QSignalSpy notices(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    QSignalSpy deleted(m_F->core(), SIGNAL(doSpaceDeleted(quint32)));
    // Deletion is requested on purpose: an ID that matches no space must have no effect even with
    // the stronger of the two choices.
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onRecoverSpace", Qt::DirectConnection,
        Q_ARG(QString, gid(QStringLiteral("unknown"))), Q_ARG(bool, true)));
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), spaces);
    QCOMPARE(notices.count(), 0);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(m_Boxes, QStringList());
}

QTEST_MAIN(TstCoreSpaceRecover)
#include "tst_corespacerecover.moc"
