/*
 * Fills a page's depot and version combo boxes and turns the current entries back into values.
 * readInDepotFiles() keeps the user's key files in a map and gives each depot entry its map key as
 * item data, while the creation entries carry a marker instead. That item data then decides
 * everything: runEditorOfCurrentEntry() reacts to the markers, selectedAccessKey() to the map
 * keys. The boxes belong to the page, so the page must fill both before it asks for a selection.
 */
#include "CSpaceDepotChoice.h"

#include "CWizardDepotEditor.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "gui/dialogs/CDepotDialogCommon.h"

#include <QComboBox>
#include <QCoreApplication>

// These markers share the item data with key file names, so no key file may have such a name: its
// entry would open an editor instead of standing for a depot.
const char *const CSpaceDepotChoice::cCreateWebDav = "..DAV";
const char *const CSpaceDepotChoice::cCreateHosting = "..QVPS";

namespace {

// The class is no QObject and has no tr() of its own; the count picks the plural form, and -1
// means that the text has none.
QString trChoice(const char *text, int count = -1)
{
    return QCoreApplication::translate("CSpaceDepotChoice", text, nullptr, count);
}

// Also what a limit of -1 in m_VersionLimits becomes when it is cast to quint32.
const quint32 cAllVersions = 0xFFFFFFFFu;

} // namespace

CSpaceDepotChoice::CSpaceDepotChoice(QComboBox *depots, QComboBox *versions, QWidget *page)
    : m_Depots(depots)
    , m_Versions(versions)
    , m_Page(page)
{
}

QString CSpaceDepotChoice::typeWord(CServerAccessKeyFile::_SpaceServerType_ type)
{
    switch (type) {
    case CServerAccessKeyFile::eHttp:
    case CServerAccessKeyFile::eHttps:
        return QStringLiteral("Http");
    case CServerAccessKeyFile::eWebDav:
    case CServerAccessKeyFile::eWebDavs:
        return QStringLiteral("WebDAV");
    case CServerAccessKeyFile::eQVP:
        return QStringLiteral("QVPS");
    default:
        return QString();
    }
}

void CSpaceDepotChoice::fillVersionLimitCmbBox()
{
    m_Versions->clear();
    for (int limit : QV2GlobalData()->m_VersionLimits) {
        const quint32 value = quint32(limit);
        QString text;
        if (value == cAllVersions)
            text = trChoice("Keep all versions on server (default)");
        else if (value == 1)
            text = trChoice("Keep only 1 version on server (current)");
        else
            text = trChoice("Keep %1 versions on server (maximum)", int(value)).arg(value);
        m_Versions->addItem(text, QVariant::fromValue(value));
    }
    // Found by its text, so the translation has to be the same as the one used for the entry
    // above.
    const int index
        = m_Versions->findText(trChoice("Keep all versions on server (default)"), Qt::MatchExactly);
    if (index >= 0)
        m_Versions->setCurrentIndex(index);
}

quint32 CSpaceDepotChoice::selectedVersionLimit() const
{
    // Index 0 and an empty box (-1) both mean no limit, and the entry's data is not looked at. The
    // unlimited entry therefore has to stay first in m_VersionLimits.
    if (m_Versions->currentIndex() > 0)
        return m_Versions->currentData().value<quint32>();
    return cAllVersions;
}

void CSpaceDepotChoice::readInDepotFiles()
{
    m_AccessKeyFiles.clear();
    CServerAccessKeyManager *manager = CServerAccessKeyManager::instance();
    manager->loadFiles();
    manager->getLocalFiles(m_AccessKeyFiles);
    m_Depots->clear();
    CGlobalData *global = QV2GlobalData();
    const QString folder = global->getLocalSAKFileFolder(true);
    const QString defaultFile
        = CIniFileSettings::instance()->getDefaultDepotFile(folder, global->getLocalUserName());
    const QString defaultSuffix = trChoice(" - Default");
    // The depot's name as the person reads it; the entry keeps its key file's name as its data.
    const QMap<QString, QString> names = DepotDialog::depotNames(m_AccessKeyFiles);
    int current = -1;
    for (auto it = m_AccessKeyFiles.cbegin(); it != m_AccessKeyFiles.cend(); ++it) {
        const QString word = typeWord(it.value().getType());
        QString text
            = word.isEmpty() ? QString() : QStringLiteral("%1 (%2)").arg(names.value(it.key()), word);
        // The default is compared as a full path while the map key is only the file name, so the
        // folder must end with its separator for the two to match.
        if (folder + it.key() == defaultFile) {
            text += defaultSuffix;
            // The entry is not added yet, so the count is the index it is about to get.
            if (current < 0)
                current = m_Depots->count();
        }
        m_Depots->addItem(text, it.key());
    }
    // The separator takes an index as well: with two depots it is 2 and the creation entries are 3
    // and 4. Without depots there is none, and the WebDAV creation entry becomes index 0 and so
    // the current one.
    if (m_Depots->count() > 0)
        m_Depots->insertSeparator(m_Depots->count());
    m_Depots->addItem(trChoice("Create new WebDav Access ..."), QLatin1String(cCreateWebDav));
    m_Depots->addItem(trChoice("Create new QVPS Access ..."), QLatin1String(cCreateHosting));
    m_Depots->setCurrentIndex(current < 0 ? 0 : current);
}

// The return value only tells that a creation entry was current, even if its editor made nothing;
// whether a depot access came of it is in created.
bool CSpaceDepotChoice::runEditorOfCurrentEntry(bool &created)
{
    created = false;
    const QString data = m_Depots->currentData().toString();
    CWizardDepotEditor::EDepotEditor editor;
    if (data == QLatin1String(cCreateWebDav))
        editor = CWizardDepotEditor::eWebDavEditor;
    else if (data == QLatin1String(cCreateHosting))
        editor = CWizardDepotEditor::eHostingEditor;
    else
        return false;
    created = CWizardDepotEditor::runDepotEditor(m_Page, editor);
    // Reading again moves the selection to the default depot or the first entry. If nothing was
    // created, the creation entry stays current.
    if (created)
        readInDepotFiles();
    return true;
}

void CSpaceDepotChoice::onActivated(int index)
{
    if (index < 0)
        return;
    bool created = false;
    runEditorOfCurrentEntry(created);
}

CServerAccessKeyFile *CSpaceDepotChoice::selectedAccessKey() const
{
    const QString key = m_Depots->currentData().toString();
    // The creation markers are never in the map, so they end here too.
    if (!m_AccessKeyFiles.contains(key))
        return nullptr;
    auto *copy = new CServerAccessKeyFile(m_AccessKeyFiles.value(key));
    CGlobalData *global = QV2GlobalData();
    // User name and pass phrase go into the copy only; the keys held in the map stay as they were
    // read.
    copy->setCryptUserName(global->getLocalUserName());
    copy->setCryptPassPhrase(global->getQuorvexMasterPassPhrase());
    return copy;
}
