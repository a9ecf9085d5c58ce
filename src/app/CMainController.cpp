// The controller as a whole: construction, the window, the tray, the side-page order, the timers,
// the quit sequence and the teardown, and the helpers every area uses.
#include "CMainController.h"

#include "CArchiveMaintenance.h"
#include "CControllerFileCopy.h"
#include "CDepotAccessKeys.h"
#include "CEntryNameLookup.h"
#include "CFileShower.h"
#include "CGUIRefreshCycle.h"
#include "QVSingleApplication.h"
#include "gui/dialogs/CModalPrompt.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "RegServerCom/InvitationInfo.h"
#include "adminPanel/CAdminPanel.h"
#include "core/CCore.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CInvitationEntry.h"
#include "gui/dialogs/CDialogCreateNewFolder.h"
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogEditSpaceProfile.h"
#include "gui/dialogs/CDialogRename.h"
#include "gui/dialogs/CDialogSendLogFiles.h"
#include "gui/dialogs/CDialogUpdate.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/COpenUrl.h"
#include "spaceFacts/CActionValidator.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceWizard/CController.h"
#include "spaceWizard/CWizardDepotEditor.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimerEvent>
#include <QUrlQuery>

#include <exception>

// With no window passed in, the controller takes one from getMainForm and notes it in m_OwnForm
// for the destructor to delete. A window that is passed in becomes the parent of this object
// instead. The order of the calls matters: the tray actions exist before the menu that takes them,
// and tray and side pages exist before anything is connected to them. m_LastRedirectWarning starts
// 1800 seconds in the past, so the waiting time between two warnings has already run out at the
// start.
CMainController::CMainController(CMainFormBase *form, CFileModelController *fileModelController,
    CSpaceController *spaceController, CUserModelController *userModelController,
    CVersionModelController *versionModelController, CHistoryModelController *historyModelController,
    CGUIFileEventBuffer *guiEventBuffer, CGenerateEvent *eventGenerator)
    : QObject(form)
    , m_Form(form ? form : CMainFormBase::getMainForm())
    , m_OwnForm(form ? nullptr : m_Form)
    , m_FileModelController(fileModelController)
    , m_SpaceController(spaceController)
    , m_UserModelController(userModelController)
    , m_VersionModelController(versionModelController)
    , m_HistoryModelController(historyModelController)
    , m_GuiEventBuffer(guiEventBuffer)
    , m_EventGenerator(eventGenerator)
    , m_LastRedirectWarning(QDateTime::currentDateTimeUtc().addSecs(-cRedirectWarningSecs))
{
    // Must come before the connections: Qt can only queue a signal's arguments when their types
    // are registered.
    registerMetaTypes();
    // A part not given (a core built by a test without models) is simply not wired; without a
    // window the controller keeps one of its own, hidden.

    createSidePages();
    createTrayActions();
    createTrayIcon();

    connectMainWindow();
    connectTray();
    connectDiskNotices();
    connectModels();
    connectSpaceDetails();
    connectEventGenerator();
    // The buffer's connections are made before its thread starts, so none of its notices is missed.
    connectGuiEventBuffer();
    connectGuiEventBufferToWindow();
    createDialogs();
    if (m_GuiEventBuffer) {
        m_RefreshCycle = new CGUIRefreshCycle(m_GuiEventBuffer, this);
        m_RefreshCycle->start();
    }

    // The window reads its stored layout; its settingsRead() re-applies the side-page order.
    m_Form->readSettings();
    onRefreshInvitationCount();
    // The tray shows its first picture, the window its first status text.
    if (m_Tray)
        m_Tray->onUpdate();
}

// Stops the invitation timer first, so no tick meets a half-dismantled controller, then deletes
// what the controller made and sets each pointer to null for code that still tests it.
CMainController::~CMainController()
{
    if (m_InvitationTimerID != 0) {
        killTimer(m_InvitationTimerID);
        m_InvitationTimerID = 0;
    }
    // An exception that left a destructor would end the program, so guarded catches and logs what
    // this block throws. The steps after the throwing one are then skipped, while the locked list
    // and the controller's own window below are still cleared.
    guarded("cleanUpRessources", [this] {
        // The buffer's thread ends here and the buffer comes back to the GUI thread; the core,
        // its owner, deletes it (and the event generator) after us.
        delete m_RefreshCycle;
        m_RefreshCycle = nullptr;
        // A QAction removes itself from the menus that show it when it is deleted, so the actions
        // may go before the tray menu.
        delete m_ShowAction;
        m_ShowAction = nullptr;
        delete m_QuitAction;
        m_QuitAction = nullptr;
        // The tray was built with a pointer to the menu, so it goes before the menu does.
        delete m_Tray;
        m_Tray = nullptr;
        delete m_TrayMenu;
        m_TrayMenu = nullptr;
        delete m_DataBase;
        m_DataBase = nullptr;
        delete m_DeleteDialog;
        m_DeleteDialog = nullptr;
        delete m_LeaveDialog;
        m_LeaveDialog = nullptr;
        delete m_AdminPanel;
        m_AdminPanel = nullptr;
        // The wizards' depot editors were made with this controller's key files.
        CWizardDepotEditor::setDepotEditorHandler({});
        delete m_Wizard;
        m_Wizard = nullptr;
        delete m_FileCopy;
        m_FileCopy = nullptr;
        delete m_UpdateDialog;
        m_UpdateDialog = nullptr;
        delete m_SendLogDialog;
        m_SendLogDialog = nullptr;
        delete m_ProfileDialog;
        m_ProfileDialog = nullptr;
        delete m_RenameDialog;
        m_RenameDialog = nullptr;
        delete m_NewFolderDialog;
        m_NewFolderDialog = nullptr;
        // qDeleteAll deletes the dialogs but leaves their pointers in the hash; the clear that
        // follows drops them.
        qDeleteAll(m_SpaceDeletedDialogs);
        m_SpaceDeletedDialogs.clear();
    });
    {
        QMutexLocker locker(&m_LockedMutex);
        m_LockedFiles.clear();
    }
    // Null when a window was passed in, and the delete then does nothing. The controller's own
    // window goes last because the dialogs and the tray deleted above may still refer to it.
    delete m_OwnForm;
    m_OwnForm = nullptr;
}

// The initializer of a function-local static runs exactly once, even when several threads arrive
// together, so repeated calls cost nothing and need no lock.
void CMainController::registerMetaTypes()
{
    static const bool registered = [] {
        CCore::registerMetaTypes();
        qRegisterMetaType<CLockEntry>("CLockEntry");
        qRegisterMetaType<QList<CLockEntry>>("QList<CLockEntry>");
        return true;
    }();
    Q_UNUSED(registered)
}

// The database name is read from the space model at the first call and kept with the object, so a
// test must choose its database before that. The creation takes no lock, which is why a single
// thread has to make all calls.
CDBSpaceModelAPI *CMainController::dataBase()
{
    // The database the space model reads (the program's own unless a test chose another).
    if (!m_DataBase) {
        m_DataBase = new CDBSpaceModelAPI(
            QStringLiteral("controller"), CExternalSpaceController::instance()->getModel()->dataBaseName());
    }
    return m_DataBase;
}

// Returns a copy taken under the mutex, so the caller can go through the list without holding the
// lock.
QList<CLockEntry> CMainController::getLockedFiles() const
{
    QMutexLocker locker(&m_LockedMutex);
    return m_LockedFiles;
}

// ---- Helpers ------------------------------------------------------------------------------------

void CMainController::assertConnected(bool connected, const char *file, int line)
{
    if (!connected) {
        // Logged before the throw, so that file and line reach the log even if the exception is
        // swallowed further up.
        QV_LOG_CRITICAL << "connectRes" << file << line;
        qvThrowAssert("connectRes", file, line);
    }
    // Only accepted connections get this far, as a refused one leaves through the throw.
    ++m_Connections;
}

// Returns true only when the step ran to its end. After a failure the step may be half done;
// nothing is rolled back.
bool CMainController::guarded(const char *what, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to " << what;
        QV_LOG(CException::logLevelOf(e)) << e->what();
        // CException is thrown as a pointer, so the handler that catches it owns it. Level and
        // text are read from it above, hence the delete comes last.
        delete e;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << what;
        QV_LOG_CRITICAL << e.what();
    } catch (int code) {
        QV_LOG_CRITICAL << "Failed to " << what;
        QV_LOG_CRITICAL << "catched int:" << code;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << what << "Unkown exception.";
    }
    return false;
}

// The signal goes out whether or not there is a tray, so listeners hear of every notice. m_Tray is
// null before createTrayIcon and after the teardown has deleted it; the text then goes to the log.
void CMainController::trayMessage(int type, const QString &text, quint32 spaceID, int time)
{
    QV_LOG_DEBUG << "notice" << type << "of space" << spaceID << ":" << text;
    emit doTrayMessage(type, text, spaceID, time);
    if (m_Tray)
        m_Tray->showMessage(type, text, spaceID, time);
    else
        QV_LOG(QtInfoMsg) << "notification:" << text;
}

int CMainController::messageBox(int icon, const QString &title, const QString &text, int buttons)
{
    // Icon and buttons arrive as plain integers and are cast unchecked, so callers must pass
    // values of the matching QMessageBox enums.
    return CModalPrompt::message(QMessageBox::Icon(icon), dialogOwner(), title, text,
        QMessageBox::StandardButtons(buttons), QMessageBox::NoButton, Qt::AutoText);
}

// m_DialogOwner is a QPointer and turns null by itself when its window is destroyed, so a dialog
// opened after that falls back to the main window.
QWidget *CMainController::dialogOwner() const
{
    return m_DialogOwner ? m_DialogOwner.data() : static_cast<QWidget *>(m_Form);
}

// Calls may nest: if a request from window A leads to one from window B, the owner is B during the
// inner call and A again afterwards. The scope guard restores it on an exception too, and a former
// owner destroyed meanwhile comes back as null, not as a dangling pointer.
void CMainController::fromWindow(QWidget *window, const std::function<void()> &request)
{
    const QPointer<QWidget> before = m_DialogOwner;
    m_DialogOwner = window;
    const auto restore = qScopeGuard([this, before] { m_DialogOwner = before; });
    request();
}

// A failed lookup is only logged. The caller still gets a string, normally an empty one, and must
// cope with that in its texts.
QString CMainController::spaceName(quint32 spaceID, const char *failureText) const
{
    QString name;
    if (!CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, name))
        QV_LOG_WARNING << failureText << spaceID;
    return name;
}

// Any result other than RESULT_OK counts as a refusal, and its code is logged with `what` to tell
// which request was turned down.
bool CMainController::isAllowed(quint32 action, quint32 spaceID, quint32 itemID, const char *what) const
{
    const int result = int(CActionValidator::isAllowed(CActionValidator::_Action_(action), spaceID, itemID));
    if (result == CActionValidator::RESULT_OK)
        return true;
    QV_LOG_WARNING << what << "refused by the action validator:" << result << "space" << spaceID << "item"
                   << itemID;
    return false;
}

// Takes ownership of the event: it is gone when this returns, so the caller must neither use nor
// delete it afterwards.
void CMainController::emitHistoryEvent(AEvent *event)
{
    // The receivers release the copy; the event built here is released at once.
    CGuardedHandOver::emitCopy(this, &CMainController::doNewEventForHistory, event);
    IGuardedEmit::deleteEvent(event);
}

QString CMainController::userNameWithoutServer(const QString &userName)
{
    const QString divider = QV2GlobalData()->getRegServerUsernameDivider();
    // indexOf finds an empty string at position 0, which would cut every name down to nothing, so
    // an empty divider counts as not found. With the divider "::", "anna::server" gives position 4
    // and thus "anna"; a name without the divider comes back whole.
    const int at = divider.isEmpty() ? -1 : userName.indexOf(divider);
    return at < 0 ? userName : userName.left(at);
}

QUrl CMainController::helpPageUrl(const QString &page)
{
    // The redirector's address is a setting; without one, the maker's page.
    const QString configured = CIniFileSettings::instance()
                                   ->readSettings(QStringLiteral("gui"))
                                   .value(QStringLiteral("helpRedirector"))
                                   .toString();
    QUrl url(configured.isEmpty() ? QStringLiteral("https://www.quorvex.net/redirector.php") : configured);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), QV2GlobalData()->getSelectedLanguage().toLower());
    query.addQueryItem(QStringLiteral("distr"), QV2GlobalData()->getDistributor());
    query.addQueryItem(QStringLiteral("page"), page);
    // Replaces the whole query, so parameters already present in a configured address are lost.
    // For the page "faq" and the language "DE" the query begins with lang=de and ends with
    // page=faq.
    url.setQuery(query);
    return url;
}

// Returns false for a refused address, otherwise what COpenUrl reports. The host is required as
// well as the scheme, so a file address or an http address without a host never reaches the
// desktop's handler.
bool CMainController::openExternalUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // The user info is stripped because an address can carry a name and a password, which must
        // not end up in the log.
        QV_LOG_WARNING << "not opening an address that is not http or https:"
                       << url.toString(QUrl::RemoveUserInfo);
        return false;
    }
    return COpenUrl::openUrl(url.toString(QUrl::FullyEncoded));
}

// ---- Window, tray and lifecycle -----------------------------------------------------------------

void CMainController::createTrayActions()
{
    m_ShowAction = new QAction(tr("&QV Explorer anzeigen"), this);
    m_ShowAction->setObjectName(QStringLiteral("actnTrayShowMainWindow"));
    connect(m_ShowAction, &QAction::triggered, this, &CMainController::showMainWindow);
    m_QuitAction = new QAction(tr("&Quit"), this);
    m_QuitAction->setObjectName(QStringLiteral("actnTrayQuit"));
    // After the menu's own handling has returned to the event loop.
    connect(m_QuitAction, &QAction::triggered, this, &CMainController::quit, Qt::QueuedConnection);
}

void CMainController::createTrayIcon()
{
    // Made without a parent, so nothing but the destructor of this class deletes it.
    m_TrayMenu = new QMenu;
    m_TrayMenu->setObjectName(QStringLiteral("trayMenu"));
    // A null entry in the window's list stands for a separator.
    for (QAction *action : windowTrayActions()) {
        if (action)
            m_TrayMenu->addAction(action);
        else
            m_TrayMenu->addSeparator();
    }
    // Only when the window contributed entries; otherwise the menu would open with a separator at
    // its top.
    if (!m_TrayMenu->isEmpty())
        m_TrayMenu->addSeparator();
    m_TrayMenu->addAction(m_ShowAction);
    m_TrayMenu->addAction(m_QuitAction);
    // Always made: it carries the notifications even where the desktop has no status area.
    m_Tray = new CAnimatedTray(m_TrayMenu, this);
}

void CMainController::showMainWindow()
{
    // Waking goes straight to the window: a message to our own single-instance channel would wait
    // for its own answer.
    if (auto *app = qobject_cast<QVSingleApplication *>(QCoreApplication::instance())) {
        // Without a registered activation window the code falls through to the plain calls below,
        // as it does when the application object is of another class.
        if (app->activationWindow()) {
            app->activateWindow();
            return;
        }
    } else {
        QV_LOG_DEBUG << "failed to cast";
    }
    // Clears only the minimized bit, so a window that was maximized before it was minimized comes
    // back maximized.
    m_Form->setWindowState(m_Form->windowState() & ~Qt::WindowMinimized);
    m_Form->show();
    m_Form->raise();
    m_Form->activateWindow();
}

void CMainController::onShowMainWindowMaximized()
{
    m_Form->showMaximized();
}

void CMainController::onHideMainWindow()
{
    windowWriteSettings();
    m_Form->hide();
}

void CMainController::quit()
{
    // The flag is set before anything else happens, so a second request, such as another click on
    // the tray entry that is still queued, does nothing.
    if (m_Quitting)
        return;
    m_Quitting = true;
    windowWriteSettings();
    if (m_Tray) {
        m_Tray->hide();
        // Cuts the tray's signals to this controller, so a late click cannot bring the window back
        // during the shutdown. The result is false when there was nothing to cut, and it is only
        // logged.
        const bool disconnected = m_Tray->disconnect(this);
        QV_LOG_DEBUG << (disconnected ? "true" : "false");
    }
    m_Form->setVisible(false);
    // The window has to know that it is closing before doQuit goes out, because directly connected
    // receivers run inside that emit.
    windowSetAboutToBeClosed();
    emit doQuit();
}

// The refresh cycle exists only when an event buffer was given, hence the null test.
void CMainController::onGuiBufferFinished()
{
    // The rhythm itself lives in the refresh cycle; this only tells it the flush ended.
    if (m_RefreshCycle)
        m_RefreshCycle->onGuiBufferFinished();
}

void CMainController::onProcessGUIEvents()
{
    // No nested event loop in the GUI thread: the batch ends and the loop runs on by itself.
}

void CMainController::onAdminPanelShow()
{
    runSettingsWindow();
}

// Turns the stored names of a side page and its first widget into the numbers
// windowChangeViewOption takes. The branches are tried in order and the first match wins, so a
// page name that contains the word for spaces is never tested as a members or messages page.
void CMainController::onViewPositionChanged(QString pageName, QString firstWidgetName)
{
    // The translated label is the pattern and the given name is the text searched. A partial match
    // in any letter case is enough, but a translation must remain a valid regular expression,
    // since an invalid one matches nothing.
    const auto matches = [](const QString &pattern, const QString &text) {
        return text.contains(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    };
    const QString space = tr("Space");
    const QString members = tr("Benutzer");
    const QString messages = tr("Nachricht");
    // The star belongs to the regular expression and means any number of "o", not any ending.
    // "Information" matches because the pattern is found at its start.
    const QString info = tr("Info*");
    const QString upload = tr("Upload*");
    if (matches(space, pageName))
        windowChangeViewOption(0, matches(info, firstWidgetName) ? 0 : 1);
    else if (matches(members, pageName)) {
        // A members page with the information widget first leaves the view as it is; only the
        // other order is passed on.
        if (!matches(info, firstWidgetName))
            windowChangeViewOption(1, 0);
    } else if (matches(messages, pageName))
        windowChangeViewOption(2, matches(upload, firstWidgetName) ? 1 : 0);
    // Stored even when no branch matched, so the settings keep the names exactly as they came in.
    CIniFileSettings::instance()->setSideWindowViews(pageName, firstWidgetName);
}

void CMainController::onViewChangedByIniFile()
{
    // A local copy of the map: onViewPositionChanged writes each pair back to the settings while
    // this loop runs, and iterating over the stored map itself could be disturbed by that.
    const QMap<QString, QString> names = CIniFileSettings::instance()->getFirstWidgetNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        onViewPositionChanged(it.key(), it.value());
}

void CMainController::onSystemNoNewMessagesOnServer()
{
    // Id 0 means that no check is running, so there is nothing to cancel.
    if (m_InvitationTimerID != 0)
        onCancelCheckInvitations();
}

void CMainController::onShowLockedList()
{
    emit doShowLockedList(getLockedFiles());
}

void CMainController::onAdvertisementClicked(QUrl url)
{
    openExternalUrl(url);
}

void CMainController::onResetLastSpaceID()
{
    // 0 stands for no remembered space.
    m_LastSpaceID = 0;
}

void CMainController::onUpdateAvailable()
{
    runUpdateDialog();
}

void CMainController::onCheckForUpdates()
{
    if (m_UpdateDialog && dialogsAllowed("update check"))
        m_UpdateDialog->onCheckForUpdates();
}

void CMainController::onSendLogFiles()
{
    runSendLogDialog();
}

void CMainController::onSendMessage()
{
    // Sending a message to a member is not offered.
}

void CMainController::timerEvent(QTimerEvent *event)
{
    // Events of other timers are ignored, and so is a tick that arrives after the check was
    // cancelled and its id reset to 0.
    if (!event || event->timerId() != m_InvitationTimerID || m_InvitationTimerID == 0)
        return;
    const int before = m_InvitationProgress;
    m_InvitationProgress += cInvitationStep;
    // From 0 in steps of 5, the first nineteen ticks report 5 to 95. The twentieth finds 95, which
    // equals 100 - 5, and ends the check without reporting 100; at one tick a second that is about
    // 20 seconds. The test is for equality, so the progress must start at a multiple of
    // cInvitationStep and the step must divide 100, or the end would be missed.
    if (before != 100 - cInvitationStep) {
        emit doUpdateInvitationProgress(m_InvitationProgress);
        return;
    }
    // The twentieth tick: no answer within the check's time.
    onCancelCheckInvitations();
    // Back to 0 so that the next check has its full twenty ticks.
    m_InvitationProgress = 0;
}
