#pragma once

#include <QString>
#include <QtGlobal>

// Block size, zlib level and filter file of the block compressor.
class CCompressionSettings
{
public:
    static const quint64 cDefaultBlockSize = 5242880;
    static const int cDefaultCompressionLevel = 1;

    // The system's defaults, with the default filter file.
    CCompressionSettings();
    CCompressionSettings(quint64 blockSize, int compressionLevel, const QString &filterFile);
    virtual ~CCompressionSettings();

    // The configured "compFilters.txt": the global data hands it down when
    // the process-wide object is made, so that the cryptography needs nothing
    // of the settings above it. Empty until then.
    static void setDefaultFilterFile(const QString &path);
    static QString defaultFilterFile();

    quint64 getBlockSize() const { return m_BlockSize; }
    int getCompressionLevel() const { return m_CompressionLevel; }
    const QString &getFilterFile() const { return m_FilterFile; }

private:
    quint64 m_BlockSize;
    int m_CompressionLevel;
    QString m_FilterFile;
};
