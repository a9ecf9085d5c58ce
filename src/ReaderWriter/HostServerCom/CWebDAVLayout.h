#pragma once

#include "CTransferUrl2.h"
#include "misc/CPath.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A space on a WebDAV depot is a folder tree under the path of its depot URL:
// blobs under "data/<X>/<G>" (X = the characters 17 to 19 of the global id G),
// the log as numbered message files "log/<page>L/<slot>M". The depot holds no
// index: the end of the log is found by listing the current page folder.
class CWebDAVLayout
{
public:
    // A global id that names a depot file: a safe file-name id with the three folder characters.
    static bool isUsableGlobalID(const QString &globalID);

    // Relative paths (no leading "/"); empty when the id is not usable (logged).
    static CPath blobFolder(const QString &globalID);
    static CPath blobPath(const QString &globalID);
    static CPath blobTempPath(const QString &globalID);
    static CPath blobFailedMovePath(const QString &globalID);

    // Page and slot of a log position for a page size above 0.
    static QPair<quint32, quint32> pageAndSlot(quint64 position, quint32 pageSize);
    static quint64 positionOf(quint32 page, quint32 slot, quint32 pageSize);
    static CPath logPageFolder(quint32 page);
    static CPath logSlotPath(quint32 page, quint32 slot);
    static CPath logMessagePath(quint64 position, quint32 pageSize);
    // The temporary file of a message package in the target's page folder ("<G>M").
    static CPath logTempPath(quint64 position, quint32 pageSize, const QString &packageGlobalID);

    // A slot name of a page folder listing ("<digits>M") and a page name ("<digits>L").
    static bool isSlotName(const QString &name, quint32 &slot);
    static bool isPageName(const QString &name, quint32 &page);
};

// The number in a page or slot name: the first run of decimal digits anywhere in
// the name, as an unsigned 32-bit number; ok only when there is one and it fits.
uint logOrMessagePosToInt(const QString &name, bool &ok);

// The entries of a PROPFIND depth 1 answer for the folder `folder` (a URL path):
// only responses directly below that folder count, each as its one relative name
// (a folder entry ends with "/"); the folder's own entry, entries elsewhere, other
// hosts and malformed hrefs are skipped. False for an empty or malformed answer
// or one carrying a document type (entities are never expanded).
bool parseListDirContent(const QByteArray &response, const CPath &folder, QList<CPath> &list);

// The content length of the first response of a PROPFIND answer; false when the
// answer carries none (or a malformed one).
bool readPropfindContentLength(const QByteArray &response, qint64 &length);

// The slot numbers of the entries whose name has the slot form, in list order.
QList<uint> extractIntsFromLogNames(const QList<CPath> &entries);

// (page, slot) of a message path; (0, 0) after a logged assertion when it has none.
QPair<uint, uint> getLogMessageNumber(const CTransferUrl2 &url);

// The first number at or above start that is not taken, looking at the unbroken run
// of taken numbers (sorted ascending) that begins at start.
uint getNextFreeSlot(QList<uint> numbers, uint start);
