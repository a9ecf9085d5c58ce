#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QtGlobal>

// One file or folder as the scanner compares it: built either from a listing
// of the space folder (m_Source 0) or from file-tree rows (m_Source 1). Both
// sides of a comparison are brought into the same order with one of the sort
// orders below before they are walked against each other.
class CQVFileInfo
{
public:
    // A fixed underlying type: a stored or passed-in value outside the list is
    // still a value (sorted by the default), not undefined behaviour.
    enum _SortType_ : int
    {
        CreatedNamePath = 0,
        CreatedPathName = 1,
        PathName = 2,
        FSIDNamePath = 3
    };

    CQVFileInfo();
    CQVFileInfo(const CQVFileInfo &) = default;
    CQVFileInfo &operator=(const CQVFileInfo &) = default;
    virtual ~CQVFileInfo();

    // "[ fsid, created , modified , size , fingerprint , path , name ]"
    QString toString() const;

    // Strict "sorts before" of each order. Names and paths compare by their
    // upper-cased forms first (UTF-16 code units, no locale); records whose
    // keys are equal so far are ordered by the exact texts, so entries that
    // differ only in case (hard links among them) always come in one order.
    static bool createdPathNameSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b);
    static bool createdNamePathSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b);
    static bool pathNameSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b);
    static bool fsIDNamePathSortLessThan(const CQVFileInfo &a, const CQVFileInfo &b);

    // Sorts in place; a value outside the enumeration sorts as CreatedNamePath.
    static void sortQVFileInfoList(QList<CQVFileInfo> &list, const _SortType_ &type);
    // Merges `other` into `into`, both sorted by `type` (as sortQVFileInfoList leaves them):
    // `into` holds the records of both in that order, a record of `into` before an equal one of
    // `other`; `other` is left empty.
    static void mergeSortedLists(QList<CQVFileInfo> &into, QList<CQVFileInfo> &other, const _SortType_ &type);

    // Records of listing entries. `ok` is only ever cleared: at the first
    // entry that cannot be described the result is empty and `ok` false.
    // Symbolic links are left out (the space walk excludes them; a dangling
    // one would otherwise stop every scan). `fat` has no effect.
    static QList<CQVFileInfo> fromQFileInfoList(const QList<QFileInfo> &infos, const QString &spacePath,
        bool &ok, bool sort, const _SortType_ &type, bool fat);
    // One record, from freshly read information; on failure `ok` is cleared
    // and a default record returned. `fat` has no effect.
    static CQVFileInfo fromQFileInfo(const QFileInfo &info, const QString &spacePath, bool &ok, bool fat);

    // A record time: UTC, whole seconds, within what a database time can hold
    // (earlier instants give the epoch, never a wrapped-around date); invalid
    // stays invalid.
    static QDateTime normalizedTime(const QDateTime &time);

    qint32 m_Source;
    bool m_Compressed;
    bool m_IsDirectory;
    QString m_Path;
    QString m_Name;
    QDateTime m_Created;
    QDateTime m_Modified;
    qint64 m_Size;
    quint32 m_FileID;
    quint32 m_VersionID;
    quint64 m_FSID;
    QByteArray m_FingerPrint;
    bool m_Archived;
};
