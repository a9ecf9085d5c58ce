/*
 * Makes the pairs' payload pointers known to Qt at run time, which queued signals need.
 */
#include "InterfacePayloadTypes.h"

#include "cryptography/CBlobConverter.h"

void registerInterfacePayloadMetaTypes()
{
    // A function-local static runs the registration once, thread-safely.
    static const bool registered = [] {
        qRegisterMetaType<AEvent *>();
        qRegisterMetaType<CArchiveJob *>();
        qRegisterMetaType<CFileSystemScanJob *>();
        qRegisterMetaType<CFSEventControlCommand *>();
        qRegisterMetaType<CFSNotification *>();
        qRegisterMetaType<CFSRuleEngineJob *>();
        // Named in full, since Qt finds the argument types of string-based connections by their
        // spelling in the signature.
        qRegisterMetaType<CBlobConverter::TConvertError>("CBlobConverter::TConvertError");
        return true;
    }();
    Q_UNUSED(registered)
}
