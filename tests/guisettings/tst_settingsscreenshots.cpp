// Pictures of every page of the settings window, the copy progress and conflict dialogs and the
// space folder dialog, with realistic content, for a person to look at.
#include "GuiSettingsSupport.h"
#include "IniFile/CDepotKeyBackup.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "SettingsServices.h"
#include "adminPanel/CAdminPanel.h"
#include "adminPanel/CConflictDialog.h"
#include "adminPanel/CCopyDialog.h"
#include "adminPanel/CCopySpacesInit.h"
#include "app/CEntryNameLookup.h"
#include "cryptography/CPassPhraseSeal.h"
#include "gui/dialogs/CDialogPassPhrase.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <memory>

using TestSupport::archiveService;
using TestSupport::keyFiles;
using TestSupport::networkAccess;

// Qt Test runs the slots in the order they are declared, after initTestCase. They share m_Env and
// the global settings objects, so what one slot leaves behind reaches the next unless it is
// cleared or set back.
class TstSettingsScreenshots : public QObject
{
    Q_OBJECT

private:
    // A failing QVERIFY in here returns from this helper only: the test counts as failed, but the
    // calling slot goes on to its next picture.
    void save(QWidget &widget, const QString &name)
    {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Texts set just before are laid out first: the window grows with them, as on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // mkpath also succeeds when the folder exists, and a picture of the same name from an
        // earlier run is overwritten.
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        QVERIFY(widget.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/%1.png").arg(name)));
    }

    // The file name feeds several fields: "Team depot.sakws" is the depot id as a whole, and
    // without its suffix, "Team depot", the host name. It is appended straight to the folder,
    // which therefore has to end in a slash.
    bool writeKey(const QString &name, CServerAccessKeyFile::_SpaceServerType_ type)
    {
        CServerAccessKeyFile key(QV2GlobalData()->getLocalSAKFileFolder(true) + name);
        key.setType(type);
        key.setVersion(QV2GlobalData()->getSAKFileVersion());
        key.setGlobalDepotID(name.toLatin1());
        key.setHostUrl(QStringLiteral("https://dav.example.org/remote.php/webdav"));
        key.setHostName(QFileInfo(name).completeBaseName());
        key.setPassword(QStringLiteral("secret"));
        key.setOwnerName(QStringLiteral("anna"));
        key.setUserName(QStringLiteral("anna.berg"));
        key.setStartDir(QStringLiteral("quorvex2"));
        key.setCryptUserName(QV2GlobalData()->getLocalUserName());
        key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
        return key.save(true, true);
    }

    // Kept for the life of the test object, so prompts in every slot reach the same answer lists.
    std::unique_ptr<GuiSettingsTest::CEnvironment> m_Env;

private slots:
    void initTestCase()
    {
        m_Env = std::make_unique<GuiSettingsTest::CEnvironment>();
        // When this fails, Qt Test runs none of the other slots, so clearSettings is not reached
        // with folders outside the temporary home.
        QVERIFY(m_Env->isValid());
        m_Env->clearSettings();
        GuiSettingsTest::installLanguages();
    }

    // Profile, paths, keys and device id are all set before the panel is built and initialised, so
    // its pages can show them.
    void settingsPages()
    {
        QV2GlobalData()->setLocalUserEmail(QStringLiteral("anna.berg@example.org"));
        GuiSettingsTest::storeValue(QStringLiteral("UserProfile/Firstname"), QStringLiteral("Anna"));
        GuiSettingsTest::storeValue(QStringLiteral("UserProfile/Lastname"), QStringLiteral("Berg"));
        GuiSettingsTest::storeValue(
            QStringLiteral("UserProfile/Email"), QStringLiteral("anna.berg@example.org"));
        GuiSettingsTest::storeValue(QStringLiteral("UserProfile/Phone"), QStringLiteral("+49 30 1234567"));
        CIniFileSettings::instance()->setDefaultArchivGroupPath(
            m_Env->dir().filePath(QStringLiteral("archive/")));
        // These checks return from the slot on failure; they stand before the device id is set, so
        // a failure here cannot leave 17 behind for later slots.
        QVERIFY(writeKey(QStringLiteral("Team depot.sakws"), CServerAccessKeyFile::eWebDavs));
        QVERIFY(writeKey(QStringLiteral("Office.sakp"), CServerAccessKeyFile::eQVP));
        // The backup folders as a chooser gives them (with a '/' at the end): shown clean.
        CIniFileSettings::instance()->setDepotFilesPath(QStringLiteral("/media/anna/STICK/carry/"));
        CIniFileSettings::instance()->setPSSFilesPath(QStringLiteral("/media/anna/STICK/carry/"));
        // An account of a registration server: every page is there.
        QV2GlobalData()->setRegServerDeviceID(17);
        CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
        // As showPanel leaves the pages before the window opens.
        panel.initPanels();
        // The position in this array is the page's index in stackedWidget, 0 for registration up
        // to 5 for proxy. A page moved or added in the form needs the same change here and in the
        // loop's bound, or pictures get the wrong names.
        const char *pages[]
            = {"registration", "server-access", "roles-and-rights", "options", "profile", "proxy"};
        for (int i = 0; i < 6; ++i) {
            panel.form().stackedWidget->setCurrentIndex(i);
            save(panel, QStringLiteral("settings-%1").arg(QLatin1String(pages[i])));
        }
        // Set back while the panel is still open: the pictures below show a panel that was
        // initialised with 17.
        QV2GlobalData()->setRegServerDeviceID(0);
        // Index 3 is the options page in the array above; row 1 of its list is the part pictured
        // as startup, and row 0 is selected again afterwards.
        panel.form().stackedWidget->setCurrentIndex(3);
        panel.form().lstWidgetOptions->setCurrentRow(1);
        save(panel, QStringLiteral("settings-options-startup"));
        panel.form().lstWidgetOptions->setCurrentRow(0);
        panel.form().stackedWidget->setCurrentIndex(1);
        // Set on page 1, server-access, so the picture shows the first entry of the box rather
        // than whichever was current.
        panel.form().cmbBoxDepot->setCurrentIndex(0);
        save(panel, QStringLiteral("settings-server-access-qvps"));
        panel.form().stackedWidget->setCurrentIndex(2);
        // click() runs the connected slots before it returns, so the picture shows their result.
        panel.form().pshBtnRoleNew->click();
        save(panel, QStringLiteral("settings-roles-new-role"));
    }

    // The window of a local account, and of a registered one, on a device without a server access
    // key: no registration page for the local account, and no key to delete on either.
    void accountsWithoutAKey_data()
    {
        // Each row runs the slot once. The flag picks the device id, 17 or 0, and the word in the
        // picture's name, as in "settings-local-account-profile".
        QTest::addColumn<bool>("registered");
        QTest::newRow("local") << false;
        QTest::newRow("registered") << true;
    }
    void accountsWithoutAKey()
    {
        QFETCH(bool, registered);
        // The two keys settingsPages wrote are still in the key folder; this removes them before
        // the panel is built.
        m_Env->clearSettings();
        QV2GlobalData()->setRegServerDeviceID(registered ? 17 : 0);
        CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
        panel.initPanels();
        const QString account = QLatin1String(registered ? "registered" : "local");
        // Goes through the window's own buttons instead of setting the page index as settingsPages
        // does, so the panel decides what is shown.
        panel.form().tBtnDepots->click();
        save(panel, QStringLiteral("settings-%1-account-server-access").arg(account));
        panel.form().tBtnProfile->click();
        save(panel, QStringLiteral("settings-%1-account-profile").arg(account));
        QV2GlobalData()->setRegServerDeviceID(0);
    }

    // While a carried file's key is derived from its pass phrase the window says so, and answers:
    // under the import button of the options page, and of the server access page.
    void keyDerivationBusy_data()
    {
        QTest::addColumn<bool>("depot");
        QTest::newRow("space access file") << false;
        QTest::newRow("depot key file") << true;
    }
    // Seals a file on a pretend stick, starts its import with a derivation that is held back,
    // takes the picture, then lets the derivation finish. The two rows differ in the kind of file
    // and in the page whose import button is clicked.
    void keyDerivationBusy()
    {
        QFETCH(bool, depot);
        // Has to come before typePassPhrase and chooseFiles, since it also empties the answers
        // they set.
        m_Env->clearSettings();
        // The row's tag gives each run its own folder, such as "stick/depot key file/"; the slash
        // at the end lets file names be appended directly.
        const QString stick = m_Env->dir().filePath(QStringLiteral("stick/%1/").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(stick));
        // The phrase has to be the one typePassPhrase enters below, because the import derives the
        // key again from what was typed.
        const CPassPhraseSeal::TKey key
            = CPassPhraseSeal::newKey(QStringLiteral("carry phrase"), CPassPhraseSeal::cMinimumIterations);
        QString path;
        if (depot) {
            QVERIFY(writeKey(QStringLiteral("Team depot.sakws"), CServerAccessKeyFile::eWebDavs));
            const QString keyFile
                = QV2GlobalData()->getLocalSAKFileFolder(true) + QStringLiteral("Team depot.sakws");
            QVERIFY(CDepotKeyBackup::sealInto(keyFile, stick, key));
            // The key was written to the local folder only to be sealed from there. With it gone,
            // the copy on the stick is the only one when the import starts.
            QVERIFY(QFile::remove(keyFile));
            path = stick + QStringLiteral("Team depot.sakws");
        } else {
            path = stick + QStringLiteral("anna_Project_12.05.2026.pss");
            QVERIFY(GuiSettingsTest::writeSealedAccessFile(path, QStringLiteral("Project"), key));
        }
        m_Env->typePassPhrase(QStringLiteral("carry phrase"));
        // The chooser hands this list out once, which is enough for the single import below.
        m_Env->chooseFiles({path});
        // Declared before the panel, so it is destroyed after it: the deriver given to the panel
        // points to this object.
        GuiSettingsTest::SHeldDerivation held;
        CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
        // Has to be in place before the import button is clicked, or the derivation would not wait
        // for the test.
        panel.setKeyDeriver(held.deriver());
        panel.initPanels();
        if (depot) {
            panel.form().tBtnDepots->click();
            panel.form().pshBtnImportDepot->click();
        } else {
            panel.form().tBtnOptions->click();
            panel.form().pshBtnImportPSS->click();
        }
        // The click has returned while the semaphore still has no permit, so the derivation is
        // pending and the window can be drawn in its busy state.
        QVERIFY(panel.isImporting());
        save(panel,
            QStringLiteral("settings-%1-deriving-key")
                .arg(QLatin1String(depot ? "server-access" : "options")));
        // One permit serves the one derivation; QTRY_VERIFY keeps processing events while it
        // waits, so the panel can learn of the result.
        held.go.release();
        QTRY_VERIFY(!panel.isImporting());
        // Otherwise the typed phrase would go on answering pass phrase prompts in later slots.
        m_Env->onDialog(nullptr);
    }

    // The dialogs are only shown by save(), not run modally, so no answer list is needed; fields
    // are filled between two pictures of the same dialog.
    void passPhraseDialogs()
    {
        CDialogPassPhrase choose(CDialogPassPhrase::eChoose, nullptr);
        save(choose, QStringLiteral("pass-phrase-choose"));
        choose.form().lnEditPassPhrase->setText(QStringLiteral("correct horse"));
        // One letter short of the phrase above, so the second picture shows the dialog with two
        // entries that differ.
        choose.form().lnEditPassPhraseRepeat->setText(QStringLiteral("correct hors"));
        save(choose, QStringLiteral("pass-phrase-choose-differ"));
        CDialogPassPhrase enter(CDialogPassPhrase::eEnter, nullptr);
        enter.setFileName(QStringLiteral("anna_Project_12.05.2026.pss"));
        enter.form().lnEditPassPhrase->setText(QStringLiteral("correct horse"));
        save(enter, QStringLiteral("pass-phrase-enter"));
        // The third argument selects the wording for a depot key file; the phrase stays empty
        // here, unlike in the dialog before.
        CDialogPassPhrase depot(CDialogPassPhrase::eEnter, nullptr, CDialogPassPhrase::eDepotKeyFile);
        depot.setFileName(QStringLiteral("Team depot.sakws"));
        save(depot, QStringLiteral("pass-phrase-enter-depot"));
    }

    void copyDialogs()
    {
        CCopyDialog progress(nullptr);
        save(progress, QStringLiteral("copy-progress-start"));
        // Called directly, as no copy is running; the long path shows how the dialog copes with a
        // name wider than usual.
        progress.onCopy(
            QStringLiteral("/home/anna/Pictures/Holidays 2026/Beach/very long file name of a photo.jpg"), 40,
            17);
        save(progress, QStringLiteral("copy-progress"));

        // Declared before the dialog that is given it, so it is destroyed after it.
        CEntryNameLookup names;
        CConflictDialog conflict(names, nullptr);
        // The labels are filled by hand because there is no real conflict to take names from:
        // "report.txt" stands for the existing file and "report (2).txt" for the new version.
        conflict.form().lblReplaceFileText->setText(QStringLiteral("report.txt"));
        conflict.form().lblReplacePathText->setText(QStringLiteral("/home/anna/Spaces/Project/reports/"));
        conflict.form().lblNewVersionFileText->setText(QStringLiteral("report (2).txt"));
        conflict.form().lblNewVersionPathText->setText(QStringLiteral("/home/anna/Spaces/Project/reports/"));
        // Translated through CConflictDialog::tr, so the text is looked up in that class's context
        // and not in the test's.
        conflict.form().lblNewVersionText->setText(
            CConflictDialog::tr("Es wird eine neue Datei mit folgendem Namen erzeugt."));
        save(conflict, QStringLiteral("copy-conflict"));

        CCopySpacesInit spaces(nullptr);
        spaces.setTargetPath(QStringLiteral("/home/anna/Data/"));
        spaces.setCreateDefaultFolderEnabled(true);
        save(spaces, QStringLiteral("space-folder-change"));
    }
};

// Creates the QApplication that the widgets need and then runs the slots; the moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstSettingsScreenshots)
#include "tst_settingsscreenshots.moc"
