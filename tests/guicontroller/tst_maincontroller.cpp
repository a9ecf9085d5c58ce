// The main controller with the real window, the real model controllers, the GUI event buffer and
// the event generator over seeded spaces: every connection made and asserted, file and folder
// actions to the event generator as a table, version actions, the core's and the supervisor's
// notices to tray messages and boxes (a fake core sends them; modal questions are answered through
// the modal seam), invitations and their count, delayed files, spaces deleted by another member,
// entering a space again and the quit.
#include "DBAPIMemberTestSupport.h"
#include "GuiFilesSupport.h"
#include "MembersSupport.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "adminPanel/CAdminPanel.h"
#include "app/CControllerFileCopy.h"
#include "app/CMainController.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CGenerateEvent.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CInvitationEntry.h"
#include "dbapi/CUserEntry.h"
#include "gui/dialogs/CDialogAddVersionComment.h"
#include "gui/dialogs/CDialogChooseKickSpace.h"
#include "gui/dialogs/CDialogEditWebDavDepot.h"
#include "gui/dialogs/CDialogInvitation.h"
#include "gui/dialogs/CDialogNameEntry.h"
#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CDialogSolveConflict.h"
#include "gui/dialogs/CDialogUpdate.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/COpenUrl.h"
#include "gui/forms/CSideWindowSharedSpaceInfo.h"
#include "gui/forms/SideWindowMain.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceWizard/CController.h"
#include "spaceWizard/MemberInviteWizard.h"
#include "spaceWizard/QVSpaceWizard.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include "dbapi/CDBServerState.h"
#include "fsapi/CDiskFull.h"

#include <memory>

using namespace GuiFilesTest;
using DBAPITest::SSeeded;

namespace {

// The core's notices as the core declares them; connected to the controller the way the core
// connects them, so a notice here takes the road a real one takes.
class CFakeCore : public QObject
{
    Q_OBJECT

public:
    explicit CFakeCore(CMainController *controller)
    {
        const struct
        {
            const char *signal;
            const char *slot;
            Qt::ConnectionType type;
        } links[] = {
            {SIGNAL(doShowMessageBox(QString, QString, int, int)),
                SLOT(onShowMessageBox(QString, QString, int, int)), Qt::DirectConnection},
            {SIGNAL(doShowMessage(quint32, QString, quint32, quint32)),
                SLOT(onShowMessage(quint32, QString, quint32, quint32)), Qt::AutoConnection},
            {SIGNAL(doShowOfflineWarning()), SLOT(onShowOfflineWarning()), Qt::AutoConnection},
            {SIGNAL(doSystemVersionExpired(bool)), SLOT(onSystemVersionExpired(bool)), Qt::AutoConnection},
            {SIGNAL(doShowKickMessage(quint32, QString, QString)),
                SLOT(onShowKickMessage(quint32, QString, QString)), Qt::AutoConnection},
            {SIGNAL(doShowLeaveMessage(quint32, QString, QString)),
                SLOT(onShowLeaveMessage(quint32, QString, QString)), Qt::AutoConnection},
            {SIGNAL(doShowSpaceStatusInfo(QString, QString)), SLOT(onShowSpaceStatusInfo(QString, QString)),
                Qt::AutoConnection},
            {SIGNAL(doSpaceRootPathChanged(quint32, QString, QString)),
                SLOT(onSpaceRootPathChanged(quint32, QString, QString)), Qt::AutoConnection},
            {SIGNAL(doInvalidSpaceRootPath(quint32, QString)), SLOT(onInvalidSpaceRootPath(quint32, QString)),
                Qt::AutoConnection},
            {SIGNAL(doCreateUserKickedDialog(quint32, quint32, QString)),
                SLOT(createUserKickedDialog(quint32, quint32, QString)), Qt::AutoConnection},
            {SIGNAL(doFileEventDelayed(quint32, quint8, QString, QString, CBlobConverter::TConvertError)),
                SLOT(onFileEventDelayed(quint32, quint8, QString, QString, CBlobConverter::TConvertError)),
                Qt::AutoConnection},
            {SIGNAL(doGotDeclination(quint32, quint32, QString)),
                SLOT(onGotDeclination(quint32, quint32, QString)), Qt::AutoConnection},
            {SIGNAL(doGotSpaceOnServerDeleted(quint32, quint32, QString)),
                SLOT(onGotSpaceOnServerDeleted(quint32, quint32, QString)), Qt::AutoConnection},
            {SIGNAL(doEmailChangeSuccess(QString)), SLOT(onEmailChangeSuccess(QString)), Qt::AutoConnection},
            {SIGNAL(doNotificationThreadResult(qint32, QString)),
                SLOT(onNotificationThreadResult(qint32, QString)), Qt::AutoConnection},
            {SIGNAL(doTestFailed(QString)), SLOT(onTestFailed(QString)), Qt::AutoConnection},
            {SIGNAL(doFileDelayed(quint32, QString, QString, quint32)),
                SLOT(onFileDelayed(quint32, QString, QString, quint32)), Qt::AutoConnection},
            {SIGNAL(doFileUnDelayed(quint32, QString, QString, quint32)),
                SLOT(onFileUnDelayed(quint32, QString, QString, quint32)), Qt::AutoConnection},
            {SIGNAL(pathInvalid(quint32, QString, QString)), SLOT(onPathInvalid(quint32, QString, QString)),
                Qt::AutoConnection},
            {SIGNAL(doGotInvitation()), SLOT(onGotInvitation()), Qt::AutoConnection},
            {SIGNAL(doNoNewMessagesOnRegServer()), SLOT(onSystemNoNewMessagesOnServer()), Qt::AutoConnection},
        };
        for (const auto &link : links)
            m_Connected = m_Connected && bool(connect(this, link.signal, controller, link.slot, link.type));
    }
    bool connected() const { return m_Connected; }

    // The core's new-space slot, where the wizard's request must arrive within its emit.
    QList<QVariantList> m_NewSpaces;

protected slots:
    void onCreateNewSpace(QString spaceFile, bool isNewCreated, QString path, bool isExistingFolder,
        quint32 &outSpaceID, bool inviteAllOwnDevices, bool inviteFutureDevices)
    {
        m_NewSpaces << QVariantList {
            spaceFile, isNewCreated, path, isExistingFolder, inviteAllOwnDevices, inviteFutureDevices};
        outSpaceID = 4711;
    }

signals:
    int doShowMessageBox(QString title, QString msg, int type, int buttons);
    void doShowMessage(quint32 type, QString msg, quint32 spaceID, quint32 intervall);
    void doShowOfflineWarning();
    void doSystemVersionExpired(bool expired);
    void doShowKickMessage(quint32 spaceID, QString userName, QString spaceName);
    void doShowLeaveMessage(quint32 spaceID, QString userName, QString spaceName);
    void doShowSpaceStatusInfo(QString spaceName, QString depotState);
    void doSpaceRootPathChanged(quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath);
    void doInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath);
    void doCreateUserKickedDialog(quint32 invID, quint32 msgID, QString msg);
    void doFileEventDelayed(
        quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error);
    void doGotDeclination(quint32 invID, quint32 msgID, QString msg);
    void doGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString msg);
    void doEmailChangeSuccess(QString email);
    void doNotificationThreadResult(qint32 result, QString text);
    void doTestFailed(QString server);
    void doFileDelayed(quint32 spaceID, QString path, QString name, quint32 fileID);
    void doFileUnDelayed(quint32 spaceID, QString path, QString name, quint32 fileID);
    void pathInvalid(quint32 spaceID, QString path, QString name);
    void doGotInvitation();
    void doNoNewMessagesOnRegServer();

private:
    bool m_Connected = true;
};

// The name of a signal from its signature (the controller overloads none of its signals).
QByteArray moc(const QByteArray &signature)
{
    return signature.left(signature.indexOf('('));
}

// Every signal of the controller, recorded in order with its arguments.
class CSignalLog : public QObject
{
public:
    explicit CSignalLog(QObject *sender)
    {
        const QMetaObject *meta = sender->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // Reference arguments cannot be recorded by a spy; those signals are checked by hand.
            if (method.methodSignature().contains('&'))
                continue;
            m_Spies.push_back(
                std::make_unique<QSignalSpy>(sender, ("2" + method.methodSignature()).constData()));
        }
    }
    // The names (signatures) of the signals emitted since the last clear, with their arguments.
    QList<QPair<QByteArray, QVariantList>> emitted() const
    {
        QList<QPair<QByteArray, QVariantList>> all;
        for (const auto &spy : m_Spies)
            for (const QVariantList &args : *spy)
                all << qMakePair(spy->signal(), args);
        return all;
    }
    QList<QVariantList> of(const QByteArray &given) const
    {
        const QByteArray signature = moc(given);
        QList<QVariantList> calls;
        for (const auto &spy : m_Spies)
            if (moc(spy->signal()) == signature)
                for (const QVariantList &args : *spy)
                    calls << args;
        return calls;
    }
    void clear()
    {
        for (auto &spy : m_Spies)
            spy->clear();
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_Spies;
};

// Whether a signal of an object has a receiver (QObject keeps the question to itself).
struct SConnectionPeek : QObject
{
    static bool connected(const QObject *object, const QMetaMethod &signal)
    {
        return (object->*(&SConnectionPeek::isSignalConnected))(signal);
    }
};

// The history events a test's spy saw: each copy was handed over with one share per receiver of the
// signal, here the signal log's spy and the test's own.
void releaseHistoryEvents(const QSignalSpy &history)
{
    for (const QList<QVariant> &call : history) {
        AEvent *event = call.first().value<AEvent *>();
        IGuardedEmit::deleteEvent(event);
        IGuardedEmit::deleteEvent(event);
    }
}

} // namespace

typedef std::function<void()> TAction;
Q_DECLARE_METATYPE(TAction)

class TstMainController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void everyConnectionIsMade();
    void fileActions_data();
    void fileActions();
    void emptyTrashAsksAndWithdrawsPublications();
    void versionActions_data();
    void versionActions();
    void conflictChoice_data();
    void conflictChoice();
    void versionsListUsableWhileConflictShown();
    void conflictNamesTheDevices();
    void notices_data();
    void notices();
    void redirectWarningAtMostEveryHalfHour();
    void proxyLoginToldWithoutABox();
    void diskFullToldOnce_data();
    void diskFullToldOnce();
    void dataBaseServerDownAndBackTold();
    void messageBoxes_data();
    void messageBoxes();
    void fixedWarningsEscapeServerNames();
    void refusedLoginOpensTheDepotsDialog_data();
    void refusedLoginOpensTheDepotsDialog();
    void testFailedBoxNamesDepotAndCause_data();
    void testFailedBoxNamesDepotAndCause();
    void delayedFiles();
    void invitationCountAndCheck();
    void noticeOnlyLoggedShowsInTheWindow();
    void spaceDeletedOnServer();
    void reenterCopiesOnlyFromOutsideTheFolder();
    void spaceDetailsFollowTheSelection();
    void spaceDetailsAreTheModels_data();
    void spaceDetailsAreTheModels();
    void spaceDetailsFollowTheModels_data();
    void spaceDetailsFollowTheModels();
    void quitRunsOnce();
    void commentDialogs_data();
    void commentDialogs();
    void wizardNewSpaceReachesTheCore();
    void dialogsAreMade();
    void windowsOpen_data();
    void windowsOpen();
    void updateAndWizardNoticesReachTheController();
    void checkForUpdatesAsksNow();
    void wizardsShow();
    void noDialogWithoutAWindow();
    void inboxOutlivesTheController();
    void fileControllerOutlivesTheWindow();
    void kickFromTheMembersPage_data();
    void kickFromTheMembersPage();

private:
    // Two spaces where the local user may remove members, and members shown once on the members
    // page though they share several spaces (made once).
    void addMembersToKick();
    quint32 m_Team = 0;
    quint32 m_Club = 0;
    // Answers the modal dialog that is open: the next prepared answer is typed into a name dialog
    // and accepted (a null answer rejects it), chooses a conflict row, or goes to the next dialog
    // action; a dialog with nothing prepared is rejected, so no test waits for a person.
    void pumpDialogs();
    QTimer m_DialogPump;
    QStringList m_DialogsSeen;
    QList<std::function<void(QDialog *)>> m_DialogActions;
    // While set, an open conflict dialog is left to the test.
    bool m_HoldConflicts = false;
    static CDialogSolveConflict *openConflictDialog();
    CSideWindowSharedSpaceInfo *spaceInfoPage() const;
    QString depotColumns(quint32 spaceID) const;
    bool setDepot(quint32 spaceID, int depotType, const QString &url, const QString &user);

    void answer(const QVariant &value) { m_Answers << value; }

    std::unique_ptr<CGuiFilesFixture> m_F;
    SSeeded m_P;
    SSeeded m_Ph;
    CFileModelController *m_Files = nullptr;
    CUserModelController *m_Users = nullptr;
    CVersionModelController *m_Versions = nullptr;
    CHistoryModelController *m_History = nullptr;
    CMainFormBase *m_Form = nullptr;
    CGUIFileEventBuffer *m_Buffer = nullptr;
    CGenerateEvent *m_Generator = nullptr;
    CMainController *m_C = nullptr;
    std::unique_ptr<CFakeCore> m_Core;
    std::unique_ptr<CSignalLog> m_Log;
    QList<CModalPrompt::Request> m_Requests;
    QList<QVariant> m_Answers;
};

void TstMainController::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    qRegisterMetaType<QList<QPair<quint32, quint32>>>("QList<QPair<quint32,quint32> >");
    qRegisterMetaType<QList<quint32>>("QList<quint32>");
    qRegisterMetaType<QList<QUrl>>();
    CMainController::registerMetaTypes();
    // Every modal request is recorded and answered from m_Answers in turn: a button or a row (int),
    // a text or a path (string); a null answer, or none left, cancels.
    const auto next = [this](const CModalPrompt::Request &request) {
        m_Requests << request;
        return m_Answers.isEmpty() ? QVariant() : m_Answers.takeFirst();
    };
    CModalPrompt::setMessageAnswerer([next](const CModalPrompt::Request &request) {
        return QMessageBox::StandardButton(next(request).toInt());
    });
    CModalPrompt::setOpenFileAnswerer(
        [next](const CModalPrompt::Request &request) { return next(request).toString(); });
    CModalPrompt::setTextAnswerer([next](const CModalPrompt::Request &request) -> std::optional<QString> {
        const QVariant answer = next(request);
        if (answer.isNull())
            return std::nullopt;
        return answer.toString();
    });
    CModalPrompt::setItemAnswerer([next](const CModalPrompt::Request &request) {
        const QVariant answer = next(request);
        return answer.isNull() ? -1 : answer.toInt();
    });
    m_F = std::make_unique<CGuiFilesFixture>("guicontroller");
    QVERIFY(m_F->isValid());
    SSpaceDesc projects = projectsSpace();
    // Deleting for good needs its own right.
    projects.rights = 1 | 128 | 1024;
    m_P = m_F->addSpace(projects);
    m_Ph = m_F->addSpace(photosSpace());
    QVERIFY(m_P.spaceId && m_Ph.spaceId);

    m_Files = new CFileModelController;
    m_Files->onInitModel();
    m_Users = new CUserModelController;
    m_Users->onInitModel();
    m_Versions = new CVersionModelController;
    m_History = new CHistoryModelController;
    m_Form = CMainFormBase::getMainForm();
    m_Buffer = new CGUIFileEventBuffer(nullptr);
    m_Generator = new CGenerateEvent(QString());
    m_C = new CMainController(
        m_Form, m_Files, m_F->spaces(), m_Users, m_Versions, m_History, m_Buffer, m_Generator);
    m_Core = std::make_unique<CFakeCore>(m_C);
    QVERIFY(m_Core->connected());
    m_Log = std::make_unique<CSignalLog>(m_C);
    m_DialogPump.setInterval(0);
    connect(&m_DialogPump, &QTimer::timeout, this, &TstMainController::pumpDialogs);
    m_DialogPump.start();
}

void TstMainController::pumpDialogs()
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    // The conflict dialog stays beside the window, not modal: it is answered where it stands.
    if (!dialog && !m_HoldConflicts) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<CDialogSolveConflict *>(top) && top->isVisible())
                dialog = static_cast<QDialog *>(top);
        }
    }
    if (!dialog || !dialog->isVisible())
        return;
    m_DialogsSeen << QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char('|')
            + dialog->windowTitle();
    if (auto *names = qobject_cast<CDialogNameEntry *>(dialog)) {
        const QVariant answer = m_Answers.isEmpty() ? QVariant() : m_Answers.takeFirst();
        if (!answer.isNull()) {
            names->form().lnEditRename->setText(answer.toString());
            names->onAccept();
        }
        if (dialog->isVisible())
            dialog->reject();
        return;
    }
    if (auto *conflict = qobject_cast<CDialogSolveConflict *>(dialog)) {
        const QVariant answer = m_Answers.isEmpty() ? QVariant() : m_Answers.takeFirst();
        QTreeWidget *tree = conflict->form().trWidgetConflictedVersions;
        if (answer.isNull()) {
            dialog->reject();
        } else if (answer.toInt() >= tree->topLevelItemCount()) {
            conflict->form().pshBtnIgnore->click();
        } else {
            tree->setCurrentItem(tree->topLevelItem(answer.toInt()));
            if (conflict->form().pshBtnNewVersion->isEnabled())
                conflict->form().pshBtnNewVersion->click();
        }
        if (dialog->isVisible())
            dialog->reject();
        return;
    }
    if (!m_DialogActions.isEmpty())
        m_DialogActions.takeFirst()(dialog);
    if (dialog->isVisible())
        dialog->reject();
}

void TstMainController::init()
{
    m_DialogsSeen.clear();
    m_DialogActions.clear();
    m_Requests.clear();
    m_Answers.clear();
    m_Log->clear();
}

void TstMainController::cleanupTestCase()
{
    m_DialogPump.stop();
    CModalPrompt::clearAnswerers();
    m_Log.reset();
    m_Core.reset();
    // The controller goes first (its window's child), then the model controllers while the window
    // that holds their views still stands, as the core orders them; the window last.
    delete m_C;
    if (m_Files)
        m_Files->finalize();
    delete m_Files;
    if (m_Users)
        m_Users->finalize();
    delete m_Users;
    delete m_Versions;
    delete m_History;
    delete m_Buffer;
    delete m_Generator;
    delete m_Form;
    m_F.reset();
}

void TstMainController::everyConnectionIsMade()
{
    // The constructor asserted each of its connections; here: every request to the event
    // generator reaches it, and every file action of the files controller reaches us.
    QVERIFY(m_C->connectionCount() >= 50);
    const QMetaObject *meta = m_C->metaObject();
    int toGenerator = 0;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        if (name.startsWith("doGenerate") || name == "doResolveConflict" || name == "doIgnoreConflict") {
            QVERIFY2(SConnectionPeek::connected(m_C, method), method.methodSignature().constData());
            ++toGenerator;
        }
    }
    QCOMPARE(toGenerator, 15);
    for (const char *signal : {"doMoveFileInternal", "doDeleteFile", "doUnDeleteFile", "doMoveFolderInternal",
             "doDeleteFolder", "doRenameDirectory", "doRenameFile", "doCreateNewDirectory",
             "doDeleteFileFinally", "doDeleteFileLocally", "doDeleteTrashFiles", "doAddComment",
             "doRecoverFileFromTrash", "doRecoverFilesFromTrash"}) {
        const QMetaObject *files = m_Files->metaObject();
        bool found = false;
        for (int i = 0; i < files->methodCount(); ++i) {
            if (files->method(i).name() == signal) {
                QVERIFY2(SConnectionPeek::connected(m_Files, files->method(i)), signal);
                found = true;
            }
        }
        QVERIFY2(found, signal);
    }
}

void TstMainController::fileActions_data()
{
    QTest::addColumn<TAction>("action");
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QVariantList>("arguments");

    CFileModelController *f = m_Files;
    const quint32 p = m_P.spaceId;
    const quint32 ph = m_Ph.spaceId;
    const quint32 root = m_P.rootId;
    const quint32 docs = m_P.fileId("GDOCS");
    const quint32 a = m_P.fileId("GDA");
    const quint32 b = m_P.fileId("GDB");
    const quint32 top = m_P.fileId("GTOP");
    const quint32 file2 = m_P.fileId("GF2");
    const quint32 gone = m_P.fileId("GGONE");
    const quint32 phGone = m_Ph.fileId("GPGONE");
    QVERIFY(docs && a && b && top && file2 && gone && phGone);
    const QByteArray none;

    QTest::newRow("rename a file") << TAction([=] {
        emit f->doRenameFile(p, top, root, QStringLiteral("top.txt"));
    }) << QVariantList {QStringLiteral("renamed.txt")}
                                   << QByteArray("doGenerateRenameFile(quint32,quint32,quint32,QString)")
                                   << QVariantList {p, top, root, QStringLiteral("renamed.txt")};
    QTest::newRow("rename cancelled")
        << TAction([=] { emit f->doRenameFile(p, top, root, QStringLiteral("top.txt")); })
        << QVariantList {QVariant()} << none << QVariantList();
    QTest::newRow("rename to a path is refused")
        << TAction([=] { emit f->doRenameFile(p, top, root, QStringLiteral("top.txt")); })
        << QVariantList {QStringLiteral("x/y")} << none << QVariantList();
    QTest::newRow("rename a folder") << TAction([=] {
        emit f->doRenameDirectory(p, a, root, QStringLiteral("a"));
    }) << QVariantList {QStringLiteral("aa")}
                                     << QByteArray(
                                            "doGenerateRenameDirectory(quint32,quint32,quint32,QString)")
                                     << QVariantList {p, a, root, QStringLiteral("aa")};
    QTest::newRow("new folder") << TAction([=] { emit f->doCreateNewDirectory(p, docs); })
                                << QVariantList {QStringLiteral("neu")}
                                << QByteArray("doGenerateCreateNewDirectory(quint32,quint32,QString)")
                                << QVariantList {p, docs, QStringLiteral("neu")};
    QTest::newRow("move a file") << TAction([=] {
        emit f->doMoveFileInternal(p, file2, docs, p, a, QStringLiteral("/a/"));
    }) << QVariantList() << QByteArray("doGenerateMoveFile(quint32,quint32,quint32,quint32)")
                                 << QVariantList {p, file2, docs, a};
    QTest::newRow("move onto an entry of the same name")
        << TAction([=] { emit f->doMoveFileInternal(p, file2, docs, p, docs, QStringLiteral("/docs/")); })
        << QVariantList() << none << QVariantList();
    QTest::newRow("move into another space is refused") << TAction([=] {
        emit f->doMoveFileInternal(p, file2, docs, ph, m_Ph.fileId("GPICS"), QStringLiteral("/pics/"));
    }) << QVariantList() << none << QVariantList();
    QTest::newRow("move a folder") << TAction([=] { emit f->doMoveFolderInternal(p, a, root, p, docs); })
                                   << QVariantList()
                                   << QByteArray("doGenerateMoveDirectory(quint32,quint32,quint32,quint32)")
                                   << QVariantList {p, a, root, docs};
    QTest::newRow("folder into another space is refused")
        << TAction([=] { emit f->doMoveFolderInternal(p, a, root, ph, m_Ph.rootId); }) << QVariantList()
        << none << QVariantList();
    QTest::newRow("trash a file") << TAction([=] { emit f->doDeleteFile(p, docs, file2); }) << QVariantList()
                                  << QByteArray("doGenerateTrashFile(quint32,quint32,quint32)")
                                  << QVariantList {p, file2, docs};
    QTest::newRow("trash a folder") << TAction([=] { emit f->doDeleteFolder(p, root, b); }) << QVariantList()
                                    << QByteArray("doGenerateTrashDirectory(quint32,quint32,quint32)")
                                    << QVariantList {p, b, root};
    QTest::newRow("delete for good") << TAction([=] { emit f->doDeleteFileFinally(p, gone); })
                                     << QVariantList()
                                     << QByteArray("doGenerateDeleteFile(quint32,quint32,quint32)")
                                     << QVariantList {p, gone, 0u};
    QTest::newRow("delete for good without the right")
        << TAction([=] { emit f->doDeleteFileFinally(ph, phGone); }) << QVariantList() << none
        << QVariantList();
    QTest::newRow("restore from the trash")
        << TAction([=] { emit f->doUnDeleteFile(p, gone, docs, p, docs, QStringLiteral("gone.txt")); })
        << QVariantList() << QByteArray("doGenerateUntrashFile(quint32,quint32,quint32,quint32,QString)")
        << QVariantList {p, gone, docs, docs, QStringLiteral("gone.txt")};
    QTest::newRow("restore into another space is refused") << TAction([=] {
        emit f->doUnDeleteFile(p, gone, docs, ph, m_Ph.rootId, QStringLiteral("gone.txt"));
    }) << QVariantList() << none << QVariantList();
}

void TstMainController::fileActions()
{
    QFETCH(TAction, action);
    QFETCH(QVariantList, answers);
    QFETCH(QByteArray, expected);
    QFETCH(QVariantList, arguments);
    m_Answers = answers;
    action();
    QVERIFY2(m_Answers.isEmpty(), "every prepared answer was asked for");
    // A name is asked in the program's own dialog, never through a text prompt.
    QCOMPARE(m_DialogsSeen.size(), answers.size());
    for (const CModalPrompt::Request &request : qAsConst(m_Requests))
        QVERIFY(request.kind != CModalPrompt::Request::eText);
    for (const QString &seen : qAsConst(m_DialogsSeen))
        QVERIFY2(seen.startsWith(QLatin1String("CDialogRename|"))
                || seen.startsWith(QLatin1String("CDialogCreateNewFolder|")),
            qPrintable(seen));
    QList<QByteArray> toGenerator;
    for (const auto &call : m_Log->emitted()) {
        if (call.first.startsWith("doGenerate"))
            toGenerator << moc(call.first);
    }
    if (expected.isEmpty()) {
        QVERIFY2(toGenerator.isEmpty(), toGenerator.join(' ').constData());
        QVERIFY(m_Log->of("doRenameSelected(QString)").isEmpty());
        return;
    }
    QCOMPARE(toGenerator, QList<QByteArray> {moc(expected)});
    QCOMPARE(m_Log->of(expected), QList<QVariantList> {arguments});
    if (expected.startsWith("doGenerateRename"))
        QCOMPARE(m_Log->of("doRenameSelected(QString)"), QList<QVariantList> {{arguments.last()}});
    if (expected.startsWith("doGenerateDeleteFile(")) {
        // The core hears of the final deletion too.
        QCOMPARE(m_Log->of("doDeleteFileFinally(quint32,quint32)"),
            (QList<QVariantList> {{arguments.at(0), arguments.at(1)}}));
    }
}

void TstMainController::emptyTrashAsksAndWithdrawsPublications()
{
    const quint32 p = m_P.spaceId;
    const quint32 old = m_P.fileId("GOLD");
    const quint32 gone = m_P.fileId("GGONE");
    QVERIFY(
        m_F->db().exec(QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, "
                                      "Value, Created, CreatorID, GlobalID) VALUES (%1, %2, %3, 'QVMeta', "
                                      "'PublicURL', 'https://example.invalid/x', 0, 'DEVICE', 'GMETA1')")
                           .arg(p)
                           .arg(m_P.versionId("VOLD"))
                           .arg(old)));
    // Cancelled: nothing is asked of the generator or the core.
    answer(int(QMessageBox::Cancel));
    emit m_Files->doDeleteTrashFiles(p);
    QCOMPARE(m_Requests.size(), 1);
    QCOMPARE(m_Requests.first().title, QStringLiteral("Papierkorb leeren"));
    QVERIFY(m_Log->of("doEmptyTrashFiles(quint32,QList<quint32>)").isEmpty());
    QVERIFY(m_Log->of("doUnPublishVersion(quint32,quint32,quint32,QString,bool)").isEmpty());

    // Confirmed: the publication is withdrawn first, then the trash goes.
    m_Log->clear();
    answer(int(QMessageBox::Ok));
    emit m_Files->doDeleteTrashFiles(p);
    const auto unpublished = m_Log->of("doUnPublishVersion(quint32,quint32,quint32,QString,bool)");
    QCOMPARE(unpublished.size(), 1);
    QCOMPARE(unpublished.first(), (QVariantList {p, m_P.versionId("VOLD"), old, QString(), true}));
    const auto emptied = m_Log->of("doEmptyTrashFiles(quint32,QList<quint32>)");
    QCOMPARE(emptied.size(), 1);
    QList<quint32> trashed = emptied.first().at(1).value<QList<quint32>>();
    std::sort(trashed.begin(), trashed.end());
    QList<quint32> expected {old, gone};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(trashed, expected);
}

void TstMainController::versionActions_data()
{
    QTest::addColumn<quint32>("spaceVersion");
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("version 1000 asks, Ok") << 1000u << QVariantList {int(QMessageBox::Ok)} << 1 << true;
    QTest::newRow("version 1000 asks, Cancel")
        << 1000u << QVariantList {int(QMessageBox::Cancel)} << 1 << false;
    QTest::newRow("version 1001 does not ask") << 1001u << QVariantList() << 0 << true;
}

void TstMainController::versionActions()
{
    QFETCH(quint32, spaceVersion);
    QFETCH(QVariantList, answers);
    QFETCH(int, questions);
    QFETCH(bool, deleted);
    const quint32 p = m_P.spaceId;
    const quint32 top = m_P.fileId("GTOP");
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET SpaceVersion = %1 WHERE ID = %2").arg(spaceVersion).arg(p)));
    m_F->reloadSpaces();
    m_Answers = answers;
    emit m_Versions->doSelectedVForDelete(p, m_P.versionId("VT2"), top);
    QCOMPARE(m_Requests.size(), questions);
    if (questions)
        QCOMPARE(m_Requests.first().title, QStringLiteral("Vorsicht"));
    QCOMPARE(m_Log->of("doGenerateDeleteVersion(quint32,quint32,quint32)").size(), deleted ? 1 : 0);
    if (deleted)
        QCOMPARE(m_Log->of("doGenerateDeleteVersion(quint32,quint32,quint32)").first(),
            (QVariantList {p, top, m_P.versionId("VT2")}));

    // Making a version current asks nothing; a file without conflicts passes an empty list.
    m_Log->clear();
    m_Requests.clear();
    emit m_Versions->doSelectedVForCurrent(p, m_P.versionId("VT2"), top);
    QVERIFY(m_Requests.isEmpty());
    QCOMPARE(m_Log->of("doGenerateVersionMakeCurrent(quint32,quint32,QList<quint32>,quint32)").size(), 1);
    const QVariantList call
        = m_Log->of("doGenerateVersionMakeCurrent(quint32,quint32,QList<quint32>,quint32)").first();
    QCOMPARE(call.at(0).toUInt(), p);
    QCOMPARE(call.at(1).toUInt(), top);
    QVERIFY(call.at(2).value<QList<quint32>>().isEmpty());
    QCOMPARE(call.at(3).toUInt(), m_P.versionId("VT2"));
}

void TstMainController::conflictChoice_data()
{
    QTest::addColumn<QVariant>("row");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("a version resolves") << QVariant(
        0) << QByteArray("doResolveConflict(quint32,quint32,QList<quint32>,QList<quint32>,quint32)");
    QTest::newRow("the last row ignores")
        << QVariant(2) << QByteArray("doIgnoreConflict(quint32,quint32,QList<quint32>)");
    QTest::newRow("cancelled") << QVariant() << QByteArray();
}

void TstMainController::conflictChoice()
{
    QFETCH(QVariant, row);
    QFETCH(QByteArray, expected);
    const quint32 p = m_P.spaceId;
    const quint32 c = m_P.fileId("GC");
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_file SET Flags = Flags | 4 WHERE ID = %1").arg(c)));
    answer(row);
    emit m_Versions->doSelectedVForSolveConflict(p, c);
    QTRY_COMPARE(m_DialogsSeen, QStringList {QStringLiteral("CDialogSolveConflict|Konflikt - c.txt")});
    QTRY_VERIFY(!openConflictDialog());
    QVERIFY(m_Requests.isEmpty());
    QVERIFY(m_Answers.isEmpty());
    const int resolved
        = m_Log->of("doResolveConflict(quint32,quint32,QList<quint32>,QList<quint32>,quint32)").size();
    const int ignored = m_Log->of("doIgnoreConflict(quint32,quint32,QList<quint32>)").size();
    if (expected.isEmpty()) {
        QCOMPARE(resolved + ignored, 0);
        return;
    }
    QCOMPARE(resolved + ignored, 1);
    const QVariantList call = m_Log->of(expected).first();
    QCOMPARE(call.at(0).toUInt(), p);
    QCOMPARE(call.at(1).toUInt(), c);
    if (resolved) {
        const QList<quint32> leaves = call.at(2).value<QList<quint32>>();
        QVERIFY(leaves.contains(call.at(4).toUInt()));
        QVERIFY(!leaves.contains(m_P.versionId("VC1")));
    }
}

CDialogSolveConflict *TstMainController::openConflictDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<CDialogSolveConflict *>(top); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The conflict dialog does not block the versions list: the person opens a version through the
// window system while the question stands, then answers it.
void TstMainController::versionsListUsableWhileConflictShown()
{
    const quint32 p = m_P.spaceId;
    const quint32 c = m_P.fileId("GC");
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_file SET Flags = Flags | 4 WHERE ID = %1").arg(c)));
    m_HoldConflicts = true;
    const auto release = qScopeGuard([this] { m_HoldConflicts = false; });
    m_Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_Form));
    m_Form->onSetComboBoxSite(0);
    m_Versions->versionModel()->setDataBaseName(m_F->db().dataBaseName());
    QVERIFY(m_Versions->getVersionsForFile(c, p));
    // As the window does when the file is selected in the files tree.
    m_Form->onSetVersionModelFileIDs({qMakePair(c, p)});
    QTreeView *versions = m_Form->getVersionTreeView();
    QVERIFY(versions->isVisible());
    QTRY_VERIFY(versions->model() && versions->model()->rowCount() > 0);

    emit m_Versions->doSelectedVForSolveConflict(p, c);
    QTRY_VERIFY(openConflictDialog());
    CDialogSolveConflict *dialog = openConflictDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Konflikt - c.txt"));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(dialog->form().trWidgetConflictedVersions->topLevelItemCount(), 2);
    // Asked again for the same file: still the one dialog.
    emit m_Versions->doSelectedVForSolveConflict(p, c);
    int open = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        open += qobject_cast<CDialogSolveConflict *>(top) && top->isVisible() ? 1 : 0;
    QCOMPARE(open, 1);

    QSignalSpy opened(m_Versions, &CVersionModelController::doVersionOpen);
    // A version row of the file.
    const QModelIndex fileRow = versions->model()->index(0, 0);
    versions->expand(fileRow);
    QTRY_VERIFY(versions->model()->rowCount(fileRow) > 0);
    const QModelIndex first = versions->model()->index(0, 0, fileRow);
    QVERIFY(first.isValid());
    versions->scrollTo(first);
    const QPoint at = versions->viewport()->mapTo(m_Form, versions->visualRect(first).center());
    QWindow *window = m_Form->windowHandle();
    QVERIFY(window);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.first().at(0).toUInt(), p);
    QCOMPARE(opened.first().at(1).toUInt(), c);
    QVERIFY(dialog->isVisible());

    // The answer afterwards is handled as ever: ignoring names the conflicted versions.
    dialog->form().pshBtnIgnore->click();
    QTRY_COMPARE(m_Log->of("doIgnoreConflict(quint32,quint32,QList<quint32>)").size(), 1);
    QCOMPARE(m_Log->of("doIgnoreConflict(quint32,quint32,QList<quint32>)").first().at(1).toUInt(), c);
    QTRY_VERIFY(!openConflictDialog());
}

// Two versions of one member from two of his devices: the dialog names each device beside him,
// as the members model knows them.
void TstMainController::conflictNamesTheDevices()
{
    const quint32 p = m_P.spaceId;
    const quint32 c = m_P.fileId("GC");
    const quint32 v2 = m_P.versionId("VC2");
    const quint32 v3 = m_P.versionId("VC3");
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_file SET Flags = Flags | 4 WHERE ID = %1").arg(c)));
    const QStringList creators = m_F->db().rows(
        QStringLiteral("SELECT HEX(CreatorID) FROM tbl_version WHERE ID IN (%1, %2) ORDER BY ID")
            .arg(v2)
            .arg(v3));
    QCOMPARE(creators.size(), 2);
    const unsigned int member = DBAPIMemberTest::addMember(m_F->db(), p, QStringLiteral("newcomer"),
        QStringLiteral("reg"), QStringLiteral("1"), "GU-NEWCOMER", 1, 0);
    QVERIFY(member);
    QVERIFY(DBAPIMemberTest::addDevice(m_F->db(), p, member, "GD-DEVICE-A", QStringLiteral("device-a"), 0));
    QVERIFY(DBAPIMemberTest::addDevice(m_F->db(), p, member, "GD-DEVICE-B", QStringLiteral("device-b"), 0));
    m_HoldConflicts = true;
    const auto restore = qScopeGuard([&] {
        m_HoldConflicts = false;
        if (CDialogSolveConflict *open = openConflictDialog())
            open->reject();
        m_Users->removeUserByLocID(member);
        m_F->db().exec(QStringLiteral("DELETE FROM tbl_device WHERE UserID = %1").arg(member));
        m_F->db().exec(QStringLiteral("DELETE FROM tbl_user WHERE ID = %1").arg(member));
        m_F->db().exec(QStringLiteral("UPDATE tbl_version SET CreatorID = UNHEX('%1') WHERE ID = %2")
                           .arg(creators.value(0))
                           .arg(v2));
        m_F->db().exec(QStringLiteral("UPDATE tbl_version SET CreatorID = UNHEX('%1') WHERE ID = %2")
                           .arg(creators.value(1))
                           .arg(v3));
    });
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_version SET CreatorID = 'GD-DEVICE-A' WHERE ID = %1").arg(v2)));
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_version SET CreatorID = 'GD-DEVICE-B' WHERE ID = %1").arg(v3)));
    // The member as the core adds him when his join arrives: read from the database.
    m_Users->addUserByLocalID(p, member);

    emit m_Versions->doSelectedVForSolveConflict(p, c);
    QTRY_VERIFY(openConflictDialog());
    QTreeWidget *tree = openConflictDialog()->form().trWidgetConflictedVersions;
    QStringList shown;
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        shown << tree->topLevelItem(row)->text(1) + QLatin1Char('|') + tree->topLevelItem(row)->text(2);
    shown.sort();
    QCOMPARE(shown,
        QStringList({QStringLiteral("2|newcomer (device-a)"), QStringLiteral("3|newcomer (device-b)")}));
}

void TstMainController::notices_data()
{
    QTest::addColumn<TAction>("notice");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("time");
    QTest::addColumn<QByteArray>("alsoEmitted");

    CFakeCore *core = m_Core.get();
    CGUIFileEventBuffer *buffer = m_Buffer;
    const quint32 p = m_P.spaceId;
    const QString declination = QStringLiteral(
        "<Msg><UserName>anna::reg.example</UserName><SpaceTitle>Projects</SpaceTitle></Msg>");
    QTest::newRow("conflict") << TAction([=] {
        emit buffer->doConflictDetected(p, QStringLiteral("/docs/"), QStringLiteral("file2"));
    }) << 3 << QStringLiteral("Datei: /docs/file2 Konflikt erkannt! (Space: Projects)")
                              << 10000 << QByteArray();
    QTest::newRow("name collision") << TAction([=] {
        emit buffer->doNameCollisionDetected(p, QStringLiteral("/"), QStringLiteral("top.txt"));
    }) << 3 << QStringLiteral("Datei: /top.txt Namecollision! (Space: Projects)")
                                    << 10000 << QByteArray();
    QTest::newRow("document held open") << TAction([=] {
        emit core->doFileEventDelayed(
            p, 1, QStringLiteral("/docs/"), QStringLiteral("file2"), CBlobConverter::TConvertError(11));
    }) << 3
                                        << QStringLiteral("Synchronisationsfehler!\nBitte schliessen Sie das "
                                                          "Dokument file2 im Space Projects.\nDruecken "
                                                          "Sie danach den Synchronisieren Button!")
                                        << 3000 << QByteArray();
    QTest::newRow("delay of another kind is only logged") << TAction([=] {
        emit core->doFileEventDelayed(
            p, 1, QStringLiteral("/"), QStringLiteral("x"), CBlobConverter::TConvertError(12));
    }) << 0 << QString() << 0 << QByteArray();
    QTest::newRow("no error, no notice") << TAction([=] {
        emit core->doFileEventDelayed(
            p, 1, QStringLiteral("/"), QStringLiteral("x"), CBlobConverter::TConvertError(0));
    }) << 0 << QString() << 0 << QByteArray();
    QTest::newRow("invalid path, with a history entry")
        << TAction([=] { emit core->pathInvalid(p, QStringLiteral("/docs/"), QStringLiteral("a:b")); }) << 3
        << QStringLiteral(
               "Pfad bzw. Datei-/Verzeichnisname /docs/a:b im Space Projects enthaelt ungueltige Zeichen.")
        << 10000 << QByteArray("doNewEventForHistory(AEvent*)");
    QTest::newRow("declination without the server name")
        << TAction([=] { emit core->doGotDeclination(7, 70, declination); }) << 1
        << QStringLiteral("User anna hat die Einladung zum Space Projects abgelehnt.") << 10000
        << QByteArray("doDeleteInvitation(quint32)");
    QTest::newRow("declination of a ghost message")
        << TAction([=] { emit core->doGotDeclination(7, 0, declination); }) << 0 << QString() << 0
        << QByteArray();
    QTest::newRow("unreadable declination is dropped")
        << TAction([=] { emit core->doGotDeclination(8, 80, QStringLiteral("<not xml")); }) << 0 << QString()
        << 0 << QByteArray("doDeleteInvitation(quint32)");
    QTest::newRow("removed from a space")
        << TAction([=] { emit core->doCreateUserKickedDialog(9, 90, declination); }) << 1
        << QStringLiteral("User anna hat Sie aus dem Space Projects entfernt.") << 10000
        << QByteArray("doDeleteInvitation(quint32)");
    QTest::newRow("member left") << TAction([=] {
        emit core->doShowLeaveMessage(p, QStringLiteral("bert"), QStringLiteral("Projects"));
    }) << 1 << QStringLiteral("User bert hat den Space Projects verlassen!")
                                 << 10000 << QByteArray();
    QTest::newRow("kicked") << TAction([=] {
        emit core->doShowKickMessage(p, QStringLiteral("bert"), QStringLiteral("Projects"));
    }) << 3
                            << QStringLiteral(
                                   "User bert hat Sie aus dem Space Projects entfernt. Der Space wurde bei "
                                   "Ihnen geloescht.")
                            << 10000 << QByteArray();
    QTest::newRow("e-mail changed") << TAction([=] {
        emit core->doEmailChangeSuccess(QStringLiteral("a@b.example"));
    }) << 1 << QStringLiteral("Email erfolgreich auf a@b.example geaendert!")
                                    << 10000 << QByteArray();
    QTest::newRow("notification sent")
        << TAction([=] { emit core->doNotificationThreadResult(0, QStringLiteral("sent")); }) << 1
        << QStringLiteral("sent") << 10000 << QByteArray();
    QTest::newRow("notification failed")
        << TAction([=] { emit core->doNotificationThreadResult(-3, QStringLiteral("failed")); }) << 2
        << QStringLiteral("failed") << 10000 << QByteArray();
    QTest::newRow("version released")
        << TAction([=] { emit core->doSystemVersionExpired(false); }) << 1
        << QStringLiteral("Ihre Quorvex Version wurde aktualisiert und ist jetzt wieder frei geschaltet!")
        << 10000 << QByteArray();
    QTest::newRow("root moved, old path first") << TAction([=] {
        emit core->doSpaceRootPathChanged(p, QStringLiteral("/new"), QStringLiteral("/old<x>"));
    }) << 1 << QStringLiteral("The space root path has changed from <b>/old&lt;x&gt;</b> to <b>/new</b>")
                                                << 10000 << QByteArray();
    QTest::newRow("synchronisation stopped") << TAction([=] {
        emit core->doShowSpaceStatusInfo(QStringLiteral("Projects"), QStringLiteral("offline"));
    }) << 3 << QStringLiteral("ACHTUNG: Synchronisation fuer Space 'Projects' unterbrochen, da offline !")
                                             << 10000 << QByteArray();
    QTest::newRow("core's tray message")
        << TAction([=] { emit core->doShowMessage(2, QStringLiteral("hello"), p, 500); }) << 2
        << QStringLiteral("hello") << 500 << QByteArray();
}

void TstMainController::notices()
{
    QFETCH(TAction, notice);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, time);
    QFETCH(QByteArray, alsoEmitted);
    QSignalSpy history(m_C, &CMainController::doNewEventForHistory);
    notice();
    QVERIFY(m_Requests.isEmpty());
    const auto tray = m_Log->of("doTrayMessage(int,QString,quint32,int)");
    if (type == 0) {
        QVERIFY(tray.isEmpty());
    } else {
        QCOMPARE(tray.size(), 1);
        QCOMPARE(tray.first().at(0).toInt(), type);
        QCOMPARE(tray.first().at(1).toString(), text);
        QCOMPARE(tray.first().at(3).toInt(), time);
    }
    if (!alsoEmitted.isEmpty())
        QCOMPARE(m_Log->of(alsoEmitted).size(), 1);
    if (alsoEmitted == "doNewEventForHistory(AEvent*)") {
        auto *event = dynamic_cast<CEventSpaceErrorSpace *>(history.first().first().value<AEvent *>());
        QVERIFY(event);
        QCOMPARE(event->getType(), QStringLiteral("QV2_ERROR_FS"));
        QCOMPARE(event->getName(), QStringLiteral("FS_ERROR_PATHINVALID"));
        QCOMPARE(event->getValue(), QStringLiteral("/docs/a:b"));
        releaseHistoryEvents(history);
    }
}

void TstMainController::redirectWarningAtMostEveryHalfHour()
{
    // The first report after the start is shown at once.
    emit m_Buffer->doShowInBrowser(QStringLiteral("https://127.0.0.1:1/unexpected/"));
    emit m_Buffer->doShowInBrowser(QStringLiteral("https://127.0.0.1:1/unexpected/2"));
    QCOMPARE(m_Log->of("doTrayMessage(int,QString,quint32,int)").size(), 1);
    QCOMPARE(m_Log->of("doShowWebView(QString)"),
        (QList<QVariantList> {{QStringLiteral("https://127.0.0.1:1/unexpected/")}}));
}

void TstMainController::proxyLoginToldWithoutABox()
{
    // A proxy that asks for a login is met by every request until the person sets one: one notice
    // that is not modal, never a box (nor the settings window) per failure.
    for (int i = 0; i < 5; ++i)
        QVERIFY(QMetaObject::invokeMethod(m_C, "onProxyAuthenticationFailed", Qt::DirectConnection));
    QVERIFY(m_Requests.isEmpty());
    const QList<QVariantList> notices = m_Log->of("doTrayMessage(int,QString,quint32,int)");
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().at(1).toString().contains(QLatin1String("407")),
        qPrintable(notices.first().at(1).toString()));
}

void TstMainController::diskFullToldOnce_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("freedText");
    const QString full = QStringLiteral("Der Datentraeger ist voll: in %1 kann nichts geschrieben "
                                        "werden. Quorvex macht weiter, sobald dort wieder Platz frei ist.");
    // Room again names the place the full disk's notice named.
    const QString freed = QStringLiteral(
        "Auf dem Datentraeger ist wieder Platz: in %1 kann wieder geschrieben werden. Quorvex macht weiter.");
    // The folder the person knows, not the program's hidden folder in it.
    QTest::newRow("a folder of the space")
        << int(CDiskFull::eExchange) << QStringLiteral("/data/space/.quorvex/.xchgIn/")
        << full.arg(QStringLiteral("/data/space")) << freed.arg(QStringLiteral("/data/space"));
    QTest::newRow("the archive's temporary folder")
        << int(CDiskFull::eArchive) << QStringLiteral("/home/anna/.qv2/archiv/temp/")
        << full.arg(QStringLiteral("/home/anna")) << freed.arg(QStringLiteral("/home/anna"));
    QTest::newRow("the database")
        << int(CDiskFull::eDatabase) << QStringLiteral("/data/space/.quorvex/.xchgIn/")
        << QStringLiteral("Der Datentraeger der Datenbank ist voll: Quorvex kann nichts "
                          "speichern und macht weiter, sobald dort wieder Platz frei ist.")
        << QStringLiteral("Auf dem Datentraeger der Datenbank ist wieder Platz: Quorvex macht weiter.");
}

// A full disk is told once however many files and roads meet it, from whichever thread; the
// person is told again only after it had room again.
void TstMainController::diskFullToldOnce()
{
    QFETCH(int, road);
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(QString, freedText);
    CDiskFull *disk = CDiskFull::instance();
    disk->resetForTests();
    const auto trayOf = [this] { return m_Log->of("doTrayMessage(int,QString,quint32,int)"); };
    // Many files of two roads meet it, on one file system, in a worker thread.
    std::unique_ptr<QThread> worker(QThread::create([disk, road, folder] {
        for (int i = 0; i < 20; ++i) {
            disk->report(CDiskFull::ERoad(road), folder);
            disk->report(CDiskFull::eArchiver, folder + QStringLiteral("archive/"));
        }
    }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(trayOf().size(), 1, 60000);
    QCOMPARE(trayOf().first().at(0).toInt(), 3);
    QCOMPARE(trayOf().first().at(1).toString(), text);
    // One road writes again: the disk is still full for the other, nothing more is said.
    disk->wrote(CDiskFull::ERoad(road));
    disk->report(CDiskFull::ERoad(road), folder);
    disk->wrote(CDiskFull::ERoad(road));
    QCoreApplication::processEvents();
    QCOMPARE(trayOf().size(), 1);
    // Both write again: the person hears that it goes on, and a later full disk is told anew.
    disk->wrote(CDiskFull::eArchiver);
    QTRY_COMPARE_WITH_TIMEOUT(trayOf().size(), 2, 60000);
    QCOMPARE(trayOf().at(1).at(0).toInt(), 1);
    QCOMPARE(trayOf().at(1).at(1).toString(), freedText);
    disk->report(CDiskFull::ERoad(road), folder);
    QTRY_COMPARE_WITH_TIMEOUT(trayOf().size(), 3, 60000);
    QCOMPARE(trayOf().at(2).at(1).toString(), text);
    disk->resetForTests();
}

// The database server went (the server watch starts it again) and is back: the person is told
// each once per spell, from the watch's thread.
void TstMainController::dataBaseServerDownAndBackTold()
{
    CDBServerState *server = CDBServerState::instance();
    server->resetForTests();
    const auto trayOf = [this] { return m_Log->of("doTrayMessage(int,QString,quint32,int)"); };
    const int before = trayOf().size();
    std::unique_ptr<QThread> watch(QThread::create([server] {
        for (int i = 0; i < 5; ++i)
            server->setDown(true);
    }));
    watch->start();
    QVERIFY(watch->wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(trayOf().size(), before + 1, 60000);
    QCOMPARE(trayOf().at(before).at(0).toInt(), 3);
    QCOMPARE(trayOf().at(before).at(1).toString(),
        QStringLiteral(
            "Die Datenbank von Quorvex antwortet nicht: Quorvex startet sie neu und macht weiter, sobald sie "
            "wieder laeuft."));
    server->setDown(false);
    server->setDown(false);
    QTRY_COMPARE_WITH_TIMEOUT(trayOf().size(), before + 2, 60000);
    QCOMPARE(trayOf().at(before + 1).at(0).toInt(), 1);
    QCOMPARE(trayOf().at(before + 1).at(1).toString(),
        QStringLiteral("Die Datenbank von Quorvex laeuft wieder: Quorvex macht weiter."));
    QCoreApplication::processEvents();
    QCOMPARE(trayOf().size(), before + 2);
    server->resetForTests();
}

void TstMainController::messageBoxes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("information") << 0 << int(QMessageBox::Information) << int(QMessageBox::Ok)
                                 << int(QMessageBox::Ok);
    QTest::newRow("warning") << 1 << int(QMessageBox::Warning) << int(QMessageBox::No)
                             << int(QMessageBox::No);
    QTest::newRow("critical") << 2 << int(QMessageBox::Critical) << int(QMessageBox::Yes)
                              << int(QMessageBox::Yes);
    QTest::newRow("unknown type shows nothing") << 3 << 0 << int(QMessageBox::Yes) << 0;
}

void TstMainController::messageBoxes()
{
    QFETCH(int, type);
    QFETCH(int, icon);
    QFETCH(int, answer);
    QFETCH(int, result);
    this->answer(answer);
    const int buttons = int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    const int got = m_Core->doShowMessageBox(QStringLiteral("Titel"), QStringLiteral("Text"), type, buttons);
    QCOMPARE(got, result);
    if (icon == 0) {
        QVERIFY(m_Requests.isEmpty());
        m_Answers.clear();
        return;
    }
    QCOMPARE(m_Requests.size(), 1);
    QCOMPARE(int(m_Requests.first().icon), icon);
    QCOMPARE(m_Requests.first().title, QStringLiteral("Titel"));
    QCOMPARE(int(m_Requests.first().buttons), buttons);
}

void TstMainController::fixedWarningsEscapeServerNames()
{
    emit m_Core->doShowOfflineWarning();
    emit m_Core->doTestFailed(QStringLiteral("<b>evil</b>.example"));
    emit m_Core->doInvalidSpaceRootPath(m_P.spaceId, QStringLiteral("/tmp/<x>"));
    QCOMPARE(m_Requests.size(), 3);
    QCOMPARE(m_Requests.at(0).title, QStringLiteral("QV offline"));
    QCOMPARE(m_Requests.at(0).icon, QMessageBox::Warning);
    QCOMPARE(int(m_Requests.at(0).buttons), int(QMessageBox::Ok));
    QCOMPARE(m_Requests.at(1).title, QStringLiteral("WebDAV-Server-Test"));
    QVERIFY(m_Requests.at(1).text.contains(QStringLiteral("<b>&lt;b&gt;evil&lt;/b&gt;.example</b>")));
    QVERIFY(m_Requests.at(2).text.contains(QStringLiteral("/tmp/&lt;x&gt;")));
}

void TstMainController::testFailedBoxNamesDepotAndCause_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("cause");
    QTest::newRow("host not found") << int(CDepotFailure::eHostNotFound) << 0
                                    << "the server name could not be resolved (no such host)";
    QTest::newRow("connection refused")
        << int(CDepotFailure::eConnectionRefused) << 0
        << "the server refused the connection (nothing listens at this address)";
    QTest::newRow("not reachable") << int(CDepotFailure::eNotReachable) << 0
                                   << "the server cannot be reached";
    QTest::newRow("time-out") << int(CDepotFailure::eTimeOut) << 0 << "the server did not answer in time";
    QTest::newRow("TLS refused") << int(CDepotFailure::eTlsRefused) << 0
                                 << "the secure connection (TLS) was refused";
    QTest::newRow("login refused") << int(CDepotFailure::eLoginRefused) << 401
                                   << "the server refused the login (user name or password; HTTP status 401)";
    QTest::newRow("login refused, no status")
        << int(CDepotFailure::eLoginRefused) << 0 << "the server refused the login (user name or password)";
    QTest::newRow("server error") << int(CDepotFailure::eServerError) << 503
                                  << "server error (HTTP status 503)";
    QTest::newRow("request refused") << int(CDepotFailure::eRequestRefused) << 404
                                     << "the server refused the request (HTTP status 404)";
    QTest::newRow("proxy") << int(CDepotFailure::eProxyNotReachable) << 0
                           << "the proxy server cannot be reached";
    QTest::newRow("incompatible") << int(CDepotFailure::eIncompatible) << 0
                                  << "the server does not support what a depot needs";
    QTest::newRow("unknown") << int(CDepotFailure::eUnknown) << 0 << "unknown network error";
}

void TstMainController::testFailedBoxNamesDepotAndCause()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, cause);
    CDepotFailure::forgetAll();
    CDepotFailure::note(QUrl(QStringLiteral("https://anna:geheim@dav.example:8443/depot/.quorvex/?key=k1#f")),
        CDepotFailure(CDepotFailure::EKind(kind), status));
    emit m_Core->doTestFailed(QStringLiteral("dav.example"));
    QCOMPARE(m_Requests.size(), 1);
    QCOMPARE(m_Requests.first().title, QStringLiteral("WebDAV-Server-Test"));
    const QString text = m_Requests.first().text;
    // The depot by its address, never with its user information or query.
    QVERIFY2(
        text.contains(QStringLiteral("<b>https://dav.example:8443/depot/.quorvex/</b>")), qPrintable(text));
    for (const char *secret : {"anna", "geheim", "key=k1", "#f"})
        QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
    // The cause in words, with the status the server answered.
    QVERIFY2(text.contains(cause.toHtmlEscaped()), qPrintable(text));
    if (status != 0)
        QVERIFY(text.contains(QString::number(status)));
    QVERIFY(!text.contains(QStringLiteral("Mögliche Gründe")));
    CDepotFailure::forgetAll();
}

// A depot that refused the login is named in the status bar (a link per space) and in the side
// window (a button); either opens the depot's dialog to mend the login: of this device's depot
// file, or, for a space of the local user's own account reached with the access details that came
// with its access file, of those (each space here on that depot with that user takes the new
// login). For a space of another account a box says whom to ask and where the new login is
// imported. The dialog or box opens over the window it was asked from, where that window stands
// now: the main window, which has moved since the settings window was open over it, or the side
// window beside it.
void TstMainController::refusedLoginOpensTheDepotsDialog_data()
{
    QTest::addColumn<bool>("fromSideWindow");
    QTest::addColumn<bool>("depotFileHere");
    QTest::addColumn<QString>("owner");
    QTest::newRow("status bar link") << false << true << QString();
    QTest::newRow("side window button") << true << true << QString();
    QTest::newRow("own account, the space's own access details") << false << false << "me::local";
    QTest::newRow("side window button, own account, the space's own access details")
        << true << false << "me::local";
    QTest::newRow("another account's space") << false << false << "bert::local";
    QTest::newRow("side window button, another account's space") << true << false << "bert::local";
}

void TstMainController::refusedLoginOpensTheDepotsDialog()
{
    QFETCH(bool, fromSideWindow);
    QFETCH(bool, depotFileHere);
    QFETCH(QString, owner);
    const quint32 p = m_P.spaceId;
    // A space reached with its own access details has no depot id here.
    const QByteArray depotID = depotFileHere ? "DEPOTLOGINHERE" : "";
    // Depot files are kept encrypted for the local user.
    if (QV2GlobalData()->getLocalUserName().isEmpty())
        QV2GlobalData()->setLocalUserName(QStringLiteral("me"));
    const QString keyPath
        = QV2GlobalData()->getLocalSAKFileFolder(true) + QStringLiteral("loginrefused.sakw");
    QFile::remove(keyPath);
    // The space's access file names its owner (the space records do not keep the name).
    const QString accessPath = QV2GlobalData()->localPSSFileFolder(true) + QStringLiteral("me_Projects.pss");
    QFile::remove(accessPath);
    if (!owner.isEmpty()) {
        QVERIFY(QDir().mkpath(QV2GlobalData()->localPSSFileFolder(true)));
        std::unique_ptr<CPSSFile> access(CPSSFile::newRecord(accessPath));
        access->m_SpaceName = access->m_OriginalName = QStringLiteral("Projects");
        access->m_SpaceURL = QStringLiteral("davs://anna:old password@dav.example.org:8443/remote/Projects/");
        access->m_GlobalSpaceID = QStringLiteral("GPROJECTS");
        access->m_GlobalOwnerName = owner;
        access->m_SpaceKey = "KEYKEYKEYKEYKEYKEYKEYKEYKEYKEYKE";
        access->m_SpacePassword = QStringLiteral("pw");
        access->m_SpaceType = QStringLiteral("STD");
        access->m_SpaceRights = 1;
        access->m_SpaceVersionRegular = 2;
        access->m_Authentication = 0;
        access->m_LogPageSize = 999;
        QVERIFY(access->saveToFile());
    }
    CUserSpecificDataCrypter crypter(
        QV2GlobalData()->getLocalUserName(), QV2GlobalData()->getQuorvexMasterPassPhrase());
    QByteArray storedUser;
    QByteArray storedPassword;
    QVERIFY(crypter.encrypt(QByteArrayLiteral("anna"), storedUser)
        && crypter.encrypt(QByteArrayLiteral("old password"), storedPassword));
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotUserName = UNHEX('%1'), DepotPassword = "
                       "UNHEX('%2') WHERE ID = %3")
            .arg(QString::fromLatin1(storedUser.toHex()), QString::fromLatin1(storedPassword.toHex()))
            .arg(p)));
    if (depotFileHere) {
        QVERIFY(GuiFilesTest::saveWorkDepotKey(keyPath, depotID));
    }
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_space SET DepotGlobalID = '%1', DepotType = 4, "
                                          "URL = 'dav.example.org:8443/remote/Projects/' WHERE ID = %2")
                               .arg(QString::fromLatin1(depotID))
                               .arg(p)));
    m_F->reloadSpaces();
    CNetworkState *state = CNetworkState::instance();
    state->setSyncState(CNetworkState::eOnline);
    state->setDepotLoginRefused(p);
    // What the core's relay carries into the space model.
    m_F->spaces()->onDepotStates({}, {p}, {});
    auto *tray = m_C->findChild<CAnimatedTray *>();
    QVERIFY(tray);
    tray->onUpdate();
    // The bar's whole account (the part the window's width leaves in sight, the rest in its tip).
    CElidedStatusLabel *label = m_Form->depotStatusLabel();
    QVERIFY(!label->isHidden());
    QVERIFY2(label->fullText().contains(QStringLiteral("href=\"space:%1\"").arg(p)),
        qPrintable(label->fullText()));
    QVERIFY(label->fullText().contains(QStringLiteral("Projects")));
    QVERIFY(label->toolTip().contains(QStringLiteral("Projects")));

    // The windows where the person left them: the settings window was open over the main window,
    // which moved since; the side window follows the main window.
    m_Form->setGeometry(QRect(0, 0, 468, 500));
    m_Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_Form));
    CAnimatedSideWindow *side = m_Form->getSideWindow();
    if (side->isHidden())
        m_Form->onClickedSidebar();
    QVERIFY(QTest::qWaitForWindowExposed(side));
    m_DialogActions << [](QDialog *) {};
    m_C->onAdminPanelShow();
    QTRY_VERIFY(!m_DialogsSeen.isEmpty());
    QVERIFY2(
        m_DialogsSeen.first().startsWith(QStringLiteral("CAdminPanel|")), qPrintable(m_DialogsSeen.first()));
    m_DialogsSeen.clear();
    m_Form->move(0, 60);
    QTRY_COMPARE(side->y(), 60);
    QWidget *over = fromSideWindow ? static_cast<QWidget *>(side) : static_cast<QWidget *>(m_Form);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QRect opened;
    QRect ownerThen;

    QString shownUser;
    bool spaceAccess = false;
    QStringList shownFields;
    m_DialogActions << [&](QDialog *dialog) {
        opened = dialog->frameGeometry();
        ownerThen = over->frameGeometry();
        auto *webDav = qobject_cast<CDialogEditWebDavDepot *>(dialog);
        if (!webDav)
            return;
        shownUser = webDav->form().lnEditWebDavUserName->text();
        spaceAccess = webDav->isSpaceAccess();
        shownFields = QStringList {webDav->form().lnEditWebDavUrl->text(),
            webDav->form().lnEditWebDavStartDir->text(), webDav->form().lnEditWebDavPassword->text()};
        // What the dialog announces once the depot's folder took the new login.
        if (spaceAccess)
            emit webDav->doSpaceDepotDataChanged(QStringLiteral("dav.example.org:8443/remote/"), 4,
                QByteArray("U"), QByteArray("P"), CNetworkSettings::TAuthentication(0), 999);
    };
    if (fromSideWindow) {
        m_C->onResetLastSpaceID();
        m_C->onDataBySpaceID(p);
        auto *info = m_Form->findChild<CSideWindowSharedSpaceInfo *>();
        QVERIFY(info);
        QTRY_VERIFY(!info->form().pshBtnEditDepot->isHidden());
        QCOMPARE(info->form().lblStatusInfo->text(), QStringLiteral("Fehler: Login refused"));
        QCOMPARE(info->form().lblStatusDetail->text(),
            QStringLiteral("dav.example.org:8443 refused the login (user name or password)."));
        info->form().pshBtnEditDepot->click();
    } else {
        emit label->linkActivated(QStringLiteral("space:%1").arg(p));
    }
    const bool ownAccess = !depotFileHere && owner.startsWith(QLatin1String("me::"));
    if (depotFileHere || ownAccess) {
        QTRY_VERIFY(!m_DialogsSeen.isEmpty());
        QVERIFY2(m_DialogsSeen.first().startsWith(QStringLiteral("CDialogEditWebDavDepot|")),
            qPrintable(m_DialogsSeen.join(QLatin1Char(','))));
        // The depot's own access details, ready to be mended.
        QCOMPARE(shownUser, QStringLiteral("anna"));
        QCOMPARE(spaceAccess, ownAccess);
        QVERIFY(m_Requests.isEmpty());
        // Over the window it was asked from, where that stands now, wholly on the screen.
        QCOMPARE(ownerThen, over->frameGeometry());
        QVERIFY2(room.contains(opened),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(opened.x())
                           .arg(opened.y())
                           .arg(opened.width())
                           .arg(opened.height())));
        QCOMPARE(opened, CDialogPlacement::place(opened.size(), ownerThen, room));
    } else {
        QTRY_COMPARE(m_Requests.size(), 1);
        QVERIFY(m_Requests.first().text.contains(QStringLiteral("refused the login")));
        QVERIFY(m_Requests.first().text.contains(QStringLiteral("<b>Projects</b>")));
        QVERIFY(m_Requests.first().text.contains(QStringLiteral("<b>dav.example.org:8443</b>")));
        // Words for a member of another account: whom to ask, and where the new login comes in.
        QVERIFY2(m_Requests.first().text.contains(QStringLiteral("(<b>bert</b>)")),
            qPrintable(m_Requests.first().text));
        QVERIFY(m_Requests.first().text.contains(QStringLiteral("Import space access files")));
        QVERIFY(m_DialogsSeen.isEmpty());
        // The box over the window it was asked from.
        QCOMPARE(m_Requests.first().parent, over);
        m_DialogActions.clear();
    }
    if (ownAccess) {
        // The space's own address and login; what the dialog announces goes to the core for it.
        QCOMPARE(shownFields,
            QStringList({QStringLiteral("https://dav.example.org:8443/"), QStringLiteral("remote"),
                QStringLiteral("old password")}));
        const QList<QVariantList> changes = m_Log->of(
            "doSpaceDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::"
            "TAuthentication,quint32)");
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().value(0).toByteArray(), QByteArray("GPROJECTS"));
        QCOMPARE(changes.first().value(1).toString(), QStringLiteral("dav.example.org:8443/remote/"));
        QCOMPARE(changes.first().value(2).toUInt(), 4u);
    }
    QFile::remove(accessPath);
    state->setDepotReachable(p, true);
    m_F->spaces()->onDepotStates({}, {}, {});
    tray->onUpdate();
    QVERIFY(label->isHidden());
    QFile::remove(keyPath);
}

void TstMainController::delayedFiles()
{
    const quint32 p = m_P.spaceId;
    emit m_Core->doFileDelayed(p, QStringLiteral("/docs/"), QStringLiteral("file2"), 5);
    emit m_Core->doFileDelayed(p, QStringLiteral("/docs/"), QStringLiteral("file2"), 5);
    // The same file with another id is the same entry.
    emit m_Core->doFileDelayed(p, QStringLiteral("/docs/"), QStringLiteral("file2"), 6);
    emit m_Core->doFileDelayed(p, QStringLiteral("/"), QStringLiteral("top.txt"), 7);
    QCOMPARE(m_Log->of("doDelayedFilesChanged(qint32)"), (QList<QVariantList> {{1}, {2}}));
    QCOMPARE(m_C->getLockedFiles().size(), 2);
    QCOMPARE(m_C->getLockedFiles().first().getSpaceName(), QStringLiteral("Projects"));
    m_C->onShowLockedList();
    QCOMPARE(m_Log->of("doShowLockedList(QList<CLockEntry>)").size(), 1);

    m_Log->clear();
    // A release of a file not in the list emits nothing and hides nothing while others wait.
    emit m_Core->doFileUnDelayed(p, QStringLiteral("/"), QStringLiteral("other"), 1);
    QVERIFY(m_Log->of("doDelayedFilesChanged(qint32)").isEmpty());
    QVERIFY(m_Log->of("doHideLockedList()").isEmpty());
    emit m_Core->doFileUnDelayed(p, QStringLiteral("/docs/"), QStringLiteral("file2"), 0);
    emit m_Core->doFileUnDelayed(p, QStringLiteral("/"), QStringLiteral("top.txt"), 7);
    QCOMPARE(m_Log->of("doDelayedFilesChanged(qint32)"), (QList<QVariantList> {{1}, {0}}));
    QCOMPARE(m_Log->of("doHideLockedList()").size(), 1);
    QVERIFY(m_C->getLockedFiles().isEmpty());
}

void TstMainController::invitationCountAndCheck()
{
    CDBSpaceModelAPI *db = m_C->dataBase();
    unsigned int id = 0;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(db->insertInvitation(101, QStringLiteral("reg"), QStringLiteral("<x/>"), 1, QStringLiteral("S1"),
        QStringLiteral("anna"), QStringLiteral("G1"), now, id));
    QVERIFY(db->insertInvitation(102, QStringLiteral("reg"), QStringLiteral("<x/>"), 15, QStringLiteral("S2"),
        QStringLiteral("anna"), QStringLiteral("G2"), now, id));
    QVERIFY(db->insertInvitation(103, QStringLiteral("reg"), QStringLiteral("<x/>"), 2, QStringLiteral("S3"),
        QStringLiteral("anna"), QStringLiteral("G3"), now, id));
    m_C->onRefreshInvitationCount();
    QCOMPARE(m_Log->of("doNewInvitations(int)"), (QList<QVariantList> {{2}}));

    // A local account has no registration server to ask: the list shows at once what is stored,
    // no poll, no progress.
    CIniFileSettings::instance()->setOnlineState(true);
    QV2GlobalData()->setRegServerDeviceID(0);
    m_Log->clear();
    m_C->onCheckForInvitations(true);
    QVERIFY(m_Log->of("doSendInvitationPollNowToThread(bool)").isEmpty());
    QVERIFY(m_Log->of("doShowInvitationsDownload(int)").isEmpty());
    QCOMPARE(m_Log->of("doShowInvitations()").size(), 1);
    QCOMPARE(m_Log->of("doNewInvitations(int)"), (QList<QVariantList> {{2}}));
    QCOMPARE(m_C->getInvitationTimerID(), 0);

    // A registered device's check: the poll is asked once, the progress runs 5 ... 95, the
    // twentieth tick ends it.
    QV2GlobalData()->setRegServerDeviceID(23);
    m_Log->clear();
    m_C->onCheckForInvitations(true);
    m_C->onCheckForInvitations(true);
    QCOMPARE(m_Log->of("doSendInvitationPollNowToThread(bool)"), (QList<QVariantList> {{false}}));
    QCOMPARE(m_Log->of("doShowInvitationsDownload(int)"), (QList<QVariantList> {{0}}));
    const int timer = m_C->getInvitationTimerID();
    QVERIFY(timer > 0);
    for (int tick = 0; tick < 20; ++tick) {
        QTimerEvent event(timer);
        QCoreApplication::sendEvent(m_C, &event);
    }
    const auto progress = m_Log->of("doUpdateInvitationProgress(int)");
    QCOMPARE(progress.size(), 19);
    QCOMPARE(progress.first().first().toInt(), 5);
    QCOMPARE(progress.last().first().toInt(), 95);
    QCOMPARE(m_Log->of("doShowInvitations()").size(), 1);
    QCOMPARE(m_C->getInvitationTimerID(), 0);
    QCOMPARE(m_C->getInvitationProgress(), 0);

    // Offline, no check starts; an arriving invitation ends a running one.
    CIniFileSettings::instance()->setOnlineState(false);
    m_Log->clear();
    m_C->onCheckForInvitations(true);
    QVERIFY(m_Log->of("doSendInvitationPollNowToThread(bool)").isEmpty());
    CIniFileSettings::instance()->setOnlineState(true);
    m_C->onCheckForInvitations(true);
    QVERIFY(m_C->getInvitationTimerID() > 0);
    emit m_Core->doGotInvitation();
    QCOMPARE(m_C->getInvitationTimerID(), 0);
    QCOMPARE(m_Log->of("doShowInvitations()").size(), 1);
    // Unasked, an arrival shows the invitations if there are any to answer, never the page without
    // them (the device's own invitation to a space it holds is dropped by the inbox).
    m_Log->clear();
    emit m_Core->doGotInvitation();
    QCOMPARE(m_Log->of("doShowArrivedInvitations()").size(), 1);
    QVERIFY(m_Log->of("doShowInvitations()").isEmpty());
    QCOMPARE(m_Log->of("doNewInvitations(int)").size(), 1);
    // The server's silence with no check running changes nothing.
    m_Log->clear();
    emit m_Core->doNoNewMessagesOnRegServer();
    QVERIFY(m_Log->emitted().isEmpty());
    m_C->onStopCheckInvitations();
    QCOMPARE(m_Log->of("doCloseInvitations()").size(), 1);
    QV2GlobalData()->setRegServerDeviceID(0);
}

void TstMainController::noticeOnlyLoggedShowsInTheWindow()
{
    // No notification service and no status area: the log is the tray's last road.
    auto *tray = m_C->findChild<CAnimatedTray *>();
    QVERIFY(tray);
    tray->setNotificationBus(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("mc-none")));
    tray->hide();
    const auto box = [this]() { return m_Form->findChild<QMessageBox *>(QStringLiteral("msgBoxNotice")); };
    const QString removed
        = QStringLiteral("<Msg><UserName>anna::reg</UserName><SpaceTitle>Projects</SpaceTitle></Msg>");
    emit m_Core->doCreateUserKickedDialog(9, 90, removed);
    QVERIFY(box());
    QVERIFY(box()->isVisible());
    QVERIFY(!box()->isModal());
    QCOMPARE(box()->text(), QStringLiteral("User anna hat Sie aus dem Space Projects entfernt."));
    QCOMPARE(box()->textFormat(), Qt::PlainText);
    // The next notice takes the box's place.
    emit m_Core->doGotDeclination(7, 70, removed);
    QCOMPARE(m_Form->findChildren<QMessageBox *>(QStringLiteral("msgBoxNotice")).size(), 1);
    QCOMPARE(box()->text(), QStringLiteral("User anna hat die Einladung zum Space Projects abgelehnt."));
    // The notice of one's own removal names no space: the space is being taken away, its state
    // (switched off meanwhile) must not silence it.
    m_Log->clear();
    emit m_Core->doShowKickMessage(m_P.spaceId, QStringLiteral("anna"), QStringLiteral("Projects"));
    const auto kicked = m_Log->of("doTrayMessage(int,QString,quint32,int)");
    QCOMPARE(kicked.size(), 1);
    QCOMPARE(kicked.first().at(2).toUInt(), 0u);
    QCOMPARE(box()->text(),
        QStringLiteral(
            "User anna hat Sie aus dem Space Projects entfernt. Der Space wurde bei Ihnen geloescht."));
    box()->hide();
    // Notices switched off in the settings stay off in the window too.
    const int shown = CIniFileSettings::instance()->showTrayMessages();
    CIniFileSettings::instance()->setShowTrayMessages(0);
    emit m_Core->doCreateUserKickedDialog(9, 91, removed);
    CIniFileSettings::instance()->setShowTrayMessages(shown);
    QVERIFY(!box()->isVisible());
}

void TstMainController::spaceDeletedOnServer()
{
    QSignalSpy history(m_C, &CMainController::doNewEventForHistory);
    const QString notice
        = QStringLiteral("<Msg><UserName>anna::reg</UserName><SpaceTitle>Photos &lt;1&gt;</SpaceTitle>"
                         "<GlobalSpaceID>GPHOTOS</GlobalSpaceID></Msg>");
    emit m_Core->doGotSpaceOnServerDeleted(31, 0, notice);
    QCOMPARE(m_C->openSpaceDeletedDialogs(), 0);
    emit m_Core->doGotSpaceOnServerDeleted(31, 310, notice);
    emit m_Core->doGotSpaceOnServerDeleted(31, 311, notice);
    QCOMPARE(m_C->openSpaceDeletedDialogs(), 1);
    QCOMPARE(history.size(), 1);
    releaseHistoryEvents(history);
    history.clear();
    // A global id without a local space: no entry, no dialog.
    emit m_Core->doGotSpaceOnServerDeleted(32, 320,
        QStringLiteral("<Msg><UserName>x</UserName><SpaceTitle>y</SpaceTitle><GlobalSpaceID>GNONE</"
                       "GlobalSpaceID></Msg>"));
    QCOMPARE(m_C->openSpaceDeletedDialogs(), 1);
    QCOMPARE(history.size(), 0);
    // Kept locally: only the entry goes; deleted: the core is asked.
    m_C->onDeleteDlgResult(m_Ph.spaceId, 310, 31, false, true);
    QCOMPARE(m_C->openSpaceDeletedDialogs(), 0);
    QVERIFY(m_Log->of("doSpaceDeletedOnServer(quint32,bool,bool)").isEmpty());
    emit m_Core->doGotSpaceOnServerDeleted(31, 312, notice);
    QCOMPARE(m_C->openSpaceDeletedDialogs(), 1);
    QCOMPARE(history.size(), 1);
    m_C->onDeleteDlgResult(m_Ph.spaceId, 312, 31, true, false);
    QCOMPARE(m_Log->of("doSpaceDeletedOnServer(quint32,bool,bool)"),
        (QList<QVariantList> {{m_Ph.spaceId, false, true}}));
    QCOMPARE(m_C->openSpaceDeletedDialogs(), 0);
    releaseHistoryEvents(history);
}

void TstMainController::reenterCopiesOnlyFromOutsideTheFolder()
{
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    QVERIFY(QDir().mkpath(folder));
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // A folder whose path merely contains the access-file folder's text is still outside it.
    const QString lookalike = outside.path() + folder;
    QVERIFY(QDir().mkpath(lookalike));
    // A file that is no space access file is neither copied nor joined from.
    const QString garbage = lookalike + QStringLiteral("garbage.pss");
    QFile source(garbage);
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("pss");
    source.close();
    QSignalSpy created(m_C, &CMainController::doCreateNewSpace);
    m_C->onReenterPss(garbage);
    QVERIFY(!QFile::exists(folder + QStringLiteral("garbage.pss")));
    QCOMPARE(created.size(), 0);

    // Access files are encrypted under the local user's name.
    const QString userName = QV2GlobalData()->getLocalUserName();
    if (userName.isEmpty())
        QV2GlobalData()->setLocalUserName(QStringLiteral("rejoiner"));
    const QString file = lookalike + QStringLiteral("rejoin.pss");
    CPSSFile record(file, QStringLiteral("Rejoin"), QStringLiteral("https://depot.example/r/"),
        QStringLiteral("GREJOIN"), "KEY", QStringLiteral("OWNER"), QStringLiteral("pw"), 1, 1000,
        QStringLiteral("t"), 1, QStringLiteral("Rejoin"), QStringLiteral("owner"), QString(), QString(),
        false, false, "DEPOT", 10, 1, 100);
    QVERIFY(record.saveToFile());
    QFile::remove(folder + QStringLiteral("rejoin.pss"));

    m_C->onReenterPss(file, QStringLiteral("/home/anna/Spaces/"));
    QVERIFY(QFile::exists(folder + QStringLiteral("rejoin.pss")));
    QCOMPARE(created.size(), 1);
    // Joined from this device's own copy, read and checked, never from the chosen file itself.
    QCOMPARE(created.first().at(0).toString(), folder + QStringLiteral("rejoin.pss"));
    // The space goes into the folder confirmed on the page, whatever the file names.
    QCOMPARE(created.first().at(2).toString(), QStringLiteral("/home/anna/Spaces/"));

    // A file inside the folder is not copied again.
    QFile::remove(file);
    created.clear();
    const QString inside = folder + QStringLiteral("rejoin.pss");
    const QDateTime before = QFileInfo(inside).lastModified();
    m_C->onReenterPss(inside);
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().at(0).toString(), inside);
    QCOMPARE(QDir(folder).entryList(QStringList {QStringLiteral("rejoin*")}, QDir::Files).size(), 1);
    QCOMPARE(QFileInfo(inside).lastModified(), before);
    QFile::remove(inside);
    QV2GlobalData()->setLocalUserName(userName);
}

void TstMainController::spaceDetailsFollowTheSelection()
{
    m_C->onResetLastSpaceID();
    m_C->onDataBySpaceID(0);
    const auto first = m_Log->of("giveRightForSpace(quint32,CRightMap::ERightFlags)");
    QCOMPARE(first.size(), 1);
    const quint32 shown = first.first().at(0).toUInt();
    QVERIFY(shown == m_P.spaceId || shown == m_Ph.spaceId);
    QCOMPARE(m_C->getLastSpaceID(), shown);
    const auto details = m_Log->of("doSpaceDetails(quint32,QVariantMap)");
    QCOMPARE(details.size(), 1);
    const QVariantMap values = details.first().at(1).toMap();
    QVERIFY(!values.value(QStringLiteral("SpaceName")).toString().isEmpty());
    QVERIFY(!values.value(QStringLiteral("SpaceURL")).toString().contains(QLatin1Char('@')));

    // The same space again, with two spaces: nothing is drawn again.
    m_Log->clear();
    m_C->onDataBySpaceID(shown);
    QVERIFY(m_Log->of("giveRightForSpace(quint32,CRightMap::ERightFlags)").isEmpty());
    // No space: the pages empty and the rights are none.
    m_C->onDataBySpaceID(0);
    const auto none = m_Log->of("giveRightForSpace(quint32,CRightMap::ERightFlags)");
    QCOMPARE(none.size(), 1);
    QCOMPARE(none.first().at(0).toUInt(), 0u);
    QCOMPARE(m_C->getLastSpaceID(), 0u);
}

namespace {

// The text of a value field, a line or a label.
QString textOf(const QWidget *field)
{
    return field->property("text").toString();
}

} // namespace

CSideWindowSharedSpaceInfo *TstMainController::spaceInfoPage() const
{
    return m_Form->findChild<CSideWindowSharedSpaceInfo *>();
}

// The depot columns of a space as an assignment list, to put them back after a test changed them.
QString TstMainController::depotColumns(quint32 spaceID) const
{
    const QStringList row = m_F->db().rows(QStringLiteral(
        "SELECT CONCAT('URL = ', IFNULL(CONCAT('UNHEX(''', HEX(URL), ''')'), 'NULL'), ', DepotType = ', "
        "IFNULL(DepotType, 'NULL'), ', DepotUserName = ', IFNULL(CONCAT('UNHEX(''', "
        "HEX(DepotUserName), ''')'), 'NULL'), ', DepotPassword = ', IFNULL(CONCAT('UNHEX(''', "
        "HEX(DepotPassword), ''')'), 'NULL')) FROM tbl_space WHERE ID = %1")
                                               .arg(spaceID));
    return row.size() == 1 ? row.first() : QString();
}

bool TstMainController::setDepot(quint32 spaceID, int depotType, const QString &url, const QString &user)
{
    // The credentials are stored encrypted for the local user, as the program stores them.
    CGlobalData *global = QV2GlobalData();
    if (global->getLocalUserName().isEmpty())
        global->setLocalUserName(QStringLiteral("ich"));
    CUserSpecificDataCrypter crypter(global->getLocalUserName(), global->getQuorvexMasterPassPhrase());
    QByteArray storedUser;
    QByteArray storedPassword;
    if (!crypter.encrypt(user.toLatin1(), storedUser)
        || !crypter.encrypt(QByteArrayLiteral("pw-secret"), storedPassword))
        return false;
    return m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotType = %1, URL = '%2', DepotUserName = UNHEX('%3'), "
                       "DepotPassword = UNHEX('%4') WHERE ID = %5")
            .arg(depotType)
            .arg(url, QString::fromLatin1(storedUser.toHex()), QString::fromLatin1(storedPassword.toHex()))
            .arg(spaceID));
}

void TstMainController::spaceDetailsAreTheModels_data()
{
    QTest::addColumn<int>("depotType");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("idShown");
    QTest::addColumn<QString>("shownUrl");
    QTest::addColumn<int>("selector");
    QTest::newRow("own server: the Space-ID is the server's")
        << 2 << "depot.example.org/spaces/P-1001" << true << "http://depot.example.org/spaces/P-1001" << 1;
    QTest::newRow("personal server") << 5 << "home.example.org:8443/qvp/P-7" << true
                                     << "http://home.example.org:8443/qvp/P-7" << 3;
    QTest::newRow("WebDAV: no Space-ID, the WebDAV notice")
        << 3 << "127.0.0.1:8080/depot/Projects/" << false << "http://127.0.0.1:8080/depot/Projects/" << 2;
}

// Selecting a space shows the values of the space model and the database as they are: the local
// user's rights, the depot's Space-ID and address (never its password), the files counted now.
void TstMainController::spaceDetailsAreTheModels()
{
    QFETCH(int, depotType);
    QFETCH(QString, url);
    QFETCH(bool, idShown);
    QFETCH(QString, shownUrl);
    QFETCH(int, selector);
    const quint32 p = m_P.spaceId;
    const QString before = depotColumns(p);
    QVERIFY(!before.isEmpty());
    const QString localName = QV2GlobalData()->getLocalUserName();
    const auto restore = qScopeGuard([&] {
        m_F->db().exec(QStringLiteral("UPDATE tbl_space SET %1 WHERE ID = %2").arg(before).arg(p));
        QV2GlobalData()->setLocalUserName(localName);
        m_F->reloadSpaces();
    });
    QVERIFY(setDepot(p, depotType, url, QStringLiteral("S-1001")));
    m_F->reloadSpaces();
    CSideWindowSharedSpaceInfo *info = spaceInfoPage();
    QVERIFY(info);
    m_C->onResetLastSpaceID();
    m_Log->clear();
    m_C->onDataBySpaceID(p);
    QCOMPARE(m_C->getLastSpaceID(), p);

    QCOMPARE(info->form().lblIdInfo->isVisibleTo(info), idShown);
    if (idShown)
        QCOMPARE(textOf(info->form().lblIdInfo), QStringLiteral("S-1001"));
    QCOMPARE(info->getDisplayUrl(), shownUrl);
    QCOMPARE(info->getDepotSelector(), selector);
    QCOMPARE(info->form().frameBottomWebDav->isVisibleTo(info), selector == 2);
    // The projects space gives the local user the right to change files.
    QVERIFY(!textOf(info->form().lblTypInfo).contains(QStringLiteral("Read only")));
    const qlonglong files = m_F->db().count(
        QStringLiteral("SELECT COUNT(ID) FROM tbl_file WHERE SpaceID = %1 AND Flags IN (0, 4)").arg(p));
    QVERIFY(files > 0);
    QCOMPARE(textOf(info->form().lblFilesInfo), QString::number(files));
    // Nothing the page was given carries the depot's password.
    const auto details = m_Log->of("doSpaceDetails(quint32,QVariantMap)");
    QVERIFY(!details.isEmpty());
    for (const QVariantList &call : details) {
        for (const QVariant &value : call.at(1).toMap())
            QVERIFY(!value.toString().contains(QStringLiteral("pw-secret")));
    }
}

void TstMainController::spaceDetailsFollowTheModels_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("rights") << "rights";
    QTest::newRow("Space-ID") << "id";
    QTest::newRow("file count") << "count";
    QTest::newRow("size of a current version") << "size";
}

// The shown values follow the models afterwards, without a new selection.
void TstMainController::spaceDetailsFollowTheModels()
{
    QFETCH(QString, change);
    const quint32 p = m_P.spaceId;
    const QString before = depotColumns(p);
    QVERIFY(!before.isEmpty());
    CRightMap::ERightFlags rightsBefore;
    QVERIFY(m_F->spaces()->getLocalUserRights(p, rightsBefore));
    const quint32 top = m_P.fileId("GTOP");
    const qlonglong topSize = m_F->db().count(QStringLiteral(
        "SELECT v.Size FROM tbl_version v, tbl_file f WHERE f.ID = %1 AND v.ID = f.CurrentVersionID")
                                                  .arg(top));
    const QString localName = QV2GlobalData()->getLocalUserName();
    const auto restore = qScopeGuard([&] {
        m_F->db().exec(QStringLiteral("UPDATE tbl_space SET %1 WHERE ID = %2").arg(before).arg(p));
        m_F->db().exec(
            QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND Name = 'arrived.txt'").arg(p));
        m_F->db().exec(QStringLiteral("UPDATE tbl_version v, tbl_file f SET v.Size = %1 WHERE f.ID = %2 AND "
                                      "v.ID = f.CurrentVersionID")
                           .arg(topSize)
                           .arg(top));
        QV2GlobalData()->setLocalUserName(localName);
        m_F->reloadSpaces();
        m_F->spaces()->updateLocalUserRights(p, rightsBefore);
    });
    QVERIFY(setDepot(p, 2, QStringLiteral("depot.example.org/spaces/P-1001"), QStringLiteral("S-1001")));
    m_F->reloadSpaces();
    CSideWindowSharedSpaceInfo *info = spaceInfoPage();
    QVERIFY(info);
    m_C->onResetLastSpaceID();
    m_C->onDataBySpaceID(p);
    QCOMPARE(textOf(info->form().lblIdInfo), QStringLiteral("S-1001"));
    QVERIFY(!textOf(info->form().lblTypInfo).contains(QStringLiteral("Read only")));
    const auto countNow = [&] {
        return m_F->db().count(
            QStringLiteral("SELECT COUNT(ID) FROM tbl_file WHERE SpaceID = %1 AND Flags IN (0, 4)").arg(p));
    };
    const auto sizeNow = [&] {
        return quint64(
            m_F->db().count(QStringLiteral("SELECT IFNULL(SUM(v.Size), 0) FROM tbl_version v, tbl_file f "
                                           "WHERE v.SpaceID = %1 AND v.ID = f.CurrentVersionID AND "
                                           "f.Flags IN (0, 4)")
                                .arg(p)));
    };
    const auto sizeText = [](quint64 bytes) {
        return CGuiHelper::bytesToTextRepresentation(qint64(bytes), 0, 'f', 1, QLatin1Char(' '));
    };
    QCOMPARE(textOf(info->form().lblFilesInfo), QString::number(countNow()));
    QCOMPARE(textOf(info->form().lblSizeInfo), sizeText(sizeNow()));
    // The files tree announces a change of its space rows, as it does when a file arrives.
    QAbstractItemModel *tree = m_Files->getModel();
    const auto treeChanged = [&] {
        for (int row = 0; row < tree->rowCount(); ++row) {
            const QModelIndex index = tree->index(row, 0);
            emit tree->dataChanged(index, index);
        }
    };
    QSignalSpy rights(m_C, &CMainController::giveRightForSpace);

    if (change == QLatin1String("rights")) {
        m_F->spaces()->updateLocalUserRights(p, CRightMap::ERightFlags(CRightMap::RIGHT_SEE_MEMBERS));
        QTRY_VERIFY(textOf(info->form().lblTypInfo).contains(QStringLiteral(", Read only")));
        QVERIFY(!rights.isEmpty());
        QCOMPARE(rights.last().at(0).toUInt(), p);
        QCOMPARE(int(rights.last().at(1).value<CRightMap::ERightFlags>()), int(CRightMap::RIGHT_SEE_MEMBERS));
        m_F->spaces()->updateLocalUserRights(
            p, CRightMap::ERightFlags(CRightMap::RIGHT_SEE_MEMBERS | CRightMap::RIGHT_MODIFY_FILE));
        QTRY_VERIFY(!textOf(info->form().lblTypInfo).contains(QStringLiteral("Read only")));
    } else if (change == QLatin1String("id")) {
        QVERIFY(setDepot(p, 2, QStringLiteral("depot.example.org/spaces/P-1001"), QStringLiteral("S-2002")));
        m_F->reloadSpaces();
        QTRY_COMPARE(textOf(info->form().lblIdInfo), QStringLiteral("S-2002"));
    } else if (change == QLatin1String("count")) {
        const qlonglong was = countNow();
        QVERIFY(m_F->db().exec(QStringLiteral(
            "INSERT INTO tbl_file (SpaceID, Name, Path, Flags) VALUES (%1, 'arrived.txt', '/', 0)")
                                   .arg(p)));
        treeChanged();
        QTRY_COMPARE(textOf(info->form().lblFilesInfo), QString::number(was + 1));
    } else {
        // The count stays, the size changes: a cached size would stay behind.
        const quint64 was = sizeNow();
        QVERIFY(m_F->db().exec(
            QStringLiteral("UPDATE tbl_version v, tbl_file f SET v.Size = v.Size + 3145728 WHERE "
                           "f.ID = %1 AND v.ID = f.CurrentVersionID")
                .arg(top)));
        QCOMPARE(sizeNow(), was + 3145728);
        treeChanged();
        QTRY_COMPARE(textOf(info->form().lblSizeInfo), sizeText(was + 3145728));
    }
    // The shown space stays the one shown.
    QCOMPARE(m_C->getLastSpaceID(), p);
}

void TstMainController::quitRunsOnce()
{
    CMainFormBase *form = CMainFormBase::getMainForm();
    auto *controller
        = new CMainController(form, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    form->show();
    QSignalSpy quit(controller, &CMainController::doQuit);
    controller->quit();
    controller->quit();
    QCOMPARE(quit.size(), 1);
    QVERIFY(!form->isVisible());
    QVERIFY(controller->getTray());
    QVERIFY(!controller->getTray()->trayIcon().isVisible());
    delete controller;
    delete form;
}

void TstMainController::commentDialogs_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("version comment") << 0 << false << true << "CDialogAddVersionComment" << 1
                                     << "neuer Kommentar";
    QTest::newRow("version comment cancelled")
        << 0 << false << false << "CDialogAddVersionComment" << 0 << "";
    QTest::newRow("space mail") << 1 << false << true << "CDialogAddSpaceComment" << 1 << "neuer Kommentar";
    QTest::newRow("publish") << 2 << false << true << "CDialogPublishVersionMail" << 1
                             << "https://example.invalid/p";
    QTest::newRow("publish cancelled") << 2 << false << false << "CDialogPublishVersionMail" << 0 << "";
}

void TstMainController::commentDialogs()
{
    QFETCH(int, which);
    QFETCH(bool, readOnly);
    QFETCH(bool, accept);
    QFETCH(QString, dialogClass);
    QFETCH(int, result);
    QFETCH(QString, message);
    m_DialogActions << [=](QDialog *dialog) {
        auto *comment = qobject_cast<CDialogAddVersionComment *>(dialog);
        if (!comment || !accept) {
            dialog->reject();
            return;
        }
        if (which != 2)
            comment->form().txtEditVersionMessage->setPlainText(QStringLiteral("neuer Kommentar"));
        dialog->accept();
    };
    QList<QString> users {QStringLiteral("anna")};
    QString text = QStringLiteral("alt");
    int answered = -1;
    if (which == 0)
        answered = m_C->onShowVersionCommentDialog(
            QStringLiteral("Projects"), QStringLiteral("top.txt"), users, text, readOnly);
    else if (which == 1)
        answered = m_C->onShowAddCommentDialog(QStringLiteral("Projects"), users, text, readOnly);
    else
        answered = m_C->onShowPublishDialog(QStringLiteral("Projects"), QStringLiteral("top.txt"),
            QStringLiteral("https://example.invalid/p"), text, readOnly);
    QCOMPARE(m_DialogsSeen.size(), 1);
    QVERIFY2(
        m_DialogsSeen.first().startsWith(dialogClass + QLatin1Char('|')), qPrintable(m_DialogsSeen.first()));
    QCOMPARE(answered, result);
    QCOMPARE(text, message);
    QVERIFY(m_Requests.isEmpty());
}

void TstMainController::wizardNewSpaceReachesTheCore()
{
    CController *wizard = m_C->getWizardController();
    QVERIFY(wizard);
    m_C->connectWizardToCore(m_Core.get());
    quint32 id = 0;
    emit wizard->doCreateNewSpace(
        QStringLiteral("/tmp/a.pss"), true, QStringLiteral("/tmp/a"), false, id, true, false);
    QCOMPARE(id, 4711u);
    QCOMPARE(m_Core->m_NewSpaces.size(), 1);
    QCOMPARE(m_Core->m_NewSpaces.first(),
        (QVariantList {QStringLiteral("/tmp/a.pss"), true, QStringLiteral("/tmp/a"), false, true, false}));
    // It goes to the core alone, not again through the controller.
    QVERIFY(m_Log->of("doCreateNewSpace(QString,bool,QString,bool,quint32&,bool,bool)").isEmpty());
    m_Core->m_NewSpaces.clear();
}

void TstMainController::dialogsAreMade()
{
    // The invitation inbox is in the window, the file copy, the update dialog and the wizards are made.
    QVERIFY(m_Form->getInvitationDialog());
    QVERIFY(m_C->getFileCopy());
    QVERIFY(m_C->getUpdateDialog());
    QVERIFY(m_C->getSendLogDialog());
    QVERIFY(m_C->getWizardController());
    // The inbox's answers go on to the core as the controller's requests.
    CDialogInvitation *inbox = m_Form->getInvitationDialog();
    emit inbox->doIgnoreInvitation(7);
    QCOMPARE(m_Log->of("doDeleteInvitation(quint32)"), QList<QVariantList> {{7u}});
    emit inbox->doDecline(nullptr);
    QCOMPARE(m_Log->of("doRefuseMessage(InvitationInfo*)").size(), 1);
    emit inbox->doAccept(nullptr, QStringLiteral("/tmp/x.pss"));
    QCOMPARE(m_Log->of("doAcceptMessage(InvitationInfo*,QString)").size(), 1);
    QCOMPARE(m_Log->of("doAcceptMessage(InvitationInfo*,QString)").first().at(1).toString(),
        QStringLiteral("/tmp/x.pss"));
    // Outside files to copy reach the file copy.
    const int copyIndex = m_C->metaObject()->indexOfSignal(
        QMetaObject::normalizedSignature("doCopyFiles(QList<QString>,quint32,QString,QString,QString)")
            .constData());
    QVERIFY(copyIndex >= 0);
    QVERIFY(SConnectionPeek::connected(m_C, m_C->metaObject()->method(copyIndex)));
    // The settings window is made once, on first use.
    CAdminPanel *panel = m_C->adminPanel();
    QVERIFY(panel);
    QCOMPARE(m_C->adminPanel(), panel);
}

void TstMainController::windowsOpen_data()
{
    QTest::addColumn<TAction>("request");
    QTest::addColumn<QString>("window");
    CMainController *c = m_C;
    CMainFormBase *form = m_Form;
    QTest::newRow("settings window") << TAction([form] { emit form->adminPanelShow(); }) << "CAdminPanel";
    QTest::newRow("space profile") << TAction([c] { c->onChangeSpaceProfile(); })
                                   << "CDialogEditSpaceProfile";
    QTest::newRow("support request") << TAction([form] { emit form->doSendLogFiles(); })
                                     << "CDialogSendLogFiles";
}

void TstMainController::windowsOpen()
{
    QFETCH(TAction, request);
    QFETCH(QString, window);
    // Each window is closed unanswered as soon as it runs.
    m_DialogActions << [](QDialog *dialog) { dialog->reject(); };
    request();
    QTRY_VERIFY(!m_DialogsSeen.isEmpty());
    QVERIFY2(m_DialogsSeen.first().startsWith(window + QLatin1Char('|')),
        qPrintable(m_DialogsSeen.join(QLatin1Char(' '))));
    // A closed profile or settings window sends nothing to the core.
    QVERIFY(m_Log->of("doEditProfile(quint32,quint32,QMap<QString,QVariant>)").isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TstMainController::wizardsShow()
{
    CController *wizard = m_C->getWizardController();
    QVERIFY(wizard && wizard->spaceWizard() && wizard->memberWizard());
    // The wizards show without a nested event loop: the request returns at once.
    m_C->onSpaceCreating();
    QVERIFY(wizard->spaceWizard()->isActive());
    wizard->spaceWizard()->cancelWizard();
    // Without a space the member wizard shows and asks for the space first (closed here unanswered).
    QWidget *members = wizard->memberWizard();
    bool shown = false;
    // Once the question is answered the pump rests: the round that ends the question's loop would
    // otherwise, depending on how the events fall, also find the wizard itself and answer it.
    const auto resume = qScopeGuard([this] { m_DialogPump.start(); });
    m_DialogActions << [this, &shown, members](QDialog *dialog) {
        shown = members->isVisible();
        m_DialogPump.stop();
        dialog->reject();
    };
    m_C->onInviteMembers(false, QString(), 0);
    // The refused choice ends the wizard.
    QTRY_VERIFY(!members->isVisible());
    QVERIFY(shown);
    QVERIFY2(m_DialogsSeen.size() == 1
            && m_DialogsSeen.first().startsWith(QStringLiteral("CDialogMembersInvite|")),
        qPrintable(m_DialogsSeen.join(QLatin1Char(' '))));
}

void TstMainController::noDialogWithoutAWindow()
{
    // A controller that keeps a hidden window of its own (a core built without one) runs no dialog:
    // every question is answered as cancelled.
    auto *controller
        = new CMainController(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    QList<QString> users;
    QString text = QStringLiteral("alt");
    QCOMPARE(
        controller->onShowVersionCommentDialog(QStringLiteral("S"), QStringLiteral("f"), users, text, false),
        0);
    QCOMPARE(controller->onShowAddCommentDialog(QStringLiteral("S"), users, text, false), 0);
    QCOMPARE(
        controller->onShowPublishDialog(QStringLiteral("S"), QStringLiteral("f"), QString(), text, false), 0);
    QMap<QString, QVariant> meta;
    QVERIFY(!controller->onEditProfile(meta, 0, 0));
    controller->onSpaceCreating();
    QVERIFY(!controller->getWizardController()->spaceWizard()->isActive());
    controller->onInviteMembers(false, QString(), 0);
    QVERIFY(!controller->getWizardController()->memberWizard()->isVisible());
    controller->onAdminPanelShow();
    QVERIFY(m_DialogsSeen.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    delete controller;
}

namespace {
QList<QUrl> g_Opened;
bool recordOpened(const QUrl &url)
{
    g_Opened << url;
    return true;
}
} // namespace

void TstMainController::updateAndWizardNoticesReachTheController()
{
    // The update dialog's notice becomes the controller's tray message.
    emit m_C->getUpdateDialog()->doShowMessage(1, QStringLiteral("Neue Version"), 0, 5000);
    QTRY_VERIFY(!m_Log->of("doTrayMessage(int,QString,quint32,int)").isEmpty());
    QVERIFY(m_Log->of("doTrayMessage(int,QString,quint32,int)")
                .first()
                .at(1)
                .toString()
                .contains(QStringLiteral("Neue Version")));

    // The wizard's finished invitations go to the registration server's threads unchanged.
    emit m_C->getWizardController()->onControllerFinished(CInvitationData());
    QCOMPARE(m_Log->of("doSendInvitationToThread(CInvitationData)").size(), 1);

    // A wizard's advertisement leaves only as http or https.
    g_Opened.clear();
    CModalPrompt::setUrlOpener(
        [](const CModalPrompt::Request &request) { return recordOpened(request.url); });
    emit m_C->getWizardController()->doAdvertisementClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit m_C->getWizardController()->doAdvertisementClicked(
        QUrl(QStringLiteral("https://example.invalid/offer")));
    CModalPrompt::setUrlOpener(CModalPrompt::UrlAnswerer());
    QCOMPARE(g_Opened, QList<QUrl> {QUrl(QStringLiteral("https://example.invalid/offer"))});
}

void TstMainController::checkForUpdatesAsksNow()
{
    // The window's "Check for Updates" runs the update dialog's check of the person, which tells
    // its outcome in any case: here the update server does not answer (a closed port).
    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setUpdateServerURL(QStringLiteral("http://127.0.0.1:1"));
    QV2GlobalData()->setRegServerDeviceID(23);
    const QByteArray tray = "doTrayMessage(int,QString,quint32,int)";
    const int before = m_Log->of(tray).size();
    emit m_Form->doCheckForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(m_Log->of(tray).size() > before, 20000);
    const QString told = m_Log->of(tray).last().at(1).toString();
    QV2GlobalData()->setRegServerDeviceID(0);
    settings->setUpdateServerURL(QString());
    QVERIFY2(told == QStringLiteral("An error occurred, while checking for a new version of Quorvex.")
            || told == QStringLiteral("Ihre Version ist aktuell. Keine Updates verfuegbar!"),
        qPrintable(told));
}

void TstMainController::inboxOutlivesTheController()
{
    // The controller goes before the window that owns the inbox; the inbox still reads its invitations.
    CMainFormBase *form = CMainFormBase::getMainForm();
    auto *controller
        = new CMainController(form, nullptr, m_F->spaces(), nullptr, nullptr, nullptr, nullptr, nullptr);
    CDialogInvitation *inbox = form->getInvitationDialog();
    QVERIFY(inbox);
    unsigned int id = 0;
    QVERIFY(controller->dataBase()->insertInvitation(301, QStringLiteral("reg"), QStringLiteral("<x/>"), 1,
        QStringLiteral("S301"), QStringLiteral("anna"), QStringLiteral("G301"),
        QDateTime::currentDateTimeUtc(), id));
    delete controller;
    QVERIFY(inbox->init());
    bool found = false;
    for (const CInvitationEntry *entry : inbox->invitations())
        found = found || (entry && entry->getServerMessageID() == 301);
    QVERIFY(found);
    delete form;
}

void TstMainController::fileControllerOutlivesTheWindow()
{
    // The window owns the files view it took; when it goes first the controller neither uses nor deletes it.
    CMainFormBase *form = CMainFormBase::getMainForm();
    auto *files = new CFileModelController;
    QPointer<CTreeViewFiles> view = files->getTreeViewFiles();
    form->setTreeViewFiles(view);
    QVERIFY(view && view->parent());
    delete form;
    QVERIFY(view.isNull());
    QVERIFY(!files->getTreeViewFiles());
    files->onSetSelectionInView();
    files->onSetSelectionInViewByID(m_P.spaceId);
    delete files;
}

void TstMainController::addMembersToKick()
{
    if (m_Team)
        return;
    SSpaceDesc team;
    team.name = QStringLiteral("Team");
    team.globalId = "GKICKTEAM";
    team.rights = 2047;
    SSpaceDesc club = team;
    club.name = QStringLiteral("Club");
    club.globalId = "GKICKCLUB";
    m_Team = m_F->addSpace(team).spaceId;
    m_Club = m_F->addSpace(club).spaceId;
    QVERIFY(m_Team && m_Club);
    // fritz owns Club.
    QVERIFY(
        m_F->db().exec(QStringLiteral("UPDATE tbl_space SET SpaceOwner = 9105 WHERE ID = %1").arg(m_Club)));
    m_F->reloadSpaces();
    const struct
    {
        unsigned int id;
        quint32 space;
        const char *name;
        int status;
        bool local;
    } rows[] = {{9101, m_Team, "dora", 0, false}, {9102, m_Club, "dora", 1, false},
        {9103, m_P.spaceId, "dora", 0, false}, {9104, m_Team, "emil", 0, false},
        {9106, m_P.spaceId, "emil", 0, false}, {9105, m_Club, "fritz", 0, false},
        {9107, m_P.spaceId, "gus", 0, false}, {9108, m_Team, "hilde", 4, false},
        {9109, m_Team, "ich", 0, true}, {9110, m_Club, "ich", 0, true}, {9111, m_P.spaceId, "ich", 0, true}};
    // The local user's rows make the spaces' members visible on the members page.
    for (const auto &row : rows)
        QVERIFY(m_Users->addUser(MembersTest::memberEntry(row.id, row.space, QLatin1String(row.name),
                                     row.status, row.local ? 2047 : 1, row.local),
            false, QString(), QString(), QString()));
    // As the window does on the members model's notice of new rows: their headers are made.
    m_Form->onRowsInserted();
}

void TstMainController::kickFromTheMembersPage_data()
{
    QTest::addColumn<QString>("member");
    // The space the member's row shows, and the space chosen in the chooser ("" cancels it).
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("asked");
    // The space the removal names ("" none).
    QTest::addColumn<QString>("removedFrom");
    QTest::newRow("one space to remove from: no question") << "emil"
                                                           << ""
                                                           << "" << true << false << "Team";
    QTest::newRow("several: the shown space chosen first") << "dora"
                                                           << "Club"
                                                           << "Club" << true << true << "Club";
    QTest::newRow("several: another chosen") << "dora"
                                             << "Team"
                                             << "Club" << true << true << "Club";
    QTest::newRow("several: cancelled") << "dora"
                                        << "Club"
                                        << "" << true << true << "";
    QTest::newRow("the owner of the only space") << "fritz"
                                                 << ""
                                                 << "" << false << false << "";
    QTest::newRow("no right to remove members") << "gus"
                                                << ""
                                                << "" << false << false << "";
    QTest::newRow("left the space") << "hilde"
                                    << ""
                                    << "" << false << false << "";
    QTest::newRow("the local user") << "ich"
                                    << ""
                                    << "" << false << false << "";
}

void TstMainController::kickFromTheMembersPage()
{
    QFETCH(QString, member);
    QFETCH(QString, shown);
    QFETCH(QString, chosen);
    QFETCH(bool, offered);
    QFETCH(bool, asked);
    QFETCH(QString, removedFrom);
    addMembersToKick();
    m_Form->onSetComboBoxSite(CMainFormBase::eMembers);
    QTreeView *tree = m_Form->form().trViewMembers;
    QAbstractItemModel *model = tree->model();
    QVERIFY(model);
    const QModelIndex row
        = model->match(model->index(0, 0), Qt::DisplayRole, member, 1, Qt::MatchExactly).value(0);
    QVERIFY2(row.isValid(), qPrintable(member));
    tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!shown.isEmpty()) {
        m_Form->changeCurrentSpaceForMember(shown, member);
        QCOMPARE(m_Form->getMemberCurrentSpace(member), shown);
    }

    // The Edit menu offers the kick only where there is a space to remove the member from.
    m_Form->onChooseMenuMembers(true);
    QAction *kick = m_Form->form().actnUserKickMember;
    QCOMPARE(kick->isVisible() && kick->isEnabled(), offered);

    QStringList offeredSpaces;
    QString preselected;
    m_DialogActions << [&](QDialog *dialog) {
        auto *chooser = qobject_cast<CDialogChooseKickSpace *>(dialog);
        QVERIFY(chooser);
        QComboBox *spaces = chooser->form().cmbBoxKickSpaces;
        for (int i = 0; i < spaces->count(); ++i)
            offeredSpaces << spaces->itemText(i);
        preselected = spaces->currentText();
        if (chosen.isEmpty()) {
            chooser->form().buttonBox->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        spaces->setCurrentIndex(spaces->findText(chosen));
        chooser->form().buttonBox->button(QDialogButtonBox::Ok)->click();
    };
    QList<QPair<quint32, quint32>> removals;
    const QMetaObject::Connection seen = connect(
        m_C, &CMainController::kickMember, this,
        [&](QModelIndexList rows) {
            for (const QModelIndex &index : qAsConst(rows))
                removals << qMakePair(index.data(44).toUInt(), index.data(45).toUInt());
        },
        Qt::DirectConnection);
    // The action fires whether or not the menu showed it (a shortcut, a stale menu).
    emit m_Form->kickMember();
    disconnect(seen);
    m_DialogActions.clear();
    m_Form->onSetComboBoxSite(CMainFormBase::eSpaces);

    QCOMPARE(m_DialogsSeen.size(), asked ? 1 : 0);
    if (asked) {
        // Only the spaces he can be removed from: Projects gives the local user no such right.
        QCOMPARE(offeredSpaces, QStringList({"Club", "Team"}));
        QCOMPARE(preselected, shown);
    }
    if (removedFrom.isEmpty()) {
        QVERIFY(removals.isEmpty());
        return;
    }
    const quint32 spaceID = removedFrom == QLatin1String("Team") ? m_Team : m_Club;
    CUserEntry entry;
    QVERIFY(m_Users->getUserDataByID(spaceID, member, entry));
    QCOMPARE(removals, (QList<QPair<quint32, quint32>> {qMakePair(spaceID, quint32(entry.getID()))}));
}

QTEST_MAIN(TstMainController)
#include "tst_maincontroller.moc"
