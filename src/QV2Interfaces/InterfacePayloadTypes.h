#pragma once

#include <QMetaType>

// The objects that travel by pointer through the interface pairs. Their classes belong to the event
// model, the archiver, the watcher and scanner and the rule engine; the pairs only pass the pointers
// on, so a declaration is all they need. The metatypes are declared here, once, so that a queued
// delivery can carry the pointers: the payloads' own headers must not declare them again.
class AEvent;
class CArchiveJob;
class CFileSystemScanJob;
class CFSEventControlCommand;
class CFSNotification;
class CFSRuleEngineJob;

Q_DECLARE_OPAQUE_POINTER(AEvent *)
Q_DECLARE_METATYPE(AEvent *)
Q_DECLARE_OPAQUE_POINTER(CArchiveJob *)
Q_DECLARE_METATYPE(CArchiveJob *)
Q_DECLARE_OPAQUE_POINTER(CFileSystemScanJob *)
Q_DECLARE_METATYPE(CFileSystemScanJob *)
Q_DECLARE_OPAQUE_POINTER(CFSEventControlCommand *)
Q_DECLARE_METATYPE(CFSEventControlCommand *)
Q_DECLARE_OPAQUE_POINTER(CFSNotification *)
Q_DECLARE_METATYPE(CFSNotification *)
Q_DECLARE_OPAQUE_POINTER(CFSRuleEngineJob *)
Q_DECLARE_METATYPE(CFSRuleEngineJob *)

// Registers the pointer types above and CBlobConverter::TConvertError with Qt's metatype system. A
// queued signal whose argument type is not registered is dropped at emission (and a guarded payload's
// count then never drops), so registering a pair calls this first. Any thread, any number of times.
void registerInterfacePayloadMetaTypes();
