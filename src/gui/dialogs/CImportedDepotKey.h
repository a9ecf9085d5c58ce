#pragma once

#include "spaceFacts/SpaceDepotAccess.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class CServerAccessKeyFile;

// What follows the import of a depot key file that gives a depot a login: the spaces that reach
// the depot through a key file of this device follow it (as after its editor), and the spaces of
// the depot reached with access details of their own (they came with their access files) take its
// login where the depot refuses theirs, or keep theirs and are named. So the import says what it
// changed. GUI thread.
class CImportedDepotKey
{
    Q_DECLARE_TR_FUNCTIONS(CImportedDepotKey)

public:
    using TAccess = SpaceDepotAccess::TAccess;
    // The WebDAV depot access the key file gives; false for another kind of key or a login that
    // cannot be encrypted.
    static bool accessOf(const CServerAccessKeyFile &key, TAccess &access);

    struct TFollow
    {
        TAccess access;
        // Spaces of the depot with access details of their own that take the key's login (the
        // depot refuses theirs): their global ids.
        QStringList taking;
        // The summary's words for them and for those that keep theirs; empty when there are none.
        QString text;
    };
    // What follows the key file written at `keyFile`; false when it gives no WebDAV depot access.
    static bool followOf(const QString &keyFile, TFollow &follow);
};
