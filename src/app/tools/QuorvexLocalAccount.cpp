// Gives a user folder without a user a local account, so that the program
// starts without a registration server (no registration wizard):
//     QuorvexLocalAccount [user name [device name]]
// (defaults: the login name and the host name). Exit code 0 when a user
// exists afterwards, 2 for arguments it does not take, 1 otherwise (settings
// of another user among the causes).

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "app/CStartUpLocalAccount.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QStringList>

#include <cstdio>

namespace {

const char cUsage[] = "usage: QuorvexLocalAccount [user name [device name]]\n"
                      "Gives the user folder (~/.qv2) a local account when it has no user yet: the user\n"
                      "name defaults to the login name, the device name to the host name. A local account\n"
                      "has no registration server. A user that exists is kept as it is.\n"
                      "  -h, --help  shows this text\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        std::fputs(cUsage, stdout);
        return 0;
    }
    // An option it does not know is no name: "-x" as a user would be an account nobody meant.
    for (const QString &arg : args) {
        if (arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(
                stderr, "not a name: %s (a name does not start with \"-\")\n%s", qPrintable(arg), cUsage);
            return 2;
        }
    }
    if (args.size() > 2) {
        std::fprintf(stderr, "too many arguments\n%s", cUsage);
        return 2;
    }
    // Settings another user made, or a link in their place, are not used for the account.
    const CIniFileSettings *settings = CIniFileSettings::instance();
    if (!settings->refusal().isEmpty()) {
        std::fprintf(stderr, "the settings %s are refused: %s\n", qPrintable(settings->refusedPath()),
            qPrintable(settings->refusal()));
        return 1;
    }
    // Nor a user folder of another user, or with a folder or file of another user or a link in it.
    if (QV2GlobalData()->isUserFolderRefused()) {
        std::fprintf(stderr, "the user folder %s is refused: %s\n",
            qPrintable(QV2GlobalData()->getUserAppPath()), qPrintable(QV2GlobalData()->userFolderRefusal()));
        return 1;
    }
    const QString user = !args.isEmpty() ? args.at(0) : QV2GlobalData()->getSystemUserName();
    const QString device = args.size() > 1 ? args.at(1) : QHostInfo::localHostName();
    if (!CStartUpLocalAccount::ensureLocalAccount(user, device)) {
        std::fprintf(stderr, "no local account could be written in %s\n",
            qPrintable(QV2GlobalData()->getUserAppPath()));
        return 1;
    }
    std::printf("local user: %s\n", qPrintable(QV2GlobalData()->getLocalUserName()));
    return 0;
}
