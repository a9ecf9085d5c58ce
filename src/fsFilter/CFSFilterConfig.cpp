#include "CFSFilterConfig.h"

#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>

#include <atomic>

const char *const C_DEFAULT_FS_FILTER_FOLDER = "fsConfig/filter/";
const char *const C_DEFAULT_FS_FILTER_FILE = "fsConfig/filter/default.ini";

namespace {
std::atomic<int> s_Variant {CFSFilterConfig::eProgramVariant};
} // namespace

void CFSFilterConfig::selectVariant(TVariant variant)
{
    s_Variant.store(int(variant), std::memory_order_release);
}

CFSFilterConfig::TVariant CFSFilterConfig::variant()
{
    return TVariant(s_Variant.load(std::memory_order_acquire));
}

CFSFilterConfig::CFSFilterConfig()
{
    initialize();
}

CFSFilterConfig::CFSFilterConfig(const QString &resourcesPath)
{
    if (!resourcesPath.isEmpty())
        m_AppResourcesPath
            = resourcesPath.endsWith(QLatin1Char('/')) ? resourcesPath : resourcesPath + QLatin1Char('/');
    initialize();
}

CFSFilterConfig::~CFSFilterConfig()
{
    finalize();
}

bool CFSFilterConfig::initialize()
{
    // Each step reads what the one before stored.
    m_AppResourcesPath = getDefaultAppBinPath();
    m_DefaultFilterFile = getDefaultFilterFile(true);
    m_DefaultFilterFolder = getDefaultFilterPath(true);
    QV_LOG_DEBUG << m_AppResourcesPath << m_DefaultFilterFolder << m_DefaultFilterFile;
    return true;
}

void CFSFilterConfig::finalize() { }

QString CFSFilterConfig::getDefaultAppBinPath() const
{
    if (!m_AppResourcesPath.isEmpty())
        return m_AppResourcesPath;
    if (variant() == eDaemonVariant) {
        // The daemon runs in the folder of its program file (its entry refuses to start
        // otherwise), so the resources lie one level up; the global data is never made there.
        return QDir::cleanPath(QDir::currentPath() + QStringLiteral("/../Resources/")) + QLatin1Char('/');
    }
    // The program's read-only files, never the current working folder.
    return QV2GlobalData()->workingDirectory();
}

QString CFSFilterConfig::getDefaultFilterPath(bool absolute) const
{
    if (!absolute)
        return QString::fromLatin1(C_DEFAULT_FS_FILTER_FOLDER);
    if (!m_DefaultFilterFolder.isEmpty())
        return m_DefaultFilterFolder;
    return m_AppResourcesPath + QString::fromLatin1(C_DEFAULT_FS_FILTER_FOLDER);
}

QString CFSFilterConfig::getDefaultFilterFile(bool absolute) const
{
    if (!absolute)
        return QString::fromLatin1(C_DEFAULT_FS_FILTER_FILE);
    if (!m_DefaultFilterFile.isEmpty())
        return m_DefaultFilterFile;
    return m_AppResourcesPath + QString::fromLatin1(C_DEFAULT_FS_FILTER_FILE);
}

QString CFSFilterConfig::getSpaceFilterFile(quint32, bool absolute) const
{
    return getDefaultFilterFile(absolute);
}
