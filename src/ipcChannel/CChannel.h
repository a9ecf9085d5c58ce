#pragma once

#include "CSocketBase.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>

class CChannelFilterManagement;

// A channel of whole packets over one byte-stream socket. Each packet passes the filter chain,
// gets a length header (ten ASCII digits in text mode, a 32-bit count and the byte array's own
// length prefix in binary mode) and is written one frame per event-loop turn; the other side
// waits for a whole frame, undoes the filters and queues the packet for its owner.
// The link is untrusted: a frame larger than cMaxFrameSize or a header that cannot be read
// ends the channel, since nothing after it can be framed reliably.
class CChannel : public QObject
{
    Q_OBJECT

public:
    typedef CSocketBase::TSocketState TSocketState;
    typedef CSocketBase::TSocketError TSocketError;

    // The largest payload a frame may carry, in either direction.
    static const quint32 cMaxFrameSize;
    // The largest frame a peer that has not logged in may send: a login request is small.
    static const quint32 cMaxFrameSizeBeforeLogin;
    // The fixed part of an error text the channel reports (what the other end sent cut off), by
    // which a refusal is counted.
    static QString refusalKind(const QString &message);

    CChannel(QObject *parent, CSocketBase *socket, bool textMode, CChannelFilterManagement *filters,
        QIODevice::OpenMode mode, unsigned int maxPendingReceived);
    ~CChannel() override;

    quint32 getChannelID() const { return m_ChannelID; }
    CSocketBase *getSocket() const { return m_Socket; }

    virtual bool initialize();
    virtual void finalize();

    bool initializeChannel(CSocketBase *socket);
    void finalizeChannel();

    bool sendData(const QByteArray &packet);
    // The oldest received packet, which the caller then owns; null when none waits.
    QByteArray *getReceivedData();
    bool hasReceivedData() const { return !m_Received.isEmpty(); }
    int getNumReceivedData() const { return m_Received.size(); }
    bool hasDataToBeSend() const { return !m_ToSend.isEmpty(); }
    int getNumDataToBeSend() const { return m_ToSend.size(); }
    void clearAllReceivedData();
    void clearAllDataToBeSend();

    // The largest frame this side accepts; a larger header ends the link before its body is read.
    void setMaxIncomingFrameSize(quint32 bytes) { m_MaxIncomingFrameSize = qMin(bytes, cMaxFrameSize); }
    quint32 maxIncomingFrameSize() const { return m_MaxIncomingFrameSize; }
    // A channel of a peer nobody knows yet (before its login): what it receives and how it ends
    // writes no debug lines or warnings, and a frame it refuses is no fault of the program (its
    // owner tells the refusal, once per interval).
    void setQuiet(bool quiet) { m_Quiet = quiet; }
    // Bytes handed to the channel that the other end has not taken yet (queued here and in the
    // socket's buffer).
    qint64 pendingSendBytes() const;
    // A bound on pendingSendBytes for senders that ask before they send; 0: none.
    void setSendLimit(qint64 bytes) { m_SendLimit = bytes; }
    // Whether the pending bytes are under the bound. When not, `roomToSend` follows once the
    // other end has taken half of them.
    bool hasRoomToSend();

    void switchIncomingStreamModeTo(bool textMode, unsigned int count);
    void switchOutgoingStreamModeTo(bool textMode, unsigned int count);
    bool setMode(QIODevice::OpenMode mode);

public slots:
    virtual void open(const QString &name, quint16 port = 0);
    virtual void close();
    virtual void abort();

    void onReadData();
    void onSendNextData();
    void onBytesWritten(qint64 bytes);
    void onError(const QString &message, CSocketBase::TSocketError code);
    void onSslErrors(const QList<CSocketBase::TSslError> &errors);
    void onStateChanged(CSocketBase::TSocketState state);
    void onConnected();
    void onDisconnected();
    void onDeleteLater();
    void onEncrypted();

signals:
    void opened(quint32 channelID);
    void closed(quint32 channelID);
    void error(const QString &message, CSocketBase::TSocketError code, quint32 channelID);
    void overflow();
    void dataReceived(qint64 bytes, quint32 channelID);
    void roomToSend(quint32 channelID);

private:
    bool addReceivedData(const QByteArray &packet);
    // Reports a frame that cannot be read and ends the link.
    void refuseFrame(const QString &message);
    bool readTextFrame(QIODevice *device);
    bool readBinaryFrame(QIODevice *device);

    static QAtomicInteger<quint32> s_Count;

    quint32 m_ChannelID;
    CSocketBase *m_Socket;
    TSocketState m_State;
    QIODevice::OpenMode m_OpenMode;
    quint32 m_ExpectedSize;
    QByteArray m_ReceiveBuffer;
    QList<QByteArray *> m_Received;
    QByteArray m_SendBuffer;
    QList<QByteArray *> m_ToSend;
    unsigned int m_MaxPendingReceived;
    bool m_IncomingText;
    bool m_OutgoingText;
    int m_IncomingCountdown;
    int m_OutgoingCountdown;
    CChannelFilterManagement *m_Filters;
    quint32 m_MaxIncomingFrameSize;
    bool m_Quiet = false;
    qint64 m_QueuedBytes;
    qint64 m_SendLimit;
    bool m_WaitingForRoom;
};
