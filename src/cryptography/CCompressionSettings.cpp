/*
 * Keeps one process-wide default filter path behind a mutex; a default-constructed settings object
 * copies it once, so a later change reaches only objects default-constructed afterwards.
 */
#include "CCompressionSettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex s_DefaultFilterFileMutex;
QString s_DefaultFilterFile;

} // namespace

CCompressionSettings::CCompressionSettings()
    : m_BlockSize(cDefaultBlockSize)
    , m_CompressionLevel(cDefaultCompressionLevel)
    , m_FilterFile(defaultFilterFile())
{
}

// Stores the values as given, with no range check and without consulting the shared default.
CCompressionSettings::CCompressionSettings(quint64 blockSize, int compressionLevel, const QString &filterFile)
    : m_BlockSize(blockSize)
    , m_CompressionLevel(compressionLevel)
    , m_FilterFile(filterFile)
{
}

CCompressionSettings::~CCompressionSettings() { }

void CCompressionSettings::setDefaultFilterFile(const QString &path)
{
    QMutexLocker locker(&s_DefaultFilterFileMutex);
    s_DefaultFilterFile = path;
}

QString CCompressionSettings::defaultFilterFile()
{
    QMutexLocker locker(&s_DefaultFilterFileMutex);
    // The returned copy is made before the locker unlocks, so a concurrent setter cannot disturb
    // it.
    return s_DefaultFilterFile;
}
