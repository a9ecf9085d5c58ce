#pragma once

// Devices with their windows: a virtual X server for them (Xvfb when the machine has it,
// otherwise they run offscreen), and a person at a device's windows who clicks, types and
// chooses through the device's automation hook, waiting (bounded) until what he wants to use is
// there, and takes a picture of each step.

#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace E2E {

class CVirtualDisplay
{
public:
    ~CVirtualDisplay();
    // Starts Xvfb on a free display; false when it is not installed or did not come up.
    bool start();
    // ":N", or empty when there is none (the devices then run offscreen).
    QString display() const { return m_Display; }

private:
    std::unique_ptr<QProcess> m_Server;
    QString m_Display;
};

// How long a person waits for what the window shows next. Work under it (a pass phrase's key, a
// file read or decrypted) may take minutes on a loaded 2-core machine in the asan build: the bound
// only ends a wait that would never end, it never decides an outcome.
constexpr int cPersonWaitMs = TestSupport::cLoadedMachineMs;

class CPerson
{
public:
    // `pictures`: the folder of the screenshots, one file per step and device.
    CPerson(CDevice &device, const QString &pictures);

    // One request of the hook; `why` holds its error.
    QJsonObject gui(const QJsonObject &request);
    // Each waits until the widget can be used (bounded), then does it; false with `error()`.
    bool waitForWindow(const QString &window, int boundMs = cPersonWaitMs);
    bool waitWindowGone(const QString &window, int boundMs = cPersonWaitMs);
    bool click(const QString &window, const QString &name, int boundMs = cPersonWaitMs);
    bool clickText(const QString &window, const QString &text, int boundMs = cPersonWaitMs);
    bool type(const QString &window, const QString &name, const QString &text, int boundMs = cPersonWaitMs);
    bool key(const QString &window, const QString &name, const QString &key, int boundMs = cPersonWaitMs);
    bool choose(const QString &window, const QString &name, const QString &item, int boundMs = cPersonWaitMs);
    bool chooseRow(const QString &window, const QString &name, const QStringList &path, bool twice = false,
        int boundMs = cPersonWaitMs);
    bool trigger(const QString &action, int boundMs = cPersonWaitMs);
    // Reads right away: the widget's state (or a menu item's, by its action's name), or a view's rows
    // under the path (each its column texts).
    QJsonObject read(const QString &window, const QString &name);
    QList<QStringList> rows(const QString &window, const QString &name,
        const QStringList &path = QStringList(), const QString &role = QString());
    bool waitForText(const QString &window, const QString &name,
        const std::function<bool(const QString &)> &good, int boundMs = cPersonWaitMs);
    // A picture of the window, "<step>-<device>-<window>.png"; a missing window is a failure.
    bool picture(const QString &step, const QString &window);
    // The visible windows' names (or classes), for a failure message.
    QString windows();
    QString error() const { return m_Error; }
    CDevice &device() { return m_Device; }

private:
    bool until(const QJsonObject &request, int boundMs);

    CDevice &m_Device;
    QString m_Pictures;
    QString m_Error;
};

// A person follows a link (of an e-mail) in his browser: a GET, answered with 200 within the bound.
bool followLink(const QString &url, int boundMs, QString &why);

// Waits in the event loop until `done` holds (bounded); every few seconds each person asks for
// a sync now through the window's action, so that no device waits for its next poll.
bool waitWhileSyncing(const std::function<bool()> &done, int boundMs, const QList<CPerson *> &people);

} // namespace E2E
