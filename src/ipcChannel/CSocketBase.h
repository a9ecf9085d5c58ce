#pragma once

#include <QAbstractSocket>
#include <QIODevice>
#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QSslError>
#include <QSslSocket>
#include <QString>

// One socket device of any kind behind a single interface, so that channels, servers and peers
// never look at the kind. Qt's kind-dependent states, errors and SSL values become the enums
// below and are re-emitted as this object's own signals. Misuse is logged and reported through
// `error`, never a crash.
class CSocketBase : public QObject
{
    Q_OBJECT

public:
    enum _SocketType_ : int
    {
        eLocalSocket = 0,
        eTcpSocket = 1,
        eSslSocket = 2,
        eUdpSocket = 3
    };
    typedef _SocketType_ TSocketType;

    enum _SocketState_ : int
    {
        eUnconnected = 0,
        eConnecting = 1,
        eConnected = 2,
        eReading = 3,
        eWriting = 4,
        eClosing = 5,
        eHostLookup = 6,
        eBound = 7
    };
    typedef _SocketState_ TSocketState;

    enum _SocketError_ : int
    {
        eConnectionRefused = 0,
        ePeerClosed = 1,
        eServerNotFound = 2,
        eOutOfResources = 3,
        eTimeout = 4,
        eConnectionError = 5,
        eUnknownError = 6,
        eProxyError = 7,
        eProxyAuthenticationRequired = 8,
        eSslError = 9,
        eAddressInUse = 10
    };
    typedef _SocketError_ TSocketError;

    // 0 to 22 are Qt's own SSL error values (NoError to HostNameMismatch), unchanged.
    enum _SslSocketError_ : int
    {
        eSslNoError = 0,
        eSslHostNameMismatch = 22,
        eSslUnspecifiedError = 23,
        eSslNoSslSupport = 24
    };
    typedef _SslSocketError_ TSslError;

    enum _SslSocketMode_ : int
    {
        eUnencrypted = 0,
        eSslClient = 1,
        eSslServer = 2
    };
    typedef _SslSocketMode_ TSslSocketMode;

    CSocketBase(QIODevice *device, TSocketType type, QObject *parent = nullptr);
    ~CSocketBase() override;

    bool initialize();
    bool finalize();

    bool isValid() const;
    TSocketType getType() const { return m_Type; }
    QIODevice *getDevice() const { return m_Device; }
    TSocketState getState() const;
    // The descriptor of the connected device; -1 when there is none.
    qintptr socketDescriptor() const;

    void connectToServer(const QString &name, QIODevice::OpenMode mode, quint16 port);
    void disconnectFromServer();
    void abort();
    void flush();

    static QString SocketErrorToString(int error);
    static TSocketState fromLocalSocketState(QLocalSocket::LocalSocketState state);
    static TSocketState fromAbstractSocketState(QAbstractSocket::SocketState state);
    static TSocketError fromLocalSocketError(QLocalSocket::LocalSocketError error);
    static TSocketError fromAbstractSocketError(QAbstractSocket::SocketError error);
    static TSslError fromSslError(QSslError::SslError error);
    static TSslSocketMode fromSslMode(QSslSocket::SslMode mode);

signals:
    void stateChanged(CSocketBase::TSocketState state);
    // Const, so that the const validity check can report misuse.
    void error(const QString &message, CSocketBase::TSocketError code) const;
    void connected();
    void disconnected();
    void encrypted();
    void encryptedBytesWritten(qint64 bytes);
    void sslErrors(const QList<CSocketBase::TSslError> &errors);
    void sslModeChanged(CSocketBase::TSslSocketMode mode);

public slots:
    void onError(QLocalSocket::LocalSocketError error);
    void onError(QAbstractSocket::SocketError error);
    void onStateChanged(QLocalSocket::LocalSocketState state);
    void onStateChanged(QAbstractSocket::SocketState state);
    void onSslErrors(const QList<QSslError> &errors);
    void onModeChanged(QSslSocket::SslMode mode);
    void onDeviceDestroyed(QObject *object);

private:
    void reportInvalid() const;

    QIODevice *m_Device;
    TSocketType m_Type;
};

Q_DECLARE_METATYPE(CSocketBase::TSocketError)
Q_DECLARE_METATYPE(CSocketBase::TSocketState)
Q_DECLARE_METATYPE(QList<CSocketBase::TSslError>)
