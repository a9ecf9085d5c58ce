#pragma once

// The current generation's binary space log on the own-protocol test server,
// and a poll driver that reads it the way the log poller does.
//
// Server side: a space's log lies in "protolog/": closed pages "<n>.log" and
// the open page "last.log". Clients append to "last.log" (the server's append,
// "Seek-Pos: EOF", which never de-duplicates) and close a page by renaming
// "last.log" to its number. COwnServerLog writes and reads such a log directly
// in the server's folder, as other clients would have left it; its entries are
// built here from the entry layout, independently of the program's own code.
//
// Client side: CQv2PollDriver keeps a position "page:offset" and runs one poll
// at a time through CGetLog over CHttp, advancing the position by what each
// poll reports; CQv2AppendDriver runs one append through CPutLog.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class COwnServer;

namespace OwnServerLog {

// The server answers an empty body (not 416) for a download at the very end of a log page.
bool answersEmptyAtEnd(const QString &file);

// The entry checksum, written out from its definition: a 32-bit hash (shift by 4,
// fold the top nibble back with an arithmetic shift) over id and message, folded to 16 bits.
quint16 checksumByRule(const QByteArray &id, const QByteArray &message);
// One entry: FA 01 AB 02, checksum, length, 32 id bytes, message, FA 02 CD FE.
QByteArray entry(const QByteArray &id, const QByteArray &message);
// A global id of the protocol's form made from a number: 31 upper-case hex digits.
QByteArray globalId(int n);
// The entry id of a global id: the global id followed by "M".
inline QByteArray entryId(const QByteArray &globalId)
{
    return globalId + 'M';
}

} // namespace OwnServerLog

// A space's log in the test server's folder.
class COwnServerLog
{
public:
    struct SEntry
    {
        QByteArray id; // 32 bytes
        QByteArray message;
    };

    COwnServerLog(COwnServer &server, const QString &space);

    // "protolog/<page>.log" of the space.
    static QString pagePath(const QString &page);
    QByteArray page(const QString &page) const;
    bool hasPage(const QString &page) const;
    // Replaces a page's bytes.
    bool setPage(const QString &page, const QByteArray &bytes);
    // Appends bytes to "last.log", as a client's append does.
    bool appendRaw(const QByteArray &bytes);
    bool append(const QByteArray &id, const QByteArray &message);
    // Renames "last.log" to "<number>.log"; false when there is no open page or the page exists.
    bool closePage(quint64 number);
    // Appends the entries one by one and closes the open page whenever it has grown above
    // `pageLimit` bytes, numbering closed pages from `firstPage` on. Answers the next number.
    quint64 writePages(const QList<SEntry> &entries, qint64 pageLimit, quint64 firstPage = 0);
    // Page names present, closed pages by number, then "last".
    QStringList pages() const;
    // Every sound entry of every page in log order (closed pages by number, then "last.log").
    QList<SEntry> entries() const;

private:
    QString filePath(const QString &page) const;

    COwnServer &m_Server;
    QString m_Space;
};

class ALogicalProtocol;
class ITransfer;

// Reads a space's log poll by poll, the way the log poller does.
class CQv2PollDriver : public QObject
{
    Q_OBJECT

public:
    struct SMessage
    {
        QString fileName; // empty for skipped bytes
        quint64 offset = 0;
        QByteArray globalId;
    };
    struct SPoll
    {
        // Every signal in order: "message <file> <offset>", "finished", "page", "progress",
        // "failed", "failed-internal <n>", "time-out", "restore <r> <n> <p>", "proxy", "next <bool>".
        QStringList events;
        QList<SMessage> messages;
        int nextTransfers = 0;
        bool noNewData = false;
        // The poll's end came (doNextTransfer) within the time limit.
        bool ended = false;
        // Signals after the end, while the event loop ran on.
        QStringList lateEvents;
        // Sound messages only: their file names.
        QStringList files() const;
    };

    // url: the space's depot URL; transferIn: the folder the messages go to.
    CQv2PollDriver(const QString &url, const QString &transferIn, quint64 spaceId = 5);
    ~CQv2PollDriver() override;

    void setPosition(quint64 page, quint64 offset);
    quint64 page() const { return m_Page; }
    quint64 offset() const { return m_Offset; }
    QString position() const { return QStringLiteral("%1:%2").arg(m_Page).arg(m_Offset); }
    void setBlockSize(quint64 blockSize) { m_BlockSize = blockSize; }
    // Log bytes one poll may hold (0: the protocol's own limit).
    void setReadLimit(quint64 bytes) { m_ReadLimit = bytes; }

    // One poll from the stored position; the position advances by what it reports.
    SPoll poll(int timeoutMs = 20000);
    // Polls until one reports no new data, finds no log at all or does not end, at most
    // `maxPolls` times; the polls in order.
    QList<SPoll> pollUntilQuiet(int maxPolls = 20);

    // A poll that is aborted as soon as its first request has reached the server.
    SPoll pollAborted(COwnServer &server, int timeoutMs = 20000);

private:
    SPoll run(int timeoutMs, COwnServer *abortOnRequest);
    ITransfer *makeTransfer();

    QString m_Url;
    QString m_TransferIn;
    quint64 m_SpaceId;
    quint64 m_Page = 0;
    quint64 m_Offset = 0;
    quint64 m_BlockSize = 256000;
    quint64 m_ReadLimit = 0;
};

// Appends one message file to a space's log through CPutLog.
class CQv2AppendDriver : public QObject
{
    Q_OBJECT

public:
    struct SAppend
    {
        // The outcome signals: "finished", "failed", "failed-internal <n>", "time-out", "restore ...".
        QStringList outcomes;
        QStringList lateOutcomes;
        // Reports beside the outcome ("proxy").
        QStringList reports;
    };

    explicit CQv2AppendDriver(const QString &url, quint64 commandId = 77);

    // The message file (named by the bare global id) and the global id to append it under.
    // With a server given, the append is aborted as soon as its first request has reached it.
    SAppend append(const QString &messageFile, const QString &globalId, int timeoutMs = 20000,
        COwnServer *abortOnRequest = nullptr);
    // The same with a prepared protocol: runs it twice, the second start must be refused.
    SAppend appendTwice(const QString &messageFile, const QString &globalId, int timeoutMs = 20000);

private:
    SAppend run(
        const QString &messageFile, const QString &globalId, int runs, int timeoutMs, COwnServer *abortOn);

    QString m_Url;
    quint64 m_CommandId;
};

namespace OwnServerLog {
// A new current-generation log protocol over the own protocol, with its log part
// initialised to (seekPos, path, size); owned by the caller, null when it cannot be made.
ALogicalProtocol *makeProtocol(const QString &url, quint64 seekPos, const QString &path, quint64 size,
    const QString &page, const QString &globalId, quint64 blockSize, quint64 id);
// Passes each outcome signal of the transfer to `add` as text: "finished", "failed",
// "failed-internal <n>", "time-out", "restore <r> <n> <p>", and "proxy" for a refused proxy
// login (a report beside the outcome).
void recordOutcomes(ITransfer *transfer, QObject *context, const std::function<void(QString)> &add);
// Aborts the transfer (from the event loop) as soon as a request reaches the server; nothing
// without a server.
QMetaObject::Connection abortOnRequest(ITransfer *transfer, COwnServer *server);
// Lets late signals arrive, then deletes the transfer the way its owner does.
void endTransfer(ITransfer *transfer, QObject *receiver, const QMetaObject::Connection &abortLink);
// Runs the event loop a little longer, so that anything still to come arrives.
void drain(int rounds = 10);
// Every file below the folder, relative to it, sorted.
QStringList treeOf(const QString &folder);
} // namespace OwnServerLog
