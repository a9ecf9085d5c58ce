#include "CCompressionSettings.h"

#include "IniFile/CGlobalData.h"

CCompressionSettings::CCompressionSettings()
    : m_BlockSize(cDefaultBlockSize)
    , m_CompressionLevel(cDefaultCompressionLevel)
    , m_FilterFile(QV2GlobalData()->localCompressionFilterFile(true))
{
}

CCompressionSettings::CCompressionSettings(quint64 blockSize, int compressionLevel, const QString &filterFile)
    : m_BlockSize(blockSize)
    , m_CompressionLevel(compressionLevel)
    , m_FilterFile(filterFile)
{
}

CCompressionSettings::~CCompressionSettings() {}
