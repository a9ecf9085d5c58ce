#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// Asks an https address whose TLS handshake failed without a word on its certificate whether a
// plain HTTP server answers there: it sends the start of a TLS greeting that no server can take
// and looks at the first bytes of the answer only. Nothing of the depot (no path, no
// credentials) goes with it.
class CPlainHttpProbe : public QObject
{
    Q_OBJECT

public:
    explicit CPlainHttpProbe(QObject *parent = nullptr);

    // Reports `finished` once: within `timeoutMs`, or at once when the address cannot be asked.
    void start(const QUrl &url, int timeoutMs);
    bool isRunning() const { return m_Running; }

signals:
    // Whether the answer was HTTP.
    void finished(bool plainHttp);

private:
    void onReadyRead();
    void finish();

    QTcpSocket m_Socket;
    QTimer m_Timer;
    QByteArray m_Answer;
    bool m_Running = false;
};
