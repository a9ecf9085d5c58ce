#pragma once

// Test-only stand-ins for the transfers' partners: an in-memory depot spoken
// to through a fake physical protocol (made by the protocol factory under id
// 0 once installed) and a logical protocol whose reports a test triggers by
// hand. The transfer objects are the program's own.

#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/ITransfer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class CHostServerTransferData;

// The depot's side: objects by URL path, the session and key-code chain it
// checks, and the faults it injects on the N-th request (counted from 1 over
// every request of every fake protocol while it is installed).
class CFakeDepot
{
public:
    enum EFault
    {
        eNoFault,
        // No answer at all, not even a time-out: only abort() ends the wait.
        eStall,
        // The protocol reports its time-out; the request has no effect.
        eTimeOut,
        eInternalError,
        // Upload: the depot keeps one byte less of the block but confirms it.
        // Download: the body lacks its last byte.
        eShortBody,
        // Upload: the depot keeps the block and one byte more. Download: the body
        // carries three bytes more than asked for.
        eLongBody,
        // The reply's total length is not a number.
        eBadLength,
        // The reply's total length is far beyond the object's.
        eHugeTotal,
        // The request takes effect, then its reply is lost: the protocol reports a time-out.
        eReplyDroppedAfterWrite,
        eNotFound,
        // The depot says it cannot serve the range asked for.
        eRangeNotSatisfiable,
        // A proxy on the way asks for a login of its own (407): the protocol reports it.
        eProxyLogin
    };

    static QString faultName(EFault fault);

    void setObject(const QString &path, const QByteArray &content) { m_Objects.insert(path, content); }
    bool hasObject(const QString &path) const { return m_Objects.contains(path); }
    QByteArray object(const QString &path) const { return m_Objects.value(path); }
    void failRequest(int n, EFault fault) { m_Faults.insert(n, fault); }
    // WebDAV mode: uploads arrive as one stream and are measured by the existence query.
    void setDav(bool dav) { m_Dav = dav; }
    bool isDav() const { return m_Dav; }
    void setNoRangeRequests(bool noRanges) { m_NoRanges = noRanges; }
    bool noRangeRequests() const { return m_NoRanges; }

    int requestCount() const { return m_Requests.size(); }
    // One line per request: the operation, then its numbers.
    QStringList requests() const { return m_Requests; }
    // Requests that carried a session or key code other than the chain's.
    int refusedKeyCodes() const { return m_RefusedKeyCodes; }

    // ---- Used by the fake protocol --------------------------------------------------------
    EFault beginRequest(const QString &line);
    // The next code of a reply, hex-decoded, and the key code the next request must carry.
    QByteArray issueNextCode(const QString &passwordHex);
    bool checkKeyCode(const QByteArray &session, const QByteArray &keyCode) const;
    QByteArray session() const { return QByteArrayLiteral("FAKE-SESSION"); }
    QByteArray &objectRef(const QString &path) { return m_Objects[path]; }
    void removeObject(const QString &path) { m_Objects.remove(path); }

    // The key code by the rule, written out independently of the program's own function.
    static QByteArray keyCodeByRule(const QByteArray &nextCode, const QString &passwordHex);

private:
    QMap<QString, QByteArray> m_Objects;
    QMap<int, EFault> m_Faults;
    QStringList m_Requests;
    QByteArray m_ExpectedKeyCode;
    int m_NextCodeCount = 0;
    int m_RefusedKeyCodes = 0;
    bool m_Dav = false;
    bool m_NoRanges = false;
};

// A reply of the WebDAV protocols as far as the transfers read it: body and total length.
class CFakeWebDAVData : public ITransferData
{
public:
    EDataType getType() const override { return eWebDAVServer; }
    IGuardedEmit *copyEvent() override;
    QByteArray getReplyBody() const override { return m_Body; }
    QByteArray getReplyLength() const override { return m_Length; }

    QByteArray m_Body;
    QByteArray m_Length;
};

// A physical protocol that answers from the installed depot, always from the
// event loop (the caller has returned before it hears the outcome).
class CFakeProtocol : public CPrototype<CFakeProtocol, 0, AProtocol, AProtocol>
{
    Q_OBJECT

public:
    CFakeProtocol() = default;
    // QObject cannot be copied: a copy starts as empty as a new object.
    CFakeProtocol(const CFakeProtocol &other);

    void download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange) override;
    void login(const CTransferUrl2 &url) override;
    void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QByteArray &body, bool overwrite, bool verify) override;
    void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QSharedPointer<QIODevice> source, bool overwrite, bool verify) override;
    void del(const CTransferUrl2 &url, ITransferData *data) override;
    void fileExists(const CTransferUrl2 &url) override;
    void abort() override;
    bool isDAV() const override;
    bool hostDontSupportRangeRequest(const QString &host, const QString &scheme) const override;

    int abortCalls() const { return m_AbortCalls; }

    // Makes prototype 0 of the protocol factory this protocol, answering from `depot`
    // (which outlives every protocol made until uninstall()).
    static void install(CFakeDepot *depot);
    // Puts the program's own protocol back.
    static void uninstall();

private:
    // Applies the request's fault; true when the fault replaces the normal answer.
    bool faulted(CFakeDepot::EFault fault);
    // Sends the reply from the event loop unless abort() comes first.
    void later(std::function<void()> reply);
    void deliver(ITransferData *data, const char *signature, void (AProtocol::*signal)(ITransferData *));
    CHostServerTransferData *newReply(const CTransferUrl2 &url);
    // The request data's session and key code; false (refused, data released) when wrong.
    bool acceptRequestData(ITransferData *data);

    static inline CFakeDepot *s_Depot = nullptr;

    quint64 m_Generation = 0;
    int m_AbortCalls = 0;
};

// A logical protocol that does nothing of its own: it counts the calls it
// gets, and a test makes it report through its public signals.
class CFakeLogicalProtocol : public CPrototype<CFakeLogicalProtocol, 10, ALogicalProtocol, ALogicalProtocol>
{
    Q_OBJECT

public:
    CFakeLogicalProtocol() = default;
    CFakeLogicalProtocol(const CFakeLogicalProtocol &other);

    void init(AProtocol *, ATransferObject *, const CTransferUrl2 &, const QString &, const QString &,
        quint64, quint64, quint64, CDBAPI *) override
    {
    }
    void abort() override { ++m_Calls["abort"]; }
    void getLog() override { ++m_Calls["getLog"]; }
    void putLog() override { ++m_Calls["putLog"]; }
    void reset() override { ++m_Calls["reset"]; }
    bool isDAV() const override { return m_Dav; }

    void setDav(bool dav) { m_Dav = dav; }
    int calls(const char *operation) const { return m_Calls.value(QByteArray(operation)); }

private:
    QMap<QByteArray, int> m_Calls;
    bool m_Dav = false;
};

// Records the outcome signals of one transfer (finished, failed, failed-internal,
// time-out, restore-id correction) and its progress reports.
class CTransferOutcomes : public QObject
{
    Q_OBJECT

public:
    explicit CTransferOutcomes(ITransfer *transfer);

    int count() const { return m_Outcomes.size(); }
    // "finished", "failed", "failed-internal <error>", "time-out", "restore-id" ...
    QStringList outcomes() const { return m_Outcomes; }
    QString last() const { return m_Outcomes.isEmpty() ? QString() : m_Outcomes.last(); }
    // Every id carried by an outcome signal.
    QList<quint64> ids() const { return m_Ids; }
    QList<QPair<qint64, qint64>> progress() const { return m_Progress; }

    static QString failedInternal(AProtocol::TInternalErrorType error);

private:
    void add(quint64 id, const QString &outcome);

    QStringList m_Outcomes;
    QList<quint64> m_Ids;
    QList<QPair<qint64, qint64>> m_Progress;
};

namespace TransferTest {
// Runs the event loop until nothing is posted any more (replies of the fake protocol are
// posted), at most `rounds` times.
void drainEvents(int rounds = 200);
// Lets the transfer's last replies arrive, then deletes it the way its owner does.
void finish(ITransfer *transfer);
// A new blob transfer object, made by its id as the program makes it.
ATransferObject *makeBlob();
// One entry of a current-generation space log as the servers store it: markers,
// checksum, size, the 32-byte id and the message.
QByteArray logEntry(const QByteArray &id, const QByteArray &message);
} // namespace TransferTest
