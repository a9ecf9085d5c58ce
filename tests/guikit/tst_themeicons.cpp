// The desktop theme's icons in place of the shipped pictures: the table that names them, the
// forms' tool bars and buttons that show them once shown, the icon provider that hands them out,
// and the shipped pictures wherever the theme is missing.
#include "QV2DataModules/CQuorvexIcons.h"
#include "QV2DataModules/CThemeIcons.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ui_frmAdminPanel.h"
#include "ui_frmQuorvexMain.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QSet>
#include <QStackedWidget>
#include <QtTest>

namespace {

// The theme scripts/install-deps.sh installs, and one no machine has.
const QString cInstalled = QStringLiteral("Adwaita");
const QString cMissing = QStringLiteral("qv-no-such-theme");

// Both image helpers convert to the same format because QImage counts images of different formats
// as unequal, even with the same pixels. A resource that is missing or cannot be decoded gives a
// null image.
QImage shippedImage(const QString &resource)
{
    return QImage(resource).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// An icon may return a smaller pixmap than asked for, so callers that want an exact match pass the
// shipped picture's own size.
QImage imageOf(const QIcon &icon, const QSize &size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The icon of a named action or tool button of the shown forms.
QIcon formIcon(QWidget *main, QWidget *settings, const QString &object)
{
    // The main window is searched before the settings, and actions before buttons; findChild looks
    // through all levels below the form.
    for (QWidget *form : {main, settings}) {
        if (auto *action = form->findChild<QAction *>(object))
            return action->icon();
        if (auto *button = form->findChild<QAbstractButton *>(object))
            return button->icon();
    }
    // A name found in neither form gives a null icon, which has an empty name and no image.
    return QIcon();
}

} // namespace

// Checks the mapping from shipped pictures to theme names from the bare table up to the shown
// forms. The theme name is global state in QIcon: init puts the installed theme back before each
// row, and the tests for a missing theme switch it before they build anything. The forms are built
// anew for each row, since showing them is what swaps their pictures.
class TstThemeIcons : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Home;

    // Not a slot, so Qt Test does not run it as a test. Two _data slots call it, which keeps the
    // themed and the fallback case on the same rows.
    void formRows();

private slots:
    void initTestCase();
    void init();
    void mapping_data();
    void mapping();
    void everyEntryIsShippedAndThemed();
    void formIcons_data();
    void formIcons();
    void formPictures_data();
    void formPictures();
    void providerIcons_data();
    void providerIcons();
    void missingThemeShowsShipped_data();
    void missingThemeShowsShipped();
    void missingThemeProviderIsShipped();
};

void TstThemeIcons::initTestCase()
{
    QVERIFY(m_Home.isValid());
    TestDatabase::useHome(m_Home.path());
    // The offscreen platform names no theme: the program picks the installed one.
    Icons::ensureIconTheme();
    // The tests are written for this one theme, so a machine where another is picked stops here
    // and skips them all.
    QCOMPARE(QIcon::themeName(), cInstalled);
}

// Runs before each row of each test, which undoes the missing theme a previous test may have left
// set.
void TstThemeIcons::init()
{
    QIcon::setThemeName(cInstalled);
}

void TstThemeIcons::mapping_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("theme");
    // The resource path serves as the row's name too, so a failure names the picture.
    const auto row = [](const char *resource, const char *theme) {
        QTest::newRow(resource) << QString::fromLatin1(resource) << QString::fromLatin1(theme);
    };
    row(":/toolbar/icons/buttons/toolbar/create_space.png", "folder-new");
    row(":/toolbar/icons/buttons/toolbar/invite.png", "mail-send");
    row(":/toolbar/icons/buttons/toolbar/sync.png", "view-refresh");
    row(":/toolbar/icons/buttons/toolbar/invitations.png", "mail-read");
    row(":/toolbar/icons/buttons/toolbar/invitations_star.png", "mail-unread");
    row(":/toolbar/icons/buttons/toolbar/details.png", "document-properties");
    row(":/toolbar/icons/buttons/toolbar/server.png", "network-server");
    row(":/toolbar/icons/buttons/toolbar/settings.png", "preferences-system");
    row(":/searchfilter/icons/buttons/searchfilter/search_default.png", "edit-find");
    row(":/searchfilter/icons/buttons/searchfilter/search_default_menu.png", "system-search");
    row(":/statusbar/icons/buttons/statusBar/messages_normal_on.png", "mail-unread");
    // Several pictures may share one theme name: this one and the tool bar's invitations both
    // become mail-read.
    row(":/statusbar/icons/buttons/statusBar/messages_normal_off.png", "mail-read");
    row(":/statusbar/icons/buttons/statusBar/spaces_selected_on.png", "folder-remote");
    row(":/statusbar/icons/buttons/statusBar/uploads.png", "go-up");
    row(":/misc/icons/buttons/misc/cross.png", "window-close");
    row(":/folders/icons/folders/trash.png", "user-trash");
    row(":/images/icons/images/information.png", "dialog-information");
    row(":/images/icons/images/delete.png", "edit-delete");
    row(":/tray/icons/images/tray/sync_offline.png", "network-offline");
    // what the theme cannot tell: the program's own picture, its states, the file families
    row(":/images/icons/images/logo/quorvex_icon.png", "");
    // An empty name means that the picture has no counterpart in the theme and stays as shipped.
    row(":/tray/icons/images/tray/sync_online.png", "");
    row(":/spaces/icons/spaces/error.png", "");
    row(":/users/icons/users/invited.png", "");
    row(":/files/icons/files/quorvex/red_pdf.png", "");
    // The whole path decides, not the file name: the longer path to a sync.png above is mapped,
    // this one is not.
    row(":/toolbar/sync.png", "");
}

void TstThemeIcons::mapping()
{
    QFETCH(QString, resource);
    QFETCH(QString, theme);
    QCOMPARE(Icons::themeIconName(resource), theme);
}

void TstThemeIcons::everyEntryIsShippedAndThemed()
{
    const QVector<Icons::SThemeIcon> table = Icons::themeIconTable();
    // Guards against an empty or truncated table, with which the loop would pass without checking
    // much.
    QVERIFY(table.size() > 50);
    QSet<QString> resources;
    for (const Icons::SThemeIcon &entry : table) {
        const QString resource = QString::fromLatin1(entry.resource);
        const QString name = QString::fromLatin1(entry.theme);
        // A picture listed twice would leave it open which of its theme names applies.
        QVERIFY2(!resources.contains(resource), entry.resource);
        resources.insert(resource);
        QVERIFY2(QFile::exists(resource), entry.resource);
        // Looks in the theme that init has set, so each name in the table has to exist there.
        QVERIFY2(QIcon::hasThemeIcon(name), entry.theme);
        // Existing is not enough; the file must also decode as an image.
        QVERIFY2(!shippedImage(resource).isNull(), entry.resource);
    }
}

// Each row pairs an object name in one of the two forms with the shipped picture it carries. The
// name is also the row's name, so it may appear once, while a picture may repeat, as for the two
// side bar actions.
void TstThemeIcons::formRows()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("resource");
    const auto row = [](const char *object, const char *resource) {
        QTest::newRow(object) << QString::fromLatin1(object) << QString::fromLatin1(resource);
    };
    // the main window's tool bar and its filters
    row("actnSpaceInviteMember", ":/toolbar/icons/buttons/toolbar/invite.png");
    row("actnSpaceCreate", ":/toolbar/icons/buttons/toolbar/create_space.png");
    row("actnSyncNow", ":/toolbar/icons/buttons/toolbar/sync.png");
    row("actnShowInvitationList", ":/toolbar/icons/buttons/toolbar/invitations.png");
    row("actnGUISideBarShow", ":/toolbar/icons/buttons/toolbar/details.png");
    row("actnGUISideBarHide", ":/toolbar/icons/buttons/toolbar/details.png");
    row("actnMessageSearchAll", ":/searchfilter/icons/buttons/searchfilter/search.png");
    row("actnMessageSearchError", ":/images/icons/images/error.png");
    row("actnMessageSearchDownload", ":/files/icons/files/quorvex/download_default.png");
    // the settings' tool buttons
    row("tBtnProfile", ":/toolbar/icons/buttons/toolbar/profile.png");
    row("tBtnRegistration", ":/toolbar/icons/buttons/toolbar/registration.png");
    row("tBtnDepots", ":/toolbar/icons/buttons/toolbar/server.png");
    row("tBtnPermissions", ":/toolbar/icons/buttons/toolbar/rights.png");
    row("tBtnProxy", ":/toolbar/icons/buttons/toolbar/proxy_server.png");
    row("tBtnOptions", ":/toolbar/icons/buttons/toolbar/settings.png");
}

void TstThemeIcons::formIcons_data()
{
    formRows();
}

void TstThemeIcons::formIcons()
{
    QFETCH(QString, object);
    QFETCH(QString, resource);
    QMainWindow main;
    Ui::frmQuorvexMain mainUi;
    mainUi.setupUi(&main);
    QDialog settings;
    Ui::frmAdminPanel settingsUi;
    settingsUi.setupUi(&settings);
    // Before they are shown the forms carry the shipped pictures, as the forms name them.
    QVERIFY(formIcon(&main, &settings, object).name().isEmpty());
    // Showing the forms triggers the swap to the theme's icons.
    main.show();
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    // Fetched again because the swap sets a new icon on the object; one taken before show would
    // still be the shipped one.
    const QIcon icon = formIcon(&main, &settings, object);
    QCOMPARE(icon.name(), Icons::themeIconName(resource));
    // A matching name does not prove that anything else is drawn, so the pixels have to differ as
    // well.
    QVERIFY(imageOf(icon, QSize(24, 24)) != imageOf(QIcon(resource), QSize(24, 24)));
}

void TstThemeIcons::formPictures_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("resource");
    // the settings pages' head pictures; "S" and "P" stand for several pictures alike
    QTest::newRow("lblOptions") << "lblOptions"
                                << ":/dialogs/icons/images/dialogs/settings.png";
    QTest::newRow("lblProfile") << "lblProfile"
                                << ":/dialogs/icons/images/dialogs/profile.png";
    QTest::newRow("lblPermissions") << "lblPermissions"
                                    << ":/dialogs/icons/images/dialogs/rights.png";
    QTest::newRow("lblEditProxys") << "lblEditProxys"
                                   << ":/dialogs/icons/images/dialogs/proxy_server.png";
}

void TstThemeIcons::formPictures()
{
    QFETCH(QString, object);
    QFETCH(QString, resource);
    QDialog settings;
    Ui::frmAdminPanel settingsUi;
    settingsUi.setupUi(&settings);
    auto *label = settings.findChild<QLabel *>(object);
    // Ends the test before the pointer is used if the form has no such label.
    QVERIFY(label);
    const QImage shipped = shippedImage(resource);
    // Before the form is shown, the label must carry the shipped picture unchanged, or the later
    // difference would prove nothing.
    QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(shipped.format()), shipped);
    // The page with the picture on top, as choosing it shows it.
    for (QWidget *page = label; page && page != &settings; page = page->parentWidget())
        if (auto *pages = qobject_cast<QStackedWidget *>(page->parentWidget()))
            pages->setCurrentWidget(page);
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    // Holds because the loop above made each enclosing page the current one; a stacked widget
    // hides its other pages.
    QVERIFY(label->isVisible());
    const QImage themed
        = Icons::themedPixmap(resource, QPixmap(resource)).toImage().convertToFormat(shipped.format());
    // The themed picture takes the size of the shipped one, so the swap does not shift the page's
    // layout.
    QCOMPARE(themed.size(), shipped.size());
    // If the theme gave nothing, themedPixmap could hand back the shipped picture and the
    // comparison below would hold without any swap.
    QVERIFY(themed != shipped);
    QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(shipped.format()), themed);
}

void TstThemeIcons::providerIcons_data()
{
    QTest::addColumn<unsigned int>("id");
    QTest::addColumn<QString>("theme");
    // The IDs come from several enums and are cast to unsigned to fit one column.
    QTest::newRow("toolbar sync") << unsigned(Icons::Toolbar::SYNC) << QStringLiteral("view-refresh");
    QTest::newRow("toolbar invitations star")
        << unsigned(Icons::Toolbar::INVITATIONS_STAR) << QStringLiteral("mail-unread");
    QTest::newRow("statusbar users") << unsigned(Icons::Statusbar::USERS) << QStringLiteral("system-users");
    QTest::newRow("folders default") << unsigned(Icons::Folders::DEFAULT) << QStringLiteral("folder");
    QTest::newRow("tray offline") << unsigned(Icons::Tray::SYNC_OFFLINE) << QStringLiteral("network-offline");
    QTest::newRow("tray online stays") << unsigned(Icons::Tray::SYNC_ONLINE) << QString();
    QTest::newRow("spaces error stays") << unsigned(Icons::Spaces::ERROR) << QString();
}

void TstThemeIcons::providerIcons()
{
    QFETCH(unsigned int, id);
    QFETCH(QString, theme);
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    // IDs of all the families go through the Files enum here, so the provider has to tell pictures
    // apart by the number, not by the enum type.
    QCOMPARE(icons->getIcon(Icons::Files::_QRCIDFiles_(id)).name(), theme);
}

void TstThemeIcons::missingThemeShowsShipped_data()
{
    formRows();
}

void TstThemeIcons::missingThemeShowsShipped()
{
    QFETCH(QString, object);
    QFETCH(QString, resource);
    // Set before the forms are built and shown, since the swap on showing looks at the current
    // theme.
    QIcon::setThemeName(cMissing);
    QMainWindow main;
    Ui::frmQuorvexMain mainUi;
    mainUi.setupUi(&main);
    QDialog settings;
    Ui::frmAdminPanel settingsUi;
    settingsUi.setupUi(&settings);
    main.show();
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    const QIcon icon = formIcon(&main, &settings, object);
    // An empty name shows that the icon did not come from a theme; the image comparison below then
    // shows that it is the right picture.
    QVERIFY(icon.name().isEmpty());
    const QImage shipped = shippedImage(resource);
    // Rendered at the shipped picture's own size, so no scaling blurs the comparison.
    QCOMPARE(imageOf(icon, shipped.size()), shipped);
    QCOMPARE(imageOf(Icons::themedIcon(resource), shipped.size()), shipped);
}

void TstThemeIcons::missingThemeProviderIsShipped()
{
    QIcon::setThemeName(cMissing);
    // When the whole class runs, providerIcons has already fetched themed icons, this sync icon
    // among them. The provider therefore has to follow a change of theme and must not hand out
    // what it gave before.
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    // A mapped picture the provider hands out, by its ID, mode and state, is the shipped one.
    const QIcon sync = icons->getIcon(Icons::Toolbar::SYNC);
    QVERIFY(sync.name().isEmpty());
    const QString syncPath = QStringLiteral(":/toolbar/icons/buttons/toolbar/sync.png");
    QCOMPARE(imageOf(sync, shippedImage(syncPath).size()), shippedImage(syncPath));
    // Mode and state are part of the choice: the same MESSAGES ID leads to the normal_on file for
    // Normal and On, and to the selected_off file for Selected and Off.
    const struct
    {
        unsigned int id;
        QIcon::Mode mode;
        QIcon::State state;
        const char *path;
    } pictures[] = {
        {Icons::Statusbar::MESSAGES, QIcon::Normal, QIcon::On,
            ":/statusbar/icons/buttons/statusBar/messages_normal_on.png"},
        {Icons::Statusbar::MESSAGES, QIcon::Selected, QIcon::Off,
            ":/statusbar/icons/buttons/statusBar/messages_selected_off.png"},
        {Icons::Statusbar::UPLOADS, QIcon::Normal, QIcon::Off,
            ":/statusbar/icons/buttons/statusBar/uploads.png"},
        {Icons::Toolbar::SETTINGS, QIcon::Normal, QIcon::Off, ":/toolbar/icons/buttons/toolbar/settings.png"},
        {Icons::Folders::TRASH, QIcon::Normal, QIcon::Off, ":/folders/icons/folders/trash.png"},
    };
    for (const auto &picture : pictures) {
        const QString path = QString::fromLatin1(picture.path);
        // Only a picture that the theme would replace can show the fallback, so an unmapped path
        // in the list counts as a failure.
        QVERIFY2(!Icons::themeIconName(path).isEmpty(), picture.path);
        QCOMPARE(icons->getPixmap(Icons::Files::_QRCIDFiles_(picture.id), picture.mode, picture.state)
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied),
            shippedImage(path));
    }
}

// The include after it brings in the generated meta-object code, needed because the Q_OBJECT class
// is declared in a source file and not in a header.
QTEST_MAIN(TstThemeIcons)
#include "tst_themeicons.moc"
