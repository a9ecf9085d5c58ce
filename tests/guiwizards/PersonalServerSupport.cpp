#include "PersonalServerSupport.h"

#include "cryptography/keystore/CSAES.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpSocket>

CPersonalServerFake::CPersonalServerFake(const QString &password)
    : m_Password(password)
{
    connect(this, &QTcpServer::newConnection, this, &CPersonalServerFake::onNewConnection);
}

bool CPersonalServerFake::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QString CPersonalServerFake::url() const
{
    return QStringLiteral("qvp://127.0.0.1:%1/qvps/").arg(serverPort());
}

void CPersonalServerFake::setAnswer(const QByteArray &answer, bool encrypted)
{
    m_Answer = answer;
    m_Encrypted = encrypted;
    m_LastRequest.clear();
}

QByteArray CPersonalServerFake::key() const
{
    return QCryptographicHash::hash(m_Password.toLatin1(), QCryptographicHash::Md5);
}

void CPersonalServerFake::onNewConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_Buffers.remove(socket); });
    }
}

void CPersonalServerFake::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_Buffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    int length = 0;
    for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    }
    if (buffer.size() < headerEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    const QByteArray k = key();
    QByteArray plain(CSAES::aes_decrypt_dest_len(body.size()), '\0');
    CSAESBuffer aes;
    if (aes.aes_decrypt_data(reinterpret_cast<const unsigned char *>(k.constData()), k.size(),
            reinterpret_cast<const unsigned char *>(body.constData()), body.size(),
            reinterpret_cast<unsigned char *>(plain.data()), plain.size()))
        m_LastRequest = plain;
    else
        m_LastRequest = body;
    QByteArray answer = m_Answer;
    if (m_Encrypted) {
        QByteArray out(CSAES::aes_encrypt_dest_len(answer.size()), '\0');
        CSAESBuffer enc;
        enc.aes_encrypt_data(reinterpret_cast<const unsigned char *>(k.constData()), k.size(),
            reinterpret_cast<const unsigned char *>(answer.constData()), answer.size(),
            reinterpret_cast<unsigned char *>(out.data()), out.size());
        answer = out;
    }
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    socket->disconnectFromHost();
}
