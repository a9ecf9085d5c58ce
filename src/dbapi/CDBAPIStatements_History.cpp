// Getters of the statements on the history.
#include "CDBAPIGetterDefinitions.h"
#include "CDBStatement.h"

namespace {

// The joins that name an entry's space, creator, file and version; a partner
// row that is gone gives NULL columns.
const char *const cPartnerJoins = "LEFT JOIN ( tbl_space s ) ON ( h.SpaceID = s.ID ) LEFT JOIN "
                                  "( tbl_device d ) ON ( h.CreatorID = "
                                  "d.GlobalID ) LEFT JOIN ( tbl_user u ) ON ( u.ID = d.UserID ) LEFT JOIN ( "
                                  "tbl_file f ) ON ( h.FileID = f.ID ) "
                                  "LEFT JOIN ( tbl_version v ) ON ( h.VersionID = v.ID )";
const QString cHistoryJoins = QStringLiteral("tbl_history h ") + QLatin1String(cPartnerJoins);

// The entries of the given flags that carry a message text: the newest ones
// are taken first (through the creation-time index, in `order`), then joined.
QString historyList(const char *flags, const QString &order)
{
    const QString newest = CDBStatement::createSqlSelectStatement(
        QStringLiteral("tbl_history h FORCE INDEX (IndHistoryCreationTimeID) "),
        QStringLiteral(
            "h.ID , h.SpaceID , h.CreatorID , h.Type , h.CreationTime , h.Flags , h.FileID , h.VersionID"),
        QString::fromLatin1(flags), QString(), QString(), order);
    const QString tables = QStringLiteral("( ") + newest + QStringLiteral(" ) AS x, ") + cHistoryJoins
        + QStringLiteral(", tbl_historymeta hm");
    return CDBStatement::createSqlSelectStatement(tables,
        QStringLiteral(
            "x.ID , x.SpaceID , s.LocalName , x.CreatorID , u.UserName , x.Type , x.CreationTime , "
            "x.Flags as hFlags , x.FileID , f.Name , f.Path , f.Created as fCreated , f.Flags as fFlags , "
            "x.VersionID , v.Created as vCreated , v.Size , v.VersionNo , v.Flags as vFlags , hm.Value   "),
        QStringLiteral("x.ID = hm.HistoryID AND x.ID = h.ID AND hm.Name = 'MsgTxt'"), QString(), QString(),
        QStringLiteral("x.CreationTime DESC, x.ID DESC"), true, false);
}

// The newest `limit` entries of one flag value, by the index on flags and
// time, named h for the joins; `where` narrows them further.
QString newestEntries(const char *flags, const QString &where, const QByteArray &order)
{
    const QString newest
        = CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_history x"), QStringLiteral("*"),
            QStringLiteral("x.Flags IN ( ") + QLatin1String(flags) + QStringLiteral(" )") + where, QString(),
            QString(), QString::fromLatin1(order));
    return QStringLiteral("( ") + newest + QStringLiteral(" ) AS h ") + QLatin1String(cPartnerJoins);
}

// New entries (flags 8) with their message text, together with the entries
// not to be displayed (flags 0) with an empty text, newest first. Each side
// takes only its newest `limit` entries before the joins: the union keeps at
// most `limit` rows, all of them from the newest entries, so no other entry
// can reach the result; reading every entry cost over a second at 50,000.
QString newAndUndisplayableHistory(unsigned int limit)
{
    const QByteArray order
        = QByteArrayLiteral("CreationTime DESC, ID DESC LIMIT ") + QByteArray::number(limit);
    const QByteArray newestOrder
        = QByteArrayLiteral("x.CreationTime DESC, x.ID DESC LIMIT ") + QByteArray::number(limit);
    const char *const entryColumns = "h.ID , h.SpaceID , s.LocalName , h.CreatorID , u.UserName , h.Type , "
                                     "h.CreationTime , h.Flags as hFlags , "
                                     "h.FileID , f.Name , f.Path , f.Created as fCreated , f.Flags as fFlags "
                                     ", h.VersionID , v.Created as vCreated "
                                     ", v.Size , v.VersionNo , v.Flags as vFlags";
    // Only an entry with a text can be one of the new side's rows.
    const QString withText = CDBStatement::createSqlSelectStatement(
        newestEntries("8",
            QStringLiteral(" AND EXISTS ( SELECT 1 FROM tbl_historymeta xm WHERE xm.HistoryID = x.ID AND "
                           "xm.Name = 'MsgTxt' )"),
            newestOrder)
            + QStringLiteral(", tbl_historymeta hm"),
        QString::fromLatin1(entryColumns) + QStringLiteral(" , hm.Value as MsgTxt   "),
        "h.ID = hm.HistoryID AND hm.Name = 'MsgTxt' AND (h.Flags IN ( 8 ))", nullptr, nullptr, nullptr, true,
        false);
    const QString withoutText
        = CDBStatement::createSqlSelectStatement(newestEntries("0", QString(), newestOrder),
            QString::fromLatin1(entryColumns) + QStringLiteral(" , \"\" as MsgTxt   "), "h.Flags IN ( 0 )",
            nullptr, nullptr, nullptr, true, false);
    return CDBStatement::createSqlUnionSelectStatement(withText, withoutText, order.constData());
}

// The meta rows of the space's entries of one type that carry both pairs.
QString fsErrorMessageInHistory()
{
    const QString entries = CDBStatement::createSqlSelectStatement("tbl_history h , tbl_historymeta hm",
        "h.ID",
        "h.SpaceID = :hSpaceID AND h.Type = :hType AND hm.SpaceID = h.SpaceID AND hm.HistoryID = h.ID AND "
        "hm.Name = :hmName AND hm.Value = :hmValue",
        nullptr, nullptr, nullptr, true);
    return CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_historymeta"),
        QStringLiteral("HistoryID"),
        QStringLiteral("SpaceID = :hmSpaceID_1 AND HistoryID IN( ") + entries
            + QStringLiteral(" ) AND Name = :hmName_1 AND Value = :hmValue_1"),
        QString(), QString(), QString());
}

} // namespace

#include "CDBAPIStatements_History.def"
