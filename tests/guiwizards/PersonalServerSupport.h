#pragma once
// A small stand-in for the personal hosting server on 127.0.0.1: it takes the encrypted
// "newspace" command the space creation posts, decrypts it with the depot password's key and
// answers with the reply the test set, encrypted or as plain XML.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class CPersonalServerFake : public QTcpServer
{
    Q_OBJECT

public:
    explicit CPersonalServerFake(const QString &password);

    bool start();
    // "qvp://127.0.0.1:<port>/qvps/".
    QString url() const;
    void setAnswer(const QByteArray &answer, bool encrypted);
    // The last command as decrypted (the raw body when it could not be decrypted).
    QByteArray lastRequest() const { return m_LastRequest; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    QByteArray key() const;

    QString m_Password;
    QByteArray m_Answer;
    bool m_Encrypted = false;
    QByteArray m_LastRequest;
    QHash<QTcpSocket *, QByteArray> m_Buffers;
};
