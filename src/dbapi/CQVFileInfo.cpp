#include "CQVFileInfo.h"

#include "CQDateTimeConverter.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <algorithm>
#include <vector>

namespace {

const char *const cListTimeFormat = "yyyy.MM.dd hh:mm:ss:zzz";

// The keys of one record as the orders compare them.
struct SSortKeys
{
    QDateTime created;
    quint64 fsID = 0;
    QString upperName;
    QString upperPath;
    QString name;
    QString path;
};

SSortKeys keysOf(const CQVFileInfo &info)
{
    SSortKeys keys;
    keys.created = info.m_Created;
    keys.fsID = info.m_FSID;
    keys.upperName = info.m_Name.toUpper();
    keys.upperPath = info.m_Path.toUpper();
    keys.name = info.m_Name;
    keys.path = info.m_Path;
    return keys;
}

// Instants; an invalid time sorts before every valid one.
int compareTimes(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    const qint64 ma = a.toMSecsSinceEpoch();
    const qint64 mb = b.toMSecsSinceEpoch();
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
}

// Upper-cased first, so that the order is the one both sides of a scan are
// walked in; the exact text only orders what is equal when upper-cased.
int compareText(const QString &upperA, const QString &upperB)
{
    return upperA.compare(upperB, Qt::CaseSensitive);
}

int compareNameThenPath(const SSortKeys &a, const SSortKeys &b)
{
    if (int c = compareText(a.upperName, b.upperName))
        return c;
    if (int c = compareText(a.upperPath, b.upperPath))
        return c;
    if (int c = compareText(a.name, b.name))
        return c;
    return compareText(a.path, b.path);
}

int comparePathThenName(const SSortKeys &a, const SSortKeys &b)
{
    if (int c = compareText(a.upperPath, b.upperPath))
        return c;
    if (int c = compareText(a.upperName, b.upperName))
        return c;
    if (int c = compareText(a.path, b.path))
        return c;
    return compareText(a.name, b.name);
}

bool lessThan(CQVFileInfo::_SortType_ type, const SSortKeys &a, const SSortKeys &b)
{
    switch (type) {
    case CQVFileInfo::CreatedPathName:
        if (int c = compareTimes(a.created, b.created))
            return c < 0;
        return comparePathThenName(a, b) < 0;
    case CQVFileInfo::PathName:
        return comparePathThenName(a, b) < 0;
    case CQVFileInfo::FSIDNamePath:
        if (a.fsID != b.fsID)
            return a.fsID < b.fsID;
        return compareNameThenPath(a, b) < 0;
    case CQVFileInfo::CreatedNamePath:
    default:
        if (int c = compareTimes(a.created, b.created))
            return c < 0;
        return compareNameThenPath(a, b) < 0;
    }
}

CQVFileInfo::_SortType_ knownType(const CQVFileInfo::_SortType_ &type)
{
    switch (int(type)) {
    case CQVFileInfo::CreatedPathName:
    case CQVFileInfo::PathName:
    case CQVFileInfo::FSIDNamePath:
        return type;
    default:
        return CQVFileInfo::CreatedNamePath;
    }
}

QString fullPathOf(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// Steps shared by the list form and the single form: false (after logging)
// when the entry cannot be described.
bool describe(const QFileInfo &info, const QString &spacePath, CFSOperations &fsOperations, bool listForm,
    CQVFileInfo &record)
{
    const QString fullPath = info.absoluteFilePath();
    if (!info.exists()) {
        QV_LOG_WARNING << "file or dir no longer exists" << fullPath;
        return false;
    }
    const bool isDirectory = info.isDir();
    const QString fileName = info.fileName();
    const QString path = info.absolutePath();
    const qint64 size = info.size();
    QDateTime modified = info.lastModified().toUTC();

    if (fileName.isEmpty()) {
        QV_LOG_CRITICAL << "empty fileName ...";
        return false;
    }
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "empty path ...";
        return false;
    }
    if (modified.isNull() || !modified.isValid()) {
        if (!listForm) {
            QV_LOG_WARNING << "invalid modification timestamp ...";
            return false;
        }
        const QString entryPath = fullPathOf(path, fileName);
        QV_LOG_WARNING << "invalid modification timestamp ..."
                       << modified.toString(QLatin1String(cListTimeFormat));
        QV_LOG_WARNING << fileName << entryPath << (info.exists() ? "exists" : "does not exists");
        QV_LOG_WARNING << (QFileInfo::exists(entryPath) ? "true" : "false");
        QV_LOG_WARNING << fileName;
        QV_LOG_WARNING << entryPath;
        QV_LOG_WARNING << modified.toString(QLatin1String(cListTimeFormat));
        QV_LOG_WARNING << QFileInfo(entryPath).lastModified().toUTC().toString(
            QLatin1String(cListTimeFormat));
        return false;
    }

    const QString entryPath = fullPathOf(path, fileName);
    unsigned long long fsID = 0;
    fsOperations.getFSID(entryPath, fsID);
    if (fsID == 0) {
        if (listForm)
            QV_LOG_WARNING << "invalid fsid ...";
        else
            QV_LOG_WARNING << "invalid fsid ..." << entryPath;
        return false;
    }

    record = CQVFileInfo();
    record.m_Source = 0;
    record.m_Compressed = false;
    record.m_IsDirectory = isDirectory;
    record.m_Path = CPathOperations::makeSpaceRelativePath(spacePath, path, false, true);
    record.m_Name = fileName;
    record.m_Created = CQVFileInfo::normalizedTime(modified);
    record.m_Modified = record.m_Created;
    record.m_Size = size;
    record.m_FileID = 0;
    record.m_VersionID = 0;
    record.m_FSID = fsID;
    record.m_FingerPrint.clear();
    record.m_Archived = false;
    return true;
}

} // namespace

CQVFileInfo::CQVFileInfo()
    : m_Source(0)
    , m_Compressed(false)
    , m_IsDirectory(false)
    , m_Size(-1)
    , m_FileID(0)
    , m_VersionID(0)
    , m_FSID(0)
    , m_Archived(false)
{
}

CQVFileInfo::~CQVFileInfo() = default;

QString CQVFileInfo::toString() const
{
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss:zzz");
    return QStringLiteral("[ ") + QString::number(m_FSID) + QStringLiteral(", ") + m_Created.toString(format)
        + QStringLiteral(" , ") + m_Modified.toString(format) + QStringLiteral(" , ")
        + QString::number(m_Size) + QStringLiteral(" , ") + QString::fromLatin1(m_FingerPrint.toHex())
        + QStringLiteral(" , ") + m_Path + QStringLiteral(" , ") + m_Name + QStringLiteral(" ]");
}

bool CQVFileInfo::createdPathNameSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b)
{
    return lessThan(CreatedPathName, keysOf(a), keysOf(b));
}

bool CQVFileInfo::createdNamePathSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b)
{
    return lessThan(CreatedNamePath, keysOf(a), keysOf(b));
}

bool CQVFileInfo::pathNameSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b)
{
    return lessThan(PathName, keysOf(a), keysOf(b));
}

bool CQVFileInfo::fsIDNamePathSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b)
{
    return lessThan(FSIDNamePath, keysOf(a), keysOf(b));
}

namespace {

void placeInOrder(QList<CQVFileInfo> &list, const std::vector<int> &positions)
{
    // The records move into their places along the cycles of the order: the list holds them by
    // reference, so a swap exchanges two references and no record is copied or freed.
    std::vector<bool> placed(positions.size(), false);
    for (size_t start = 0; start < positions.size(); ++start) {
        size_t slot = start;
        while (!placed[slot]) {
            placed[slot] = true;
            const size_t from = size_t(positions[slot]);
            if (from == start)
                break;
            list.swapItemsAt(int(slot), int(from));
            slot = from;
        }
    }
}

} // namespace

void CQVFileInfo::sortQVFileInfoList(QList<CQVFileInfo> &list, const _SortType_ &type)
{
    if (list.isEmpty())
        return;
    const _SortType_ order = knownType(type);
    std::vector<int> positions(size_t(list.size()));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    if (order == FSIDNamePath) {
        // The ids decide almost every comparison: the texts are upper-cased only for the records
        // that share an id (hard links, a reused id), and a list already in id order is left as
        // it is.
        std::vector<quint64> ids;
        ids.reserve(positions.size());
        bool ordered = true;
        for (const CQVFileInfo &info : qAsConst(list)) {
            ordered = ordered && (ids.empty() || ids.back() < info.m_FSID);
            ids.push_back(info.m_FSID);
        }
        if (ordered)
            return;
        std::stable_sort(positions.begin(), positions.end(),
            [&](int a, int b) { return ids[size_t(a)] < ids[size_t(b)]; });
        for (size_t from = 0; from < positions.size();) {
            size_t to = from + 1;
            while (to < positions.size() && ids[size_t(positions[to])] == ids[size_t(positions[from])])
                ++to;
            if (to - from > 1) {
                std::vector<SSortKeys> keys;
                for (size_t i = from; i < to; ++i)
                    keys.push_back(keysOf(list.at(positions[i])));
                std::vector<size_t> run(to - from);
                for (size_t i = 0; i < run.size(); ++i)
                    run[i] = i;
                std::stable_sort(run.begin(), run.end(),
                    [&](size_t a, size_t b) { return lessThan(order, keys[a], keys[b]); });
                std::vector<int> sortedRun;
                for (size_t i : run)
                    sortedRun.push_back(positions[from + i]);
                std::copy(sortedRun.begin(), sortedRun.end(), positions.begin() + long(from));
            }
            from = to;
        }
    } else {
        // The upper-cased texts are made once per record, not once per comparison.
        std::vector<SSortKeys> keys;
        keys.reserve(positions.size());
        for (const CQVFileInfo &info : qAsConst(list))
            keys.push_back(keysOf(info));
        std::stable_sort(positions.begin(), positions.end(),
            [&](int a, int b) { return lessThan(order, keys[size_t(a)], keys[size_t(b)]); });
    }
    placeInOrder(list, positions);
}

void CQVFileInfo::mergeSortedLists(
    QList<CQVFileInfo> &into, QList<CQVFileInfo> &other, const _SortType_ &type)
{
    if (other.isEmpty())
        return;
    const _SortType_ order = knownType(type);
    const int first = into.size();
    into.append(other);
    other.clear();
    // The order of the joined list: the two runs merged, a record of the first run before an
    // equal one of the second (as a stable sort of the joined list has it).
    std::vector<int> positions;
    positions.reserve(size_t(into.size()));
    int a = 0;
    int b = first;
    const auto before = [&](const CQVFileInfo &x, const CQVFileInfo &y) {
        if (order == FSIDNamePath && x.m_FSID != y.m_FSID)
            return x.m_FSID < y.m_FSID;
        return lessThan(order, keysOf(x), keysOf(y));
    };
    while (a < first && b < into.size()) {
        if (before(into.at(b), into.at(a)))
            positions.push_back(b++);
        else
            positions.push_back(a++);
    }
    while (a < first)
        positions.push_back(a++);
    while (b < into.size())
        positions.push_back(b++);
    placeInOrder(into, positions);
}

QList<CQVFileInfo> CQVFileInfo::fromQFileInfoList(const QList<QFileInfo> &infos, const QString &spacePath,
    bool &ok, bool sort, const _SortType_ &type, bool /*fat*/)
{
    QList<CQVFileInfo> records;
    if (infos.isEmpty())
        return records;
    CFSOperations fsOperations;
    records.reserve(infos.size());
    for (const QFileInfo &info : infos) {
        if (info.isSymLink()) {
            QV_LOG_DEBUG << "symbolic link left out" << info.absoluteFilePath();
            continue;
        }
        CQVFileInfo record;
        if (!describe(info, spacePath, fsOperations, true, record)) {
            ok = false;
            return QList<CQVFileInfo>();
        }
        records.append(record);
    }
    if (sort && !records.isEmpty())
        sortQVFileInfoList(records, type);
    return records;
}

CQVFileInfo CQVFileInfo::fromQFileInfo(
    const QFileInfo &info, const QString &spacePath, bool &ok, bool /*fat*/)
{
    QFileInfo fresh(info);
    fresh.refresh();
    if (fresh.isSymLink()) {
        QV_LOG_DEBUG << "symbolic link left out" << fresh.absoluteFilePath();
        ok = false;
        return CQVFileInfo();
    }
    CFSOperations fsOperations;
    CQVFileInfo record;
    if (!describe(fresh, spacePath, fsOperations, false, record)) {
        ok = false;
        return CQVFileInfo();
    }
    return record;
}

QDateTime CQVFileInfo::normalizedTime(const QDateTime &time)
{
    if (!time.isValid())
        return QDateTime();
    const QDateTime utc = time.toUTC();
    const double milliseconds = CQDateTimeConverter::convertQDateTimeToDouble(utc);
    const qint64 seconds = qint64(milliseconds / 1000.0);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}
