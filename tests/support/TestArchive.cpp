/*
 * Writes name and content pairs as entries of a new zip file, in list order, stopping at the first
 * error.
 */
#include "TestSupport.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace TestSupport {

bool buildArchive(const QString &archivePath, const QList<QPair<QString, QByteArray>> &entries)
{
    QuaZip archive(archivePath);
    if (!archive.open(QuaZip::mdCreate))
        return false;
    for (const auto &item : entries) {
        QuaZipFile entry(&archive);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(item.first)))
            return false;
        if (!item.second.isEmpty() && entry.write(item.second) != item.second.size())
            return false;
        // Closing finishes the entry and can fail too, so the error code is read after it.
        entry.close();
        if (entry.getZipError() != 0)
            return false;
    }
    archive.close();
    return archive.getZipError() == 0;
}

} // namespace TestSupport
