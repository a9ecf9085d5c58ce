// The member invitation wizard on an offscreen display: invitees as typed (fixed text, e-mail
// check), who each row is, the rights menu offering only rights wholly within the user's own,
// Send only with the invite right, the password, the space choice filter, and the controller's
// record of the invitation.
#include "TestSupport.h"
#include "UserHome.h"

#include "IniFile/CGlobalData.h"
#include "SettingsServices.h"
#include "app/CHostingSpaceRequest.h"
#include "gui/dialogs/CModalPrompt.h"
#include "spaceWizard/CController.h"
#include "spaceWizard/CDialogMembersInvite.h"
#include "spaceWizard/CMemberWizardSideWindow.h"
#include "spaceWizard/CWizardDepotEditor.h"
#include "spaceWizard/MemberInviteWizard.h"

#include <QActionGroup>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

const int cRead = 1;
const int cReadWrite = 1345;
const int cSuperUser = 1875;
const int cAdministrator = 2047;
const quint32 cSpace = 7;

} // namespace

class TstMemberWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entriesAsTyped_data();
    void entriesAsTyped();
    void whoEachRowIs_data();
    void whoEachRowIs();
    void rightsMenuOffersOnlyOwnRights_data();
    void rightsMenuOffersOnlyOwnRights();
    void aRightAboveOwnCannotBeSet();
    void sendHandsOverInOrder();
    void sendWithoutInviteRightHandsNothing();
    void startWithoutInviteRightRefuses();
    void passwordDecidesCompleteness();
    void removeRow();
    void threeInviteesShowWhole();
    void spaceChoiceOffersOnlyInvitableSpaces();
    void controllerRecordsTheInvitation();
    void userListBesideTheWizard();

private:
    void start(int ownRights);

    TestSupport::TempDir m_Dir;
    std::unique_ptr<MemberInviteWizard> m_Wizard;
    QMap<QString, int> m_Members;
    int m_OwnRights = cAdministrator;
    QStringList m_Messages;
};

void TstMemberWizard::initTestCase()
{
    TestSupport::redirectHome(m_Dir);
    CGlobalData *global = QV2GlobalData();
    global->setLocalUserName(QStringLiteral("anna"));
    global->setLocalUserEmail(QStringLiteral("anna@example.org"));
    CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
        m_Messages << request.title + '|' + request.text;
        return QMessageBox::Ok;
    });
    CInvitableSpaceProxy::setRightsSource(
        [this](unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights) {
            rights = QFlags<CRightMap::ERightFlag>(spaceID == cSpace ? m_OwnRights : int(spaceID));
            return true;
        });
    CMemberRightsSource::setMemberRights(
        [this](unsigned int, const QString &name, QFlags<CRightMap::ERightFlag> &rights) {
            if (!m_Members.contains(name))
                return false;
            rights = QFlags<CRightMap::ERightFlag>(m_Members.value(name));
            return true;
        });
}

void TstMemberWizard::init()
{
    m_Messages.clear();
    m_Members.clear();
    m_OwnRights = cAdministrator;
    m_Wizard.reset(new MemberInviteWizard);
}

void TstMemberWizard::cleanup()
{
    m_Wizard.reset();
}

void TstMemberWizard::start(int ownRights)
{
    m_OwnRights = ownRights;
    // The controller's answer to the space: the page learns its id.
    connect(
        m_Wizard.get(), &MemberInviteWizard::setSpaceInfo, m_Wizard.get(), [this](QString name, quint32 id) {
            CInvitationData data(INV_TYPE_INVITE);
            data.setSpaceName(name);
            data.setLocalSpaceID(id);
            emit m_Wizard->onSetSpaceSubtitleInInvite(data);
        });
    m_Wizard->startWizard(QPoint(300, 300), QStringLiteral("Fotos"), cSpace, false, nullptr);
}

void TstMemberWizard::entriesAsTyped_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("messages");
    QTest::newRow("a repeat in other case") << QStringList {"bert", "BERT"} << QStringList {"bert"} << 0;
    QTest::newRow("a dot is a dot") << QStringList {"abc", "a.c"} << QStringList {"abc", "a.c"} << 0;
    QTest::newRow("a pattern is a name") << QStringList {"bert", ".*"} << QStringList {"bert", ".*"} << 0;
    QTest::newRow("placeholder and empty") << QStringList {"User to invite", ""} << QStringList {} << 0;
    QTest::newRow("e-mail") << QStringList {"carl@example.org"} << QStringList {"carl@example.org"} << 0;
    QTest::newRow("e-mail without dotted domain") << QStringList {"carl@example"} << QStringList {} << 1;
    QTest::newRow("e-mail to an address literal")
        << QStringList {"carl@[10.0.0.255]"} << QStringList {"carl@[10.0.0.255]"} << 0;
    QTest::newRow("e-mail to a bad literal") << QStringList {"carl@[10.0.0.256]"} << QStringList {} << 1;
    QTest::newRow("the right's name") << QStringList {"bert", "SuperUser", "Entfernen"}
                                      << QStringList {"bert", "SuperUser", "Entfernen"} << 0;
}

void TstMemberWizard::entriesAsTyped()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, rows);
    QFETCH(int, messages);
    start(cAdministrator);
    MemberInviteWizardPage *page = m_Wizard->page();
    for (const QString &entry : entries) {
        page->form().lnEdtFind->setText(entry);
        page->form().pshBtnAdd->click();
        QCOMPARE(page->form().lnEdtFind->text(), QStringLiteral("User to invite"));
    }
    QStringList got;
    for (int row = 0; row < page->form().tblWidgetUsersInvite->rowCount(); ++row)
        got << page->form().tblWidgetUsersInvite->item(row, 0)->text();
    QCOMPARE(got, rows);
    QCOMPARE(m_Messages.size(), messages);
    if (messages)
        QVERIFY(m_Messages.at(0).startsWith(QStringLiteral("EMail check|EMail is invalid.")));
}

void TstMemberWizard::whoEachRowIs_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("memberRights");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("changeable");
    QTest::newRow("new invitee") << "bert" << 0 << "SuperUser"
                                 << "Click to change rights" << true;
    QTest::newRow("own name") << "ANNA" << 0 << "Administrator"
                              << "Own rights not editable" << false;
    QTest::newRow("own address") << "Anna@Example.org" << 0 << "Administrator"
                                 << "Own rights not editable" << false;
    QTest::newRow("administrator") << "carl" << cAdministrator << "Administrator"
                                   << "Die Rechte des Admins koennnen nicht veraendert werden" << false;
    QTest::newRow("member") << "dora" << cReadWrite << "Read / Write"
                            << "Mitglied bereits mit diesem Recht in diesem Space" << false;
}

void TstMemberWizard::whoEachRowIs()
{
    QFETCH(QString, entry);
    QFETCH(int, memberRights);
    QFETCH(QString, right);
    QFETCH(QString, tip);
    QFETCH(bool, changeable);
    if (memberRights)
        m_Members.insert(entry, memberRights);
    start(cAdministrator);
    MemberInviteWizardPage *page = m_Wizard->page();
    QVERIFY(page->addUser(entry));
    const QTableWidgetItem *cell = page->form().tblWidgetUsersInvite->item(0, 1);
    QCOMPARE(cell->text(), right);
    QCOMPARE(cell->toolTip(), tip);
    QCOMPARE(cell->font().underline(), changeable);
}

void TstMemberWizard::rightsMenuOffersOnlyOwnRights_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("administrator") << cAdministrator
                                   << QStringList {"Read", "Read / Write", "SuperUser", "Administrator"};
    QTest::newRow("super user") << cSuperUser << QStringList {"Read", "Read / Write", "SuperUser"};
    // A right whose value is smaller but holds a bit the user lacks is not offered.
    QTest::newRow("read and invite only") << (cRead | 2) << QStringList {"Read"};
    QTest::newRow("own bits, not a subset of a bigger right") << (cSuperUser & ~cReadWrite) << QStringList {};
}

void TstMemberWizard::rightsMenuOffersOnlyOwnRights()
{
    QFETCH(int, own);
    QFETCH(QStringList, offered);
    start(own | 2);
    MemberInviteWizardPage *page = m_Wizard->page();
    m_OwnRights = own;
    QStringList got;
    for (QAction *action : page->offeredRights())
        got << action->text();
    QCOMPARE(got, offered);
}

void TstMemberWizard::aRightAboveOwnCannotBeSet()
{
    start(cSuperUser);
    MemberInviteWizardPage *page = m_Wizard->page();
    QVERIFY(page->addUser(QStringLiteral("bert")));
    page->form().tblWidgetUsersInvite->selectRow(0);
    QAction *admin = nullptr;
    QAction *read = nullptr;
    for (QAction *action : page->rightsMenu()->actions()) {
        if (action->text() == QLatin1String("Administrator"))
            admin = action;
        if (action->text() == QLatin1String("Read"))
            read = action;
    }
    QVERIFY(admin && read);
    page->onSetRight(admin);
    QCOMPARE(page->form().tblWidgetUsersInvite->item(0, 1)->text(), QStringLiteral("SuperUser"));
    page->form().tblWidgetUsersInvite->selectRow(0);
    page->onSetRight(read);
    QCOMPARE(page->form().tblWidgetUsersInvite->item(0, 1)->text(), QStringLiteral("Read"));
}

void TstMemberWizard::sendHandsOverInOrder()
{
    start(cAdministrator);
    MemberInviteWizardPage *page = m_Wizard->page();
    QStringList order;
    connect(page, &MemberInviteWizardPage::giveMessageData, this,
        [&order](QString m) { order << "message " + m.left(9); });
    connect(page, &MemberInviteWizardPage::givePasswordData, this,
        [&order](QString p) { order << "password " + p; });
    connect(page, &MemberInviteWizardPage::giveData, this, [&order](CMemberInviteDataWrapper d) {
        order << QStringLiteral("invitee %1%2 %3").arg(d.getUserName(), d.getEMail()).arg(int(d.getRights()));
    });
    connect(page, &MemberInviteWizardPage::closeWizard, this, [&order] { order << "close"; });
    QVERIFY(page->addUser(QStringLiteral("bert")));
    QVERIFY(page->addUser(QStringLiteral("carl@example.org")));
    page->form().checkBoxPassword->setChecked(true);
    page->form().lnEditPassword->setText(QStringLiteral("geheim"));
    QPushButton *send = m_Wizard->navButtonById(CWiz::Next);
    QCOMPARE(send->text(), QStringLiteral("Send"));
    QVERIFY(send->isEnabled());
    QSignalSpy finished(m_Wizard.get(), &QDialog::finished);
    send->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(order,
        QStringList(
            {"message From User", "password geheim", QStringLiteral("invitee bert %1").arg(cSuperUser),
                QStringLiteral("invitee carl@example.org %1").arg(cSuperUser), "close"}));
}

void TstMemberWizard::sendWithoutInviteRightHandsNothing()
{
    start(cAdministrator);
    MemberInviteWizardPage *page = m_Wizard->page();
    QVERIFY(page->addUser(QStringLiteral("bert")));
    QSignalSpy data(page, &MemberInviteWizardPage::giveData);
    QSignalSpy closed(page, &MemberInviteWizardPage::closeWizard);
    // The rights changed while the wizard was open.
    m_OwnRights = cReadWrite;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("may not invite")));
    page->onNextClicked();
    QCOMPARE(data.count(), 0);
    QCOMPARE(closed.count(), 1);
}

void TstMemberWizard::startWithoutInviteRightRefuses()
{
    QSignalSpy rights(m_Wizard.get(), &MemberInviteWizard::giveRightMenu);
    QSignalSpy finished(m_Wizard.get(), &QDialog::finished);
    start(cReadWrite);
    QCOMPARE(rights.count(), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), -1);
    QCOMPARE(m_Messages.size(), 1);
}

void TstMemberWizard::passwordDecidesCompleteness()
{
    start(cAdministrator);
    MemberInviteWizardPage *page = m_Wizard->page();
    QPushButton *send = m_Wizard->navButtonById(CWiz::Next);
    QVERIFY(!send->isEnabled());
    QVERIFY(page->addUser(QStringLiteral("bert")));
    page->onAddUser();
    QVERIFY(send->isEnabled());
    page->form().checkBoxPassword->setChecked(true);
    QVERIFY(!send->isEnabled());
    QVERIFY(page->form().lnEditPassword->isEnabled());
    page->form().lnEditPassword->setText(QStringLiteral("x"));
    QVERIFY(send->isEnabled());
    page->form().checkBoxPassword->setChecked(false);
    QVERIFY(page->form().lnEditPassword->text().isEmpty());
    QVERIFY(send->isEnabled());
}

void TstMemberWizard::removeRow()
{
    start(cAdministrator);
    MemberInviteWizardPage *page = m_Wizard->page();
    QVERIFY(page->addUser(QStringLiteral("bert")));
    QVERIFY(page->addUser(QStringLiteral("carl")));
    page->onCellClicked(0, 2);
    QCOMPARE(page->form().tblWidgetUsersInvite->rowCount(), 1);
    QCOMPARE(page->form().tblWidgetUsersInvite->item(0, 0)->text(), QStringLiteral("carl"));
    QVERIFY(page->addUser(QStringLiteral("dora")));
    QCOMPARE(page->form().tblWidgetUsersInvite->rowCount(), 2);
}

// Three invitees fit in the list, the third one whole above its lower edge, before it scrolls.
void TstMemberWizard::threeInviteesShowWhole()
{
    start(cAdministrator);
    MemberInviteWizardPage *page = m_Wizard->page();
    for (const char *name : {"bert", "carl@example.org", "dora"})
        QVERIFY(page->addUser(QString::fromLatin1(name)));
    m_Wizard->show();
    QTableWidget *table = page->form().tblWidgetUsersInvite;
    QVERIFY(QTest::qWaitForWindowExposed(m_Wizard.get()));
    table->scrollToTop();
    const int viewport = table->viewport()->height();
    // Nothing of the page lies over the list.
    QVERIFY(page->form().txtEditNote->geometry().top() >= table->geometry().bottom());
    for (int row = 0; row < 3; ++row)
        QVERIFY2(table->visualRect(table->model()->index(row, 0)).bottom() < viewport,
            qPrintable(QStringLiteral("row %1 ends at %2 in a list %3 high")
                           .arg(row)
                           .arg(table->visualRect(table->model()->index(row, 0)).bottom())
                           .arg(viewport)));
}

void TstMemberWizard::spaceChoiceOffersOnlyInvitableSpaces()
{
    // The rights source answers the space id itself as the rights for these spaces.
    QStandardItemModel spaces;
    for (int rights : {cRead, cReadWrite, cSuperUser, cAdministrator})
        spaces.appendRow({new QStandardItem(QString::number(rights)),
            new QStandardItem(QStringLiteral("S%1").arg(rights))});
    CInvitableSpaceProxy proxy(nullptr);
    proxy.setSourceModel(&spaces);
    CDialogMembersInvite dialog(nullptr);
    dialog.setSpaceModel(&proxy, nullptr);
    QCOMPARE(dialog.form().comboBox->count(), 2);
    QCOMPARE(dialog.form().comboBox->itemText(0), QStringLiteral("S%1").arg(cSuperUser));
    QVERIFY(dialog.form().pshBtnNext->isEnabled());
    QSignalSpy chosen(&dialog, &CDialogMembersInvite::dialogNextGiveData);
    dialog.form().comboBox->setCurrentIndex(1);
    dialog.form().pshBtnNext->click();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("S%1").arg(cAdministrator));
    QCOMPARE(chosen.at(0).at(1).toUInt(), quint32(cAdministrator));
    QStandardItemModel none;
    CInvitableSpaceProxy empty(nullptr);
    empty.setSourceModel(&none);
    dialog.setSpaceModel(&empty, nullptr);
    QVERIFY(!dialog.form().pshBtnNext->isEnabled());
}

void TstMemberWizard::controllerRecordsTheInvitation()
{
    m_OwnRights = cAdministrator;
    CController controller(
        std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess(), nullptr, nullptr);
    QSignalSpy finished(&controller, &CController::onControllerFinished);
    QActionGroup rights(nullptr);
    for (const char *name : {"Read", "Read / Write", "SuperUser", "Administrator"})
        rights.addAction(QString::fromLatin1(name));
    controller.setRightMenu(&rights);
    QPoint pos(300, 300);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no global spaceID for space")));
    controller.showMemberWizard(pos, QStringLiteral("Fotos"), cSpace, false);
    MemberInviteWizardPage *page = controller.memberWizard()->page();
    QCOMPARE(page->spaceID(), int(cSpace));
    QCOMPARE(page->rightsMenu()->actions().size(), 4);
    QVERIFY(page->addUser(QStringLiteral("bert")));
    page->form().checkBoxPassword->setChecked(true);
    page->form().lnEditPassword->setText(QStringLiteral("geheim"));
    controller.memberWizard()->navButtonById(CWiz::Next)->click();
    QCOMPARE(finished.count(), 1);
    const CInvitationData data = finished.at(0).at(0).value<CInvitationData>();
    QCOMPARE(data.getMemberCount(), 1);
    QCOMPARE(data.getSpaceName(), QStringLiteral("Fotos"));
    QCOMPARE(data.getLocalSpaceID(), cSpace);
    QCOMPARE(data.getInvitationType(), INV_TYPE_INVITE_ENCRYPTED);
    QVERIFY(data.getMessage().startsWith(QStringLiteral("From User: anna")));
}

void TstMemberWizard::userListBesideTheWizard()
{
    QStandardItemModel users;
    for (const char *name : {"zoe", "bert", "carl"})
        users.appendRow(
            {new QStandardItem(QString::fromLatin1(name)), new QStandardItem(QStringLiteral("hidden"))});
    start(cAdministrator);
    emit m_Wizard->setModelInInviteWizard(&users);
    MemberInviteWizardPage *page = m_Wizard->page();
    CMemberWizardSideWindow *list = page->userList();
    QTreeView *tree = list->form().treeViewMemberWizardSideWindow;
    QCOMPARE(tree->model(), &users);
    QVERIFY(tree->isColumnHidden(1));
    // A second model does not replace the first.
    QStandardItemModel other;
    page->onSetModelInInviteWizard(&other);
    QCOMPARE(tree->model(), &users);

    QVERIFY(page->sidePanel()->isHidden());
    page->form().pshBtnUserlist->click();
    QVERIFY(!page->sidePanel()->isHidden());
    QCOMPARE(page->form().pshBtnUserlist->text(), QStringLiteral("Userlist <<"));
    QCOMPARE(page->sidePanel()->geometry().left(), m_Wizard->frameGeometry().right() + 1);
    // Opening sorts the list by name.
    QCOMPARE(tree->model()->index(0, 0).data().toString(), QStringLiteral("bert"));
    QCOMPARE(tree->model()->index(2, 0).data().toString(), QStringLiteral("zoe"));

    // A click puts the name into the find field; a double click adds the user, and the click
    // reported after it changes nothing.
    const QModelIndex bert = users.index(0, 0);
    page->onPopUpActivated(bert);
    QCOMPARE(page->form().lnEdtFind->text(), QStringLiteral("bert"));
    tree->selectionModel()->select(bert, QItemSelectionModel::ClearAndSelect);
    emit list->activatedTreeView(bert);
    emit list->clickedSideBar(bert);
    QCOMPARE(page->form().tblWidgetUsersInvite->rowCount(), 1);
    QCOMPARE(page->form().tblWidgetUsersInvite->item(0, 0)->text(), QStringLiteral("bert"));
    QCOMPARE(page->form().lnEdtFind->text(), QStringLiteral("User to invite"));
    QVERIFY(list->getSelectedIndexes().isEmpty());

    // Cancel hides the list at once; the next start shows it again as the user left it.
    m_Wizard->navButtonById(CWiz::Cancel)->click();
    QVERIFY(page->sidePanel()->isHidden());
    m_Wizard->startWizard(QPoint(300, 300), QStringLiteral("Fotos"), cSpace, false, &users);
    QVERIFY(!page->sidePanel()->isHidden());
}

QTEST_MAIN(TstMemberWizard)
#include "tst_memberwizard.moc"
