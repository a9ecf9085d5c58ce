// A stand-in for the file-system events daemon: started with its runtime folder as its one
// argument, it records how it was started, writes its pid file there and runs until told to stop.
//
// In the runtime folder:
//   "fakedaemon.args"  written first: the working folder, then every argument, one a line
//   "fsd.pid"          its pid and a newline, written atomically
//   "fakedaemon.stop"  made by the test: the fake removes its pid file and ends
// The environment variable QV_FAKEDAEMON_DELAY_MS delays the pid file; QV_FAKEDAEMON_EXIT ends it
// with that code before it writes one (a daemon that fails at its start). SIGTERM ends it at once,
// and it ends by itself after two minutes so that a failed test leaves nothing running.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

const qint64 cLifetimeMs = 120000;
const unsigned long cPollMs = 20;

bool writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    const QDir folder(arguments.at(1));

    QByteArray record = QFile::encodeName(QDir::currentPath()) + '\n';
    for (int i = 1; i < arguments.size(); ++i)
        record += QFile::encodeName(arguments.at(i)) + '\n';
    if (!writeFile(folder.filePath(QStringLiteral("fakedaemon.args")), record))
        return 3;

    if (qEnvironmentVariableIsSet("QV_FAKEDAEMON_EXIT"))
        return qEnvironmentVariableIntValue("QV_FAKEDAEMON_EXIT");
    const int delay = qEnvironmentVariableIntValue("QV_FAKEDAEMON_DELAY_MS");
    if (delay > 0)
        QThread::msleep(ulong(delay));
    const QString pidFile = folder.filePath(QStringLiteral("fsd.pid"));
    if (!writeFile(pidFile, QByteArray::number(QCoreApplication::applicationPid()) + '\n'))
        return 4;

    const QString stopFile = folder.filePath(QStringLiteral("fakedaemon.stop"));
    QElapsedTimer lifetime;
    lifetime.start();
    while (!QFileInfo::exists(stopFile) && lifetime.elapsed() < cLifetimeMs)
        QThread::msleep(cPollMs);
    QFile::remove(pidFile);
    return 0;
}
