#pragma once

// Spaces for the supervisor tests: rows of the space table, loaded into the space model that
// the supervisor reads through its facade.
#include "DBAPITestSupport.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace WatchDogTest {

struct SSpace
{
    QString name;
    QByteArray globalId;
    // Root folder; a fresh name under /tmp when empty.
    QString root;
    // SyncStatus column: 1 excuses a space from needing a watcher.
    unsigned int syncStatus = 0;
    // The local user's rights; 1024 lets him change files (and makes the space need a watcher).
    unsigned int rights = 1 | 1024;
    // Further tbl_space columns by name.
    QVariantMap columns;
};

// The space's local id, 0 on failure.
unsigned int addSpace(DBAPITest::CFixture &fixture, const SSpace &space);

} // namespace WatchDogTest
