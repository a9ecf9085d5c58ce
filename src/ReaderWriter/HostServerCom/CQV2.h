#pragma once

#include "ALogicalProtocol.h"
#include "CTransferUrl2.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CHostServerTransferData;

// The logical protocol of the current generation of the own hosting servers
// (prototype id 1): reads a space's binary log page by page from a stored
// position and appends one message package to its open page.
//
// The log lives in "protolog/" under the space's path: closed pages "<n>.log"
// and the open page "last.log", to which every append goes. A reader that
// finds its numbered page missing reads "last.log" instead, asks for the
// numbered page once more (another client may have closed it meanwhile) and,
// once its position lies above cClosePageAbove, closes the page itself by
// moving "last.log" to the number.
//
// Every entry read is reported with doNewMessage and the log bytes it took, in
// log order; the owner advances its stored position by them. A read run ends
// with exactly one doNextTransfer, an append with exactly one of
// doTransferFinished, doTransferFailed, doTransferFailedInternal, doTimeOut or
// doCorrectRestoreID: refused preconditions, aborts and replies of a foreign
// kind included. Anything that arrives after the end is dropped. An object
// serves one run; a second start is refused with a failure.
//
// All that comes from the server is untrusted: an entry id names a local file
// only when it has the protocol's form (see CQV2LogPage), repeated ids of one
// read are reported once, a read never holds more than cMaxHeldBytes, and page
// numbers, offsets and lengths are checked before they are used.
class CQV2 : public CPrototype<CQV2, 1, ALogicalProtocol, ALogicalProtocol>
{
    Q_OBJECT

public:
    // A reader whose position lies above this closes the open page.
    static constexpr quint64 cClosePageAbove = 8388608;
    // Log bytes one read holds at most (the largest entry fits in it).
    static const qint64 cMaxHeldBytes;
    // Page numbers and offsets a server may name (a page is closed a little above 8 MiB).
    static constexpr quint64 cMaxLogNumber = 999999999;
    static constexpr quint64 cMaxLogOffset = Q_UINT64_C(1) << 32;

    CQV2();
    // A copy starts as empty as a new object.
    CQV2(const CQV2 &other);
    ~CQV2() override;

    // text1 is the page to read ("<n>" or "last"), text2 the global id to append,
    // number1 the block size, number2 the id carried in the signals; number3 and the
    // database are not used.
    void init(AProtocol *protocol, ATransferObject *object, const CTransferUrl2 &url, const QString &logCount,
        const QString &globalID, quint64 blockSize, quint64 id, quint64 unused, CDBAPI *dbapi) override;
    void abort() override;
    void getLog() override;
    void putLog() override;
    void reset() override { }
    bool isDAV() const override;
    void setFirstEntryOnly(bool only) override { m_FirstEntryOnly = only; }
    void setIdsOnly(bool only) override { m_IdsOnly = only; }

    bool initialize() override { return true; }
    void finalize() override { }

    // Log bytes this object's read holds at most: cMaxHeldBytes, or less (never 0). With less
    // than an entry's length that entry is never read; tests use it to see the limit at work.
    void setReadLimit(quint64 bytes);

    // The URL of a page: the space URL with "protolog/<logCount>.log" added to its path
    // (credentials and query items stay). Empty for a page name other than a decimal
    // number or "last".
    CTransferUrl2 makeLogUrl(const QString &logCount) const;
    // Whether the text names a page: "last" or a decimal number without leading zeros.
    static bool isValidLogCount(const QString &logCount);
    // The entry checksum's hash (see CQV2Checksum).
    static int hashArray(int seed, const QByteArray &data, int index, int count);
    // Reports the entries of the page bytes; true when all were consumed.
    bool processQV2Log(const QByteArray &page);

public slots:
    void onLoginSuccessful(ITransferData *data);
    void onFinished(ITransferData *data);
    void onUploadFinished(ITransferData *data);
    void onMoveFinished();
    void onInternalError(AProtocol::TInternalErrorType error);
    void onTimeOut();
    void onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition);
    void onProxyAuthenticationFailed();
    void onErrorReadingSource();
    void onErrorWritingDestination();
    void onWaitForSlot();
    void onDamaged();

private:
    CQV2 &operator=(const CQV2 &) = delete;

    // A run: one read or one append.
    bool beginRun(const char *what);
    // Ends the run; true when it was running (the caller then reports).
    bool endRun();
    // The end of a read run that did not fail.
    void finishRead(bool noNewData);
    // Ends the run with the report; a read run's end follows it.
    void endFailed(const std::function<void()> &report);
    // The failures.
    void failInternal(AProtocol::TInternalErrorType error);
    void failDamaged();
    void failTimeOut();

    // A report of the transfer object: logged, the run fails (as damaged, or with the error).
    void objectFailed(const char *text, AProtocol::TInternalErrorType error, bool damaged = false);
    // Whether a reply belongs to the running run and is awaited; releases it when not. A
    // reply without data ends the run.
    bool acceptsReply(ITransferData *data, bool awaited, const char *kind);
    // The own protocol's data of a reply; null (logged) for another kind.
    CHostServerTransferData *hostData(ITransferData *data);

    // Reading.
    void requestBlock();
    void downloadFrom(quint64 seekPos, quint64 length);
    void onShortReadOfLastLog();
    // Reports the held bytes and ends the read; checkPageEnd: a short read of a numbered page.
    void parseAndEnd(bool checkPageEnd, bool reportFinished);
    void onNotFound();
    quint64 heldBytes() const;
    // The page read to the end the server announced.
    bool pageEndReached() const;

    // Appending and closing the page, after the login.
    void appendEntry(CHostServerTransferData *request);
    void closePage(CHostServerTransferData *request);

    AProtocol *m_Protocol = nullptr;
    ATransferObject *m_TransferObject = nullptr;
    CTransferUrl2 m_Url;
    CTransferUrl2 m_TransferURL;
    QString logCount;
    QString m_GlobalID;
    quint64 m_BlockSize = 0;
    quint64 m_Id = 0;
    quint64 m_StartSeekPos = 0;
    quint64 m_ReceivedTotal = 0;
    quint64 m_PageTotal = 0;
    bool m_Aborted = false;
    bool m_Failed = false;
    bool m_OnLastLog = false;
    bool m_Recheck = false;
    bool m_CheckPageEnd = false;
    bool m_FirstEntryOnly = false;
    bool m_IdsOnly = false;
    bool m_Moving = false;
    bool m_PutMode = false;

    // The folder the message files go to, taken from the transfer object at init.
    QString m_MessageFolder;
    bool m_Running = false;
    bool m_Used = false;
    bool m_LoginPending = false;
    quint64 m_ReadLimit = quint64(cMaxHeldBytes);
    // Bytes asked for by the running download, and the page position it reads from.
    quint64 m_RequestedLength = 0;
    quint64 m_RequestedFrom = 0;
    // The page position the parsed bytes reach.
    quint64 m_ReadEnd = 0;
};
