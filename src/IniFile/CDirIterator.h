#pragma once

#include "IDirEntryFilter.h"
#include "QV2Interfaces/CFSFilterTypes.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

// Walks a folder (recursively when asked) and returns the folders and the
// other entries found, with the total size of the latter. It can ask the
// file-system filter on behalf of one module, and stops early when its owner
// aborts or when the worker thread it runs on is being shut down. "." and
// ".." are never returned.
class CDirIterator
{
public:
    CDirIterator(const QDir &dir, QDirIterator::IteratorFlags flags, IDirEntryFilter *filter,
        const QString &filterRoot, CFSFilterTypes::_FSFilterModule_ module);
    CDirIterator(const QString &path, QDirIterator::IteratorFlags flags, IDirEntryFilter *filter,
        const QString &filterRoot, CFSFilterTypes::_FSFilterModule_ module);
    CDirIterator(const QString &path, QDir::Filters filters, QDirIterator::IteratorFlags flags,
        IDirEntryFilter *filter, const QString &filterRoot, CFSFilterTypes::_FSFilterModule_ module);
    CDirIterator(const QString &path, const QStringList &nameFilters, QDir::Filters filters,
        QDirIterator::IteratorFlags flags, IDirEntryFilter *filter, const QString &filterRoot,
        CFSFilterTypes::_FSFilterModule_ module);
    virtual ~CDirIterator();

    CDirIterator(const CDirIterator &) = delete;
    CDirIterator &operator=(const CDirIterator &) = delete;

    // True when the walk reached its end, false when it stopped early; the
    // sizes are added to `totalSize` as passed in.
    bool dirIterate(
        QList<QFileInfo> &dirs, QList<QFileInfo> &files, qint64 &totalSize, bool caching, bool checkThread);
    bool dirIterate(QList<QFileInfo> &dirs, QList<QFileInfo> &files, bool caching, bool checkThread);

    // The root may change between walks; the abort flag at any time, from
    // any thread.
    QString path() const { return m_Path; }
    void setPath(const QString &path) { m_Path = path; }
    bool isAborted() const { return m_Aborted.load(); }
    void setAborted(bool aborted) { m_Aborted.store(aborted); }

    QDir::Filters filters() const { return m_Filters; }
    QStringList nameFilters() const { return m_NameFilters; }
    QDirIterator::IteratorFlags iteratorFlags() const { return m_IteratorFlags; }
    QString filterRoot() const { return m_FilterRoot; }

private:
    QString m_Path;
    QDir::Filters m_Filters;
    QStringList m_NameFilters;
    QDirIterator::IteratorFlags m_IteratorFlags;
    IDirEntryFilter *m_Filter;
    CFSFilterTypes::_FSFilterModule_ m_FilterModule;
    QString m_FilterRoot;
    std::atomic<bool> m_Aborted;
};
