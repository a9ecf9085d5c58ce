/*
 * Moves a filter into an INI file and back, driven by two tables: one pairs option keys with
 * modules, the other pairs a list section with the filter's getter and adder for that list.
 * Loading walks the tables and adds what it finds to the held filter; saving walks the same tables
 * and merges equal entries of several modules into one element. Since both directions share the
 * tables, changing a key or section name also stops existing files from being read under the old
 * one.
 */
#include "CFSFilterFile.h"

#include "CFSPlatformFilter.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QSettings>
#include <QVector>

#include <limits>

namespace {

typedef CFSFilterTypes T;

// Ties an option key to its module. The module values also serve as bit masks for the "modules"
// number of an entry, so each needs a bit of its own.
struct COptionKey
{
    const char *key;
    T::_FSFilterModule_ module;
};

// The order counts when saving: of equal entries held by several modules, the one of the last
// module here gives the text and type that are written.
const COptionKey cOptionKeys[] = {
    {"watcher", T::ModuleWatcher},
    {"scanner", T::ModuleScanner},
    {"archiver", T::ModuleArchiver},
    {"synchronizer", T::ModuleSynchronizer},
    {"ruleEngine", T::ModuleRuleEngine},
    {"messageBuilder", T::ModuleMessageBuilder},
    {"copyController", T::ModuleCopyController},
};

// Describes one list section. Both member pointers have to address the same list, or entries would
// come back from a file in a different list than they were saved from.
struct CListSection
{
    const char *section;
    const char *valueKey;
    CFSFilter::TSettingList (CFSFilter::*get)(const CFSFilter::TModule &) const;
    bool (CFSFilter::*add)(const CFSFilter::TModule &, const CFSFilter::TType &, const QString &);
};

const CListSection cListSections[] = {
    {"directories", "directory", &CFSFilter::getExcludeDirectories, &CFSFilter::addDirectoriesFilter},
    {"files", "file", &CFSFilter::getExcludeFiles, &CFSFilter::addFilesFilter},
    {"paths", "path", &CFSFilter::getExcludePaths, &CFSFilter::addPathsFilter},
    {"fileTypes", "fileType", &CFSFilter::getExcludeFileTypes, &CFSFilter::addFileTypesFilter},
    {"namePrefixes", "namePrefix", &CFSFilter::getExcludeNamePrefixes, &CFSFilter::addNamePrefixesFilter},
    {"nameSuffixes", "nameSuffix", &CFSFilter::getExcludeNameSuffixes, &CFSFilter::addNameSuffixesFilter},
    {"dirPatterns", "dirPattern", &CFSFilter::getExcludeDirRegExpressions,
        &CFSFilter::addDirRegExpressionsFilter},
    {"filePatterns", "filePattern", &CFSFilter::getExcludeFileRegExpressions,
        &CFSFilter::addFileRegExpressionsFilter},
    {"pathPatterns", "pathPattern", &CFSFilter::getExcludePathRegExpressions,
        &CFSFilter::addPathRegExpressionsFilter},
};

const char *const cArrayName = "excludes";

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

CFSFilterFile::CFSFilterFile()
    : m_Filter(nullptr)
{
    initialize();
}

CFSFilterFile::CFSFilterFile(const QString &fileName)
    : m_FileName(fileName)
    , m_Filter(nullptr)
{
    initialize();
}

CFSFilterFile::~CFSFilterFile()
{
    finalize();
}

// Needs m_Filter to be null or owned, which is why both constructors null it before calling this.
// A second call drops whatever was loaded and starts over from the defaults.
bool CFSFilterFile::initialize()
{
    delete m_Filter;
    m_Filter = new CFSPlatformFilter(CFSFilterTypes::FilterNone);
    return m_Filter != nullptr;
}

// Afterwards save() fails, getFilter() returns null and load() makes a fresh filter.
void CFSFilterFile::finalize()
{
    delete m_Filter;
    m_Filter = nullptr;
}

CFSFilter *CFSFilterFile::getFilter() const
{
    return m_Filter ? new CFSPlatformFilter(*m_Filter) : nullptr;
}

void CFSFilterFile::setFilter(const CFSFilter *filter)
{
    if (!filter)
        return;
    CFSFilter *copy = new CFSPlatformFilter(*filter);
    delete m_Filter;
    m_Filter = copy;
}

quint32 CFSFilterFile::parseUnsigned(const QString &text)
{
    // At most ten digits and nothing else: no sign, so -1 never turns into all bits set.
    if (text.isEmpty() || text.size() > 10)
        return 0;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + quint64(c.unicode() - '0');
    }
    // Ten digits reach at most 9999999999, which fits 64 bits, so the range is checked once at the
    // end: "4294967295" is kept, "4294967296" gives 0.
    return value > std::numeric_limits<quint32>::max() ? 0 : quint32(value);
}

bool CFSFilterFile::load()
{
    return load(m_FileName);
}

bool CFSFilterFile::load(const QString &fileName)
{
    if (fileName.isEmpty()) {
        QV_LOG_CRITICAL << "Error no filter file specified.";
        return false;
    }
    // QSettings opens a missing file as an empty one without an error, so its absence has to be
    // noticed here.
    if (!QFileInfo::exists(fileName)) {
        QV_LOG_CRITICAL << "Error loading file system filter file:" << fileName << "not found.";
        return false;
    }

    QSettings settings(fileName, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    if (!m_Filter)
        m_Filter = new CFSPlatformFilter(CFSFilterTypes::FilterNone);

    settings.beginGroup(QStringLiteral("options"));
    for (const COptionKey &option : cOptionKeys) {
        const QString key = latin1(option.key);
        if (!settings.contains(key))
            continue;
        const quint32 value = parseUnsigned(settings.value(key).toString());
        // Zero stands for unreadable text as well as a written 0; either way the module keeps the
        // options it has.
        if (value == 0)
            continue;
        m_Filter->setFilterOptions(option.module, CFSFilter::TOptions(value));
    }
    settings.endGroup();

    for (const CListSection &section : cListSections) {
        settings.beginGroup(latin1(section.section));
        // Element 0 of the section "directories" is read from the keys excludes\1\directory,
        // excludes\1\modules and excludes\1\type, as QSettings counts array elements from 1 in the
        // file.
        const int count = settings.beginReadArray(latin1(cArrayName));
        for (int i = 0; i < count; ++i) {
            settings.setArrayIndex(i);
            const QString text = settings.value(latin1(section.valueKey)).toString();
            const quint32 modules = parseUnsigned(settings.value(QStringLiteral("modules")).toString());
            const quint32 type = parseUnsigned(settings.value(QStringLiteral("type")).toString());
            // Types are positive in a file: a type that would read as a negative number is no type.
            if (text.isEmpty() || modules == 0 || type == 0
                || type > quint32(std::numeric_limits<qint32>::max()))
                continue;
            // One element can serve several modules: its number is tested against each module's
            // bit and the text is added once per module found. Bits that belong to no module in
            // the table are ignored.
            for (const COptionKey &option : cOptionKeys) {
                if (modules & quint32(option.module))
                    (m_Filter->*section.add)(option.module, CFSFilter::TType(type), text);
            }
        }
        settings.endArray();
        settings.endGroup();
    }
    return true;
}

bool CFSFilterFile::save(bool overwrite)
{
    return save(m_FileName, overwrite);
}

bool CFSFilterFile::save(const QString &fileName, bool overwrite)
{
    if (!m_Filter) {
        QV_LOG_CRITICAL << "Error no data supplied.";
        return false;
    }
    if (fileName.isEmpty()) {
        QV_LOG_CRITICAL << "Error no filter file specified.";
        return false;
    }
    if (!overwrite && QFileInfo::exists(fileName)) {
        QV_LOG_CRITICAL << "Error filter file already exists:" << fileName;
        return false;
    }

    QSettings settings(fileName, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    // Drops the keys of an overwritten file, or elements past the new array size would stay behind
    // in it.
    settings.clear();

    settings.beginGroup(QStringLiteral("options"));
    for (const COptionKey &option : cOptionKeys)
        settings.setValue(latin1(option.key), quint32(m_Filter->getFilterOptions(option.module)));
    settings.endGroup();

    for (const CListSection &section : cListSections) {
        // One element per distinct entry (equal ignoring case), with the modules that hold it;
        // the text and type kept are those of the entry met last.
        QVector<CFSFilterSetting> distinct;
        QVector<quint32> modules;
        // Maps an entry to its position in distinct and modules, which grow together. An entry
        // held by the watcher and the scanner is appended with the watcher's bit, then gets the
        // scanner's bit added: one element, two modules.
        QHash<CFSFilterSetting, int> index;
        for (const COptionKey &option : cOptionKeys) {
            const CFSFilter::TSettingList entries = (m_Filter->*section.get)(option.module);
            for (const CFSFilterSetting &entry : entries) {
                const auto it = index.constFind(entry);
                if (it == index.constEnd()) {
                    index.insert(entry, distinct.size());
                    distinct.append(entry);
                    modules.append(quint32(option.module));
                } else {
                    distinct[it.value()] = entry;
                    modules[it.value()] |= quint32(option.module);
                }
            }
        }

        settings.beginGroup(latin1(section.section));
        settings.beginWriteArray(latin1(cArrayName), distinct.size());
        for (int i = 0; i < distinct.size(); ++i) {
            settings.setArrayIndex(i);
            settings.setValue(latin1(section.valueKey), distinct.at(i).getText());
            settings.setValue(QStringLiteral("modules"), modules.at(i));
            settings.setValue(QStringLiteral("type"), qint32(distinct.at(i).getType()));
        }
        settings.endArray();
        settings.endGroup();
    }
    // Writes out now, since status() can report a failed write only after the attempt.
    settings.sync();
    // A file that could not be written is no saved filter.
    if (settings.status() != QSettings::NoError) {
        QV_LOG_WARNING << "Error writing filter file:" << fileName;
        return false;
    }
    return true;
}
