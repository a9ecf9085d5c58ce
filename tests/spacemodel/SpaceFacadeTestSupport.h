#pragma once

// Spaces for the space model and facade tests: rows of the space table with
// their root folder and, when asked, the local user's member row.
#include "DBAPITestSupport.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace SpaceFacadeTest {

struct SSpace
{
    QString name;
    QByteArray globalId;
    // The local user's rights (UserType of his member row); no member row
    // when withUser is false.
    bool withUser = true;
    unsigned int rights = 1 | 1024;
    // Further tbl_space columns by name (Priority, SpaceError, URL, ...).
    QVariantMap columns;
};

// The space's local id, 0 on failure.
unsigned int addSpace(DBAPITest::CFixture &fixture, const SSpace &space);
// Sets one column of a space row; false on failure.
bool setSpaceColumn(
    DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &column, const QVariant &value);
// One column of a space row as text ("" when missing).
QString spaceColumn(DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &column);

} // namespace SpaceFacadeTest
