/*
 * Walks one folder with QDirIterator, parts the entries into folders and files and adds up the
 * file sizes. The constructors only store settings; each dirIterate() call builds its own iterator
 * from them, so one object can walk several times. The abort flag is read at each entry and is not
 * reset by a walk: once set, later walks stop at their first entry until the owner clears it. The
 * filter is held as a plain pointer and must outlive the walks.
 */
#include "CDirIterator.h"

#include "misc/CPathOperations.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"

// Only this constructor makes the path absolute. m_Path is declared before m_FilterRoot, so it is
// already set when an empty filter root falls back to it.
CDirIterator::CDirIterator(const QDir &dir, QDirIterator::IteratorFlags flags, IDirEntryFilter *filter,
    const QString &filterRoot, CFSFilterTypes::_FSFilterModule_ module)
    : m_Path(CPathOperations::makeAbsolutePath(dir.absolutePath(), QString(), false))
    , m_Filters(dir.filter())
    , m_NameFilters(dir.nameFilters())
    , m_IteratorFlags(flags)
    , m_Filter(filter)
    , m_FilterModule(module)
    , m_FilterRoot(filterRoot.isEmpty() ? m_Path : filterRoot)
    , m_Aborted(false)
{
}

CDirIterator::CDirIterator(const QString &path, QDirIterator::IteratorFlags flags, IDirEntryFilter *filter,
    const QString &filterRoot, CFSFilterTypes::_FSFilterModule_ module)
    : CDirIterator(path, QStringList(), QDir::NoFilter, flags, filter, filterRoot, module)
{
}

CDirIterator::CDirIterator(const QString &path, QDir::Filters filters, QDirIterator::IteratorFlags flags,
    IDirEntryFilter *filter, const QString &filterRoot, CFSFilterTypes::_FSFilterModule_ module)
    : CDirIterator(path, QStringList(), filters, flags, filter, filterRoot, module)
{
}

// An empty filter root takes the path given here; a later setPath() does not move it.
CDirIterator::CDirIterator(const QString &path, const QStringList &nameFilters, QDir::Filters filters,
    QDirIterator::IteratorFlags flags, IDirEntryFilter *filter, const QString &filterRoot,
    CFSFilterTypes::_FSFilterModule_ module)
    : m_Path(path)
    , m_Filters(filters)
    , m_NameFilters(nameFilters)
    , m_IteratorFlags(flags)
    , m_Filter(filter)
    , m_FilterModule(module)
    , m_FilterRoot(filterRoot.isEmpty() ? path : filterRoot)
    , m_Aborted(false)
{
}

CDirIterator::~CDirIterator() { }

bool CDirIterator::dirIterate(QList<QFileInfo> &dirs, QList<QFileInfo> &files, bool caching, bool checkThread)
{
    qint64 totalSize = 0;
    return dirIterate(dirs, files, totalSize, caching, checkThread);
}

bool CDirIterator::dirIterate(
    QList<QFileInfo> &dirs, QList<QFileInfo> &files, qint64 &totalSize, bool caching, bool checkThread)
{
    // The lists start afresh but the total does not: 100 passed in and files of 20 and 30 bytes
    // give 150.
    dirs.clear();
    files.clear();
    QV_LOG_DEBUG << "scanning" << m_Path;

    QDir dir(m_Path);
    dir.setFilter(m_Filters);
    if (!m_NameFilters.isEmpty())
        dir.setNameFilters(m_NameFilters);
    QDirIterator iterator(dir, m_IteratorFlags);
    while (iterator.hasNext()) {
        iterator.next();
        // Tested before the entry is used: after false, the lists and the total hold what was
        // found up to then.
        const bool aborted = m_Aborted.load();
        const bool threadStopped = checkThread && !CBasicThread::selfRunning();
        if (aborted || threadStopped) {
            QV_LOG_DEBUG << "scanning aborted" << aborted << checkThread << threadStopped;
            return false;
        }

        QFileInfo info = iterator.fileInfo();
        // A filter without NoDotAndDotDot lets the iterator report the
        // folder itself and its parent: neither is an entry of the walk.
        const QString name = info.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Set before isDir() and size(), so that both already follow the caller's choice.
        info.setCaching(caching);
        const bool isDirectory = info.isDir();

        // Leaving out a folder does not keep a recursive iterator from entering it; the entries
        // below come to the filter one by one.
        if (m_Filter) {
            CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
            if (m_Filter->filter(m_FilterModule, m_FilterRoot, info.absolutePath(), name, isDirectory, type))
                continue;
        }
        // isDir() follows links, so a link to a folder is listed as a folder; whatever else is
        // found counts as a file.
        if (isDirectory) {
            dirs.append(info);
        } else {
            files.append(info);
            totalSize += info.size();
        }
    }
    QV_LOG_DEBUG << "scanning complete. dirs" << dirs.size() << "files" << files.size()
                 << "complete file size" << totalSize;
    return true;
}
