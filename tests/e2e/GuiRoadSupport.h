#pragma once

// A person's road through the program's windows, on two devices of one user sharing a depot: a
// WebDAV server (Apache mod_dav behind the tests' proxy) or the own protocol's test server, each
// with the fake registration server for the accounts (and, for the own protocol, as the hosting
// service). Each device is the whole program with its window, under a virtual X server when the
// machine has one (offscreen otherwise); the test acts only as a person does: it clicks, types and
// chooses in the windows (found by object names), follows the link of an e-mail and changes files
// in the space folders. A picture of every step is saved under the build tree's screenshots.
//
// The road: on its first start A registers a new account in the registration wizard (confirmed
// through the link its e-mail carries) and B signs in to the same account as a second device; A
// makes a space through the space wizard (on WebDAV a new depot in the depot dialog with its
// compatibility test; on the own protocol the account's hosting service), a new folder, a version
// limit, and it shows in A's window; the access file the wizard wrote is carried to B, which joins
// from it through the window's re-entry; files and folders made in A's folder show in B's tree
// with their versions; a rename in B's tree reaches A's folder; a file moved to the trash from B's
// window leaves A's folder (and B's window shows it in the trash, with the trash's count) and comes
// back when B restores it; an older version made current from B's versions list is the file on A;
// each device's message list tells of the other's changes; both devices change one file while the
// depot is away, and A settles the conflict in its dialog, keeping both contents as versions; A
// quits from its window's menu and starts again with the view it had.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "RegServerSupport.h"
#include "WindowSupport.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace E2E {

class CGuiRoad : public QObject
{
    Q_OBJECT

public:
    // `regServer`: the registration server of the depot (the own protocol's hosting service), or
    // none: the road then has one of its own.
    CGuiRoad(ADepot &depot, CFakeRegServer *regServer, const QString &pictures);

private slots:
    void initTestCase();
    void cleanupTestCase();

    void registrationOnTheFirstStart();
    void spaceThroughTheWizard();
    void secondDeviceJoinsFromTheAccessFile();
    void filesShowInTheOtherTree();
    void renameInTheTree();
    void trashAndRestoreFromTheWindow();
    void makeCurrentFromTheVersionsList();
    void conflictWhileTheDepotIsAway();
    void transfersAndOutageInTheWindow();
    void historyListsWhatHappened();
    void quitAndStartAgain();

private:
    // The names a view shows under the path (column 0).
    QStringList names(CPerson &person, const QString &view, const QStringList &path);
    bool waitForNames(CPerson &person, const QStringList &path,
        const std::function<bool(const QStringList &)> &good, int boundMs = 300000);
    // The versions list's rows of the file (path in the space) once the person selected it: the
    // list shows the file, its versions under it.
    QList<QStringList> versionRows(CPerson &person, const QString &file);
    QString versionsText(CPerson &person);
    // The person asks his window for a scan of the space (after changing files in its folder).
    bool scanFromTheWindow(CPerson &person);
    QString step(const QString &name);
    // The rows of A's upload list: a file's row with its progress cell ("total,done"), or the
    // cells' edit role (where a waiting transfer's notice stands).
    QList<QStringList> uploadRows(const QString &role = QString());
    // The notice a waiting upload of the file shows (or its progress figures, or nothing).
    QString uploadNotice(const QString &name);
    // The person goes through the registration wizard of the device's first start: a new
    // account, or this device in the existing one; the e-mail's confirmation link is followed.
    bool registerInTheWizard(CPerson &person, bool newAccount, QString &why);

    // The depot part of the new-space page: a depot made in the WebDAV dialog, or the account's
    // own hosting service (the default the registration brought).
    bool chooseTheDepot(CPerson &person, const QString &page);
    CFakeRegServer &regServer() { return m_SharedRegServer ? *m_SharedRegServer : m_OwnRegServer; }

    ADepot &m_Depot;
    CFakeRegServer *m_SharedRegServer;
    CFakeRegServer m_OwnRegServer;
    // The own protocol's hosting service.
    CFakeRegServer m_Hosting;
    QString m_Pictures;
    CVirtualDisplay m_Display;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    std::unique_ptr<CPerson> m_PersonA;
    std::unique_ptr<CPerson> m_PersonB;
    QString m_RootA;
    QString m_RootB;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    int m_Step = 0;
};

// Runs the road on the depot as a QtTest program; its pictures go under `pictures`.
int runGuiRoad(ADepot &depot, CFakeRegServer *regServer, const QString &pictures, int argc, char **argv);

} // namespace E2E
