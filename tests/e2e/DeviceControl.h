#pragma once

// The test-only control channel of a test device: a local socket the harness
// connects to, one JSON object per line in each direction. It reaches only
// what a user reaches through the program (a space access file handed to the
// core's create/join road, a scan of a space, the file, trash and version
// commands of the GUI through the core's event generator, the member wizard's
// invitation, the members view's removal and the confirmed leave of a space),
// plus a few reads for the test (the transfers whose tries are spent among them), one hold of
// a space's log polling and one kill of the device's database server in the middle of a received
// package; and the automation of the
// device's windows ("gui"), which acts on them as a person does.

#include "DeviceGuiControl.h"

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include "core/CCore.h"

class CDeviceControl : public QObject
{
    Q_OBJECT

public:
    // Without a core (listening before the start-up steps, while the registration wizard may be
    // shown) only "ping", "gui" and "diskFull" (the roads that meet a full disk now) are served
    // until attachCore().
    CDeviceControl(CCore *core, QObject *parent = nullptr);

    // Listens on the socket path; false when it cannot.
    bool listen(const QString &path);
    void attachCore(CCore *core) { m_Core = core; }

private slots:
    void onNewConnection();

private:
    QJsonObject handle(const QJsonObject &request);
    QJsonObject addSpace(const QJsonObject &request);
    QJsonObject createSpace(const QJsonObject &request);
    QJsonObject scanSpace(const QJsonObject &request);
    // What the GUI's trash and version views ask of the event generator (ids as its models hold them).
    QJsonObject userCommand(const QString &command, const QJsonObject &request);
    QJsonObject leaveSpace(const QJsonObject &request);

    // Members: what the member wizard hands the invitation sender, and the members view's kick.
    QJsonObject memberCommand(const QString &command, const QJsonObject &request);
    // The database server stopped under a package (tests only).
    QJsonObject databaseCommand(const QString &command, const QJsonObject &request);

    QPointer<CCore> m_Core;
    QLocalServer m_Server;
    CDeviceGuiControl m_Gui;
};
