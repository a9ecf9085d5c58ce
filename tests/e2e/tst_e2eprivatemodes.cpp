// What the program keeps for itself is the user's alone whatever the umask it was started under:
// after two devices have run with a space they share (a file made, changed, deleted and taken
// across, and a second start of each), every folder below the user folder, the settings folder,
// the daemon's job folder, the autostart entry and the runtime folder is 0700, and every file
// there 0600. Under umask 000 nothing the program makes may be open to other local users, under
// 022 nothing readable by them. Links are not followed (the database server's own name is one);
// sockets live in folders of 0700 and are listed with their folder.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QtTest>

#include <sys/stat.h>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;

// Sets the process's umask for as long as it lives: the programs the test starts inherit it.
class CUmask
{
public:
    explicit CUmask(mode_t mask)
        : m_Before(::umask(mask))
    {
    }
    ~CUmask() { ::umask(m_Before); }
    CUmask(const CUmask &) = delete;
    CUmask &operator=(const CUmask &) = delete;

private:
    mode_t m_Before;
};

// The folders of a device's home the program keeps for itself.
QStringList ownFolders(const CDevice &device)
{
    const QString home = device.home();
    return {home + QStringLiteral("/.qv2"), home + QStringLiteral("/.config/Quorvex"),
        home + QStringLiteral("/.config/quorvex"), home + QStringLiteral("/.config/autostart"),
        home + QStringLiteral("/run")};
}

// Every folder and file at and below `folder` whose mode is not the user's alone: "<mode> <path>".
QStringList openEntries(const QString &folder)
{
    QStringList open;
    const auto check = [&open](const QString &path) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            // Gone between the listing and the look: a file of a run that went on.
            return;
        }
        const int mode = int(info.st_mode & 07777);
        int wanted = -1;
        if (S_ISDIR(info.st_mode))
            wanted = 0700;
        else if (S_ISREG(info.st_mode))
            wanted = 0600;
        if (wanted >= 0 && mode != wanted)
            open << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path);
    };
    if (!QFileInfo(folder).exists())
        return open;
    check(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return open;
}

// Every path listed below the folders, for the failure message.
int entryCount(const QStringList &folders)
{
    int count = 0;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
    }
    return count;
}

} // namespace

class TstE2EPrivateModes : public QObject
{
    Q_OBJECT

private slots:
    void everythingIsTheUsersAlone_data();
    void everythingIsTheUsersAlone();
};

void TstE2EPrivateModes::everythingIsTheUsersAlone_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 022") << 022;
}

void TstE2EPrivateModes::everythingIsTheUsersAlone()
{
    QFETCH(int, mask);
    // The depot's servers keep their own files: only the devices run under the umask.
    E2E::CDavDepot depot;
    E2E::STwoDeviceSpace two(depot);
    QString error;
    QVERIFY2(depot.start(error), qPrintable(error));
    {
        const CUmask underMask {mode_t(mask)};
        two.a.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annapc")));
        two.b.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annabook")));
        for (CDevice *device : {two.a.get(), two.b.get()}) {
            QVERIFY2(depot.beforePrepare(*device) && device->prepare(error) && depot.afterPrepare(*device),
                qPrintable(error));
            // The person's own folder for the spaces is no folder of the program's: made by the
            // harness under the umask, it is given the mode of a usual home's folder, which the
            // program takes a space root under.
            QVERIFY(::chmod(QFile::encodeName(device->spacesBase()).constData(), 0755) == 0);
            QVERIFY2(device->start(error), qPrintable(error));
        }
        QString why;
        QVERIFY2(two.createAndJoin(QStringLiteral("Private"), cSyncBoundMs, why),
            qPrintable(two.failureText(why)));
        // A file comes, changes (a version kept in the archive) and goes, on both devices.
        const QString file = two.rootA + QStringLiteral("/report.txt");
        QVERIFY(E2E::writeUserFile(file, "first words\n"));
        QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));
        QVERIFY(E2E::writeUserFile(file, "second words, a version later\n"));
        QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));
        QVERIFY(E2E::writeUserFile(two.rootB + QStringLiteral("/from-b.txt"), "the other way\n"));
        QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));
        QVERIFY(QFile::remove(file));
        QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));
        // A second start: the first run's logs are set aside, the version file is read again.
        for (CDevice *device : {two.a.get(), two.b.get()}) {
            QVERIFY2(device->stop(), qPrintable(device->diagnostics()));
            QVERIFY2(device->start(error), qPrintable(error));
        }
        QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));
        for (CDevice *device : {two.a.get(), two.b.get()})
            QVERIFY2(device->stop(), qPrintable(device->diagnostics()));
    }

    QStringList open;
    int listed = 0;
    for (CDevice *device : {two.a.get(), two.b.get()}) {
        const QStringList folders = ownFolders(*device);
        listed += entryCount(folders);
        for (const QString &folder : folders)
            open += openEntries(folder);
    }
    QVERIFY2(listed > 100, qPrintable(QStringLiteral("only %1 paths listed").arg(listed)));
    // Each one on a line of its own: a failure message is cut short.
    for (const QString &entry : qAsConst(open))
        qInfo("open to other users: %s", qPrintable(entry));
    QVERIFY2(open.isEmpty(),
        qPrintable(QStringLiteral("%1 of %2 paths are open to other users (listed above)")
                       .arg(open.size())
                       .arg(listed)));
    QVERIFY2(two.stop(error), qPrintable(error));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TstE2EPrivateModes test;
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2eprivatemodes.moc"
