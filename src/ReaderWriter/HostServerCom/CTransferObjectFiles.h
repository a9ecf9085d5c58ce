#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// File steps the transfer objects share. Each logs its own failure as a warning (the disk's
// state, or a server that sends too much) with the path in double quotes; the caller emits the
// object's signal.
class CTransferObjectFiles
{
public:
    // What a transfer object keeps in memory for one page, message or entry at
    // most: a log page is closed a little above 8 MiB, and one entry may carry
    // a large package. A server that sends more is refused, not buffered.
    static constexpr qint64 cMaxBufferedBytes = 64 * 1024 * 1024;

    // Makes the folder of the file with all missing parents; logs "Could not create ".
    static bool makeFolderOf(const QString &filePath);
    // Whether held + adding bytes stay within cMaxBufferedBytes; logs the refusal.
    static bool mayBuffer(const QString &filePath, qint64 held, qint64 adding);
    // Replaces the file's content by the data through a temporary file renamed
    // over it, so no reader ever sees a part of it and nothing old stays in it;
    // makes the folder first (see makeFolderOf). Logs "Could not flush " when the
    // temporary file cannot be made and "Could not write " when writing or
    // renaming fails.
    static bool writeFresh(const QString &filePath, const QByteArray &data);
    // Appends the data; logs "Could not flush " when the file cannot be opened.
    // false also after a short write.
    static bool append(const QString &filePath, const QByteArray &data, bool &opened);
    // The file's size, 0 when it does not exist.
    static quint64 sizeOf(const QString &filePath);
    // Renames the file over the target, replacing it in one step; logs "Could not rename ".
    static bool renameOver(const QString &from, const QString &to);
    // The errno of the last failed writeFresh or append of the calling thread (ENOSPC on a full
    // disk); 0 when the last one succeeded or the system gave no cause.
    static int lastWriteError();
};
