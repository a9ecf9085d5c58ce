// A device of the two-device tests: the whole main program, plus the test-only control channel
// at $QV_DEVICE_CONTROL. It listens before the start-up steps run (so that the windows of the
// registration wizard can be used through it) and serves the core's commands once the core runs.

#include "DeviceControl.h"

#include "app/CStartUp.h"
#include "app/QVProgram.h"
#include "core/CCore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

int main(int argc, char **argv)
{
    QPointer<CDeviceControl> control;
    const QString path = qEnvironmentVariable("QV_DEVICE_CONTROL");
    return runQuorvexProgram(
        argc, argv,
        [&control](CStartUp &startUp) {
            // Worker threads start again and again, each time with a fresh log file: a device keeps
            // the whole log of its run instead, so that a failure can be read afterwards.
            startUp.getLog().setFileLoggingStrategy(CLog::eStrategyAppend);
            if (control && startUp.getCore())
                control->attachCore(startUp.getCore());
        },
        [&control, &path]() {
            if (path.isEmpty())
                return;
            // Goes with the application object, after the core.
            control = new CDeviceControl(nullptr, QCoreApplication::instance());
            control->listen(path);
        });
}
