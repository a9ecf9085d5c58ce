// The space wizard on an offscreen display: the frame's moves forwards and back, Cancel and a
// closed window, the start page's choices and keys, the new-space and existing-folder pages' checks
// (tables), a "create depot" entry that opens the depot editor and keeps the page, the depot and
// version lists, the summary's states, the controller's path check and its invitation record.
#include "TestSupport.h"
#include "UserHome.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "SettingsServices.h"
#include "app/CHostingSpaceRequest.h"
#include "gui/dialogs/CModalPrompt.h"
#include "spaceWizard/CController.h"
#include "spaceWizard/CSpaceCreateNew.h"
#include "spaceWizard/CSpaceDepotChoice.h"
#include "spaceWizard/CSpaceExistingChoose.h"
#include "spaceWizard/CSpaceSummary.h"
#include "spaceWizard/CSpaceWizType.h"
#include "spaceWizard/CWizardDepotEditor.h"
#include "spaceWizard/QVSpaceWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QWebView>
#include <QtTest>

#include <memory>

// Lets the pointer travel in a QVariant, which is how QSignalSpy keeps arguments. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(CServerAccessKeyFile *)

namespace {

// A message the wizard wanted to show, kept instead of a box on the screen.
struct SMessage
{
    QString title;
    QString text;
};

// A frame of that size centred on the point, then moved inside the screen's room.
QRect centredOnTheScreen(const QSize &size, const QPoint &centre, const QRect &room)
{
    QRect frame(QPoint(0, 0), size);
    // QRect::right() is left + width - 1, hence the + 1 in the two lines below. In a room from x 0
    // to 799, a frame 600 wide centred on 700 would start at 401; the largest start that fits is
    // 799 + 1 - 600 = 200, so it ends at 799, the last column of the room.
    frame.moveCenter(centre);
    frame.moveLeft(qBound(room.left(), frame.left(), room.right() + 1 - frame.width()));
    frame.moveTop(qBound(room.top(), frame.top(), room.bottom() + 1 - frame.height()));
    return frame;
}

} // namespace

// Each test function gets a fresh controller from init() and works on the pages of its wizard. The
// prompts and the depot editor are replaced once for the whole run, and they talk to the tests
// through the members below: what was shown goes into the lists, and the folder to choose comes
// from m_ChosenFolder.
class TstSpaceWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startPageLeadsToBothDataPages();
    void opensWhollyOnTheScreen_data();
    void opensWhollyOnTheScreen();
    void startPageKeys_data();
    void startPageKeys();
    void backRetracesThePathTaken();
    void cancelClosesWithoutCancellingTheCreation();
    void closedWindowCancelsTheCreation();
    void reopeningDoesNothingWhileOpen();
    void newSpaceValidation_data();
    void newSpaceValidation();
    void newSpaceNextChecks_data();
    void newSpaceNextChecks();
    void newSpaceHandsOverAndStartsTheCreation_data();
    void newSpaceHandsOverAndStartsTheCreation();
    void ownDevicesOfferedWithARegistrationServer_data();
    void ownDevicesOfferedWithARegistrationServer();
    void createDepotEntryOpensTheEditorAndStays_data();
    void createDepotEntryOpensTheEditorAndStays();
    void versionLimits_data();
    void versionLimits();
    void existingFolderChecks_data();
    void existingFolderChecks();
    void existingFolderHandsOverTheParent();
    void summaryShowsTheSpaceRoot_data();
    void summaryShowsTheSpaceRoot();
    void depotListShowsTheDepotsNames_data();
    void depotListShowsTheDepotsNames();
    void summaryShowsResultEscaped_data();
    void summaryShowsResultEscaped();
    void summaryOffersInvitationsWithARegistrationServer_data();
    void summaryOffersInvitationsWithARegistrationServer();
    void summaryDots();
    void ownerSuffix_data();
    void ownerSuffix();
    void pathCheck_data();
    void pathCheck();
    void invitationRecord();
    void bannerIsLockedDown();

private:
    QPoint centre() const { return QPoint(400, 400); }
    // The page ids used throughout are 0 for the start page, 1 for the new space, 6 for the
    // existing folder, and 4 and 5 for their summaries. The cast gives null if the page is not a
    // T. Where a local variable is also called `page`, the call needs `this->`.
    template <class T> T *page(int id) const
    {
        return qobject_cast<T *>(m_Controller->spaceWizard()->page(id));
    }
    // Takes 1 for the new-space page; any other value goes down the existing-folder road, so 6 is
    // the only other value that passes its last check.
    void openAt(int dataPage);

    TestSupport::TempDir m_Dir;
    // Ends with a separator: the tests append folder names to it directly.
    QString m_Spaces;
    std::unique_ptr<CController> m_Controller;
    QList<SMessage> m_Messages;
    // Read at the moment the folder chooser is asked for, so a test sets it before the click.
    // Empty stands for a cancelled chooser.
    QString m_ChosenFolder;
    QList<CWizardDepotEditor::EDepotEditor> m_Editors;
};

void TstSpaceWizard::initTestCase()
{
    // Needed before the first spy on a signal with this pointer type, as QSignalSpy can record
    // only types known to the meta-object system.
    qRegisterMetaType<CServerAccessKeyFile *>();
    TestSupport::redirectHome(m_Dir);
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    QString folder;
    QVERIFY(QV2GlobalData()->localSpaceDefaultFolder(folder, true));
    // The default folder has to exist on disk, since newSpaceNextChecks() puts a folder into it
    // and the new-space page starts with it as its path.
    QVERIFY(QDir().mkpath(folder));
    m_Spaces = folder;
    // Each message is noted and answered with Ok, so no test stops at a modal box. The handler
    // stays set for the whole run, and init() empties the list.
    CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
        m_Messages.append({request.title, request.text});
        return QMessageBox::Ok;
    });
    CModalPrompt::setFolderAnswerer([this](const CModalPrompt::Request &) { return m_ChosenFolder; });
    // Returns false after noting which editor was asked for.
    // createDepotEntryOpensTheEditorAndStays() relies on that: the wizard has to stay on its page.
    CWizardDepotEditor::setDepotEditorHandler([this](QWidget *, CWizardDepotEditor::EDepotEditor editor) {
        m_Editors.append(editor);
        return false;
    });
}

void TstSpaceWizard::init()
{
    m_Messages.clear();
    m_Editors.clear();
    m_ChosenFolder.clear();
    // Built after the lists are emptied, so they hold nothing but what this controller and the
    // test cause.
    m_Controller.reset(new CController(
        std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess(), nullptr, nullptr));
}

void TstSpaceWizard::cleanup()
{
    // The device ID lives in the global data, not in the controller. It is set back to 0, the
    // value for a local account, or a test that sets 17 would change what the next one sees.
    // QtTest calls cleanup() after a failed test too.
    QV2GlobalData()->setRegServerDeviceID(0);
    m_Controller.reset();
}

void TstSpaceWizard::openAt(int dataPage)
{
    QPoint pos = centre();
    m_Controller->showSpaceWizard(pos);
    auto *start = page<CSpaceWizType>(0);
    // A failing check in this helper returns from the helper alone. The test is marked as failed,
    // but its caller carries on.
    QVERIFY(start);
    if (dataPage == 1)
        start->chooseTypeNew();
    else
        start->chooseTypeExisting();
    QCOMPARE(m_Controller->spaceWizard()->currentPage()->getID(), dataPage);
}

void TstSpaceWizard::startPageLeadsToBothDataPages()
{
    QPoint pos = centre();
    m_Controller->showSpaceWizard(pos);
    QVSpaceWizard *wizard = m_Controller->spaceWizard();
    auto *start = page<CSpaceWizType>(0);
    QVERIFY(start && start->isVisible());
    // Centred on the position as far as the screen leaves room (the page is taller than the room
    // below the position); Next and Previous never shown on the start page.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected frame is worked out from the real frame size, so the check does not depend on
    // the size of the page or the screen.
    QCOMPARE(start->frameGeometry(), centredOnTheScreen(start->frameGeometry().size(), pos, room));
    // isHidden() asks whether the button itself was hidden, whatever the state of the window
    // around it.
    QVERIFY(start->ui().pshBtnNext->isHidden());
    QVERIFY(start->ui().pshBtnPrev->isHidden());
    QVERIFY(start->isModal());
    start->ui().tBtnNewSpace->click();
    QCOMPARE(wizard->currentPage()->getID(), 1);
    QVERIFY(!start->isVisible());
    // The start page is hidden by now but keeps its position, and the next page must open at the
    // same place.
    QCOMPARE(wizard->currentPage()->pos(), start->pos());
    wizard->previousPage();
    QCOMPARE(wizard->currentPage()->getID(), 0);
    // The same start page object is used again after going back: pages are kept, not built anew
    // for each visit.
    start->ui().tBtnExistingFolder->click();
    QCOMPARE(wizard->currentPage()->getID(), 6);
}

void TstSpaceWizard::opensWhollyOnTheScreen_data()
{
    QTest::addColumn<QPoint>("centre"); // the main window's middle
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("a main window in the middle") << room.center();
    // A 468 px main window against the screen's right or left edge.
    QTest::newRow("a main window at the right edge") << QPoint(room.right() - 233, room.center().y());
    // 234 is half of the 468 px. With a room that starts at x 0 the centre lies at 234, and a
    // wizard page wider than the main window would stick out on the left if it were merely
    // centred.
    QTest::newRow("a main window at the left edge") << QPoint(room.left() + 234, room.center().y());
    QTest::newRow("a main window at the bottom") << QPoint(room.center().x(), room.bottom() - 100);
}

// The wizard opens centred on its main window as far as the screen leaves room, wholly on the
// screen (its close button in sight), and each next page takes the place of the one before.
void TstSpaceWizard::opensWhollyOnTheScreen()
{
    QFETCH(QPoint, centre);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    m_Controller->showSpaceWizard(centre);
    auto *start = page<CSpaceWizType>(0);
    QVERIFY(start && start->isVisible());
    // The size of the window's frame is reliable only once the window system has shown the window,
    // so the geometry is read after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(start));
    const QRect opened = start->frameGeometry();
    const QString where = QStringLiteral("%1,%2 %3x%4")
                              .arg(opened.x())
                              .arg(opened.y())
                              .arg(opened.width())
                              .arg(opened.height());
    QVERIFY2(room.contains(opened), qPrintable(where));
    QCOMPARE(opened, centredOnTheScreen(opened.size(), centre, room));
    start->chooseTypeNew();
    CWizardPageBase *next = m_Controller->spaceWizard()->currentPage();
    QCOMPARE(next->getID(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(next));
    // Compares the size along with the position, so a next page with another size fails here as
    // well.
    QCOMPARE(next->frameGeometry(), opened);
}

// `page` is the id expected after the key, and -1 stands for no current page, that is, a closed
// wizard. "other key" must leave the start page where it is.
void TstSpaceWizard::startPageKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("page");
    QTest::newRow("N") << int(Qt::Key_N) << 0 << 1;
    QTest::newRow("Ctrl+E") << int(Qt::Key_E) << int(Qt::ControlModifier) << 6;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << -1;
    QTest::newRow("other key") << int(Qt::Key_X) << 0 << 0;
}

void TstSpaceWizard::startPageKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, page);
    QPoint pos = centre();
    m_Controller->showSpaceWizard(pos);
    QSignalSpy cancel(m_Controller->spaceWizard(), &QVWizardBase::doCancelCreateSpace);
    // The `page` fetched from the row hides the member template, hence `this->`.
    QTest::keyClick(this->page<CSpaceWizType>(0), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    CWizardPageBase *current = m_Controller->spaceWizard()->currentPage();
    QCOMPARE(current ? current->getID() : -1, page);
    // Holds for Escape too: it closes the wizard without asking for the creation to be cancelled,
    // unlike closing the window in closedWindowCancelsTheCreation().
    QCOMPARE(cancel.count(), 0);
}

void TstSpaceWizard::backRetracesThePathTaken()
{
    openAt(6);
    QVSpaceWizard *wizard = m_Controller->spaceWizard();
    auto *existing = page<CSpaceExistingChoose>(6);
    existing->ui().lnEditSpaceName->setText(QStringLiteral("x"));
    // With no depot entry selected, going on cannot run into one of the entries that open an
    // editor.
    existing->ui().cmbBoxDepot->setCurrentIndex(-1);
    // Moves the frame directly, without a click on the page's Next button.
    wizard->nextPage();
    QCOMPARE(wizard->currentPage()->getID(), 5);
    auto *summary = page<CSpaceSummaryExisting>(5);
    QCOMPARE(summary->ui().pshBtnNext->text(), QStringLiteral("Fertig"));
    // Each page holds the id it was reached from: the summary 6 and the existing-folder page 0.
    // Going back follows these ids, so 5 leads to 6 and 6 to 0.
    QCOMPARE(summary->getPrevID(), 6);
    QCOMPARE(existing->getPrevID(), 0);
    wizard->previousPage();
    QCOMPARE(wizard->currentPage()->getID(), 6);
    wizard->previousPage();
    QCOMPARE(wizard->currentPage()->getID(), 0);
    // There is nothing before the start page: the call must leave it in place.
    wizard->previousPage();
    QCOMPARE(wizard->currentPage()->getID(), 0);
}

void TstSpaceWizard::cancelClosesWithoutCancellingTheCreation()
{
    openAt(1);
    QVSpaceWizard *wizard = m_Controller->spaceWizard();
    QSignalSpy cancel(wizard, &QVWizardBase::doCancelCreateSpace);
    QSignalSpy ended(wizard, &QVWizardBase::endWizard);
    // The button ends the wizard with one endWizard and without doCancelCreateSpace, so a creation
    // already under way may go on. Closing the window is the other case, tested next.
    page<CSpaceCreateNew>(1)->ui().pshBtnClose->click();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(cancel.count(), 0);
    QVERIFY(!wizard->isActive());
    // Covers every page id used in these tests, not just the current one: no page may stay on the
    // screen once the wizard has ended.
    for (int id : {0, 1, 4, 5, 6})
        QVERIFY(!wizard->page(id)->isVisible());
}

void TstSpaceWizard::closedWindowCancelsTheCreation()
{
    openAt(1);
    QVSpaceWizard *wizard = m_Controller->spaceWizard();
    QSignalSpy cancel(wizard, &QVWizardBase::doCancelCreateSpace);
    // Kept in a variable because currentPage() can be null once the wizard is closed, as the
    // Escape row of startPageKeys() shows.
    CWizardPageBase *current = wizard->currentPage();
    current->close();
    QCOMPARE(cancel.count(), 1);
    QVERIFY(!current->isVisible());
    QVERIFY(!wizard->isActive());
}

void TstSpaceWizard::reopeningDoesNothingWhileOpen()
{
    openAt(1);
    QVSpaceWizard *wizard = m_Controller->spaceWizard();
    CWizardPageBase *current = wizard->currentPage();
    const QPoint where = current->pos();
    QPoint elsewhere(100, 100);
    // Asks for another place while the wizard is active. Neither the current page nor its position
    // may change.
    wizard->showWizard(elsewhere, 0, true);
    QCOMPARE(wizard->currentPage(), current);
    QCOMPARE(current->pos(), where);
}

void TstSpaceWizard::newSpaceValidation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plain") << "Fotos" << true;
    QTest::newRow("with blank") << "Meine Fotos" << true;
    QTest::newRow("separator") << "a/b" << false;
    QTest::newRow("reserved character") << "a:b" << false;
}

void TstSpaceWizard::newSpaceValidation()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    openAt(1);
    auto *page = this->page<CSpaceCreateNew>(1);
    page->ui().lnEditSpaceName->setText(name);
    // setText() does not emit textEdited(), which Qt keeps for typing by the user, so the page's
    // check is called by hand.
    page->fieldEdited();
    QCOMPARE(page->validatePage(), valid);
    // The button has to follow the same answer as validatePage(): with "a/b" the page is not valid
    // and Next is off.
    QCOMPARE(page->ui().pshBtnNext->isEnabled(), valid);
}

void TstSpaceWizard::newSpaceNextChecks_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("network path")
        << "//server/share/"
        << "Fotos"
        << "Der von Ihnen gewaehlte Pfad fuer den Space liegt auf einem Netzwerkpfad. Bitte "
           "waehlen Sie einen Pfad der lokal auf diesem Rechner liegt!";
    // An empty folder column keeps the path the page starts with, the default space folder.
    // Together with the name it gives the folder "exists", which the test makes beforehand.
    QTest::newRow("folder exists") << ""
                                   << "exists"
                                   << "\nBitte waehlen Sie einen anderen Namen";
}

void TstSpaceWizard::newSpaceNextChecks()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QVERIFY(QDir().mkpath(m_Spaces + QStringLiteral("exists")));
    openAt(1);
    auto *page = this->page<CSpaceCreateNew>(1);
    QSignalSpy handOver(page, &CSpaceCreateNew::giveDataToController);
    if (!folder.isEmpty())
        page->ui().lnEditSpacePath->setText(folder);
    page->ui().lnEditSpaceName->setText(name);
    page->ui().cmbBoxDepot->setCurrentIndex(-1);
    // click() does nothing on a disabled button, and setText() alone stands for no typing. Next is
    // switched on by hand so that the checks behind it run.
    page->ui().pshBtnNext->setEnabled(true);
    page->ui().pshBtnNext->click();
    QCOMPARE(m_Controller->spaceWizard()->currentPage()->getID(), 1);
    // The checks come before the hand-over: after a refusal the page stays, the controller gets
    // nothing and the user sees one message.
    QCOMPARE(handOver.count(), 0);
    QCOMPARE(m_Messages.size(), 1);
    // Only the end of the message is compared, as the table gives just that part for the folder
    // that exists.
    QVERIFY2(m_Messages.at(0).text.endsWith(message), qPrintable(m_Messages.at(0).text));
    QCOMPARE(m_Messages.at(0).title, QStringLiteral("Achtung"));
}

void TstSpaceWizard::newSpaceHandsOverAndStartsTheCreation_data()
{
    QTest::addColumn<uint>("device");
    QTest::addColumn<bool>("ownDevices");
    // "Invite all my devices" is ticked at first for a registered device; a local account (no
    // device at a registration server) has nobody to send it to.
    QTest::newRow("registered") << 17u << true;
    QTest::newRow("local account") << 0u << false;
}

void TstSpaceWizard::newSpaceHandsOverAndStartsTheCreation()
{
    QFETCH(uint, device);
    QFETCH(bool, ownDevices);
    // Set before the page opens, because the first state of the page's box depends on it.
    QV2GlobalData()->setRegServerDeviceID(device);
    openAt(1);
    auto *page = this->page<CSpaceCreateNew>(1);
    // An access key of no known kind: the creation refuses it, and the summary says so.
    auto *key = new CServerAccessKeyFile;
    key->setHostName(QStringLiteral("depot.example"));
    key->setOwnerName(QStringLiteral("anna::reg"));
    QSignalSpy handOver(page, &CSpaceCreateNew::giveDataToController);
    // Qt calls slots in the order they were connected. This one is connected after the wizard was
    // built, so its key replaces what an earlier slot of the same signal has set.
    connect(page, &CSpaceCreateNew::giveDataToController, this,
        [this, key](
            QString name, QString path, CServerAccessKeyFile *, bool all, quint32 limit, bool future) {
            // The selected entry is a creation entry here: hand over a key of the test's own.
            m_Controller->setDataInController(name, path, key, all, limit, future);
        });
    page->ui().lnEditSpaceName->setText(QStringLiteral("Neu"));
    page->fieldEdited();
    QVERIFY(page->ui().pshBtnNext->isEnabled());
    // Index 2 keeps 5 versions, checked in the fifth argument below; versionLimits() has no row
    // for this index.
    page->ui().cmbBoxVersions->setCurrentIndex(2);
    // Pick no depot entry at all, so that Next does not run an editor.
    page->ui().cmbBoxDepot->setCurrentIndex(-1);
    page->ui().pshBtnNext->click();
    QCOMPARE(handOver.count(), 1);
    const QList<QVariant> args = handOver.at(0);
    QCOMPARE(args.at(0).toString(), QStringLiteral("Neu"));
    QCOMPARE(args.at(1).toString(), m_Spaces);
    // No depot entry is selected, so the page itself hands over a null key. The key for the
    // creation comes from the slot above.
    QCOMPARE(args.at(2).value<CServerAccessKeyFile *>(), static_cast<CServerAccessKeyFile *>(nullptr));
    QCOMPARE(args.at(3).toBool(), ownDevices);
    QCOMPARE(args.at(4).toUInt(), 5u);
    QCOMPARE(args.at(5).toBool(), false);
    QCOMPARE(m_Controller->spaceWizard()->currentPage()->getID(), 4);
    auto *summary = this->page<CSpaceSummaryNew>(4);
    QCOMPARE(summary->ui().lbSpaceName->text(), QStringLiteral("Neu"));
    // The local path is the space's own folder, which becomes its root.
    QCOMPARE(summary->ui().txtEditPath->toPlainText(), m_Spaces + QStringLiteral("Neu/"));
    QCOMPARE(summary->ui().txtEditServer->toPlainText(), QStringLiteral("depot.example"));
    // The refusal comes after the summary has shown its progress, and ends it.
    QTRY_VERIFY(!summary->isConnecting());
    QVERIFY(summary->statusText().contains(QStringLiteral("Error invalid server access key file ...")));
    QVERIFY(summary->ui().pshBtnNext->isEnabled());
    // On the summary this button leads to inviting members, which makes no sense for a space that
    // was not made.
    QVERIFY(!summary->ui().pshBtnClose->isEnabled());
    // "Fertig" closes the wizard.
    summary->ui().pshBtnNext->click();
    QVERIFY(!m_Controller->spaceWizard()->isActive());
}

void TstSpaceWizard::ownDevicesOfferedWithARegistrationServer_data()
{
    QTest::addColumn<int>("dataPage");
    QTest::addColumn<uint>("device");
    QTest::newRow("new space, registered") << 1 << 17u;
    QTest::newRow("new space, local account") << 1 << 0u;
    QTest::newRow("existing folder, registered") << 6 << 17u;
    QTest::newRow("existing folder, local account") << 6 << 0u;
}

void TstSpaceWizard::ownDevicesOfferedWithARegistrationServer()
{
    QFETCH(int, dataPage);
    QFETCH(uint, device);
    QV2GlobalData()->setRegServerDeviceID(device);
    openAt(dataPage);
    QWidget *page = m_Controller->spaceWizard()->currentPage();
    // The box and the label are looked up by object name, so the same steps serve both pages
    // although their classes differ.
    auto *box = page->findChild<QCheckBox *>(QStringLiteral("chkBxInviteAllDevices"));
    auto *why = page->findChild<QLabel *>(QStringLiteral("lblNoRegistrationServer"));
    QVERIFY(box && why);
    const bool server = device != 0;
    // isVisible() is true only if the page is on the screen as well, so this also needs the wizard
    // to be open.
    QCOMPARE(box->isVisible(), server);
    QCOMPARE(box->isEnabled(), server);
    QCOMPARE(box->isChecked(), server);
    // The page says plainly why the box is off.
    QCOMPARE(why->isVisible(), !server);
    QCOMPARE(why->text(),
        QStringLiteral(
            "This local account has no registration server: your other devices join the space from its "
            "space access file."));
    if (server) {
        // The person's choice stays when the page shows again.
        box->setChecked(false);
        m_Controller->spaceWizard()->currentPage()->initPage();
        QVERIFY(!box->isChecked());
    }
}

void TstSpaceWizard::createDepotEntryOpensTheEditorAndStays_data()
{
    QTest::addColumn<int>("dataPage");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("editor");
    QTest::newRow("new space, WebDAV") << 1 << 0 << int(CWizardDepotEditor::eWebDavEditor);
    QTest::newRow("new space, hosting") << 1 << 1 << int(CWizardDepotEditor::eHostingEditor);
    QTest::newRow("existing folder, WebDAV") << 6 << 0 << int(CWizardDepotEditor::eWebDavEditor);
}

void TstSpaceWizard::createDepotEntryOpensTheEditorAndStays()
{
    QFETCH(int, dataPage);
    QFETCH(int, entry);
    QFETCH(int, editor);
    openAt(dataPage);
    CWizardPageBase *page = m_Controller->spaceWizard()->currentPage();
    QComboBox *depots = page->findChild<QComboBox *>(QStringLiteral("cmbBoxDepot"));
    QLineEdit *name = page->findChild<QLineEdit *>(QStringLiteral("lnEditSpaceName"));
    QVERIFY(depots && name);
    // No access key of the user: only the two creation entries.
    QCOMPARE(depots->count(), 2);
    QCOMPARE(depots->itemText(0), QStringLiteral("Create new WebDav Access ..."));
    QCOMPARE(depots->itemText(1), QStringLiteral("Create new QVPS Access ..."));
    depots->setCurrentIndex(entry);
    name->setText(QStringLiteral("Sp"));
    QSignalSpy created(m_Controller->creator(), &CSpaceCreator::onCreatedSpace);
    // Switched on by hand, since the name was set without fieldEdited() and a click on a disabled
    // button would do nothing.
    page->nextButton()->setEnabled(true);
    page->nextButton()->click();
    QCOMPARE(m_Editors.size(), 1);
    QCOMPARE(int(m_Editors.at(0)), editor);
    QCOMPARE(m_Controller->spaceWizard()->currentPage()->getID(), dataPage);
    // Opening the editor must not start a creation either: the creator reports no result.
    QCOMPARE(created.count(), 0);
}

void TstSpaceWizard::versionLimits_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("limit");
    // 4294967295 is the largest value of a quint32, so "all" is an upper bound like the others and
    // needs no flag of its own.
    QTest::newRow("all") << 0 << "Keep all versions on server (default)" << 4294967295u;
    QTest::newRow("10") << 1 << "Keep 10 versions on server (maximum)" << 10u;
    QTest::newRow("3") << 3 << "Keep 3 versions on server (maximum)" << 3u;
    QTest::newRow("1") << 4 << "Keep only 1 version on server (current)" << 1u;
}

void TstSpaceWizard::versionLimits()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(uint, limit);
    QComboBox versions;
    QComboBox depots;
    // The choice works on combo boxes it is handed, so it can be tested without a page. They are
    // declared before it and therefore outlive it.
    CSpaceDepotChoice choice(&depots, &versions, nullptr);
    choice.fillVersionLimitCmbBox();
    QCOMPARE(versions.count(), 5);
    QCOMPARE(versions.currentIndex(), 0);
    versions.setCurrentIndex(index);
    QCOMPARE(versions.currentText(), text);
    QCOMPARE(choice.selectedVersionLimit(), quint32(limit));
}

void TstSpaceWizard::existingFolderChecks_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("message");
    // `taken` tells whether the page takes over the chosen folder. If it does not, both the path
    // and the name must stay as they were; a cancelled chooser does so without a message.
    QTest::newRow("plain folder") << "plain" << true << "";
    QTest::newRow("cancelled chooser") << "" << false << "";
    QTest::newRow("inside a space")
        << "space/inner" << false
        << "Der zu Ueberwachende Ordner darf nicht innerhalb eines Spaces liegen! \n Bitte "
           "waehlen Sie ein anderes Verzeichnis!";
}

void TstSpaceWizard::existingFolderChecks()
{
    QFETCH(QString, folder);
    QFETCH(bool, taken);
    QFETCH(QString, message);
    const QString base = m_Dir.filePath(QStringLiteral("existing"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/plain")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/space/inner")));
    openAt(6);
    auto *page = this->page<CSpaceExistingChoose>(6);
    // The controller's answer for a space rooted at base/space.
    disconnect(m_Controller->spaceWizard(), &QVSpaceWizard::checkSpacePath, m_Controller.get(), nullptr);
    // checkSpacePath returns a value, so the slot's answer decides. The controller's own slot is
    // disconnected first, or both would check the path against different roots and each could
    // bring up a message.
    connect(m_Controller->spaceWizard(), &QVSpaceWizard::checkSpacePath, this,
        [this, base](QString path, bool existing) {
            QString reason;
            // The root ends with a separator, in the form the check expects. "space/inner" lies
            // below it and is refused; "plain" lies beside it and passes.
            const bool ok = CController::checkPathAgainstRoots(
                path, {base + QStringLiteral("/space/")}, existing, reason);
            if (!ok)
                m_Messages.append({QStringLiteral("Ungueltiger Pfad"), reason});
            return ok;
        });
    const QString pathBefore = page->ui().lnEditSpacePath->text();
    m_ChosenFolder = folder.isEmpty() ? QString() : base + QLatin1Char('/') + folder;
    page->ui().pshBtnChoosePath->click();
    if (taken) {
        QCOMPARE(page->ui().lnEditSpacePath->text(), m_ChosenFolder);
        // The name is the last part of the chosen folder: ".../existing/plain" gives "plain".
        QCOMPARE(page->ui().lnEditSpaceName->text(), QStringLiteral("plain"));
        QVERIFY(page->ui().pshBtnNext->isEnabled());
    } else {
        QCOMPARE(page->ui().lnEditSpacePath->text(), pathBefore);
        QCOMPARE(page->ui().lnEditSpaceName->text(), QString());
    }
    // No message at all compares as an empty text, which is what the first two rows expect.
    QCOMPARE(m_Messages.isEmpty() ? QString() : m_Messages.at(0).text, message);
}

void TstSpaceWizard::existingFolderHandsOverTheParent()
{
    const QString base = m_Dir.filePath(QStringLiteral("handover"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/Docs")));
    openAt(6);
    auto *page = this->page<CSpaceExistingChoose>(6);
    QCOMPARE(page->ui().lnEditSpacePath->text(), CSpaceExistingChoose::homeFolderText());
    QCOMPARE(CSpaceExistingChoose::homeFolderText(), QDir::homePath() + QLatin1Char('/'));
    // The separator at the end is on purpose: the page has to drop it, or the last part of the
    // path would be an empty name.
    m_ChosenFolder = base + QStringLiteral("/Docs/");
    page->ui().pshBtnChoosePath->click();
    QCOMPARE(page->ui().lnEditSpacePath->text(), base + QStringLiteral("/Docs"));
    QSignalSpy handOver(page, &CSpaceExistingChoose::giveDataToController);
    QSignalSpy start(page, &CSpaceExistingChoose::onNextClickedExisting);
    page->ui().cmbBoxDepot->setCurrentIndex(-1);
    // Return on the page acts like a click on Next: one hand-over and one start.
    QTest::keyClick(page, Qt::Key_Return);
    QCOMPARE(handOver.count(), 1);
    QCOMPARE(start.count(), 1);
    // The chosen folder is split in two: ".../handover/Docs" becomes the name "Docs" and the path
    // ".../handover/". Put together again they give the folder that is to become the space.
    QCOMPARE(handOver.at(0).at(0).toString(), QStringLiteral("Docs"));
    QCOMPARE(handOver.at(0).at(1).toString(), base + QLatin1Char('/'));
    // This is the `future` argument. The existing-folder page hands over true, while the new-space
    // page hands over false in newSpaceHandsOverAndStartsTheCreation().
    QCOMPARE(handOver.at(0).at(5).toBool(), true);
    QCOMPARE(m_Controller->spaceWizard()->currentPage()->getID(), 5);
}

void TstSpaceWizard::summaryShowsTheSpaceRoot_data()
{
    QTest::addColumn<int>("dataPage");
    // Below the test's folder.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("root");
    QTest::newRow("new space") << 1 << "spaces"
                               << "Fotos 2027"
                               << "spaces/Fotos 2027/";
    // The "&" becomes "_" in the folder's name. The summary has to show the folder as it will be
    // on disk, not the typed name.
    QTest::newRow("new space, a name the folder name does not carry") << 1 << "spaces"
                                                                      << "Haus & Hof"
                                                                      << "spaces/Haus _ Hof/";
    // Here the chosen folder is itself the root, so the name must not be appended a second time.
    QTest::newRow("existing folder") << 6 << "projects/Haus"
                                     << "Haus"
                                     << "projects/Haus/";
}

// The summary's local path is the folder that will be the space's root, on both roads.
void TstSpaceWizard::summaryShowsTheSpaceRoot()
{
    QFETCH(int, dataPage);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, root);
    const QString base = m_Dir.filePath(QStringLiteral("roots")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(base + folder));
    openAt(dataPage);
    auto *key = new CServerAccessKeyFile;
    key->setHostName(QStringLiteral("depot.example"));
    key->setOwnerName(QStringLiteral("anna::reg"));
    CWizardPageBase *page = m_Controller->spaceWizard()->currentPage();
    // Both pages' signals carry the same arguments, so one lambda serves both. It puts the test's
    // key in place of the null key that comes without a depot entry.
    const auto handOver
        = [this, key](QString spaceName, QString path, CServerAccessKeyFile *, bool all, quint32 limit,
              bool future) { m_Controller->setDataInController(spaceName, path, key, all, limit, future); };
    if (dataPage == 1) {
        auto *create = this->page<CSpaceCreateNew>(1);
        connect(create, &CSpaceCreateNew::giveDataToController, this, handOver);
        create->ui().lnEditSpacePath->setText(base + folder);
        create->ui().lnEditSpaceName->setText(name);
        create->fieldEdited();
    } else {
        auto *existing = this->page<CSpaceExistingChoose>(6);
        connect(existing, &CSpaceExistingChoose::giveDataToController, this, handOver);
        m_ChosenFolder = base + folder;
        // On this road the name is not typed: the page derives it from the chosen folder, and the
        // row's name is what it must find.
        existing->ui().pshBtnChoosePath->click();
        QCOMPARE(existing->ui().lnEditSpaceName->text(), name);
    }
    page->findChild<QComboBox *>(QStringLiteral("cmbBoxDepot"))->setCurrentIndex(-1);
    page->nextButton()->setEnabled(true);
    page->nextButton()->click();
    const int summaryPage = dataPage == 1 ? 4 : 5;
    QCOMPARE(m_Controller->spaceWizard()->currentPage()->getID(), summaryPage);
    // Cast to the summaries' common base, so that the check below is written once for pages 4 and
    // 5.
    CSpaceSummaryBase *summary = this->page<CSpaceSummaryBase>(summaryPage);
    QCOMPARE(summary->findChild<QPlainTextEdit *>(QStringLiteral("txtEditPath"))->toPlainText(), base + root);
}

// The lists run in parallel: entry i of each describes key file i. `shown` and `current` follow
// the order of the list, which can differ from that of `files`.
void TstSpaceWizard::depotListShowsTheDepotsNames_data()
{
    // Per key file: its file name, type, the name given to the access, its address and user.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QString>("defaultFile");
    // What the list shows before its separator and creation entries; the current entry.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("current");
    QTest::newRow("the name given to the access")
        << QStringList {"MyWebDav.sakw"} << QStringList {"webdav"} << QStringList {"MyWebDav"}
        << QStringList {"dav://127.0.0.1:8080/"} << QStringList {"anna"} << "MyWebDav.sakw"
        << QStringList {"MyWebDav (WebDAV) - Default"} << 0;
    QTest::newRow("no name given: user and host")
        << QStringList {"a.sakws", "b.sakp"} << QStringList {"webdavs", "qvp"} << QStringList {"", " "}
        << QStringList {"davs://dav.example.org/remote/", "https://hosting.example/"}
        << QStringList {"anna", ""} << "b.sakp"
        << QStringList {"anna@dav.example.org (WebDAV)", "hosting.example (QVPS) - Default"} << 1;
    // The same name twice would leave the entries alike, so user and host are added to both. bert
    // comes first because the list is sorted by file name, and "(" sorts before ".", which puts
    // "Team(2).sakw" ahead of "Team.sakw".
    QTest::newRow("one name for two depots")
        << QStringList {"Team.sakw", "Team(2).sakw"} << QStringList {"webdav", "webdav"}
        << QStringList {"Team", "Team"} << QStringList {"dav://a.example/", "dav://b.example/"}
        << QStringList {"anna", "bert"} << ""
        << QStringList {QStringLiteral("Team \u2013 bert@b.example (WebDAV)"),
               QStringLiteral("Team \u2013 anna@a.example (WebDAV)")}
        << 0;
    // With no name, address or user left, the file name without its ending has to do.
    QTest::newRow("nothing but the file")
        << QStringList {"Old Depot.sakw"} << QStringList {"webdav"} << QStringList {""} << QStringList {""}
        << QStringList {""} << "" << QStringList {"Old Depot (WebDAV)"} << 0;
}

// The depot list names each depot as a person reads it; the entries still carry the key files.
void TstSpaceWizard::depotListShowsTheDepotsNames()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, types);
    QFETCH(QStringList, given);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, users);
    QFETCH(QString, defaultFile);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    CGlobalData *global = QV2GlobalData();
    const QString keys = global->getLocalSAKFileFolder(true);
    QVERIFY(QDir().mkpath(keys));
    // Files left from elsewhere would add entries and upset the positions and counts compared
    // below.
    for (const QFileInfo &old : QDir(keys).entryInfoList(QDir::Files))
        QVERIFY(QFile::remove(old.absoluteFilePath()));
    for (int i = 0; i < files.size(); ++i) {
        CServerAccessKeyFile key(keys + files.at(i));
        key.setType(CServerAccessKeyFile::spaceServerTypeByString(types.at(i)));
        key.setVersion(global->getSAKFileVersion());
        // The file name serves as the depot's ID, which makes it different for each key file of a
        // row.
        key.setGlobalDepotID(files.at(i).toLatin1());
        key.setHostName(given.at(i));
        key.setHostUrl(addresses.at(i));
        key.setUserName(users.at(i));
        key.setPassword(QStringLiteral("secret"));
        key.setCryptUserName(global->getLocalUserName());
        key.setCryptPassPhrase(global->getQuorvexMasterPassPhrase());
        QVERIFY(key.save(true, true));
    }
    // The default depot is stored with its full path, while the table names the file alone.
    CIniFileSettings::instance()->setDefaultDepotFile(defaultFile.isEmpty() ? QString() : keys + defaultFile);
    QComboBox depots;
    QComboBox versions;
    CSpaceDepotChoice choice(&depots, &versions, nullptr);
    choice.readInDepotFiles();
    QStringList texts;
    QStringList data;
    // Reads just the depot entries at the top. The separator and the creation entries that follow
    // are covered by the count below.
    for (int i = 0; i < shown.size(); ++i) {
        texts << depots.itemText(i);
        data << depots.itemData(i).toString();
    }
    QCOMPARE(texts, shown);
    // The key files keep their names, and the entries carry them.
    QStringList sorted = files;
    sorted.sort();
    // The entries carry the bare file name, without the folder, and in sorted order.
    QCOMPARE(data, sorted);
    QCOMPARE(QDir(keys).entryList(QDir::Files, QDir::Name), sorted);
    // The 3 are the separator and the two creation entries.
    QCOMPARE(depots.count(), shown.size() + 3);
    QCOMPARE(depots.currentIndex(), current);
    // The setting and the key folder are shared with the other test functions, so both are put
    // back to empty.
    CIniFileSettings::instance()->setDefaultDepotFile(QString());
    for (const QString &file : qAsConst(files))
        QVERIFY(QFile::remove(keys + file));
}

void TstSpaceWizard::summaryShowsResultEscaped_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("shown");
    QTest::newRow("success") << true << ""
                             << ""
                             << "<b>Space erfolgreich auf Server angelegt</b>";
    QTest::newRow("markup in the server's text")
        << false << "<img src=x>full"
        << ""
        << "<b>Es ist ein Fehler aufgetreten:</b> &lt;img src=x&gt;full";
    // The %1 in the error is replaced by the second piece of the owner: "anna::b<o>b::reg" gives
    // "b<o>b". The inserted piece has to be escaped as well as the text around it, since the
    // status is shown as markup.
    QTest::newRow("owner filled in") << false << "ask %1"
                                     << "anna::b<o>b::reg"
                                     << "<b>Es ist ein Fehler aufgetreten:</b> ask b&lt;o&gt;b";
}

void TstSpaceWizard::summaryShowsResultEscaped()
{
    QFETCH(bool, success);
    QFETCH(QString, error);
    QFETCH(QString, owner);
    QFETCH(QString, shown);
    // A registered device, which is offered to invite members once the space is made.
    QV2GlobalData()->setRegServerDeviceID(17);
    CSpaceSummaryNew summary(nullptr);
    summary.onSetSpaceDataSummaryInSum(
        QStringLiteral("<b>Sp</b>"), QStringLiteral("/p/"), QStringLiteral("h"), owner);
    // Puts the summary into its waiting state: Next stays off until onCreatedSpace() brings the
    // result.
    summary.initPage();
    QVERIFY(summary.isConnecting());
    QVERIFY(!summary.ui().pshBtnNext->isEnabled());
    summary.onCreatedSpace(success, error);
    QCOMPARE(summary.statusText(), shown);
    // The name set above holds tags. With the plain text format they appear as typed instead of
    // making the name bold.
    QCOMPARE(summary.ui().lbSpaceName->textFormat(), Qt::PlainText);
    // The invitation button needs a space that was made, while Next is switched on in both cases
    // so that the user can finish.
    QCOMPARE(summary.ui().pshBtnClose->isEnabled(), success);
    QVERIFY(summary.ui().pshBtnNext->isEnabled());
    QVERIFY(!summary.isConnecting());
}

void TstSpaceWizard::summaryOffersInvitationsWithARegistrationServer_data()
{
    QTest::addColumn<uint>("device");
    QTest::newRow("registered") << 17u;
    QTest::newRow("local account") << 0u;
}

void TstSpaceWizard::summaryOffersInvitationsWithARegistrationServer()
{
    QFETCH(uint, device);
    QV2GlobalData()->setRegServerDeviceID(device);
    const bool server = device != 0;
    CSpaceSummaryNew summary(nullptr);
    summary.onSetSpaceDataSummaryInSum(
        QStringLiteral("Sp"), QStringLiteral("/p/"), QStringLiteral("h"), QString());
    // The summary has to be on the screen first, as isVisible() is false for any child of a window
    // that is not shown.
    summary.show();
    QVERIFY(QTest::qWaitForWindowExposed(&summary));
    summary.initPage();
    summary.onCreatedSpace(true, QString());
    // "Invite members" goes through the registration server: a local account is not offered it.
    QCOMPARE(summary.ui().pshBtnClose->isVisible(), server);
    QCOMPARE(summary.ui().pshBtnClose->isEnabled(), server);
    QVERIFY(summary.ui().pshBtnNext->isVisible() && summary.ui().pshBtnNext->isEnabled());
    // The focus goes to the invitation button if it is offered and to Next otherwise, so a key
    // press does not end up on a hidden button.
    QCOMPARE(summary.focusWidget(),
        server ? static_cast<QWidget *>(summary.ui().pshBtnClose)
               : static_cast<QWidget *>(summary.ui().pshBtnNext));
}

void TstSpaceWizard::summaryDots()
{
    CSpaceSummaryNew summary(nullptr);
    summary.initPage();
    // A timer event with an ID that is not the summary's own. It must be passed over: the progress
    // text stays empty instead of gaining a dot.
    QTimerEvent other(123456);
    QCoreApplication::sendEvent(&summary, &other);
    QCOMPARE(summary.ui().lblHostConnectionProgress->text(), QString());
    summary.onCreatedSpace(true, QString());
    QVERIFY(!summary.isConnecting());
}

// The wanted piece is the second one between the "::" dividers. "::x::y" splits into an empty
// piece, "x" and "y", which gives "x"; "anna" has no second piece and gives an empty text.
void TstSpaceWizard::ownerSuffix_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("three pieces") << "a::b::c"
                                  << "b";
    QTest::newRow("two pieces") << "anna::reg"
                                << "reg";
    QTest::newRow("leading divider") << "::x::y"
                                     << "x";
    QTest::newRow("trailing divider") << "anna::"
                                      << "";
    QTest::newRow("none") << "anna"
                          << "";
}

void TstSpaceWizard::ownerSuffix()
{
    QFETCH(QString, owner);
    QFETCH(QString, suffix);
    QCOMPARE(CSpaceSummaryBase::ownerSuffix(owner), suffix);
}

void TstSpaceWizard::pathCheck_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reasonStart");
    const QString root = QStringLiteral("/a/Sp/");
    // The path has no separator at the end while the root has one; they must still count as the
    // same folder.
    QTest::newRow("the root itself") << "/a/Sp" << true << false << "Der ausgewaehlte Ordner wird bereits";
    QTest::newRow("inside the root") << "/a/Sp/x" << false << false << "Der zu Ueberwachende Ordner";
    // "/a/Sp2" begins with "/a/Sp" but is another folder. The comparison has to include the
    // separator, or this sibling would be refused.
    QTest::newRow("a sibling sharing the prefix") << "/a/Sp2" << true << true << "";
    // Letter case counts: "/a/sp" is a different folder from "/a/Sp".
    QTest::newRow("other letter case") << "/a/sp" << true << true << "";
    QTest::newRow("holding a space") << "/a" << true << false << "Der ausgewaehlte Ordner darf keine Spaces";
    // The same path as in the row above, accepted because `existing` is false: a parent that holds
    // spaces may get a new one beside them, but may not become a space itself.
    QTest::newRow("holding a space, new folder") << "/a" << false << true << "";
}

void TstSpaceWizard::pathCheck()
{
    QFETCH(QString, path);
    QFETCH(bool, existing);
    QFETCH(bool, accepted);
    QFETCH(QString, reasonStart);
    QString reason;
    // The roots are passed in, so the rule is tested without any space having been set up. A path
    // is accepted only if it gets past both roots.
    QCOMPARE(CController::checkPathAgainstRoots(
                 path, {QStringLiteral("/a/Sp/"), QStringLiteral("/b/")}, existing, reason),
        accepted);
    // `reason` is filled only for a refusal; an accepted path must leave it empty.
    if (accepted)
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.startsWith(reasonStart), qPrintable(reason));
}

void TstSpaceWizard::invitationRecord()
{
    CController &controller = *m_Controller;
    QSignalSpy finished(&controller, &CController::onControllerFinished);
    // The password alone decides the type: a text gives the encrypted invitation, and an empty one
    // goes back to the plain invitation.
    controller.onSetPassword(QStringLiteral("geheim"));
    QCOMPARE(controller.invitationData().getInvitationType(), INV_TYPE_INVITE_ENCRYPTED);
    controller.onSetPassword(QString());
    QCOMPARE(controller.invitationData().getInvitationType(), INV_TYPE_INVITE);
    controller.onSetMessage(QStringLiteral("Hallo"));
    // No member has been added yet, so finishing the member wizard must not send an invitation.
    // After onAddMember() the same call does.
    controller.onMemberWizardFinished();
    QCOMPARE(finished.count(), 0);
    controller.onAddMember(CMemberInviteDataWrapper());
    controller.onMemberWizardFinished();
    QCOMPARE(finished.count(), 1);
    // The signal carries the whole record, including the message set before the member was added.
    QCOMPARE(finished.at(0).at(0).value<CInvitationData>().getMessage(), QStringLiteral("Hallo"));
    // Cancelling drops the members and sets the type back, so the next invitation does not start
    // with what this one left.
    controller.onCancelMemberWizard();
    QCOMPARE(controller.invitationData().getMemberCount(), 0);
    QCOMPARE(controller.invitationData().getInvitationType(), INV_TYPE_INVITE);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no global spaceID for space")));
    // No space has the ID 777 here. The warning is expected, the global ID stays empty and the
    // local ID is kept all the same.
    controller.onSetSpaceInfo(QStringLiteral("Nowhere"), 777);
    QCOMPARE(controller.invitationData().getGlobalSpaceID(), QString());
    QCOMPARE(controller.invitationData().getLocalSpaceID(), 777u);
}

void TstSpaceWizard::bannerIsLockedDown()
{
    CSpaceWizType page(nullptr);
    QWebView *view = page.webView();
    QVERIFY(view);
    QWebSettings *settings = view->page()->settings();
    QVERIFY(!settings->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(!settings->testAttribute(QWebSettings::PluginsEnabled));
    QVERIFY(!settings->testAttribute(QWebSettings::JavaEnabled));
    QVERIFY(!settings->testAttribute(QWebSettings::LocalStorageEnabled));
    QVERIFY(!settings->testAttribute(QWebSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!settings->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));
    // With this policy QtWebKit emits linkClicked() for a link instead of loading it into the
    // view.
    QCOMPARE(view->page()->linkDelegationPolicy(), QWebPage::DelegateAllLinks);
    // A click reaches the wizard as a signal, the view stays where it is.
    QSignalSpy clicked(&page, &CWizardPageBase::doAdvertisementClicked);
    // Emitted by hand in place of a real click, so nothing needs to be loaded into the view.
    emit view->linkClicked(QUrl(QStringLiteral("https://example.org/offer")));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.org/offer")));
    page.onShowBanner(false);
    // The page itself was not shown, so isVisible() would be false in any case. isHidden() tells
    // that the view was really switched off.
    QVERIFY(view->isHidden());
}

QTEST_MAIN(TstSpaceWizard)
#include "tst_spacewizard.moc"
