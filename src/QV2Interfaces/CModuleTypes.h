#pragma once

#include <QtGlobal>

// The module type numbers: one bit per module, so that a set of modules fits in one number. They
// name the reporting module in status reports, the modules holding the per-space lock and the
// creator of an archive job. A fixed 32-bit base lets -1 (no module) and the unnamed numbers 4096
// and 8192 travel in the same type.
class CModuleTypes
{
public:
    enum _ModuleType_ : qint32
    {
        eNone = 0,
        eWatcherDeamon = 1,
        eWatcher = 2,
        eScanner = 4,
        eArchiver = 8,
        eSynchronizer = 16,
        eRuleEngine = 32,
        eRuleEngineTrigger = 64,
        eReaderWriter = 128,
        eCopyDialog = 256,
        eSpaceDeleter = 512,
        eSocketApi = 1024,
        eArchiveManager = 2048
    };
    typedef _ModuleType_ TModuleType;
};
