// A device of the two-device tests: the whole main program, plus the
// test-only control channel at $QV_DEVICE_CONTROL once the core runs.

#include "DeviceControl.h"

#include "app/CStartUp.h"
#include "core/CCore.h"
#include "app/QVProgram.h"

#include <QString>

int main(int argc, char **argv)
{
    return runQuorvexProgram(argc, argv, [](CStartUp &startUp) {
        // Worker threads start again and again, each time with a fresh log file: a device keeps
        // the whole log of its run instead, so that a failure can be read afterwards.
        startUp.getLog().setFileLoggingStrategy(CLog::eStrategyAppend);
        const QString path = qEnvironmentVariable("QV_DEVICE_CONTROL");
        if (path.isEmpty() || !startUp.getCore())
            return;
        auto *control = new CDeviceControl(startUp.getCore(), startUp.getCore());
        control->listen(path);
    });
}
