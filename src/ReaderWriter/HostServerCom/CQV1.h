#pragma once

#include "ALogicalProtocol.h"
#include "CQV1LogLines.h"
#include "CTransferObjectFiles.h"

#include <QByteArray>
#include <QString>

class CHostServerTransferData;

// The logical protocol of the first generation of our own hosting servers
// (prototype id 0, URL type eQV1). Its space log holds no messages: each page
// ("protolog/<n>.log", the open one "last.log") is a text of message ids, one
// per line, and every message is a file of its own in "messages/".
//
// Reading (getLog, driven by CGetLog): the page is read from the transfer
// object's seek position, cut into lines, and every message named by a sound
// line is downloaded into the transfer-in folder (the transfer object's path
// at init) and reported with doNewMessage (its file name, 33 bytes, and the line's id, which
// the poller records, so that a message read again under another line adds nothing and a
// writer finds its own entry).
// Malformed lines never name a file: lenient parsing reports them as skipped
// bytes, strict parsing ("communication/parseQV1LogStrict") ends the poll
// before them. An id repeated within the read is reported once with its file.
// A poll ends with exactly one doNextTransfer; failures are told just before
// it (doTransferFailedInternal, doTransferFailed, doTimeOut).
//
// Appending (putLog, driven by CPutLog; the transfer object is a CBlob on the
// local message file named by the bare global id): the file goes up in blocks,
// each confirmed before the next and its position stored for a resumed
// upload; the depot's copy is then measured by its length, and only then is
// the line "<id>M\n" appended to "last.log". The run ends with exactly one of
// doTransferFinished, doTransferFailed, doTransferFailedInternal or doTimeOut.
//
// Every request after a login carries the session and the key code from the
// reply before it (the key-code chain): login, blocks, verification, a new
// login, the log line.
class CQV1 : public CPrototype<CQV1, 0, ALogicalProtocol, ALogicalProtocol>
{
    Q_OBJECT

public:
    // A page whose reader stands beyond this offset of "last.log" closes it.
    static constexpr quint64 cPageCloseOffset = 8388608;
    // The most log bytes one poll holds; the rest is read by the next poll.
    static constexpr qint64 cMaxPageRead = 16 * 1024 * 1024;
    // The largest message file taken from a depot.
    static constexpr quint64 cMaxMessageLength = quint64(CTransferObjectFiles::cMaxBufferedBytes);

    CQV1();
    // A copy starts as empty as a new object.
    CQV1(const CQV1 &other);
    ~CQV1() override;

    // text1: the page to read ("last" or its number); text2: the global id to append;
    // number1: block size; number2: the id in every signal; number3: the transfer id under
    // which the upload position is stored in `dbapi` (may be null: then nothing is stored).
    void init(AProtocol *protocol, ATransferObject *object, const CTransferUrl2 &url, const QString &logCount,
        const QString &globalID, quint64 blockSize, quint64 id, quint64 transferId, CDBAPI *dbapi) override;
    void abort() override;
    void getLog() override;
    void putLog() override;
    void reset() override { }
    bool isDAV() const override;
    // A look at one entry where it lies: the first line read is the poll's last.
    void setFirstEntryOnly(bool only) override { m_FirstEntryOnly = only; }
    void setIdsOnly(bool only) override { m_IdsOnly = only; }

    // The page's address: "protolog/<logCount>.log" under the space URL; an empty URL for a
    // page name that is neither "last" nor a number.
    CTransferUrl2 makeLogUrl(const QString &logCount) const;
    // A message file's address: "messages/<id>M" under the space URL (an "M" is added when
    // missing); an empty URL for a name not of the protocol's id form.
    CTransferUrl2 makeMessageUrl(const QString &fileName) const;

public slots:
    void onLoginSuccessful(ITransferData *data);
    void onFinished(ITransferData *data);
    void onUploadFinished(ITransferData *data);
    void onMoveFinished();
    void onInternalError(AProtocol::TInternalErrorType error);
    void onErrorReadingSource();
    void onErrorWritingDestination();
    void onTimeOut();
    void onWaitForSlot();
    void onDamaged();

private:
    // ---- Runs and their one outcome ----
    bool beginRun();
    // Ends a poll (doNextTransfer) or an append (doTransferFinished).
    void endPoll(bool polledWithoutData);
    void endPut();
    void failInternal(AProtocol::TInternalErrorType error);
    void failDamaged();
    // True while the reply belongs to the running run; releases the data otherwise.
    bool takesReply(ITransferData *data);
    // The reply as own-protocol data; ends the run failed (data released) when it is not.
    CHostServerTransferData *hostData(ITransferData *data);
    // Request data with the reply's session (or the kept one) and the key code from its next
    // code; null (run ended failed) when no key code can be made.
    CHostServerTransferData *nextRequest(const CHostServerTransferData *reply);

    // ---- Reading ----
    void requestLog(const QString &page, quint64 seekPos);
    void handleLogBlock(const QByteArray &body, quint64 total);
    // Takes the buffered page bytes as lines; `closed`: a numbered page read to its end.
    void takeLines(bool closed);
    // Works through the lines: true when a message download was started and is awaited.
    bool processQV1Log();
    // processQV1Log, and the poll's end when nothing more is awaited.
    void continueLines(bool afterMessage);
    void handleMessageBlock(const QByteArray &body, quint64 total);
    void endMessage(bool completed);

    // ---- Appending ----
    bool checkLocalFile();
    void sendBlock(CHostServerTransferData *request);
    void startVerification();
    void handleVerification(const CHostServerTransferData *reply);
    void sendLogLine(CHostServerTransferData *request);
    void recordPosition(quint64 position);
    // The next attempt uploads the whole file again.
    void restartUpload();

    AProtocol *m_Protocol = nullptr;
    ATransferObject *m_TransferObject = nullptr;
    CTransferUrl2 m_Url;
    QString logCount;
    QString m_GlobalID;
    quint64 m_BlockSize = 0;
    quint64 m_Id = 0;
    quint64 m_TransferId = 0;
    CDBAPI *m_DataBase = nullptr;
    quint64 m_StartSeekPos = 0;
    quint64 m_ReceivedTotal = 0;
    bool m_Aborted = false;
    bool m_Failed = false;
    bool m_OnLastLog = false;
    bool m_Recheck = false;
    bool m_Moving = false;
    bool m_PutMode = false;
    bool m_DownloadingMessage = false;
    bool m_FirstEntryOnly = false;
    bool m_IdsOnly = false;
    bool m_PageListLoaded = false;
    bool m_Verify = false;
    bool m_LogLineSent = false;
    QByteArray m_UploadBuffer;

    bool m_Running = false;
    // The transfer-in folder (ends with "/"), taken from the transfer object at init.
    QString m_InFolder;
    // Log bytes gathered by this poll.
    qint64 m_PageBytes = 0;
    // The page's bytes and lines being worked through.
    QByteArray m_Page;
    CQV1LogLines::Result m_Lines;
    int m_NextLine = 0;
    // The message being downloaded: its line and the length its server announced.
    QByteArray m_MessageLine;
    quint64 m_MessageTotal = 0;
    // The session of the last login, for requests built from a reply that carries none.
    QByteArray m_Session;
};
