/*
 * Supplies the behaviour a concrete protocol inherits and chooses which protocol serves a URL. A
 * request operation that a subclass leaves alone ends in refuseOperation, which gives up the
 * request data at once and posts one failure signal to the event loop. Both constructors register
 * the signals' argument types, because Qt can queue a signal to another thread only when it knows
 * those types. CProtocolFactory turns the scheme and logical type of a URL into a prototype id and
 * has the prototype factory make the object.
 */
#include "AProtocol.h"

#include "misc/CPrototypeFactory.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

AProtocol::AProtocol(QObject *parent)
    : QObject(parent)
{
    registerMetaTypes();
}

// The copy has no parent, so whoever makes it must also delete it. QObject carries no connections
// over either: receivers have to be connected to the copy itself.
AProtocol::AProtocol(const AProtocol &other)
    : QObject(nullptr)
    , APrototypeBase(other)
{
    registerMetaTypes();
}

AProtocol::~AProtocol() = default;

// The operation name is both log text and the key that picks the failure signal, so callers must
// keep the exact spelling: with "fileExists" changed at its call, the refusal would arrive as
// doInternalError instead of doFileExists. The data must not be touched after this call.
void AProtocol::refuseOperation(const char *operation, ITransferData *data)
{
    IGuardedEmit::deleteEvent(data);
    QV_LOG_CRITICAL << operation << "is not offered by the protocol" << getPrototypeType();
    // A copy of the text, so the delayed lambda does not depend on how long the caller's pointer
    // stays valid.
    const QByteArray name(operation);
    QPointer<AProtocol> self(this);
    // From the event loop: the caller has returned from the call before it hears the outcome.
    QTimer::singleShot(0, this, [self, name]() {
        if (!self)
            return;
        // These three operations answer through a signal with a success flag, so a caller waiting
        // for that signal gets its false. The rest share eMethodNotAllowed: a refused move, for
        // example, reports doInternalError and not doMoveFailed.
        if (name == "createDirectory")
            emit self->doDirectoryCreated(false);
        else if (name == "directoryExists")
            emit self->doDirectoryExists(false);
        else if (name == "fileExists")
            emit self->doFileExists(false, 0);
        else
            emit self->doInternalError(eMethodNotAllowed);
    });
}

void AProtocol::download(quint64, quint64, const CTransferUrl2 &, bool)
{
    refuseOperation("download", nullptr);
}

void AProtocol::login(const CTransferUrl2 &)
{
    refuseOperation("login", nullptr);
}

void AProtocol::upload(quint64, quint64, const CTransferUrl2 &, ITransferData *data, QByteArray &, bool, bool)
{
    refuseOperation("upload", data);
}

// Only the request data is handed on for release; the shared source is merely let go when the
// parameter goes out of scope.
void AProtocol::upload(
    quint64, quint64, const CTransferUrl2 &, ITransferData *data, QSharedPointer<QIODevice>, bool, bool)
{
    refuseOperation("upload", data);
}

void AProtocol::uploadPerPost(const CTransferUrl2 &, QByteArray &)
{
    refuseOperation("uploadPerPost", nullptr);
}

// Refuses nothing and emits nothing: this class starts no request, so there is nothing to stop. A
// subclass with requests in flight has to override it.
void AProtocol::abort() { }

void AProtocol::ping(const CTransferUrl2 &, const QByteArray &)
{
    refuseOperation("ping", nullptr);
}

void AProtocol::del(const CTransferUrl2 &, ITransferData *data)
{
    refuseOperation("del", data);
}

void AProtocol::createSpace(const CTransferUrl2 &, ITransferData *data, const QByteArray &)
{
    refuseOperation("createSpace", data);
}

void AProtocol::move(const CTransferUrl2 &, const CTransferUrl2 &, bool, bool, ITransferData *data)
{
    refuseOperation("move", data);
}

void AProtocol::createDirectory(const CTransferUrl2 &)
{
    refuseOperation("createDirectory", nullptr);
}

void AProtocol::directoryExists(const CTransferUrl2 &)
{
    refuseOperation("directoryExists", nullptr);
}

void AProtocol::fileExists(const CTransferUrl2 &)
{
    refuseOperation("fileExists", nullptr);
}

void AProtocol::deleteDirectory(const CTransferUrl2 &, ITransferData *data)
{
    refuseOperation("deleteDirectory", data);
}

// By default no host counts as lacking range support.
bool AProtocol::hostDontSupportRangeRequest(const QString &, const QString &) const
{
    return false;
}

// The case labels are the numeric values of QNetworkReply::NetworkError. A value without a label,
// such as 205, falls to the default text. Each text stays a literal inside its translate call
// because Qt's lupdate collects translatable strings from the source.
QString AProtocol::networkErrorToString(QNetworkReply::NetworkError error)
{
    switch (int(error)) {
    case 0:
        return QCoreApplication::translate("AProtocol", "NoError");
    case 1:
        return QCoreApplication::translate("AProtocol", "ConnectionRefusedError");
    case 2:
        return QCoreApplication::translate("AProtocol", "RemoteHostClosedError");
    case 3:
        return QCoreApplication::translate("AProtocol", "HostNotFoundError");
    case 4:
        return QCoreApplication::translate("AProtocol", "TimeoutError");
    case 5:
        return QCoreApplication::translate("AProtocol", "OperationCanceledError");
    case 6:
        return QCoreApplication::translate("AProtocol", "SslHandshakeFailedError");
    case 101:
        return QCoreApplication::translate("AProtocol", "ProxyConnectionRefusedError");
    case 102:
        return QCoreApplication::translate("AProtocol", "ProxyConnectionClosedError");
    case 103:
        return QCoreApplication::translate("AProtocol", "ProxyNotFoundError");
    case 104:
        return QCoreApplication::translate("AProtocol", "ProxyTimeoutError");
    case 105:
        return QCoreApplication::translate("AProtocol", "ProxyAuthenticationRequiredError");
    case 199:
        return QCoreApplication::translate("AProtocol", "UnknownProxyError");
    case 201:
        return QCoreApplication::translate("AProtocol", "ContentAccessDenied");
    case 202:
        return QCoreApplication::translate("AProtocol", "ContentOperationNotPermittedError");
    case 203:
        return QCoreApplication::translate("AProtocol", "ContentNotFoundError");
    case 204:
        return QCoreApplication::translate("AProtocol", "AuthenticationRequiredError");
    case 299:
        return QCoreApplication::translate("AProtocol", "UnknownContentError");
    case 301:
        return QCoreApplication::translate("AProtocol", "ProtocolUnknownError");
    case 302:
        return QCoreApplication::translate("AProtocol", "ProtocolInvalidOperationError");
    case 399:
        return QCoreApplication::translate("AProtocol", "ProtocolFailure");
    default:
        return QCoreApplication::translate("AProtocol", "UnknownNetworkError");
    }
}

void AProtocol::registerMetaTypes()
{
    ITransferData::registerMetaTypes();
    // Function-local statics are initialised once, even when several threads construct protocols
    // at the same time, so later calls skip these three registrations.
    static const int id = qRegisterMetaType<AProtocol::TInternalErrorType>("AProtocol::TInternalErrorType");
    static const int urlId = qRegisterMetaType<CTransferUrl2>("CTransferUrl2");
    static const int errorId = qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    Q_UNUSED(id)
    Q_UNUSED(urlId)
    Q_UNUSED(errorId)
}

AProtocol *CProtocolFactory::getProtocol(const CTransferUrl2 &url)
{
    if (!url.isValid()) {
        qvPrintAssert("transferUrl.isValid()", __FILE__, __LINE__);
        return nullptr;
    }
    const bool ssl = url.getScheme() == QLatin1String("https");
    const int type = url.getType();
    auto *factory = CPrototypeFactory<AProtocol, false>::instance();
    // Only WebDAV has separate prototypes for the two schemes: https gives id 2, any other scheme
    // id 1.
    if (type == CTransferUrl2::eDAV)
        return factory->make(ssl ? 2 : 1);
    // Every remaining type that is not negative ends at prototype 0, so a new logical type with
    // its own protocol needs a branch before that return.
    if (type < 0) {
        QV_LOG_CRITICAL << "unsupported logical protocol type" << type;
        return nullptr;
    }
    // The own protocol over https is the same protocol on a verified TLS connection.
    return factory->make(0);
}
