#pragma once

#include "synchronizer/ASyncPart.h"
#include "synchronizer/ISyncHandler.h"

#include "cryptography/CBlobConverter.h"

#include <QtGlobal>

class CEventFileCreated;
class CEventVersionConflictIgnored;
class CEventVersionCreated;
class CEventVersionCreatedResolvingConflict;
class CEventVersionDeleted;
class CEventVersionMakeCurrent;
class CEventVersionNewMeta;

// The versions of a file: a new version (CSyncVersions_New.cpp), a version made current again or
// created to resolve a conflict (_MakeCurrent.cpp), a version deleted for good (_Delete.cpp), a
// conflict ignored (_IgnoreConflict.cpp), a version's meta data (_Meta.cpp), the user's own version
// actions (_Gui.cpp), and how much of a file's history this device keeps (_Content.cpp).
class CSyncVersions : public ASyncPart, public ISyncHandler
{
public:
    explicit CSyncVersions(CSyncContext &context);

    bool apply(AEvent *event, bool gui) override;

    // The handlers (the worker's handlers of the same names call them).
    bool processCreateVersionEvent(CEventVersionCreated *event);
    bool processCreateVersionResolvingConflict(CEventVersionCreatedResolvingConflict *event, quint32 &fileID);
    bool processGuiCreateVersionResolvingConflict(CEventVersionCreatedResolvingConflict *event);
    bool processIgnoreVersionConflict(CEventVersionConflictIgnored *event);
    bool processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event);
    bool processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &fileID);
    bool processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event);
    bool processDeleteVersionFinallyEvent(CEventVersionDeleted *event);
    bool processGuiDeleteVersionFinallyEvent(CEventVersionDeleted *event);
    bool processCreateVersionMeta(CEventVersionNewMeta *event);

    // ---- How much of a file's history this device keeps (CSyncVersions_Content.cpp) ----------
    // Called under the space lock after a version event changed the file.
    // Removes from the space's archive the blobs of the file's synchronised versions other than its
    // current one when the space keeps only current content; false when anything was left.
    bool checkAndHandleDownloadContentOnlyCurrent(unsigned int spaceID, unsigned int fileID);
    // Finally deletes the file's oldest synchronised versions while it has more than the space
    // allows, never its current one; false when a version could not be deleted.
    bool checkAndHandleDownloadContentVersionCount(unsigned int spaceID, unsigned int fileID);
    // This device's own version-deleted event for the version, stored as an incoming row (one
    // reference, the caller's); null, with nothing left behind, when it could not be made.
    CEventVersionDeleted *createVersionDeletedEvent(
        unsigned int spaceID, unsigned int fileID, unsigned int versionID);

    // A conflicted file's current version as the conflict rule settled it, written into the folder
    // when another version stands there: from the archive, or its blob asked for again. False when
    // the exchange failed; `delay` then says whether it waits to be tried again. The download
    // handler calls it too, for a settled exchange that waited.
    bool placeSettledCurrentVersion(quint32 spaceID, const QString &globalSpaceID, unsigned int fileID,
        QString &rootPath, const QByteArray &spaceKey, bool &delay, CBlobConverter::TConvertError &error);

private:
    // A version cloned from an older one of the same file (made current again, or picked to
    // resolve a conflict), applied to the database and the space folder (_MakeCurrent.cpp).
    // What differs between the two event classes: ids, database steps, history and log texts.
    struct SClonedVersionRoad;
    // The one road of both handlers; ends the event exactly once (or leaves a GUI success alive
    // for its caller). `versionID` receives the local id of the version the event made.
    bool applyClonedVersionEvent(
        CEventFileCreated *event, const SClonedVersionRoad &road, quint32 &versionID);
};
