#pragma once

// Uploads and downloads through the transfer framework (CUpload, CDownload with
// a blob object) over the own protocol, as the scheduler makes them, and a
// recorder of their outcome signals.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class CDownload;
class CUpload;
class ITransfer;
class QEventLoop;

class CTransferRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CTransferRecorder(ITransfer *transfer);

    // "finished", "failed", "failed-internal <error>", "time-out", "restore-id".
    QStringList outcomes() const { return m_Outcomes; }
    int count() const { return m_Outcomes.size(); }
    QString last() const { return m_Outcomes.value(m_Outcomes.size() - 1); }
    // Runs the event loop until `n` outcomes are there (false after the time limit).
    bool waitFor(int n = 1, int timeoutMs = 30000);

private:
    void add(const QString &outcome);

    QStringList m_Outcomes;
    QEventLoop *m_Loop = nullptr;
    int m_WaitTarget = 0;
};

namespace OwnTransfer {

// An upload of the local file to the depot URL in blocks, from `seekPos` on; not started.
CUpload *makeUpload(const QString &url, const QString &source, quint64 blockSize, quint64 seekPos = 0);
// A download of the depot object of `size` bytes into `target` in blocks; not started.
CDownload *makeDownload(const QString &url, const QString &target, quint64 size, quint64 blockSize,
    const QByteArray &md5 = QByteArray());
// Deletes the transfer (and its protocol) the way the scheduler does, events drained.
void finish(ITransfer *transfer);

} // namespace OwnTransfer
