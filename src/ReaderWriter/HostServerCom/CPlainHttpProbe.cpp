#include "CPlainHttpProbe.h"

#include "threading/QVAssert.h"

namespace {

// "HTTP/": all of the answer the probe reads.
const QByteArray cHttpAnswer = QByteArrayLiteral("HTTP/");
// The start of a TLS greeting (a handshake record of five bytes, which are no greeting), then an
// empty line. A TLS server reads a broken handshake and ends it with an alert, never with HTTP
// (an HTTP request would have it answer in HTTP: Apache's TLS port tells a plain request so); a
// plain HTTP server reads a bad request line and answers "HTTP/1.x 400", as it answered the
// handshake that failed.
const QByteArray cGreeting = QByteArrayLiteral("\x16\x03\x01\x00\x05probe\r\n\r\n");

} // namespace

CPlainHttpProbe::CPlainHttpProbe(QObject *parent)
    : QObject(parent)
{
    m_Timer.setSingleShot(true);
    const bool connected = connect(&m_Timer, &QTimer::timeout, this, &CPlainHttpProbe::finish)
        && connect(&m_Socket, &QTcpSocket::connected, this, [this] { m_Socket.write(cGreeting); })
        && connect(&m_Socket, &QTcpSocket::readyRead, this, &CPlainHttpProbe::onReadyRead)
        && connect(&m_Socket, &QTcpSocket::disconnected, this, &CPlainHttpProbe::finish)
        && connect(&m_Socket, &QAbstractSocket::errorOccurred, this, &CPlainHttpProbe::finish);
    if (!connected)
        qvThrowAssert("connected", __FILE__, __LINE__);
}

void CPlainHttpProbe::start(const QUrl &url, int timeoutMs)
{
    if (m_Running)
        return;
    m_Running = true;
    m_Answer.clear();
    if (!url.isValid() || url.host().isEmpty()) {
        QTimer::singleShot(0, this, &CPlainHttpProbe::finish);
        return;
    }
    m_Timer.start(timeoutMs);
    m_Socket.connectToHost(url.host(), quint16(url.port(443)));
}

void CPlainHttpProbe::onReadyRead()
{
    // Bounded: the first bytes tell it all, the rest is never read.
    m_Answer += m_Socket.read(cHttpAnswer.size() - m_Answer.size());
    if (m_Answer.size() >= cHttpAnswer.size())
        finish();
}

void CPlainHttpProbe::finish()
{
    if (!m_Running)
        return;
    m_Running = false;
    m_Timer.stop();
    // An answer that came with the close.
    if (m_Answer.size() < cHttpAnswer.size())
        m_Answer += m_Socket.read(cHttpAnswer.size() - m_Answer.size());
    m_Socket.abort();
    emit finished(m_Answer.startsWith(cHttpAnswer));
}
