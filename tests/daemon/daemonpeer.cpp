// A second program of the same user beside the test: it opens both channels to the daemon at the
// socket given, has its own root watched under its space number and prints every notification it
// receives, one line each ("note <space> <text>"), after the line "watching" (or "refused").
// It ends when its standard input closes.

#include "DaemonSupport.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: daemonpeer <socket> <root> <space>\n");
        return 2;
    }
    CDaemonClient client(args.at(1));
    if (!client.openNotifications() || !client.openControl()) {
        std::printf("refused\n");
        std::fflush(stdout);
        return 1;
    }
    const QByteArray reply = client.control(QStringLiteral("addWatcher-request"),
        QStringLiteral("spaceId=\"%1\" value=\"%2\"").arg(args.at(3), args.at(2)));
    std::printf(reply.contains("addWatcher-reply") ? "watching\n" : "refused\n");
    std::fflush(stdout);
    int printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (; printed < client.recorder.notes.size(); ++printed) {
            const SNote &note = client.recorder.notes.at(printed);
            std::printf("note %u %s\n", note.spaceId, qPrintable(note.text()));
        }
        std::fflush(stdout);
    });
    poll.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
            app.quit();
    });
    return app.exec();
}
