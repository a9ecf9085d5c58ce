#include "CTransferObjectFiles.h"

#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool CTransferObjectFiles::makeFolderOf(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return true;
    QV_LOG_CRITICAL << "Could not create" << folder;
    return false;
}

bool CTransferObjectFiles::mayBuffer(const QString &filePath, qint64 held, qint64 adding)
{
    if (held + adding <= cMaxBufferedBytes)
        return true;
    QV_LOG_CRITICAL << "Refused data for" << filePath << ":" << held << "+" << adding
                    << "bytes is above the limit of" << cMaxBufferedBytes;
    return false;
}

bool CTransferObjectFiles::writeFresh(const QString &filePath, const QByteArray &data)
{
    if (!makeFolderOf(filePath))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        QV_LOG_CRITICAL << "Could not flush" << filePath << file.errorString();
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        QV_LOG_CRITICAL << "Could not write" << filePath << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool CTransferObjectFiles::append(const QString &filePath, const QByteArray &data, bool &opened)
{
    QFile file(filePath);
    opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!opened) {
        QV_LOG_CRITICAL << "Could not flush" << filePath;
        return false;
    }
    const bool written = file.write(data) == data.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

quint64 CTransferObjectFiles::sizeOf(const QString &filePath)
{
    const QFileInfo info(filePath);
    return info.exists() ? quint64(info.size()) : 0;
}

bool CTransferObjectFiles::renameOver(const QString &from, const QString &to)
{
    // rename(2) replaces an existing target atomically; QFile::rename refuses to.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    const int error = errno;
    QV_LOG_CRITICAL << "Could not rename" << from << "to" << to << std::strerror(error);
    return false;
}
