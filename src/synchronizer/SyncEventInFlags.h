#pragma once

// Values of the incoming-event rows and of a space's download-content setting that the job
// synchroniser's forced folders, delays and download-finished events write or test. Internal to
// the synchroniser's sources.

#include "dbapi/CSpaceEntry.h"

#include <QByteArray>
#include <QString>

namespace SyncEventIn {

// Status of an incoming-event row.
const unsigned int cWaiting = 1;
const unsigned int cBlobExchangeDelayed = 5;
const unsigned int cFileEventDelayed = 6;
const unsigned int cFileEventSkipped = 7;

// Status of a new outgoing-event row.
const unsigned int cEventOutStatusNew = 1;

// Flags of an incoming-event row: written while the space's sync status was 1, or not.
const unsigned int C_EVENTIN_FLAGS_NOFLAGS = 0;
const unsigned int C_EVENTIN_FLAGS_SYNCSTATE_SILENCE = 2;

// Bits of a space's download-content setting.
const unsigned int cDownloadContentMetaDataOnly = CSpaceEntry::cDownloadContentMetaDataOnly;
const unsigned int C_SPACE_DOWNLOADCONTENT_ONLY_CURRENT = CSpaceEntry::cDownloadContentOnlyCurrent;

// Creator type of the events the synchroniser makes or forwards itself.
const unsigned char cCreatorTypeSynchronizer = 3;

// A global id column's bytes as text, up to the first zero byte.
inline QString idText(const QByteArray &id)
{
    const int end = id.indexOf('\0');
    return QString::fromLatin1(end < 0 ? id : id.left(end));
}

} // namespace SyncEventIn
