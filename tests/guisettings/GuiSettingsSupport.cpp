/*
 * Moves the home and configuration folders into a temporary directory and answers modal prompts
 * from lists a test fills, so the settings window can run without a person. CEnvironment sets this
 * up in its constructor, and the lambdas it hands to CModalPrompt work on its members until the
 * destructor clears them. storedValue and storeValue go past the settings object to the file
 * itself, flushing that object around each access. The remaining helpers supply fixed languages, a
 * sealed access file and a key derivation that waits for a semaphore.
 */
#include "GuiSettingsSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/ILanguageSource.h"
#include "UserHome.h"
#include "gui/dialogs/CDialogPassPhrase.h"
#include "gui/dialogs/CModalPrompt.h"
#include "spaceFacts/CPSSManager.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace GuiSettingsTest {

namespace {

class CTestLanguages : public ILanguageSource
{
public:
    QMap<QString, QString> availableLanguages() const override
    {
        return {{QStringLiteral("de"), QStringLiteral("Deutsch")},
            {QStringLiteral("en"), QStringLiteral("English")},
            {QStringLiteral("fr"), QStringLiteral("Français")}};
    }
    QString selectedLanguage(const QString &) const override { return QStringLiteral("en"); }
};

} // namespace

namespace {

// The settings object keeps the general group's keys under "General/" in the file.
QString fileKey(const QString &key)
{
    // The prefix has 8 characters, so "general/x" becomes "General/x"; the match is case-sensitive
    // and keys of other groups pass unchanged.
    return key.startsWith(QLatin1String("general/")) ? QStringLiteral("General/") + key.mid(8) : key;
}

} // namespace

QVariant storedValue(const QString &key)
{
    CIniFileSettings::instance()->flushSettings();
    // A second QSettings on the same file, so a key that is not in the file gives an invalid
    // QVariant.
    return QSettings(CIniFileSettings::instance()->fileName(), QSettings::IniFormat).value(fileKey(key));
}

void storeValue(const QString &key, const QVariant &value)
{
    CIniFileSettings::instance()->flushSettings();
    {
        // The block ends this object's life before the flush below, so the new value is on disk by
        // then.
        QSettings file(CIniFileSettings::instance()->fileName(), QSettings::IniFormat);
        file.setValue(fileKey(key), value);
        file.sync();
    }
    CIniFileSettings::instance()->flushSettings();
}

void installLanguages()
{
    // Static, so the address handed over stays valid until the program ends.
    static CTestLanguages languages;
    CGlobalData::setLanguageSource(&languages);
}

CEnvironment::CEnvironment()
    : m_Dir(std::make_unique<TestSupport::TempDir>())
{
    // Leaves m_Valid false and installs no answerers, so a caller has to test isValid() first.
    if (!m_Dir->isValid())
        return;
    TestSupport::redirectHome(*m_Dir);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir->filePath(QStringLiteral("config"))));
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    // clearSettings deletes files without looking at this flag, so it must be tested before that
    // call: true means both paths lie in the temporary folder.
    m_Valid = CIniFileSettings::instance()->fileName().startsWith(m_Dir->path())
        && QV2GlobalData()->getUserAppPath().startsWith(m_Dir->path());
    CModalPrompt::setDialogAnswerer([this](const CModalPrompt::Request &request) {
        QDialog *dialog = request.dialog;
        m_Asked.titles << dialog->windowTitle();
        QMessageBox *box = qobject_cast<QMessageBox *>(dialog);
        if (box)
            m_Asked.texts << box->text();
        // A queued answer wins over m_DialogHandler, which gets its turn only once the list is
        // empty.
        if (!m_Answers.isEmpty())
            return m_Answers.takeFirst();
        if (!box && m_DialogHandler)
            return m_DialogHandler(dialog);
        if (!box)
            return int(QDialog::Rejected);
        const QMessageBox::StandardButtons buttons = box->standardButtons();
        // The order decides: Yes|No|Cancel gives No, Ok|Cancel gives Cancel, and a box with none
        // of the three gives NoButton.
        for (QMessageBox::StandardButton escape : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
            if (buttons & escape)
                return int(escape);
        }
        return int(QMessageBox::NoButton);
    });
    CModalPrompt::setFolderAnswerer([this](const CModalPrompt::Request &request) {
        m_Asked.folderCaptions << request.title;
        return m_Folders.isEmpty() ? QString() : m_Folders.takeFirst();
    });
    CModalPrompt::setOpenFilesAnswerer([this](const CModalPrompt::Request &) {
        // The whole list goes to the first request; a second one gets an empty list, unlike
        // folders, which are handed out one per request.
        const QStringList files = m_Files;
        m_Files.clear();
        return files;
    });
}

CEnvironment::~CEnvironment()
{
    // The answerers hold this object's address and must not outlive it.
    CModalPrompt::clearAnswerers();
}

void CEnvironment::reset()
{
    m_Answers.clear();
    m_Folders.clear();
    m_Files.clear();
    m_DialogHandler = nullptr;
    m_Asked = SAsked();
}

void CEnvironment::clearSettings()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    for (const char *group : {"General", "general", "sync", "dialogs", "hints", "communication", "paths",
             "archiv", "server", "userRights", "UserProfile", "proxy"})
        settings->removeSection(QLatin1String(group));
    settings->flushSettings();
    // The backup's key lives in the user folder, beside the access files.
    settings->setPSSBackupKey(CPassPhraseSeal::TKey());
    for (const QString &folder :
        {QV2GlobalData()->getLocalSAKFileFolder(true), QV2GlobalData()->localPSSFileFolder(true)}) {
        QDir dir(folder);
        // The names are collected before the first removal; hidden files are included, subfolders
        // stay.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name != QLatin1String("README.TXT"))
                dir.remove(name);
        }
    }
    // Drops queued answers and the dialog handler too, so a test sets these after clearSettings.
    reset();
}

} // namespace GuiSettingsTest

namespace GuiSettingsTest {

void CEnvironment::typePassPhrase(const QString &phrase)
{
    // The phrase is captured by value because the handler runs after this method has returned.
    onDialog([phrase](QDialog *dialog) {
        CDialogPassPhrase *prompt = qobject_cast<CDialogPassPhrase *>(dialog);
        if (!prompt)
            return int(QDialog::Rejected);
        prompt->form().lnEditPassPhrase->setText(phrase);
        return int(QDialog::Accepted);
    });
}

bool writeSealedAccessFile(const QString &path, const QString &name, const CPassPhraseSeal::TKey &key)
{
    // Only the name varies between records: "Project" gets the id "G-Project", the rest is fixed.
    CPSSFile record(QString(), name, QStringLiteral("https://dav.example.org/s/"),
        QStringLiteral("G-") + name, "SPACEKEY", QStringLiteral("anna"), QStringLiteral("pw"), 1, 1000,
        QStringLiteral("t"), 1, name, QStringLiteral("anna"), QString(), QStringLiteral("/p"), false, false,
        "DEP", 10, 1, 100);
    return record.saveSealedTo(path, key);
}

CKeyDerivation::TDeriver SHeldDerivation::deriver()
{
    // Captures this object's address, so it must outlive every derivation started with the
    // returned function.
    return [this](const QString &phrase, const QByteArray &salt, quint32 rounds, CPassPhraseSeal::TKey &key) {
        calls.fetchAndAddOrdered(1);
        thread.storeRelease(QThread::currentThread());
        // Count and thread are stored before this wait, so a test can read them while the
        // derivation is held; each release of one permit lets one call through.
        go.acquire();
        return CPassPhraseSeal::deriveKey(phrase, salt, rounds, key);
    };
}

} // namespace GuiSettingsTest
