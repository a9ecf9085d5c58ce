// Gives a user folder without a user a local account, so that the program
// starts without a registration server (no registration wizard):
//     QuorvexLocalAccount [user name [device name]]
// (defaults: the login name and the host name). Exit code 0 when a user
// exists afterwards.

#include "IniFile/CGlobalData.h"
#include "app/CStartUpLocalAccount.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString user = args.size() > 1 ? args.at(1) : QV2GlobalData()->getSystemUserName();
    const QString device = args.size() > 2 ? args.at(2) : QHostInfo::localHostName();
    if (!CStartUpLocalAccount::ensureLocalAccount(user, device)) {
        std::fprintf(stderr, "no local account could be written in %s\n",
            qPrintable(QV2GlobalData()->getUserAppPath()));
        return 1;
    }
    std::printf("local user: %s\n", qPrintable(QV2GlobalData()->getLocalUserName()));
    return 0;
}
