#pragma once

#include "CDirIterator.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

class QuaZip;

// Packs a file or a folder tree into a zip archive (new, or added to an
// existing one) and unpacks an archive into a folder, reporting through
// signals; abortable from any thread. Also keeps a small queue of zip jobs
// (source path to archive path) that processZipJobs() works through.
//
// An archive appears under its name only when it is complete: a failed or
// aborted zip leaves the target as it was. Unpacking never writes outside
// the target folder.
class CZipper : public QObject
{
    Q_OBJECT

public:
    explicit CZipper(QObject *parent = nullptr);
    ~CZipper() override;

    bool zip(const QString &source, const QString &zipFile, bool add);
    bool unzip(const QString &zipFile, const QString &targetDir);

    bool addZipJob(const QString &source, const QString &zipFile);
    bool removeZipJob(const QString &source, const QString &zipFile);
    void resetZipJobs();
    QMap<QString, QString> zipJobs();

    void setAborted(bool aborted);
    void reset();
    bool isAborted();

    // Whether an entry name stays below the folder it is unpacked into:
    // relative, and no ".." component.
    static bool isSafeEntryName(const QString &name);

    // Most bytes moved by one read.
    static const qint64 cMaxPieceSize;

public slots:
    void processZipJobs();
    void abort();

signals:
    void error(quint32 errorCode);
    void jobsStarted();
    void jobsFinished();
    void zipStarted();
    void zipFinished();
    void zipProgress(quint32 total, quint32 actual, qint64 bytes, QString fileName);
    void unzipStarted();
    void unzipFinished();
    void unzipProgress(quint32 total, quint32 actual, qint64 bytes, QString fileName);

private:
    enum _WriteResult_
    {
        eWritten,
        eFailed
    };

    _WriteResult_ writeEntries(QuaZip &archive, const QString &zipFile, const QString &prefix,
        const QList<QFileInfo> &dirs, const QList<QFileInfo> &files);
    bool unzipEntries(QuaZip &archive, const QString &base, const QString &canonicalBase);
    void logAbort();

    QRecursiveMutex m_AbortMutex;
    bool m_Aborted;
    QMap<QString, QString> m_ZipJobs;
    QMutex m_JobMutex;
    CDirIterator m_DirIterator;
};
