#pragma once

#include "ALogicalProtocol.h"
#include "CDAV2.h"
#include "CTransferUrl2.h"

#include <QString>

// The logical protocol of spaces on WebDAV depots (prototype id 2): reads one
// message file of a space's log into a local file, or appends one local message
// package to the log. The log is "log/<page>L/<slot>M" under the space's depot
// folder; a message's position is page * page size + slot. Its requests go
// through its own job layer: a physical protocol handed to init() is deleted.
//
// A read reports the message with doNewMessage (the global id it carries), then
// doTransferFinished; a slot that holds no message yet is a finished read
// without a message. readPosition() is the position of the slot read: the owner
// records the message and advances its stored position by one, in one
// transaction, only after a reported message. An append lands in the slot of
// the stored position or, when that is taken, in the next free one; where it
// landed is storedPosition(). Every run ends in exactly one outcome (plus
// doNextTransfer where the framework expects it); a second run is refused.
class CDAV : public CPrototype<CDAV, 2, ALogicalProtocol, ALogicalProtocol>
{
    Q_OBJECT

public:
    enum EEmit
    {
        eTransferFailed = 0,
        eTransferFailedInternal = 1,
        eTimeOut = 2,
        eTransferFinished = 3,
        eProxyAuthenticationFailed = 4,
        eNoEmit = 5
    };

    // The offset announced with every message read.
    static const quint64 cMessageOffset = 33;
    // Page sizes a depot setting may name.
    static const quint64 cMaxLogPageSize = 1000000;

    CDAV();
    // A copy starts as empty as a new object: no job layer, no position, no page size.
    CDAV(const CDAV &other);
    ~CDAV() override;

    // number2 is the transfer id, number3 the space id whose stored log position is read
    // from the database; the texts and number1 are not used. For a read the URL names the
    // message file (messageUrl); for an append it is the temporary name in the page folder of
    // the stored position (tempUrl).
    void init(AProtocol *protocol, ATransferObject *object, const CTransferUrl2 &url, const QString &text1,
        const QString &text2, quint64 number1, quint64 id, quint64 spaceID, CDBAPI *dbapi) override;
    void abort() override;
    void getLog() override;
    void putLog() override;
    void reset() override;
    bool isDAV() const override { return true; }

    bool initialize() override;
    void finalize() override { }

    void setLogPageSize(quint64 pageSize) { m_LogPageSize = pageSize; }
    // The slot named in the head of the message the append writes (a slot's number only).
    void setLostEntry(const QString &position) override
    {
        m_LostSlot = position.isEmpty() ? -1 : parseLogPosition(position);
    }
    quint64 logPageSize() const { return m_LogPageSize; }
    // The stored position read by init(): -1 when unknown.
    qint64 logPosition() const { return m_LogPosition; }
    // Where the append starts, as its caller read it (init then reads it no more).
    void setLogPosition(qint64 position) { m_LogPosition = position; }
    // The position of the slot the read asked for (from the URL); -1 when the URL names none.
    qint64 readPosition() const;
    // The position the appended message landed at; -1 before a successful append.
    qint64 storedPosition() const { return m_StoredPosition; }

    // The stored position's text: empty is 0, decimal digits a position, anything else -1.
    static qint64 parseLogPosition(const QString &text);
    // The file of a log position below the space's depot URL, and the temporary name of a
    // package's upload (the package's global id followed by "M") in that page folder; empty
    // URLs for a page size of 0 or an id not usable as a depot name (logged).
    static CTransferUrl2 messageUrl(const CTransferUrl2 &spaceUrl, quint64 position, quint64 pageSize);
    static CTransferUrl2 tempUrl(
        const CTransferUrl2 &spaceUrl, quint64 position, quint64 pageSize, const QString &packageGlobalID);
    // The position of a message file URL ("log/<page>L/<slot>M"); -1 for another path.
    static qint64 positionOfUrl(const CTransferUrl2 &url, quint64 pageSize);

    CDAV2 *jobLayer() const { return m_Dav; }

public slots:
    void onUploadProgress(qint64 done, qint64 total);
    void onGetLogFinished(CDAV2::CStatus status);
    void onPutLogFinished(CDAV2::CStatus status);

protected:
    void complexEmit(EEmit outcome, bool next, AProtocol::TInternalErrorType error);

private:
    CDAV &operator=(const CDAV &) = delete;
    // A run: false (and reported) when the object cannot serve one.
    bool beginRun(const char *what, bool read);
    AProtocol::TInternalErrorType errorOf(const CDAV2::CStatus &status) const;

    CDAV2 *m_Dav = nullptr;
    CTransferUrl2 m_Url;
    quint64 m_TransferID = 0;
    qint64 m_LogPosition = -1;
    quint64 m_LogPageSize = 0;
    qint64 m_LostSlot = -1;
    QString m_LocalPath;
    qint64 m_StoredPosition = -1;
    bool m_Used = false;
    bool m_Running = false;
    bool m_Initialised = false;
};
