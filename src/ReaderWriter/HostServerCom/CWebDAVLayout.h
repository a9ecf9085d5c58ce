#pragma once

#include "CTransferUrl2.h"
#include "misc/CPath.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// A space on a WebDAV depot is a folder tree under the path of its depot URL:
// blobs under "data/<X>/<G>" (X = the characters 17 to 19 of the global id G),
// the log as numbered message files "log/<page>L/<slot>M". The depot holds no
// index: the end of the log is found by listing the current page folder.
// A blob written up while it is still being packed has no global id yet: it
// grows as "parts/<N>_part" (N: 32 upper-case hex digits of its own) and is
// moved to its blob path once its version is committed.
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

    // A new part name ("<32 hex digits>_part"), unique per call; the folder all parts grow in;
    // the path of a part name (empty, logged, for any other form).
    static QString newBlobPartName();
    static bool isUsableBlobPartName(const QString &name);
    static CPath blobPartFolder();
    static CPath blobPartPath(const QString &name);

    // Page and slot of a log position for a page size above 0.
    static QPair<quint32, quint32> pageAndSlot(quint64 position, quint32 pageSize);
    static quint64 positionOf(quint32 page, quint32 slot, quint32 pageSize);
    static CPath logPageFolder(quint32 page);
    static CPath logSlotPath(quint32 page, quint32 slot);
    static CPath logMessagePath(quint64 position, quint32 pageSize);
    // The temporary file of a message package in the target's page folder ("<G>M").
    static CPath logTempPath(quint64 position, quint32 pageSize, const QString &packageGlobalID);

    // A slot name of a page folder listing ("<digits>M") and a page name ("<digits>L"), in the
    // form the layout writes them (no leading zeros): another spelling names no slot.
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
// An href naming another host than `host` (when given), or with an empty, "." or ".."
// segment, is skipped too: a listing only names what lies in the folder itself.
bool parseListDirContent(
    const QByteArray &response, const CPath &folder, QList<CPath> &list, const QString &host = QString());

// A slot of a page folder's listing: its length (-1 where the server names none, a lock
// without a resource, say) and when it was last written (invalid when not named).
struct CWebDAVSlotEntry
{
    qint64 length = -1;
    QDateTime modified;
};

// The slots of a page folder's listing (a PROPFIND depth 1 that asks for the content length
// and the modification time). Only names of the slot form count. False for an empty or
// malformed answer.
bool parseSlotListing(const QByteArray &response, const CPath &folder,
    QMap<quint32, CWebDAVSlotEntry> &listing, const QString &host = QString());

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") in UTC; invalid when it is not one.
QDateTime parseHttpDate(const QString &text);

// The state of one resource from a PROPFIND depth 0 answer asking for its length and its
// locks: the length (-1: none named) and the token of an active lock (empty: no lock;
// "?" for a lock whose token cannot be named). False for an empty or malformed answer.
bool parseSlotState(const QByteArray &response, qint64 &length, QByteArray &lockToken);

// The content length of the first response of a PROPFIND answer; false when the
// answer carries none (or a malformed one).
bool readPropfindContentLength(const QByteArray &response, qint64 &length);

// The token of the active lock whose owner is `owner`, from a PROPFIND answer asking for
// the lock discovery; false when there is none (or the answer is malformed). The token is
// refused unless it is printable ASCII of at most 256 characters.
bool findOwnLockToken(const QByteArray &response, const QByteArray &owner, QByteArray &token);

// The slot numbers of the entries whose name has the slot form, in list order.
QList<uint> extractIntsFromLogNames(const QList<CPath> &entries);

// (page, slot) of a message path; (0, 0) after a logged assertion when it has none.
QPair<uint, uint> getLogMessageNumber(const CTransferUrl2 &url);

// The first number at or above start that is not taken, looking at the unbroken run
// of taken numbers (sorted ascending) that begins at start.
uint getNextFreeSlot(QList<uint> numbers, uint start);
