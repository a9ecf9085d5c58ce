// What the user is told: synchronisation notices (conflicts, name clashes, held-back files,
// invalid paths, unexpected web pages), the core's message boxes and tray messages, the fixed
// warnings, the help pages and the message list's filters.
#include "CMainController.h"

#include "gui/dialogs/CModalPrompt.h"

#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CExternalHistoryController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CDiskFull.h"
#include "gui/dialogs/CDialogInfo.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CSideWindowSharedSpaces.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QMessageBox>
#include <QMutexLocker>

namespace {

// The history type of a space's error: the row shows the error's picture and the error filter
// keeps it.
const quint32 cStartNoticeHistoryType = 54;
// The start notices the stored history keeps.
const unsigned int cStartNoticesKept = 50;

} // namespace

// ---- Synchronisation notices --------------------------------------------------------------------

void CMainController::twinNotice(quint32 spaceID, const QString &path, const QString &name, const char *text)
{
    // A failed lookup is logged but does not hold the notice back: the person still hears about
    // the file, with whatever the lookup left as the space's name.
    QString space;
    if (!CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, space))
        QV_LOG_WARNING << "Could not get SpaceName for Space " << spaceID;
    // path and name are joined as they are, so path has to bring its own trailing separator. The
    // two-argument arg() fills both places in one pass: a file called "a%2.txt" keeps its "%2",
    // where two chained arg() calls would put the space's name into it.
    trayMessage(3, tr(text).arg(path + name, space), spaceID, cNoticeMs);
}

void CMainController::onConflictDetected(quint32 spaceID, QString path, QString name)
{
    // QT_TR_NOOP marks the text for the translation files and leaves it as it is. The lookup
    // happens in twinNotice, whose tr() needs exactly this literal as its key.
    twinNotice(spaceID, path, name, QT_TR_NOOP("Datei: %1 Konflikt erkannt! (Space: %2)"));
}

void CMainController::onNameCollisionDetected(quint32 spaceID, QString path, QString name)
{
    twinNotice(spaceID, path, name, QT_TR_NOOP("Datei: %1 Namecollision! (Space: %2)"));
}

// Adds the file to m_LockedFiles unless an equal entry is there, so a file reported again and
// again counts once. The signal goes out just when the list has grown.
void CMainController::onFileDelayed(quint32 spaceID, QString path, QString name, quint32 fileID)
{
    // Built before the mutex is taken, so the lookup of the space's name does not run while the
    // list is locked.
    const CLockEntry entry(name, path, spaceName(spaceID), spaceID, fileID);
    // -1 stands for "list unchanged". The size is copied under the lock, because another thread
    // may change the list before the signal is sent.
    int count = -1;
    {
        QMutexLocker locker(&m_LockedMutex);
        if (!m_LockedFiles.contains(entry)) {
            m_LockedFiles.append(entry);
            count = m_LockedFiles.size();
        }
    }
    // Sent after the locker's scope has ended: a directly connected slot may want the list and can
    // then take the mutex itself.
    if (count >= 0)
        emit doDelayedFilesChanged(count);
}

// The counterpart of onFileDelayed. With two files held back, releasing one sends the count 1;
// releasing the other sends the count 0 and then the request to hide the list.
void CMainController::onFileUnDelayed(quint32 spaceID, QString path, QString name, quint32 fileID)
{
    const CLockEntry entry(name, path, spaceName(spaceID), spaceID, fileID);
    int count = -1;
    bool empty = false;
    {
        QMutexLocker locker(&m_LockedMutex);
        const int at = m_LockedFiles.indexOf(entry);
        // Removing one entry is enough, since onFileDelayed never appends an equal one. An unknown
        // entry gives -1 and leaves count at -1, so no change is announced.
        if (at >= 0) {
            m_LockedFiles.removeAt(at);
            count = m_LockedFiles.size();
        }
        // Read whether or not something was removed: a release that matches nothing still hides
        // the list if it is empty.
        empty = m_LockedFiles.isEmpty();
    }
    if (count >= 0)
        emit doDelayedFilesChanged(count);
    if (empty)
        emit doHideLockedList();
}

// Sorts the error by its number: 0 is no error and ends quietly, three codes ask the person to
// act, the other known ones go to the log as a warning, and a number outside the known range is
// logged as critical.
void CMainController::onFileEventDelayed(
    quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error)
{
    Q_UNUSED(eventType)
    const QString space = spaceName(spaceID, "Could not getSpaceNameForSpace ");
    QString spacePath;
    if (!CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, spacePath))
        QV_LOG_WARNING << "Could not getSpacePathForSpace " << spaceID;
    const int code = int(error);
    if (code == 0)
        return;
    // These three have to be tested before the range below, which contains them too. They are the
    // cases the person can end by closing the document and synchronising again, hence a tray
    // message and not just a log line.
    if (code == 9 || code == 11 || code == 16) {
        trayMessage(3,
            tr("Synchronisationsfehler!\nBitte schliessen Sie das Dokument %1 im Space %2.\nDruecken Sie "
               "danach "
               "den Synchronisieren Button!")
                .arg(name, space),
            spaceID, 3000);
    } else if (code >= 1 && code <= 17) {
        QV_LOG_WARNING << "the document could not be synchronised:" << code << name << path;
    } else {
        // Reached by numbers above 17 and by negative ones. A new error value needs its place in
        // the tests above, or it ends up here.
        QV_LOG_CRITICAL << "unknown error:" << code;
    }
}

void CMainController::onPathInvalid(quint32 spaceID, QString path, QString name)
{
    const QString space = spaceName(spaceID);
    // The history keeps the source text and shows it translated; the tray's notice is read now.
    auto *event = new CEventSpaceErrorSpace;
    // Type and name are fixed identifiers and the value is the bare path, so the entry can be
    // recognised without reading its translated message. It starts out unresolved.
    event->setSpaceID(spaceID);
    event->setErrorMessage(CHistoryText::source(CHistoryText::cPathInvalid).arg(path + name, space));
    event->setType(QStringLiteral("QV2_ERROR_FS"));
    event->setName(QStringLiteral("FS_ERROR_PATHINVALID"));
    event->setValue(path + name);
    event->setResolved(false);
    // The event is handed over here and must not be touched afterwards; the tray message below is
    // built from the parameters again.
    emitHistoryEvent(event);
    trayMessage(
        3, CHistoryText::shown(CHistoryText::cPathInvalid).arg(path + name, space), spaceID, cNoticeMs);
}

// Shows the unexpected page together with a warning, at most once per cRedirectWarningSecs. A page
// that arrives sooner is dropped completely, its view included.
void CMainController::onShowInBrowser(QString html)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_LastRedirectWarning > now.addSecs(-cRedirectWarningSecs))
        return;
    trayMessage(3, tr("ACHTUNG: Quorvex wurde auf eine unbekannte Webseite weitergeleitet!"), 0, cNoticeMs);
    emit doShowWebView(html);
    // Set just for warnings that were shown. Dropped pages do not move the time on, so a steady
    // stream of them still gives one warning per interval.
    m_LastRedirectWarning = now;
}

// ---- Message boxes and tray messages ------------------------------------------------------------

int CMainController::onShowMessageBox(QString title, QString msg, int type, int buttons)
{
    // Left without a value on purpose of the switch: each case sets it, and the default leaves the
    // method before it is read. A new case has to set it as well.
    QMessageBox::Icon icon;
    switch (type) {
    case 0:
        icon = QMessageBox::Information;
        break;
    case 1:
        icon = QMessageBox::Warning;
        break;
    case 2:
        icon = QMessageBox::Critical;
        break;
    default:
        QV_LOG_WARNING << "message box of unknown type not shown:" << type;
        // 0 equals QMessageBox::NoButton, so a caller that compares the answer with Ok takes the
        // box that was not shown as not confirmed.
        return 0;
    }
    // buttons holds QMessageBox::StandardButton values joined by "or"; the answer is the one that
    // was pressed.
    return messageBox(icon, title, msg, buttons);
}

void CMainController::onShowMessage(quint32 type, QString msg, quint32 spaceID, quint32 time)
{
    // The type counts differently from the one in onShowMessageBox. There 1 is a warning; here the
    // controller's own calls use 1 for good news, such as a disk with room again, and 3 for
    // trouble.
    trayMessage(int(type), msg, spaceID, int(time));
}

void CMainController::onShowStartNotice(QString text)
{
    QV_LOG_DEBUG << "start notice:" << text;
    // Kept in the stored history as the program's own entry (space 0), in the words it was given
    // (a start stores the source text, shown translated), the newest cStartNoticesKept of them: a
    // box closed unread, or missed before a restart, is read there.
    if (m_HistoryModelController) {
        CHistoryItem item;
        item.m_HistoryType = cStartNoticeHistoryType;
        // The untranslated text goes into the item, while the box and the tray below get the
        // translated one. Storing the translation would tie the entry to the language of this
        // start.
        item.m_Text = text;
        item.m_SpaceName = QStringLiteral("-");
        item.m_CreatorName = QStringLiteral("-");
        item.m_CreationTime = QDateTime::currentDateTimeUtc();
        item.m_Flags = CHistoryItem::eFlagDisplayable;
        m_HistoryModelController->keepProgramEvent(item, cStartNoticesKept);
    }
    // A box of its own over the window, until the person closes it.
    if (m_Form)
        m_Form->onShowStartNotice(CHistoryText::translated(text));
    else
        trayMessage(2, CHistoryText::translated(text), 0, cNoticeMs);
}

void CMainController::onDiskFull(int road, QString folder)
{
    // The database's text names no folder, so the folder is ignored for that road. The arg()
    // belongs to the second text alone, as the first has no %1 to fill.
    const QString text = road == CDiskFull::eDatabase
        ? tr(
            "Der Datentraeger der Datenbank ist voll: Quorvex kann nichts speichern und macht weiter, sobald "
            "dort wieder Platz frei ist.")
        : tr("Der Datentraeger ist voll: in %1 kann nichts geschrieben werden. Quorvex macht weiter, sobald "
             "dort "
             "wieder Platz frei ist.")
              .arg(CDiskFull::placeShown(folder));
    trayMessage(3, text, 0, cNoticeMs);
}

void CMainController::onDiskFreed(int road, QString folder)
{
    // The place the full disk's notice named: of two full file systems, the person hears which one
    // has room again.
    QString text;
    // The road is tested before the folder: the database gets its own sentence even if a folder
    // came with it. For other roads an empty folder gives the general sentence, since naming it
    // would leave a gap in the text.
    if (road == CDiskFull::eDatabase)
        text = tr("Auf dem Datentraeger der Datenbank ist wieder Platz: Quorvex macht weiter.");
    else if (folder.isEmpty())
        text = tr("Auf dem Datentraeger ist wieder Platz: Quorvex macht weiter.");
    else
        text
            = tr("Auf dem Datentraeger ist wieder Platz: in %1 kann wieder geschrieben werden. Quorvex macht "
                 "weiter.")
                  .arg(CDiskFull::placeShown(folder));
    trayMessage(1, text, 0, cNoticeMs);
}

void CMainController::onDataBaseDown()
{
    trayMessage(3,
        tr("Die Datenbank von Quorvex antwortet nicht: Quorvex startet sie neu und macht weiter, sobald sie "
           "wieder "
           "laeuft."),
        0, cNoticeMs);
}

void CMainController::onDataBaseBack()
{
    trayMessage(1, tr("Die Datenbank von Quorvex laeuft wieder: Quorvex macht weiter."), 0, cNoticeMs);
}

void CMainController::onNotificationThreadResult(qint32 result, QString text)
{
    // 0 counts as success and is shown with type 1; every other result, negative ones included,
    // with type 2.
    trayMessage(result != 0 ? 2 : 1, text, 0, cNoticeMs);
}

void CMainController::onItemWidgetCurrentIndexChanged(QString itemText)
{
    m_SharedSpaces->selectSpaceInTreeView(itemText);
}

void CMainController::onShowFAQ()
{
    openExternalUrl(helpPageUrl(QStringLiteral("faq")));
}

void CMainController::onShowTutorials()
{
    openExternalUrl(helpPageUrl(QStringLiteral("tutorials")));
}

void CMainController::onShowWebForum()
{
    openExternalUrl(helpPageUrl(QStringLiteral("forum")));
}

// The one place that swaps the message list's model. A null proxy sends nothing, so the list stays
// on the filter it had.
void CMainController::setHistoryProxy(QAbstractItemModel *proxy)
{
    if (proxy)
        emit doHistoryModelChanged(proxy);
}

// This slot and the search slots after it just choose one of the ready-made proxies. No search
// text is set here, and choosing one filter replaces the one before.
void CMainController::onMessageSearchMsgTxt()
{
    setHistoryProxy(CExternalHistoryController::instance()->getMsgTxtProxy());
}

void CMainController::onMessageSearchUser()
{
    setHistoryProxy(CExternalHistoryController::instance()->getUserProxy());
}

void CMainController::onMessageSearchSpace()
{
    setHistoryProxy(CExternalHistoryController::instance()->getSpaceProxy());
}

void CMainController::onMessageSearchAll()
{
    setHistoryProxy(CExternalHistoryController::instance()->getAllProxy());
}

void CMainController::onMessageSearchDownload()
{
    setHistoryProxy(CExternalHistoryController::instance()->getDownloadSearchProxy());
}

void CMainController::onMessageSearchUpload()
{
    setHistoryProxy(CExternalHistoryController::instance()->getUploadSearchProxy());
}

void CMainController::onMessageSearchError()
{
    setHistoryProxy(CExternalHistoryController::instance()->getErrorProxy());
}

// ---- Fixed warnings -----------------------------------------------------------------------------

void CMainController::onSystemDeviceNotFound()
{
    messageBox(QMessageBox::Critical, tr("Installation geloescht"),
        tr("Ihre Installation wurde serverseitig geloescht. Bitte starten Sie Quorvex neu, um diese "
           "Installation "
           "neu zu aktivieren!"),
        int(QMessageBox::Ok));
}

void CMainController::onShowOfflineWarning()
{
    messageBox(QMessageBox::Warning, tr("QV offline"),
        tr("Quorvex hat keine Verbindung zum Internet. Die Daten werden erst uebertragen wenn QV wieder "
           "online "
           "ist!"),
        int(QMessageBox::Ok));
}

void CMainController::onProxyAuthenticationFailed()
{
    // Every request through the proxy meets it again until the person sets a login: one notice
    // that is not modal a while, never a box (nor the settings window) per failure. The depot's
    // state names the cause meanwhile.
    if (m_ProxyNotice.isValid() && m_ProxyNotice.elapsed() < cProxyNoticeIntervalMs)
        return;
    // The timer is invalid until its first start, so the first failure passes the test above.
    // Failures that are held back do not restart it: the interval runs from the last notice shown.
    m_ProxyNotice.start();
    trayMessage(2,
        tr("Ein Proxy auf dem Weg zum Server verlangt eine eigene Anmeldung (HTTP-Status 407). Bitte "
           "tragen Sie den Proxy und seine Anmeldedaten in den Netzwerkeinstellungen ein."),
        0, cNoticeMs);
}

void CMainController::onTestFailed(QString server)
{
    QUrl depot;
    CDepotFailure failure;
    // If a failure is on record for this server, the box names its cause and the method ends. The
    // general list of possible reasons below is for a server without such a record.
    if (CDepotFailure::lastFor(server, depot, failure)) {
        // The text carries a <b> tag and is read as rich text, so address and cause are escaped: a
        // "<" in either would otherwise be taken for markup.
        messageBox(QMessageBox::Warning, tr("WebDAV-Server-Test"),
            tr("Quorvex hat versucht, den Server <b>%1</b> zu testen. Der Test ist fehlgeschlagen: %2")
                .arg(CDepotFailure::depotText(depot).toHtmlEscaped(), failure.causeText().toHtmlEscaped()),
            int(QMessageBox::Ok));
        return;
    }
    messageBox(QMessageBox::Warning, tr("WebDAV-Server-Test"),
        tr("Quorvex hat versucht, den Server <b>%1</b> zu testen. Der Test ist fehlgeschlagen. Mögliche "
           "Gründe "
           "sind:\n-keine Internetverbindung\n-der Server ist gerade nicht erreichbar")
            .arg(server.toHtmlEscaped()),
        int(QMessageBox::Ok));
}

void CMainController::onServerUnsafe(QString server)
{
    messageBox(QMessageBox::Warning, tr("WebDAV-Server-Test"),
        tr("Quorvex hat den Server <b>%1</b> getestet. Dieser Server ist unsicher! Sie können Ihn benutzen, "
           "müssen aber mit Fehlern rechnen.")
            .arg(server.toHtmlEscaped()),
        int(QMessageBox::Ok));
}

void CMainController::onServerIncompatible(QString host)
{
    messageBox(QMessageBox::Warning, tr("WebDAV-Server-Test"),
        tr("Quorvex hat den Server <b>%1</b> getestet. Dieser Server wird mit Quorvex nicht korrekt "
           "funktionieren. Bitte ziehen Sie Ihre Spaces auf einen anderen Server um.")
            .arg(host.toHtmlEscaped()),
        int(QMessageBox::Ok));
}

// false is not silent: it announces that the version is unlocked again. It should therefore come
// when the state changes, not with every check that finds the version valid.
void CMainController::onSystemVersionExpired(bool isExpired)
{
    if (isExpired)
        showVersionExpiredHint();
    else
        trayMessage(1, tr("Ihre Quorvex Version wurde aktualisiert und ist jetzt wieder frei geschaltet!"), 0,
            cNoticeMs);
}

void CMainController::showVersionExpiredHint()
{
    // Blocks until the box is closed. The answer is not read, so closing it by any way leads on to
    // the download page. The box has no parent window and thus does not depend on the main form.
    CModalPrompt::message(QMessageBox::Critical, nullptr, tr("VersionExpired"),
        tr("Ihre aktuell verwendete Quorvex Version erfordert ein Update.\nBitte klicken Sie OK, damit ein "
           "Browser-Fenster fuer den Download einer neuen Quorvex-Version geoeffnet wird!"),
        QMessageBox::Ok, QMessageBox::NoButton, Qt::AutoText);
    // An empty address opens no browser; the person then has just the box.
    const QString address = CIniFileSettings::instance()->getVersionUpdateURL();
    if (!address.isEmpty())
        openExternalUrl(QUrl(address));
}

void CMainController::showStopSyncMessage(const QString &spaceName, const QString &path)
{
    // With the dialog switched off the method ends before doStopSyncOnFailure, so nobody is told
    // of a decision.
    if (!CIniFileSettings::instance()->showDlgStopAtPathToLong())
        return;
    CDialogStopSync *dialog = stopSyncDialog();
    // The same dialog serves every report. While it waits for an answer, events still run and
    // another long path may be reported; that report is dropped rather than changing the text
    // under the person's eyes.
    if (dialog->isVisible())
        return;
    // Name and path go into rich text and are escaped. Each part is filled before the two are
    // joined, so a "%1" inside the space's name is not replaced by the path.
    const QString text
        = tr("Im Space <b> %1 </b> wurde ein zu langer Pfad synchronisiert. Die Synchronisation wurde "
             "angehalten. "
             "Um einen konsistenten Datenbestand zu garantieren muessen Sie QV beenden und den Space an eine "
             "anderen, kuerzeren Pfad verschieben.\n Druecken Sie \"Ignorieren\" um fortzufahren oder \"Ok\" "
             "um "
             "QV zu beenden um den Space zu verschieben.")
              .arg(spaceName.toHtmlEscaped())
        + QStringLiteral("\n\n <b> %1 </b>").arg(path.toHtmlEscaped());
    dialog->setDlgText(QString(), text);
    const int result = CModalPrompt::exec(dialog);
    // The first value says whether to quit, the second whether to ask again, hence the negation.
    // "Ok" with the checkbox ticked sends (true, false); "Ignorieren" with it clear sends (false,
    // true).
    emit doStopSyncOnFailure(result == QDialog::Accepted, !dialog->dontShowAgainChecked());
}
