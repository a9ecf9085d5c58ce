// The settings window over a settings file of its own: every page reads the file when the window
// is made and writes what the user changes; closing applies the connection settings, the backup
// copies and the archive cache clean-up; the roles page keeps the right map and the stored role
// table in step. Every question is answered through the modal seam.
#include "GuiSettingsSupport.h"
#include "IniFile/CDepotKeyBackup.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "SettingsServices.h"
#include "UserHome.h"
#include "adminPanel/CAdminPanel.h"
#include "adminPanel/CCopySpacesInit.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CPassPhraseSeal.h"
#include "gui/dialogs/CDialogPassPhrase.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceTypes/CRightMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

typedef void (CIniFileSettings::*TIntSetter)(int);
typedef int (CIniFileSettings::*TIntGetter)() const;

QCheckBox *box(CAdminPanel &panel, const QString &name)
{
    return panel.findChild<QCheckBox *>(name);
}

QStringList checkedBoxes(CAdminPanel &panel)
{
    QStringList names;
    QTreeWidget *tree = panel.form().trWidgetPermissions;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c) {
            QTreeWidgetItem *item = tree->topLevelItem(i)->child(c);
            if (item->checkState(0) == Qt::Checked)
                names << item->text(0);
        }
    }
    return names;
}

// A sealed copy asking for another count of key-derivation rounds (its tag no longer matches: a
// reader must refuse it before it gets that far).
QByteArray withRounds(QByteArray sealed, quint32 rounds)
{
    for (int i = 0; i < 4; ++i)
        sealed[12 + i] = char(rounds >> (24 - 8 * i));
    return sealed;
}

QTreeWidgetItem *changeRightsItem(CAdminPanel &panel)
{
    return panel.form().trWidgetPermissions->topLevelItem(0)->child(3);
}

bool selectRole(CAdminPanel &panel, const QString &name)
{
    const QList<QListWidgetItem *> items = panel.form().lstWidgetRoles->findItems(name, Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    panel.form().lstWidgetRoles->setCurrentItem(items.first());
    return true;
}

} // namespace

using TestSupport::archiveService;
using TestSupport::keyFiles;
using TestSupport::networkAccess;

class TstSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void formAfterConstruction();
    void optionBoxes_data();
    void optionBoxes();
    void autostartEntry();
    void connectionSettings_data();
    void connectionSettings();
    void archiveCacheSizes_data();
    void archiveCacheSizes();
    void languages();
    void defaultSpaceFolder_data();
    void defaultSpaceFolder();
    void backupFolders_data();
    void backupFolders();
    void importAccessFiles_data();
    void importAccessFiles();
    void importDepotFiles_data();
    void importDepotFiles();
    void keyDerivedOffTheWindowsThread();
    void closedWhileAKeyIsDerived();
    void registrationEMail_data();
    void registrationEMail();
    void eMailPattern_data();
    void eMailPattern();
    void profileLabels_data();
    void profileLabels();
    void proxyLabels_data();
    void proxyLabels();
    void depotKeys_data();
    void depotKeys();
    void standardRoles_data();
    void standardRoles();
    void newRoleSavedAndDeleted();
    void showPanelModes();
    void accountPages_data();
    void accountPages();

private:
    // A key file of the depot `id` at `path`, in this device's own format.
    // A WebDAV key file of the depot `id`; `created` (when valid) and the password as given.
    static bool writeKeyAt(const QString &path, const QString &id, const QString &hostUrl,
        const QDateTime &created = QDateTime(), const QString &password = QStringLiteral("depot-password"));
    bool writeKey(const QString &name, CServerAccessKeyFile::_SpaceServerType_ type, bool isDefault,
        CServerAccessKeyFile::_SakhType_ kind = CServerAccessKeyFile::eLocalDepot);

    std::unique_ptr<GuiSettingsTest::CEnvironment> m_Env;
};

void TstSettingsWindow::initTestCase()
{
    m_Env = std::make_unique<GuiSettingsTest::CEnvironment>();
    QVERIFY(m_Env->isValid());
    GuiSettingsTest::installLanguages();
}

void TstSettingsWindow::init()
{
    m_Env->clearSettings();
}

bool TstSettingsWindow::writeKey(const QString &name, CServerAccessKeyFile::_SpaceServerType_ type,
    bool isDefault, CServerAccessKeyFile::_SakhType_ kind)
{
    CServerAccessKeyFile key(QV2GlobalData()->getLocalSAKFileFolder(true) + name);
    key.setType(type);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setGlobalDepotID(name.toLatin1());
    key.setSakhType(kind);
    key.setDefault(isDefault);
    key.setHostUrl(QStringLiteral("https://host.example/") + name);
    // The name given to the access, which the list shows (the file keeps its own).
    key.setHostName(QFileInfo(name).completeBaseName());
    key.setPassword(QStringLiteral("secret-password"));
    key.setOwnerName(QStringLiteral("owner"));
    key.setUserName(QStringLiteral("dav"));
    key.setStartDir(QStringLiteral("/start"));
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    return key.save(true, true);
}

bool TstSettingsWindow::writeKeyAt(const QString &path, const QString &id, const QString &hostUrl,
    const QDateTime &created, const QString &password)
{
    CServerAccessKeyFile key(path);
    if (created.isValid())
        key.setCreated(created);
    key.setType(CServerAccessKeyFile::eWebDav);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setGlobalDepotID(id.toLatin1());
    key.setHostUrl(hostUrl);
    key.setHostName(id);
    key.setPassword(password);
    key.setOwnerName(QStringLiteral("owner"));
    key.setUserName(QStringLiteral("dav"));
    key.setStartDir(QStringLiteral("/start"));
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    return key.save(true, true);
}

void TstSettingsWindow::formAfterConstruction()
{
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    // The height is the form's, the width grows with the pages' texts.
    QCOMPARE(panel.minimumHeight(), 563);
    QCOMPARE(panel.maximumSize(), QSize(QWIDGETSIZE_MAX, 563));
    QCOMPARE(panel.objectName(), QStringLiteral("frmAdminPanel"));
    QCOMPARE(panel.form().stackedWidget->currentIndex(), 1);
    // The detail pages of the three depot kinds, and the page of a device without a key.
    QCOMPARE(panel.form().stackedWidgetDepot->count(), 4);
    QTreeWidget *tree = panel.form().trWidgetPermissions;
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 4);
    QCOMPARE(tree->topLevelItem(1)->childCount(), 1);
    QCOMPARE(tree->topLevelItem(2)->childCount(), 4);
    QCOMPARE(panel.form().lstWidgetRoles->count(), CRightMap::instance()->getRightCount());
    QCOMPARE(panel.form().cmbBoxArchiveSize->count(), 8);
    QCOMPARE(panel.form().cmbBoxInternetConnections->count(), 10);
    QCOMPARE(panel.form().cmbBoxPackageSize->itemText(1), QStringLiteral("512 kB"));
    QCOMPARE(panel.form().lstWidgetOptions->count(), 2);
    QCOMPARE(panel.form().stckdWidgetOptions->count(), 2);
    // Every page name shows whole in the page list.
    panel.form().stackedWidget->setCurrentWidget(panel.form().pageOptions);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QListWidget *pages = panel.form().lstWidgetOptions;
    for (int row = 0; row < pages->count(); ++row) {
        const QRect cell = pages->visualItemRect(pages->item(row));
        const int text = pages->fontMetrics().horizontalAdvance(pages->item(row)->text());
        QVERIFY2(cell.left() + text + 4 <= pages->viewport()->width(),
            qPrintable(QStringLiteral("%1: %2 + %3 px in %4")
                           .arg(pages->item(row)->text())
                           .arg(cell.left())
                           .arg(text)
                           .arg(pages->viewport()->width())));
    }
    panel.hide();
    QVERIFY(panel.form().pshBtnOrderSpace->isHidden());
    QVERIFY(panel.form().lblArchivedSizeChanged->isHidden());
    QVERIFY(panel.form().lnEditSpacePath->isEnabled() == false);
    QCOMPARE(panel.form().lnEditProxyPasswordInfo->echoMode(), QLineEdit::Password);
    QVERIFY(panel.form().lnEditProxyPasswordInfo->isReadOnly());
    // The four dialogs are made on first use only.
    QVERIFY(!panel.profileDialog());
    QVERIFY(!panel.webDavDialog());
    QVERIFY(!panel.qvpsDialog());
    QVERIFY(!panel.archiveDialog());
}

void TstSettingsWindow::optionBoxes_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("checkedAfter");
    const QList<int> none;
    const QList<int> yes {QMessageBox::Yes};
    const QList<int> no {QMessageBox::No};
    QTest::newRow("tray messages off")
        << "checkBoxTrayMessageShow"
        << "general/trayMessages" << QVariant(2) << none << QVariant(0) << false;
    QTest::newRow("tray messages on") << "checkBoxTrayMessageShow"
                                      << "general/trayMessages" << QVariant(0) << none << QVariant(2) << true;
    QTest::newRow("scan at start off") << "checkBoxStartScann"
                                       << "general/scannStart" << QVariant(2) << none << QVariant(0) << false;
    QTest::newRow("scan after error, confirmed")
        << "checkBoxScanOnFailure"
        << "general/scanOnFailure" << QVariant(2) << yes << QVariant(0) << false;
    QTest::newRow("scan after error, refused")
        << "checkBoxScanOnFailure"
        << "general/scanOnFailure" << QVariant(2) << no << QVariant(2) << true;
    QTest::newRow("scan after error on")
        << "checkBoxScanOnFailure"
        << "general/scanOnFailure" << QVariant(0) << none << QVariant(2) << true;
    QTest::newRow("versions of replaced files, confirmed")
        << "checkBoxAlwaysCreateVersionForReplacedFiles"
        << "general/alwaysCreateVersionForReplacedFiles" << QVariant(2) << yes << QVariant(0) << false;
    QTest::newRow("versions of replaced files, refused")
        << "checkBoxAlwaysCreateVersionForReplacedFiles"
        << "general/alwaysCreateVersionForReplacedFiles" << QVariant(2) << no << QVariant(2) << true;
    QTest::newRow("strict log off") << "chkBoxProtokollfuehrung"
                                    << "communication/parseQV1LogStrict" << QVariant(true) << none
                                    << QVariant(false) << false;
    QTest::newRow("stop sync on error off")
        << "chkBoxStopSyncOnError"
        << "sync/syncStopOnFailure" << QVariant(true) << none << QVariant(false) << false;
    QTest::newRow("file system warnings on")
        << "chkBoxShowFileSystemWarnings"
        << "dialogs/dlgDlgPathWarning" << QVariant(false) << none << QVariant(true) << true;
}

void TstSettingsWindow::optionBoxes()
{
    QFETCH(QString, boxName);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QList<int>, answers);
    QFETCH(QVariant, written);
    QFETCH(bool, checkedAfter);
    GuiSettingsTest::storeValue(key, stored);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QCheckBox *check = box(panel, boxName);
    QVERIFY(check);
    // Read in: a box is checked for the stored state 2 (or true) only.
    QCOMPARE(check->isChecked(), stored.type() == QVariant::Bool ? stored.toBool() : stored.toInt() == 2);
    m_Env->answer(answers);
    check->click();
    QCOMPARE(check->isChecked(), checkedAfter);
    QCOMPARE(m_Env->asked().titles.size(), answers.size());
    if (written.type() == QVariant::Bool)
        QCOMPARE(GuiSettingsTest::storedValue(key).toBool(), written.toBool());
    else
        QCOMPARE(GuiSettingsTest::storedValue(key).toInt(), written.toInt());
}

void TstSettingsWindow::autostartEntry()
{
    const QString entry = m_Env->dir().filePath(QStringLiteral("autostart/quorvex.desktop"));
    CIniFileSettings::instance()->setAutoStart(0);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    panel.setAutostartEntryPath(entry);
    panel.form().checkBoxAutoStart->click();
    QVERIFY(QFileInfo::exists(entry));
    QVERIFY(TestSupport::readFile(entry).contains("autostart"));
    QCOMPARE(CIniFileSettings::instance()->isAutoStart(), 2);
    panel.form().checkBoxAutoStart->click();
    QVERIFY(!QFileInfo::exists(entry));
    QCOMPARE(CIniFileSettings::instance()->isAutoStart(), 0);
}

void TstSettingsWindow::connectionSettings_data()
{
    QTest::addColumn<uint>("ports");
    QTest::addColumn<qulonglong>("blocksize");
    QTest::addColumn<QString>("shownPorts");
    QTest::addColumn<QString>("shownBlock");
    QTest::addColumn<int>("choosePorts");
    QTest::addColumn<int>("chooseBlock");
    QTest::addColumn<uint>("writtenPorts");
    QTest::addColumn<qulonglong>("writtenBlock");
    QTest::addColumn<int>("boxes");
    QTest::newRow("untouched") << 3u << 256000ull << "3"
                               << "256 kB" << -1 << -1 << 3u << 256000ull << 0;
    QTest::newRow("five connections") << 3u << 256000ull << "3"
                                      << "256 kB" << 4 << -1 << 5u << 256000ull << 1;
    QTest::newRow("larger packages") << 2u << 256000ull << "2"
                                     << "256 kB" << -1 << 1 << 2u << 512000ull << 1;
    // A block size no entry names is left as it is, not written as 0.
    QTest::newRow("unlisted block size kept") << 4u << 300000ull << "4"
                                              << "" << -1 << -1 << 4u << 300000ull << 0;
    QTest::newRow("unlisted ports shown as 3") << 12u << 512000ull << "3"
                                               << "512 kB" << -1 << -1 << 3u << 512000ull << 1;
}

void TstSettingsWindow::connectionSettings()
{
    QFETCH(uint, ports);
    QFETCH(qulonglong, blocksize);
    QFETCH(QString, shownPorts);
    QFETCH(QString, shownBlock);
    QFETCH(int, choosePorts);
    QFETCH(int, chooseBlock);
    QFETCH(uint, writtenPorts);
    QFETCH(qulonglong, writtenBlock);
    QFETCH(int, boxes);
    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setPorts(ports);
    settings->setBlocksize(blocksize);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QCOMPARE(panel.form().cmbBoxInternetConnections->currentText(), shownPorts);
    QCOMPARE(panel.form().cmbBoxPackageSize->currentText(), shownBlock);
    if (choosePorts >= 0)
        panel.form().cmbBoxInternetConnections->setCurrentIndex(choosePorts);
    if (chooseBlock >= 0)
        panel.form().cmbBoxPackageSize->setCurrentIndex(chooseBlock);
    panel.done(QDialog::Rejected);
    QCOMPARE(settings->getPorts(), writtenPorts);
    QCOMPARE(settings->getBlocksize(), quint64(writtenBlock));
    QCOMPARE(m_Env->asked().titles.count(QStringLiteral("Verbindungseinstellungen geaendert!")), boxes);
    // The next close shows nothing.
    m_Env->reset();
    panel.done(QDialog::Rejected);
    QVERIFY(m_Env->asked().titles.isEmpty());
}

void TstSettingsWindow::archiveCacheSizes_data()
{
    QTest::addColumn<qlonglong>("storedSize");
    QTest::addColumn<bool>("storedEnabled");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("choose");
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("cleanups");
    QTest::newRow("500 MB kept") << 524288000ll << true << "500 MB" << -1 << 524288000ll << true << 0;
    QTest::newRow("disabled, listed size")
        << 524288000ll << false << "500 MB" << -1 << 524288000ll << true << 0;
    QTest::newRow("unlisted size") << 123ll << true << "unlimited" << -1 << -1ll << false << 0;
    QTest::newRow("choose 1.5 GB") << 524288000ll << true << "500 MB" << 4 << 1610612736ll << true << 1;
    QTest::newRow("choose unlimited") << 524288000ll << true << "500 MB" << 0 << -1ll << false << 0;
    QTest::newRow("choose 0 MB") << 524288000ll << true << "500 MB" << 1 << 0ll << true << 1;
}

void TstSettingsWindow::archiveCacheSizes()
{
    QFETCH(qlonglong, storedSize);
    QFETCH(bool, storedEnabled);
    QFETCH(QString, shown);
    QFETCH(int, choose);
    QFETCH(qlonglong, size);
    QFETCH(bool, enabled);
    QFETCH(int, cleanups);
    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setArchiveCacheSize(storedSize);
    settings->setArchiveCacheEnabled(storedEnabled);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    int cleaned = 0;
    panel.setArchiveCacheCleaner([&cleaned]() { ++cleaned; });
    QCOMPARE(panel.form().cmbBoxArchiveSize->currentText(), shown);
    QCOMPARE(panel.form().cmbBoxArchiveSize->itemText(7), QStringLiteral("10.0 GB"));
    if (choose >= 0) {
        panel.form().cmbBoxArchiveSize->setCurrentIndex(choose);
        emit panel.form().cmbBoxArchiveSize->activated(choose);
        QVERIFY(!panel.form().lblArchivedSizeChanged->isHidden());
    }
    QCOMPARE(settings->getArchiveCacheSize(), qint64(size));
    QCOMPARE(settings->isArchiveCacheEnabled(), enabled);
    QCOMPARE(CArchiveManager::instance()->archiveCacheSize(), qint64(size));
    QCOMPARE(CArchiveManager::instance()->isArchiveCacheEnabled(), enabled);
    QCOMPARE(panel.form().pshBtnCleanUpArchiveCache->isEnabled(), enabled);
    panel.done(QDialog::Rejected);
    QCOMPARE(cleaned, cleanups);
    panel.done(QDialog::Rejected);
    QCOMPARE(cleaned, cleanups);
}

void TstSettingsWindow::languages()
{
    const QString folder = m_Env->dir().filePath(QStringLiteral("Translations"));
    for (const char *code : {"de", "en", "fr"})
        QVERIFY(TestSupport::writeFile(
            folder + QStringLiteral("/QuorvexVel_%1.qm").arg(QLatin1String(code)), "qm"));
    const QString user = QV2GlobalData()->getUserAppPath();
    QFile::remove(user + QStringLiteral("de"));
    QFile::remove(user + QStringLiteral("en"));
    QFile::remove(user + QStringLiteral("fr"));
    {
        CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
        panel.setTranslationsFolder(folder);
        panel.fillLanguagesCmBX();
        QComboBox *combo = panel.form().cmbBoxLanguage;
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(0), QStringLiteral("Default"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Français"));
        QCOMPARE(combo->itemText(2), QStringLiteral("English"));
        QCOMPARE(combo->itemText(3), QStringLiteral("Deutsch"));
        QCOMPARE(combo->currentIndex(), 0);
        combo->setCurrentIndex(3);
        emit combo->activated(3);
        QVERIFY(QFileInfo::exists(user + QStringLiteral("de")));
        QCOMPARE(m_Env->asked().titles, QStringList() << QStringLiteral("Quorvex"));
    }
    {
        CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
        panel.setTranslationsFolder(folder);
        panel.fillLanguagesCmBX();
        QCOMPARE(panel.form().cmbBoxLanguage->currentText(), QStringLiteral("Deutsch"));
        panel.form().cmbBoxLanguage->setCurrentIndex(0);
        emit panel.form().cmbBoxLanguage->activated(0);
        QVERIFY(!QFileInfo::exists(user + QStringLiteral("de")));
    }
    // No translations: the combo keeps what it has.
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    panel.setTranslationsFolder(m_Env->dir().filePath(QStringLiteral("none")));
    QStringList codes;
    QVERIFY(!panel.getLanguageFiles(codes));
}

void TstSettingsWindow::defaultSpaceFolder_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("createBox");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("dialogs");
    QTest::newRow("with the spaces folder")
        << "data" << int(QDialog::Accepted) << true << "data/Quorvex Spaces/" << 1;
    QTest::newRow("without it") << "plain" << int(QDialog::Accepted) << false << "plain/" << 1;
    QTest::newRow("declined") << "declined" << int(QDialog::Rejected) << true << "" << 1;
    QTest::newRow("chooser cancelled") << "" << 0 << true << "" << 0;
    QTest::newRow("already the spaces folder")
        << "x/quorvex spaces" << int(QDialog::Accepted) << false << "x/quorvex spaces/" << 1;
}

void TstSettingsWindow::defaultSpaceFolder()
{
    QFETCH(QString, chosen);
    QFETCH(int, answer);
    QFETCH(bool, createBox);
    QFETCH(QString, stored);
    QFETCH(int, dialogs);
    const QString base = m_Env->dir().filePath(QStringLiteral("folders/%1/").arg(QTest::currentDataTag()));
    const QString current = base + QStringLiteral("current/");
    QVERIFY(QDir().mkpath(current));
    CIniFileSettings::instance()->setDefaultSpacesPath(current);
    if (!chosen.isEmpty())
        QVERIFY(QDir().mkpath(base + chosen));
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    m_Env->chooseFolders({chosen.isEmpty() ? QString() : base + chosen});
    bool boxEnabled = true;
    bool boxChecked = false;
    QString label;
    m_Env->onDialog([&](QDialog *dialog) {
        CCopySpacesInit *spaces = qobject_cast<CCopySpacesInit *>(dialog);
        if (!spaces)
            return int(QDialog::Rejected);
        boxEnabled = spaces->form().chkBoxCreateSpaceFolder->isEnabled();
        spaces->form().chkBoxCreateSpaceFolder->setChecked(createBox && boxEnabled);
        boxChecked = spaces->createDefaultFolder();
        label = spaces->form().lblChangedPath->text();
        return answer;
    });
    panel.form().pshBtnChangeSpacePath->click();
    QCOMPARE(m_Env->asked().titles.size(), dialogs);
    const QString expected = stored.isEmpty() ? current : base + stored;
    QCOMPARE(CIniFileSettings::instance()->getDefaultSpacesPath(), expected);
    QCOMPARE(panel.form().lnEditSpacePath->text(), expected);
    if (dialogs && answer == QDialog::Accepted) {
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(label, expected);
    }
    if (QTest::currentDataTag() == QByteArray("already the spaces folder"))
        QVERIFY(!boxEnabled);
}

void TstSettingsWindow::backupFolders_data()
{
    QTest::addColumn<QString>("storedDepot");
    QTest::addColumn<QString>("storedPss");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("checkGroup");
    QTest::addColumn<QStringList>("passPhrases");
    QTest::addColumn<bool>("depotAfter");
    QTest::addColumn<bool>("pssAfter");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<bool>("copied");
    const QStringList phrase {QStringLiteral("my own phrase"), QStringLiteral("my own phrase")};
    QTest::newRow("first folder fills both")
        << ""
        << ""
        << "pshBtnChangeDepotPath" << true << true << phrase << true << true << 0 << true;
    QTest::newRow("space files folder")
        << ""
        << ""
        << "pshBtnChangePSSPath" << true << true << phrase << true << true << 0 << true;
    // The space access files leave the device there only sealed: without a pass phrase, not at all.
    QTest::newRow("pass phrase cancelled")
        << ""
        << ""
        << "pshBtnChangePSSPath" << true << true << QStringList() << false << false << 1 << false;
    // The depot key files leave the device there only sealed as well: the folder is not taken.
    QTest::newRow("first folder, pass phrase cancelled")
        << ""
        << ""
        << "pshBtnChangeDepotPath" << true << true << QStringList() << false << false << 1 << false;
    QTest::newRow("entries that differ")
        << ""
        << ""
        << "pshBtnChangePSSPath" << true << true
        << QStringList {QStringLiteral("my own phrase"), QStringLiteral("my own phrasE")} << false << false
        << 1 << false;
    QTest::newRow("too short") << ""
                               << ""
                               << "pshBtnChangePSSPath" << true << true
                               << QStringList {QStringLiteral("short"), QStringLiteral("short")} << false
                               << false << 1 << false;
    // A folder stored before its copies were sealed: closing asks for the pass phrase.
    QTest::newRow("stored folder without a pass phrase")
        << "target/"
        << "target/"
        << "" << false << false << phrase << true << true << 0 << true;
    QTest::newRow("stored folder, still no pass phrase")
        << "target/"
        << "target/"
        << "" << false << false << QStringList() << true << true << 0 << false;
    QTest::newRow("group on, no folder")
        << ""
        << ""
        << "" << false << true << QStringList() << false << false << 1 << false;
    // One stored folder survives the window's construction.
    QTest::newRow("one folder kept") << "one/"
                                     << ""
                                     << "" << false << false << QStringList() << true << false << 0 << false;
    QTest::newRow("chooser cancelled")
        << ""
        << ""
        << "pshBtnChangeDepotPath" << false << true << QStringList() << false << false << 1 << false;
}

void TstSettingsWindow::backupFolders()
{
    QFETCH(QString, storedDepot);
    QFETCH(QString, storedPss);
    QFETCH(QString, button);
    QFETCH(bool, choose);
    QFETCH(bool, checkGroup);
    QFETCH(QStringList, passPhrases);
    QFETCH(bool, depotAfter);
    QFETCH(bool, pssAfter);
    QFETCH(int, warnings);
    QFETCH(bool, copied);
    const QString base = m_Env->dir().filePath(QStringLiteral("backup/%1/").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(base + QStringLiteral("target")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("one")));
    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setDepotFilesPath(storedDepot.isEmpty() ? QString() : base + storedDepot);
    settings->setPSSFilesPath(storedPss.isEmpty() ? QString() : base + storedPss);
    // Local files: one new, one already in the backup (never overwritten).
    const QString pss = QV2GlobalData()->localPSSFileFolder(true);
    const QString keys = QV2GlobalData()->getLocalSAKFileFolder(true);
    CPSSFile access(pss + QStringLiteral("space.pss"), QStringLiteral("Space"),
        QStringLiteral("https://d/s/"), QStringLiteral("GSPACE"), "SPACEKEY", QStringLiteral("O"),
        QStringLiteral("space-password"), 1, 1000, QStringLiteral("t"), 1, QStringLiteral("Space"),
        QStringLiteral("anna"), QString(), QStringLiteral("/p"), false, false, "DEP", 10, 1, 100);
    QVERIFY(access.saveToFile());
    QVERIFY(TestSupport::writeFile(keys + QStringLiteral("depot.sakw"), "key"));
    QVERIFY(TestSupport::writeFile(base + QStringLiteral("target/depot.sakw"), "older"));
    // A real key file, and the copy an older version left in the backup as the key folder holds it.
    QVERIFY(writeKey(QStringLiteral("real.sakw"), CServerAccessKeyFile::eWebDav, false));
    const QString realCopy = base + QStringLiteral("target/real.sakw");
    const QByteArray olderReal = TestSupport::readFile(keys + QStringLiteral("real.sakw"));
    QVERIFY(TestSupport::writeFile(realCopy, olderReal));
    int asked = 0;
    QStringList problems;
    m_Env->onDialog([&](QDialog *dialog) {
        CDialogPassPhrase *prompt = qobject_cast<CDialogPassPhrase *>(dialog);
        if (!prompt || prompt->mode() != CDialogPassPhrase::eChoose)
            return int(QDialog::Rejected);
        ++asked;
        if (passPhrases.isEmpty())
            return int(QDialog::Rejected);
        prompt->form().lnEditPassPhrase->setText(passPhrases.value(0));
        prompt->form().lnEditPassPhraseRepeat->setText(passPhrases.value(1));
        if (!prompt->form().pshBtnPassPhraseOk->isEnabled()) {
            // As a person would: OK cannot be pressed, the prompt says why, and it is cancelled.
            problems << prompt->form().lblPassPhraseProblem->text();
            return int(QDialog::Rejected);
        }
        return int(QDialog::Accepted);
    });
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QCOMPARE(panel.form().grpBoxSpaceFiles->isChecked(), !storedDepot.isEmpty() || !storedPss.isEmpty());
    if (checkGroup)
        panel.form().grpBoxSpaceFiles->setChecked(true);
    if (!button.isEmpty()) {
        m_Env->chooseFolders({choose ? base + QStringLiteral("target") : QString()});
        panel.findChild<QPushButton *>(button)->click();
    }
    panel.done(QDialog::Rejected);
    QCOMPARE(!settings->getDepotFilesPath().isEmpty(), depotAfter);
    QCOMPARE(!settings->getPSSFilesPath().isEmpty(), pssAfter);
    QCOMPARE(m_Env->asked().titles.count(QStringLiteral("No BackUp Option")), warnings);
    QCOMPARE(asked > 0, choose || !storedPss.isEmpty() || !storedDepot.isEmpty());
    const QString copy = base + QStringLiteral("target/space.pss");
    QCOMPARE(QFileInfo::exists(copy), copied && pssAfter);
    QCOMPARE(TestSupport::readFile(base + QStringLiteral("target/depot.sakw")), QByteArray("older"));
    CPassPhraseSeal::TKey key;
    QCOMPARE(settings->getPSSBackupKey(key), copied);
    if (!storedPss.isEmpty() && !copied)
        QCOMPARE(m_Env->asked().titles.count(QStringLiteral("Space access files not backed up")), 1);
    if (passPhrases.size() == 2 && !copied) {
        QCOMPARE(problems.size(), 1);
        QVERIFY(!problems.first().isEmpty());
    }
    if (!storedDepot.isEmpty() && storedPss.isEmpty() && !copied)
        QCOMPARE(m_Env->asked().titles.count(QStringLiteral("Depot key files not backed up")), 1);
    // The depot key file's copy: sealed under the same pass phrase, replacing the unsealed one;
    // without a pass phrase the folder receives nothing.
    const QByteArray realAfter = TestSupport::readFile(realCopy);
    QCOMPARE(CPassPhraseSeal::isSealed(realAfter), copied);
    if (!copied)
        QCOMPARE(realAfter, olderReal);
    if (copied) {
        QCOMPARE(TestSupport::fileMode(realCopy), 0600);
        QVERIFY(!realAfter.contains("secret-password"));
        // Not a key file any more that the user name alone opens.
        CServerAccessKeyFile plain;
        plain.setCryptUserName(QV2GlobalData()->getLocalUserName());
        plain.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
        QVERIFY(!plain.load(realCopy));
        QByteArray document;
        // Under the stored key of the phrase typed (the space copy's check below derives it anew).
        QCOMPARE(CPassPhraseSeal::open(realAfter, passPhrases.first(), 1 << 20, document, &key),
            CPassPhraseSeal::eOpened);
        CServerAccessKeyFile opened;
        QVERIFY(opened.loadFromString(QString::fromUtf8(document)));
        QCOMPARE(opened.getPassword(), QStringLiteral("secret-password"));
        QCOMPARE(opened.getHostUrl(), QStringLiteral("https://host.example/real.sakw"));
        // The key folder keeps its own format.
        QCOMPARE(TestSupport::readFile(keys + QStringLiteral("real.sakw")), olderReal);
    }
    if (copied && pssAfter) {
        QCOMPARE(settings->getDepotFilesPath(), base + QStringLiteral("target/"));
        // Sealed under the phrase typed twice, private where the file system keeps modes.
        QCOMPARE(TestSupport::fileMode(copy), 0600);
        QByteArray content;
        QCOMPARE(CPassPhraseSeal::open(TestSupport::readFile(copy), passPhrases.first(), 1 << 20, content),
            CPassPhraseSeal::eOpened);
        QVERIFY(content.contains("space-password"));
        QVERIFY(!TestSupport::readFile(copy).contains("space-password"));
        // The field shows the folder as a person reads it: no doubled or trailing '/'.
        CAdminPanel again(archiveService(), keyFiles(), networkAccess(), nullptr);
        QCOMPARE(again.form().lnEdiPSSFilesPath->text(), QDir::cleanPath(base + QStringLiteral("target")));
        QCOMPARE(again.form().lnEditDepotFilesPath->text(), QDir::cleanPath(base + QStringLiteral("target")));
    }
}

void TstSettingsWindow::importAccessFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QStringList>("imported");
    QTest::addColumn<QString>("text");
    QTest::newRow("a backed-up copy")
        << QStringList {"sealed:a.pss"} << "carry phrase" << 1 << QStringList {"a.pss"} << "Imported: a.pss";
    QTest::newRow("two copies, one prompt")
        << QStringList {"sealed:a.pss", "sealed:b.pss"} << "carry phrase" << 1
        << QStringList {"a.pss", "b.pss"} << "Imported: a.pss\nImported: b.pss";
    QTest::newRow("wrong pass phrase")
        << QStringList {"sealed:a.pss"} << "not the phrase" << 1 << QStringList()
        << "Not imported: a.pss (the pass phrase is wrong, or the file was changed)";
    QTest::newRow("prompt cancelled")
        << QStringList {"sealed:a.pss"} << "" << 1 << QStringList()
        << "Not imported: a.pss (it is protected by a pass phrase, and none was given)";
    QTest::newRow("plain XML, nested deep")
        << QStringList {"deep:x.pss"} << "" << 0 << QStringList()
        << "Not imported: x.pss (it is not encrypted, so it is no space access file)";
    QTest::newRow("no access file")
        << QStringList {"junk:j.pss", "sealed:a.pss"} << "carry phrase" << 1 << QStringList {"a.pss"}
        << "Not imported: j.pss (it cannot be opened: it is damaged, or it was made for "
           "another user name)\nImported: a.pss";
    QTest::newRow("this device's own file")
        << QStringList {"own:o.pss"} << "" << 0 << QStringList {"o.pss"} << "Already there: o.pss";
    // Refused before a pass phrase is asked for and before any derivation.
    QTest::newRow("5,000,000 key-derivation rounds")
        << QStringList {"rounds:r.pss", "sealed:a.pss"} << "carry phrase" << 1 << QStringList {"a.pss"}
        << "Not imported: r.pss (it asks for 5,000,000 key-derivation rounds; this program reads copies of "
           "10,000 to 1,200,000 rounds)\nImported: a.pss";
}

void TstSettingsWindow::importAccessFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(int, prompts);
    QFETCH(QStringList, imported);
    QFETCH(QString, text);
    const QString stick = m_Env->dir().filePath(QStringLiteral("stick/%1/").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(stick));
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    const CPassPhraseSeal::TKey key
        = CPassPhraseSeal::newKey(QStringLiteral("carry phrase"), CPassPhraseSeal::cMinimumIterations);
    QStringList chosen;
    for (const QString &entry : files) {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        const QString name = entry.section(QLatin1Char(':'), 1);
        CPSSFile record(QString(), QStringLiteral("Space ") + name, QStringLiteral("https://d/s/"),
            QStringLiteral("G-") + name, "SPACEKEY", QStringLiteral("O"), QStringLiteral("pw"), 1, 1000,
            QStringLiteral("t"), 1, QStringLiteral("Space"), QStringLiteral("anna"), QString(),
            QStringLiteral("/p"), false, false, "DEP", 10, 1, 100);
        QString path = stick + name;
        if (kind == QLatin1String("sealed")) {
            QVERIFY(record.saveSealedTo(path, key));
        } else if (kind == QLatin1String("rounds")) {
            QVERIFY(record.saveSealedTo(path, key));
            QVERIFY(TestSupport::writeFile(path, withRounds(TestSupport::readFile(path), 5000000)));
        } else if (kind == QLatin1String("deep")) {
            QVERIFY(TestSupport::writeFile(path,
                "<?xml version=\"1.0\"?><document>" + QByteArray("<e>").repeated(30000)
                    + QByteArray("</e>").repeated(30000) + "</document>"));
        } else if (kind == QLatin1String("junk")) {
            QVERIFY(TestSupport::writeFile(path, QByteArray(300, '\x5a')));
        } else if (kind == QLatin1String("own")) {
            path = folder + name;
            record.m_FilePath = path;
            QVERIFY(record.saveToFile());
        }
        chosen << path;
    }
    int asked = 0;
    QStringList named;
    m_Env->onDialog([&](QDialog *dialog) {
        CDialogPassPhrase *prompt = qobject_cast<CDialogPassPhrase *>(dialog);
        if (!prompt || prompt->mode() != CDialogPassPhrase::eEnter)
            return int(QDialog::Rejected);
        ++asked;
        named << prompt->form().lblPassPhraseText->text();
        if (typed.isEmpty())
            return int(QDialog::Rejected);
        prompt->form().lnEditPassPhrase->setText(typed);
        return prompt->form().pshBtnPassPhraseOk->isEnabled() ? int(QDialog::Accepted)
                                                              : int(QDialog::Rejected);
    });
    m_Env->chooseFiles(chosen);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    panel.form().pshBtnImportPSS->click();
    // A sealed copy's key is derived off the window's thread: the import ends after it.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isImporting(), 60000);
    QCOMPARE(asked, prompts);
    // The prompt names the first file that needs the pass phrase.
    const QStringList sealedFiles = files.filter(QRegularExpression(QStringLiteral("^sealed:")));
    if (!sealedFiles.isEmpty())
        QVERIFY2(named.first().contains(sealedFiles.first().section(QLatin1Char(':'), 1)),
            qPrintable(named.first()));
    // The box says what was imported, and what was refused and why.
    QCOMPARE(m_Env->asked().titles.last(), QStringLiteral("Import space access files"));
    QCOMPARE(m_Env->asked().texts.last(), text);
    QStringList names = QDir(folder).entryList({QStringLiteral("*.pss")}, QDir::Files, QDir::Name);
    QCOMPARE(names, imported);
    for (const QString &name : imported) {
        // This device's own file: readable here, never the carried bytes.
        std::unique_ptr<CPSSFile> read(CPSSFile::readFromFile(folder + name));
        QVERIFY(read);
        QCOMPARE(read->m_GlobalSpaceID, QStringLiteral("G-") + name);
        QCOMPARE(TestSupport::fileMode(folder + name), 0600);
    }
}

void TstSettingsWindow::importDepotFiles_data()
{
    // Each chosen file as "kind:name"; a key folder file beforehand as "here:name:depot".
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QStringList>("imported");
    QTest::addColumn<QString>("text");
    QTest::newRow("a backed-up copy") << QStringList {"sealed:a.sakw"} << "carry phrase" << 1
                                      << QStringList {"a.sakw"} << "Imported: a.sakw";
    QTest::newRow("two copies, one prompt")
        << QStringList {"sealed:a.sakw", "sealed:b.sakw"} << "carry phrase" << 1
        << QStringList {"a.sakw", "b.sakw"} << "Imported: a.sakw\nImported: b.sakw";
    QTest::newRow("wrong pass phrase")
        << QStringList {"sealed:a.sakw"} << "not the phrase" << 1 << QStringList()
        << "Not imported: a.sakw (the pass phrase is wrong, or the file was changed)";
    QTest::newRow("prompt cancelled")
        << QStringList {"sealed:a.sakw"} << "" << 1 << QStringList()
        << "Not imported: a.sakw (it is protected by a pass phrase, and none was given)";
    QTest::newRow("damaged seal") << QStringList {"cut:a.sakw"} << "carry phrase" << 0 << QStringList()
                                  << "Not imported: a.sakw (it is damaged (cut or changed))";
    QTest::newRow("changed seal")
        << QStringList {"flipped:a.sakw"} << "carry phrase" << 1 << QStringList()
        << "Not imported: a.sakw (the pass phrase is wrong, or the file was changed)";
    QTest::newRow("sealed, no key file inside")
        << QStringList {"sealedjunk:n.sakw"} << "carry phrase" << 1 << QStringList()
        << "Not imported: n.sakw (its content is damaged or no depot key file)";
    QTest::newRow("no key file")
        << QStringList {"junk:j.sakw", "sealed:a.sakw"} << "carry phrase" << 1 << QStringList {"a.sakw"}
        << "Not imported: j.sakw (it cannot be opened: it is damaged, or it was made for another user "
           "name)\nImported: a.sakw";
    QTest::newRow("plain XML") << QStringList {"plain:p.sakw"} << "" << 0 << QStringList()
                               << "Not imported: p.sakw (it is not encrypted, so it is no depot key file)";
    QTest::newRow("too large") << QStringList {"large:l.sakw"} << "" << 0 << QStringList()
                               << "Not imported: l.sakw (it is too large for a depot key file)";
    QTest::newRow("not named as a key file")
        << QStringList {"sealed:a.txt"} << "carry phrase" << 0 << QStringList()
        << "Not imported: a.txt (its name does not end in the extension of a depot key file)";
    // As the space access files: a copy from before backups were sealed, in this device's format.
    QTest::newRow("older unsealed copy")
        << QStringList {"unsealed:u.sakw"} << "" << 0 << QStringList {"u.sakw"} << "Imported: u.sakw";
    QTest::newRow("this depot's file there already")
        << QStringList {"here:o.sakw:o.sakw", "sealed:o.sakw"} << "carry phrase" << 1
        << QStringList {"o.sakw"} << "Already there: o.sakw";
    // The depot's login changed: a key file carries the time it was written, and the later holds.
    QTest::newRow("this depot's file there, older, with another login")
        << QStringList {"hereold:o.sakw:o.sakw", "sealed:o.sakw"} << "carry phrase" << 1
        << QStringList {"o.sakw"}
        << "Updated: o.sakw (it is newer than this device's depot key file of the depot, whose access "
           "details it replaced)";
    QTest::newRow("this depot's file there, newer, with another login")
        << QStringList {"herenew:o.sakw:o.sakw", "sealed:o.sakw"} << "carry phrase" << 1
        << QStringList {"o.sakw"}
        << "Kept: o.sakw (this device's depot key file of the depot has other access details and is not "
           "older)";
    QTest::newRow("another depot's file has the name")
        << QStringList {"here:o.sakw:other", "sealed:o.sakw"} << "carry phrase" << 1 << QStringList {"o.sakw"}
        << "Not imported: o.sakw (another depot's key file has that name here)";
    QTest::newRow("the same depot under another name")
        << QStringList {"here:o.sakw:same", "sealed:same.sakw"} << "carry phrase" << 1
        << QStringList {"o.sakw"}
        << "Not imported: same.sakw (a depot key file of this device opens the same depot)";
    QTest::newRow("5,000,000 key-derivation rounds")
        << QStringList {"rounds:r.sakw"} << "carry phrase" << 0 << QStringList()
        << "Not imported: r.sakw (it asks for 5,000,000 key-derivation rounds; this program reads copies of "
           "10,000 to 1,200,000 rounds)";
    QTest::newRow("two key files of one depot here")
        << QStringList {"here:x.sakw:same", "here:y.sakw:same", "sealed:a.sakw"} << "carry phrase" << 0
        << QStringList {"x.sakw", "y.sakw"}
        << "Nothing was imported: this device's depot key files cannot be read, or two of them give the same "
           "depot.";
}

void TstSettingsWindow::importDepotFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(int, prompts);
    QFETCH(QStringList, imported);
    QFETCH(QString, text);
    // What the key folder's files hold afterwards: a newer file of this depot there keeps its own.
    const QString password = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("newer"))
        ? QStringLiteral("held password")
        : QStringLiteral("depot-password");
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString stick = m_Env->dir().filePath(QStringLiteral("depotstick/%1/").arg(tag));
    const QString made = m_Env->dir().filePath(QStringLiteral("depotmade/%1/").arg(tag));
    QVERIFY(QDir().mkpath(stick));
    QVERIFY(QDir().mkpath(made));
    QVERIFY(QDir().mkpath(made + QStringLiteral("sealed/")));
    const QString folder = QV2GlobalData()->getLocalSAKFileFolder(true);
    const CPassPhraseSeal::TKey key
        = CPassPhraseSeal::newKey(QStringLiteral("carry phrase"), CPassPhraseSeal::cMinimumIterations);
    const auto hostOf = [](const QString &depot) { return QStringLiteral("https://host.example/") + depot; };
    QStringList chosen;
    QStringList sealedNames;
    for (const QString &entry : files) {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        const QString name = entry.section(QLatin1Char(':'), 1, 1);
        if (kind.startsWith(QLatin1String("here"))) {
            const QString depot = entry.section(QLatin1Char(':'), 2);
            // "hereold" and "herenew": this depot's file, written before or after the carried one, with
            // another password.
            const QDateTime utc = QDateTime::currentDateTimeUtc();
            const QDateTime created = kind == QLatin1String("hereold") ? utc.addDays(-30)
                : kind == QLatin1String("herenew")                     ? utc.addDays(30)
                                                                       : QDateTime();
            QVERIFY(writeKeyAt(folder + name, depot, hostOf(depot), created,
                created.isValid() ? QStringLiteral("held password") : QStringLiteral("depot-password")));
            continue;
        }
        // The depot "same" is the one a key folder file opens; every other file its own depot.
        const QString depot = name == QLatin1String("same.sakw") ? QStringLiteral("same") : name;
        // Made under a key file's name; carried under the row's.
        const QString sourceName
            = CDepotKeyBackup::hasKeyFileName(name) ? name : name + QStringLiteral(".sakw");
        const QString source = made + sourceName;
        QVERIFY(writeKeyAt(source, depot, hostOf(depot)));
        const QString path = stick + name;
        if (kind.startsWith(QLatin1String("sealed")) || kind == QLatin1String("cut")
            || kind == QLatin1String("flipped") || kind == QLatin1String("rounds")) {
            QByteArray content = TestSupport::readFile(source);
            if (kind == QLatin1String("sealedjunk"))
                content = "<?xml version=\"1.0\"?><document><nothing/></document>";
            if (kind != QLatin1String("sealedjunk")) {
                // What a backup holds: the key file's document sealed.
                QVERIFY(CDepotKeyBackup::sealInto(source, made + QStringLiteral("sealed/"), key));
                content = TestSupport::readFile(made + QStringLiteral("sealed/") + sourceName);
            } else {
                QByteArray sealed;
                QVERIFY(CPassPhraseSeal::seal(content, key, sealed));
                content = sealed;
            }
            QVERIFY(CPassPhraseSeal::isSealed(content));
            if (kind == QLatin1String("cut"))
                content.chop(5);
            if (kind == QLatin1String("flipped"))
                content[content.size() - 20] = char(content.at(content.size() - 20) ^ 0x01);
            if (kind == QLatin1String("rounds"))
                content = withRounds(content, 5000000);
            QVERIFY(TestSupport::writeFile(path, content));
            sealedNames << name;
        } else if (kind == QLatin1String("junk")) {
            QVERIFY(TestSupport::writeFile(path, QByteArray(300, '\x5a')));
        } else if (kind == QLatin1String("plain")) {
            CServerAccessKeyFile plain;
            plain.setCryptUserName(QV2GlobalData()->getLocalUserName());
            plain.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
            QVERIFY(plain.load(source));
            QVERIFY(plain.saveUnencrypted(path, true));
        } else if (kind == QLatin1String("large")) {
            QVERIFY(TestSupport::writeFile(path, TestSupport::readFile(source) + QByteArray(70 * 1024, 'x')));
        } else if (kind == QLatin1String("unsealed")) {
            QVERIFY(QFile::copy(source, path));
        }
        chosen << path;
    }
    int asked = 0;
    QStringList named;
    m_Env->onDialog([&](QDialog *dialog) {
        CDialogPassPhrase *prompt = qobject_cast<CDialogPassPhrase *>(dialog);
        if (!prompt || prompt->mode() != CDialogPassPhrase::eEnter)
            return int(QDialog::Rejected);
        ++asked;
        named << prompt->form().lblPassPhraseHeadline->text() + QLatin1Char('|')
                + prompt->form().lblPassPhraseText->text();
        if (typed.isEmpty())
            return int(QDialog::Rejected);
        prompt->form().lnEditPassPhrase->setText(typed);
        return prompt->form().pshBtnPassPhraseOk->isEnabled() ? int(QDialog::Accepted)
                                                              : int(QDialog::Rejected);
    });
    m_Env->chooseFiles(chosen);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    panel.form().pshBtnImportDepot->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isImporting(), 60000);
    QCOMPARE(asked, prompts);
    // The prompt is the depot key files' own and names the first file that needs the pass phrase.
    if (prompts > 0) {
        QVERIFY2(named.first().startsWith(QStringLiteral("Open a backed-up depot key file|")),
            qPrintable(named.first()));
        QVERIFY2(named.first().contains(sealedNames.first()), qPrintable(named.first()));
    }
    // One box says what was imported, and what was refused and why.
    QVERIFY(!m_Env->asked().titles.isEmpty());
    QCOMPARE(m_Env->asked().titles.last(), QStringLiteral("Import depot key files"));
    QCOMPARE(m_Env->asked().texts.last(), text);
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("*.sakw"), QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(names, imported);
    for (const QString &name : imported) {
        // This device's own file: encrypted as this device writes them, never the carried bytes.
        const QString path = folder + name;
        const QByteArray bytes = TestSupport::readFile(path);
        QVERIFY(!CPassPhraseSeal::isSealed(bytes));
        QVERIFY(!bytes.contains(password.toUtf8()));
        CServerAccessKeyFile read;
        read.setCryptUserName(QV2GlobalData()->getLocalUserName());
        read.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
        QVERIFY(read.loadChecked(path, true));
        QCOMPARE(read.getPassword(), password);
        QCOMPARE(TestSupport::fileMode(path), 0600);
    }
    QVERIFY(panel.depotFiles().size() == imported.size());
}

void TstSettingsWindow::keyDerivedOffTheWindowsThread()
{
    const QString stick = m_Env->dir().filePath(QStringLiteral("stick/held/"));
    QVERIFY(QDir().mkpath(stick));
    const CPassPhraseSeal::TKey key
        = CPassPhraseSeal::newKey(QStringLiteral("carry phrase"), CPassPhraseSeal::cMinimumIterations);
    QStringList chosen;
    for (const QString &name : {QStringLiteral("a.pss"), QStringLiteral("b.pss")}) {
        QVERIFY(GuiSettingsTest::writeSealedAccessFile(stick + name, QStringLiteral("Space ") + name, key));
        chosen << stick + name;
    }
    m_Env->typePassPhrase(QStringLiteral("carry phrase"));
    m_Env->chooseFiles(chosen);
    GuiSettingsTest::SHeldDerivation held;
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    panel.setKeyDeriver(held.deriver());
    QVERIFY(panel.form().frameKeyDerivationPSS->isHidden());
    panel.form().pshBtnImportPSS->click();
    // The click returned while the key is derived: the window says so and takes no second import.
    QVERIFY(panel.isImporting());
    QTRY_COMPARE(held.calls.loadAcquire(), 1);
    QVERIFY(held.thread.loadAcquire() != QThread::currentThread());
    QVERIFY(!panel.form().frameKeyDerivationPSS->isHidden());
    QVERIFY2(panel.form().lblKeyDerivationPSS->text().contains(QLatin1String("a.pss")),
        qPrintable(panel.form().lblKeyDerivationPSS->text()));
    QVERIFY(!panel.form().pshBtnImportPSS->isEnabled());
    QVERIFY(!panel.form().pshBtnImportDepot->isEnabled());
    // The window's thread goes on with its events meanwhile.
    bool answered = false;
    QTimer::singleShot(0, &panel, [&answered]() { answered = true; });
    QTRY_VERIFY(answered);
    panel.form().lstWidgetOptions->setCurrentRow(1);
    QCOMPARE(panel.form().stckdWidgetOptions->currentIndex(), 1);
    QVERIFY(panel.isImporting());
    QVERIFY(!m_Env->asked().titles.contains(QStringLiteral("Import space access files")));
    held.go.release();
    QTRY_VERIFY(!panel.isImporting());
    // One derivation for both copies of the backup, which share its key.
    QCOMPARE(held.calls.loadAcquire(), 1);
    QVERIFY(panel.form().frameKeyDerivationPSS->isHidden());
    QVERIFY(panel.form().pshBtnImportPSS->isEnabled());
    QCOMPARE(m_Env->asked().titles.last(), QStringLiteral("Import space access files"));
    QCOMPARE(m_Env->asked().texts.last(), QStringLiteral("Imported: a.pss\nImported: b.pss"));
}

void TstSettingsWindow::closedWhileAKeyIsDerived()
{
    const QString stick = m_Env->dir().filePath(QStringLiteral("stick/closed/"));
    QVERIFY(QDir().mkpath(stick));
    const CPassPhraseSeal::TKey key
        = CPassPhraseSeal::newKey(QStringLiteral("carry phrase"), CPassPhraseSeal::cMinimumIterations);
    QVERIFY(GuiSettingsTest::writeSealedAccessFile(
        stick + QStringLiteral("c.pss"), QStringLiteral("Space c"), key));
    m_Env->typePassPhrase(QStringLiteral("carry phrase"));
    m_Env->chooseFiles({stick + QStringLiteral("c.pss")});
    GuiSettingsTest::SHeldDerivation held;
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    {
        CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
        panel.setKeyDeriver(held.deriver());
        panel.form().pshBtnImportPSS->click();
        QTRY_COMPARE(held.calls.loadAcquire(), 1);
        const int boxes = m_Env->asked().titles.size();
        // Closed: nothing more is imported, and the derivation's end changes nothing.
        panel.done(QDialog::Rejected);
        QVERIFY(!panel.isImporting());
        QVERIFY(panel.form().frameKeyDerivationPSS->isHidden());
        QVERIFY(panel.form().pshBtnImportPSS->isEnabled());
        // Opened again, a new import waits for the old derivation's end, then derives its own.
        m_Env->chooseFiles({stick + QStringLiteral("c.pss")});
        panel.form().pshBtnImportPSS->click();
        QVERIFY(panel.isImporting());
        QVERIFY(!panel.form().frameKeyDerivationPSS->isHidden());
        held.go.release();
        QTRY_COMPARE(held.calls.loadAcquire(), 2);
        QVERIFY(panel.isImporting());
        QCOMPARE(m_Env->asked().titles.size(), boxes + 1);
        held.go.release();
        QTRY_VERIFY(!panel.isImporting());
        QCOMPARE(m_Env->asked().texts.last(), QStringLiteral("Imported: c.pss"));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("c.pss")));
        QVERIFY(QFile::remove(folder + QStringLiteral("c.pss")));
        // Closed while it derives, and gone: the window waits for its derivation's thread.
        m_Env->chooseFiles({stick + QStringLiteral("c.pss")});
        panel.form().pshBtnImportPSS->click();
        QTRY_COMPARE(held.calls.loadAcquire(), 3);
        panel.done(QDialog::Rejected);
        held.go.release();
    }
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("c.pss")));
}

void TstSettingsWindow::registrationEMail_data()
{
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QString>("fieldAfter");
    QTest::addColumn<QString>("box");
    QTest::newRow("accepted, mail sent") << 0 << "old@example.org"
                                         << "new@example.org"
                                         << "EMail aenderung";
    // A request that failed changed nothing at the server: nothing is stored here either.
    QTest::newRow("request failed") << -1 << "old@example.org"
                                    << "old@example.org"
                                    << "EMail aenderung";
    QTest::newRow("user unknown") << -2 << "old@example.org"
                                  << "old@example.org"
                                  << "EMail aenderung";
    QTest::newRow("address taken") << -8 << "old@example.org"
                                   << "old@example.org"
                                   << "EMail aenderung";
    QTest::newRow("unknown answer") << 7 << "old@example.org"
                                    << "new@example.org"
                                    << "";
}

void TstSettingsWindow::registrationEMail()
{
    QFETCH(qint32, result);
    QFETCH(QString, storedAfter);
    QFETCH(QString, fieldAfter);
    QFETCH(QString, box);
    QV2GlobalData()->setLocalUserEmail(QStringLiteral("old@example.org"));
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QSignalSpy sent(&panel, &CAdminPanel::doNewEMail);
    panel.initPanels();
    QLineEdit *field = panel.form().lnEditRegistrationEmail;
    QPushButton *change = panel.form().pshBtnChange;
    QCOMPARE(field->text(), QStringLiteral("old@example.org"));
    change->click();
    QVERIFY(!field->isReadOnly());
    QVERIFY(!change->isEnabled());
    field->setText(QStringLiteral("new@example"));
    QVERIFY(!change->isEnabled());
    field->setText(QStringLiteral("new@example.org"));
    QVERIFY(change->isEnabled());
    QCOMPARE(change->text(), QStringLiteral("Commit"));
    m_Env->answer({QMessageBox::Save});
    change->click();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().toString(), QStringLiteral("new@example.org"));
    QVERIFY(change->isHidden());
    m_Env->reset();
    panel.onEMailChangeFinished(result);
    QCOMPARE(QV2GlobalData()->getLocalUserEmail(), storedAfter);
    QCOMPARE(field->text(), fieldAfter);
    QVERIFY(field->isReadOnly());
    QVERIFY(!change->isHidden());
    QVERIFY(change->isEnabled());
    QCOMPARE(m_Env->asked().titles, box.isEmpty() ? QStringList() : QStringList() << box);
}

void TstSettingsWindow::eMailPattern_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("matches");
    QTest::newRow("plain") << "anna@example.org" << true;
    QTest::newRow("single label") << "anna@localhost" << false;
    QTest::newRow("address literal") << "anna@[10.0.0.255]" << true;
    QTest::newRow("short numbers") << "anna@[1.22.3.44]" << true;
    QTest::newRow("number above 255") << "anna@[10.0.0.256]" << false;
    QTest::newRow("blank unquoted") << "an na@example.org" << false;
    QTest::newRow("blank quoted") << "\"an na\"@example.org" << true;
    QTest::newRow("one-letter final label") << "anna@example.o" << false;
}

void TstSettingsWindow::eMailPattern()
{
    QFETCH(QString, address);
    QFETCH(bool, matches);
    QCOMPARE(QRegExp(QString::fromLatin1(C_RegExprEMail)).exactMatch(address), matches);
}

void TstSettingsWindow::profileLabels_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("nothing stored") << QVariantMap()
                                    << QStringList {"k.A.", "k.A.", "k.A.", "k.A.", "k.A.", "k.A."};
    QTest::newRow("all stored") << QVariantMap {{"Firstname", "Anna"}, {"Lastname", "Berg"},
        {"Email", "a@b.org"}, {"Phone", "1"}, {"Mobile", "2"}, {"Miscellaneous", "<b>x</b>"}}
                                << QStringList {"Anna", "Berg", "a@b.org", "1", "2", "<b>x</b>"};
    QTest::newRow("empty value kept empty")
        << QVariantMap {{"Firstname", ""}} << QStringList {"", "k.A.", "k.A.", "k.A.", "k.A.", "k.A."};
}

void TstSettingsWindow::profileLabels()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, shown);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        GuiSettingsTest::storeValue(QStringLiteral("UserProfile/") + it.key(), it.value());
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    const QStringList labels {panel.form().lblFirstnameInfo->text(), panel.form().lblLastnameInfo->text(),
        panel.form().lblEmailInfo->text(), panel.form().lblPhoneInfo->text(),
        panel.form().lblMobileInfo->text(), panel.form().lblMiscellaneousInfo->text()};
    QCOMPARE(labels, shown);
    // Shown as plain text, never as markup.
    QCOMPARE(panel.form().lblMiscellaneousInfo->textFormat(), Qt::PlainText);
}

void TstSettingsWindow::proxyLabels_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("details");
    QTest::newRow("none") << int(CIniFileSettings::eNoProxy) << "No Proxy" << false;
    QTest::newRow("manual") << int(CIniFileSettings::eManualProxy) << "Manual Proxy" << true;
}

void TstSettingsWindow::proxyLabels()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, details);
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128,
        QStringLiteral("puser"), QStringLiteral("a-rather-long-password"));
    CIniFileSettings::instance()->writeProxySettings(proxy, CIniFileSettings::_ProxySettings_(kind));
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QCOMPARE(panel.form().lblProxyInfo->text(), text);
    QCOMPARE(panel.form().lblProxyHttpInfo->isEnabled(), details);
    QVERIFY(panel.form().lblProxyConfigURI->isHidden());
    if (details) {
        QCOMPARE(panel.form().lblProxyHttpInfo->text(), QStringLiteral("proxy.example"));
        QCOMPARE(panel.form().lblProxyPortHttpInfo->text(), QStringLiteral("3128"));
        QCOMPARE(panel.form().lblProxyUsernameInfo->text(), QStringLiteral("puser"));
        // A fixed row: the password's length is not shown.
        QCOMPARE(panel.form().lnEditProxyPasswordInfo->text(), QStringLiteral("********"));
    }
    QCOMPARE(proxySettingsToString(CIniFileSettings::_ProxySettings_(7)), QStringLiteral("Unknown Proxy"));
    CIniFileSettings::instance()->writeProxySettings(
        QNetworkProxy(QNetworkProxy::NoProxy), CIniFileSettings::eNoProxy);
}

void TstSettingsWindow::depotKeys_data()
{
    QTest::addColumn<QString>("storedDefault");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("defaultAfter");
    QTest::newRow("stored default marked")
        << "b.sakw" << QStringList {"a (QVPS)", "b (WebDAV) - Default", "c (Http)"} << "b.sakw";
    QTest::newRow("flagged file becomes default")
        << "gone.sakw" << QStringList {"a (QVPS)", "b (WebDAV)", "c (Http) - Default"} << "c.sakh";
}

void TstSettingsWindow::depotKeys()
{
    QFETCH(QString, storedDefault);
    QFETCH(QStringList, labels);
    QFETCH(QString, defaultAfter);
    QVERIFY(writeKey(QStringLiteral("a.sakp"), CServerAccessKeyFile::eQVP, false));
    QVERIFY(writeKey(QStringLiteral("b.sakw"), CServerAccessKeyFile::eWebDav, false));
    QVERIFY(writeKey(QStringLiteral("c.sakh"), CServerAccessKeyFile::eHttp, true));
    QVERIFY(writeKey(QStringLiteral("remote.sakw"), CServerAccessKeyFile::eWebDav, false,
        CServerAccessKeyFile::eRemoteDepot));
    const QString keyFolder = QV2GlobalData()->getLocalSAKFileFolder(true);
    CIniFileSettings::instance()->setDefaultDepotFile(keyFolder + storedDefault);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QComboBox *combo = panel.form().cmbBoxDepot;
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, labels);
    QCOMPARE(CIniFileSettings::instance()->getDefaultDepotFile(keyFolder, QStringLiteral("anna")),
        keyFolder + defaultAfter);
    QVERIFY(combo->currentText().endsWith(QLatin1String(" - Default")));
    QVERIFY(panel.form().chkBoxDefaultDepot->isChecked());
    QVERIFY(!panel.form().chkBoxDefaultDepot->isEnabled());
    // The WebDAV page: the password as a fixed row of stars.
    combo->setCurrentIndex(1);
    QCOMPARE(panel.form().stackedWidgetDepot->currentIndex(), 1);
    QCOMPARE(panel.form().lblWebDavPasswordInfo->text(), QStringLiteral("********"));
    QCOMPARE(panel.form().lblWebDavStartDirInfo->text(), QStringLiteral("/start"));
    QVERIFY(panel.form().pshBtnEditWebDavDepot->isEnabled());
    combo->setCurrentIndex(0);
    QCOMPARE(panel.form().stackedWidgetDepot->currentIndex(), 2);
    QVERIFY(panel.form().pshBtnEditQVPSDepot->isEnabled());
    QVERIFY(!panel.form().pshBtnEditWebDavDepot->isEnabled());
    // Another entry becomes the default through the box.
    QVERIFY(panel.form().chkBoxDefaultDepot->isEnabled());
    panel.form().chkBoxDefaultDepot->click();
    QCOMPARE(combo->currentText(), QStringLiteral("a (QVPS) - Default"));
    QCOMPARE(CIniFileSettings::instance()->getDefaultDepotFile(keyFolder, QStringLiteral("anna")),
        keyFolder + QStringLiteral("a.sakp"));
    // Deleting asks first; Cancel keeps the file, Ok removes it and a new default is chosen.
    m_Env->answer({QMessageBox::Cancel});
    panel.form().pshBtnDeleteHttpKey->click();
    QVERIFY(QFileInfo::exists(keyFolder + QStringLiteral("a.sakp")));
    m_Env->answer({QMessageBox::Ok});
    panel.form().pshBtnDeleteHttpKey->click();
    QVERIFY(!QFileInfo::exists(keyFolder + QStringLiteral("a.sakp")));
    QCOMPARE(combo->count(), 2);
    QVERIFY(combo->currentText().endsWith(QLatin1String(" - Default")));
    // Editing a key that is not in the list opens no editor.
    QVERIFY(panel.depotFiles().contains(QStringLiteral("b.sakw")));
}

void TstSettingsWindow::standardRoles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<bool>("changeRightsEnabled");
    QTest::addColumn<bool>("deletable");
    QTest::newRow("Administrator") << "Administrator"
                                   << QStringList {"Andere Mitglieder sehen", "Mitglieder einladen",
                                          "Mitglieder löschen", "Rechte ändern", "Space entgültig löschen",
                                          "Datei publizieren", "Dateien entgültig löschen",
                                          "Dateien verändern", "Dateien wiederherstellen"}
                                   << true << false;
    QTest::newRow("SuperUser") << "SuperUser"
                               << QStringList {"Andere Mitglieder sehen", "Mitglieder einladen",
                                      "Datei publizieren", "Dateien verändern", "Dateien wiederherstellen"}
                               << false << false;
    QTest::newRow("Read / Write") << "Read / Write"
                                  << QStringList {"Andere Mitglieder sehen", "Datei publizieren",
                                         "Dateien verändern"}
                                  << false << false;
    QTest::newRow("Read") << "Read" << QStringList {"Andere Mitglieder sehen"} << false << false;
}

void TstSettingsWindow::standardRoles()
{
    QFETCH(QString, role);
    QFETCH(QStringList, checked);
    QFETCH(bool, changeRightsEnabled);
    QFETCH(bool, deletable);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QVERIFY(selectRole(panel, role));
    QCOMPARE(checkedBoxes(panel), checked);
    QCOMPARE(bool(changeRightsItem(panel)->flags() & Qt::ItemIsEnabled), changeRightsEnabled);
    QVERIFY(!panel.form().trWidgetPermissions->isEnabled());
    QVERIFY(!panel.form().pshBtnRoleSafe->isEnabled());
    QCOMPARE(panel.form().pshBtnRoleDelete->isEnabled(), deletable);
    // The flags shown are the right map's.
    QCOMPARE(unsigned(int(panel.getCheckedFlags())) & ~16u & ~256u,
        unsigned(int(CRightMap::instance()->getFlags(role))) & ~16u & ~256u
            & (changeRightsEnabled ? ~0u : ~8u));
}

void TstSettingsWindow::newRoleSavedAndDeleted()
{
    CRightMap *rights = CRightMap::instance();
    const int before = rights->getRightCount();
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    QSignalSpy saved(&panel, &CAdminPanel::newRole);
    QListWidget *list = panel.form().lstWidgetRoles;

    // The unchanged name saves nothing but still rewrites the table and tells the main window.
    panel.form().pshBtnRoleNew->click();
    QCOMPARE(list->currentItem()->text(), QStringLiteral("Neuer Eintrag"));
    QVERIFY(panel.form().trWidgetPermissions->isEnabled());
    QVERIFY(!(changeRightsItem(panel)->flags() & Qt::ItemIsEnabled));
    panel.form().pshBtnRoleSafe->click();
    QCOMPARE(rights->getRightCount(), before);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(GuiSettingsTest::storedValue(QStringLiteral("userRights/rightsAndFlags")).toStringList(),
        rights->getAllRightsAndFlags());

    // A name with "admi" in it offers the change-rights box; the boxes are ticked after naming.
    list->currentItem()->setText(QStringLiteral("Team ADMIN"));
    QVERIFY(changeRightsItem(panel)->flags() & Qt::ItemIsEnabled);
    panel.form().trWidgetPermissions->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    changeRightsItem(panel)->setCheckState(0, Qt::Checked);
    panel.form().trWidgetPermissions->topLevelItem(2)->child(2)->setCheckState(0, Qt::Checked);
    panel.form().pshBtnRoleSafe->click();
    const unsigned int key = rights->getKey(QStringLiteral("Team ADMIN"));
    QCOMPARE(key, unsigned(before) + 10);
    QCOMPARE(unsigned(int(rights->getFlags(QStringLiteral("Team ADMIN")))), 1u | 8u | 1024u);
    QCOMPARE(saved.count(), 2);
    QVERIFY(GuiSettingsTest::storedValue(QStringLiteral("userRights/rightsAndFlags"))
                .toStringList()
                .join(QLatin1Char(';'))
                .contains(QStringLiteral("Team ADMIN,")));

    // A second role, then the first is deleted: the deletion is stored at once, and a role saved
    // after it never takes the key of one that remains.
    panel.form().pshBtnRoleNew->click();
    list->currentItem()->setText(QStringLiteral("Second"));
    panel.form().pshBtnRoleSafe->click();
    const unsigned int secondKey = rights->getKey(QStringLiteral("Second"));
    QVERIFY(secondKey > key);
    QVERIFY(selectRole(panel, QStringLiteral("Team ADMIN")));
    QVERIFY(panel.form().pshBtnRoleDelete->isEnabled());
    panel.form().pshBtnRoleDelete->click();
    QCOMPARE(rights->getKey(QStringLiteral("Team ADMIN")), 0u);
    QVERIFY(list->findItems(QStringLiteral("Team ADMIN"), Qt::MatchExactly).isEmpty());
    QVERIFY(!GuiSettingsTest::storedValue(QStringLiteral("userRights/rightsAndFlags"))
                 .toStringList()
                 .join(QLatin1Char(';'))
                 .contains(QStringLiteral("Team ADMIN,")));
    panel.form().pshBtnRoleNew->click();
    list->currentItem()->setText(QStringLiteral("Third"));
    panel.form().pshBtnRoleSafe->click();
    const unsigned int thirdKey = rights->getKey(QStringLiteral("Third"));
    QVERIFY(thirdKey != secondKey);
    QCOMPARE(rights->getRight(int(secondKey)), QStringLiteral("Second"));
    // A standard role cannot be deleted.
    QVERIFY(selectRole(panel, QStringLiteral("Read")));
    QVERIFY(!panel.form().pshBtnRoleDelete->isEnabled());
    // The main window's settings read: the list follows the right map.
    panel.onRightsChanged();
    QCOMPARE(list->count(), rights->getRightCount());
    for (const QString &name : {QStringLiteral("Second"), QStringLiteral("Third")})
        rights->deleteRight(name);
}

void TstSettingsWindow::showPanelModes()
{
    // An account of a registration server: every page has its button.
    QV2GlobalData()->setRegServerDeviceID(17);
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    panel.showPanel(QPoint(10, 10), 3);
    QCOMPARE(panel.form().stackedWidget->currentIndex(), 3);
    QVERIFY(panel.form().grpBoxSpaceFiles->styleSheet().contains(QLatin1String("border-color: red")));
    panel.showPanel(QPoint(10, 10), 0);
    QCOMPARE(panel.form().stackedWidget->currentIndex(), 3);
    QVERIFY(panel.form().grpBoxSpaceFiles->styleSheet().isEmpty());
    // The tool buttons choose the pages.
    const QList<QPair<QToolButton *, int>> buttons {{panel.form().tBtnRegistration, 0},
        {panel.form().tBtnDepots, 1}, {panel.form().tBtnPermissions, 2}, {panel.form().tBtnOptions, 3},
        {panel.form().tBtnProfile, 4}, {panel.form().tBtnProxy, 5}};
    for (const auto &button : buttons) {
        button.first->click();
        QCOMPARE(panel.form().stackedWidget->currentIndex(), button.second);
    }
    panel.form().lstWidgetOptions->setCurrentRow(1);
    QCOMPARE(panel.form().stckdWidgetOptions->currentIndex(), 1);
    QV2GlobalData()->setRegServerDeviceID(0);
}

void TstSettingsWindow::accountPages_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("withKey");
    QTest::newRow("local account, no server access key") << false << false;
    QTest::newRow("local account, a WebDAV key") << false << true;
    QTest::newRow("registered account, no server access key") << true << false;
    QTest::newRow("registered account, a WebDAV key") << true << true;
}

// Pages and actions that cannot apply to the account are not shown: a local account has no
// registration e-mail; a device without a server access key has none to delete, edit or make the
// default.
void TstSettingsWindow::accountPages()
{
    QFETCH(bool, registered);
    QFETCH(bool, withKey);
    QV2GlobalData()->setRegServerDeviceID(registered ? 17 : 0);
    if (withKey)
        QVERIFY(writeKey(QStringLiteral("dav.sakw"), CServerAccessKeyFile::eWebDav, true));
    CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
    panel.form().stackedWidget->setCurrentIndex(0);
    panel.initPanels();
    Ui_frmAdminPanel &ui = panel.form();
    QCOMPARE(!ui.tBtnRegistration->isHidden(), registered);
    QCOMPARE(ui.stackedWidget->currentIndex(), registered ? 0 : 1);
    ui.tBtnRegistration->click();
    QCOMPARE(ui.stackedWidget->currentIndex(), registered ? 0 : 1);
    ui.tBtnDepots->click();
    QWidget *details = ui.stackedWidgetDepot->currentWidget();
    QCOMPARE(details == ui.pageNoDepot, !withKey);
    QCOMPARE(!ui.chkBoxDefaultDepot->isHidden(), withKey);
    QCOMPARE(!ui.cmbBoxDepot->isHidden(), withKey);
    // Only the page shown offers its buttons: without a key no "Delete" is there at all.
    for (QPushButton *remove : {ui.pshBtnDeleteHttpKey, ui.pshBtnDeleteWebDavKey, ui.pshBtnDeleteQvpsKey})
        QCOMPARE(remove->isVisibleTo(&panel) && remove->isEnabled(),
            withKey && remove == ui.pshBtnDeleteWebDavKey);
    QVERIFY(ui.pshBtnCreateWebDav->isVisibleTo(&panel) && ui.pshBtnCreateWebDav->isEnabled());
    QVERIFY(ui.pshBtnImportDepot->isVisibleTo(&panel) && ui.pshBtnImportDepot->isEnabled());
    QV2GlobalData()->setRegServerDeviceID(0);
}

QTEST_MAIN(TstSettingsWindow)
#include "tst_settingswindow.moc"
