#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlDriver;

// One named placeholder in a statement text: its name with the colon, and
// the index of the colon in the text.
struct SPlaceHolder
{
    QString m_Name;
    int m_Position = 0;
};

// A statement whose named placeholders are filled with SQL literals on the
// client side, so that one placeholder can take a whole list: "ID IN ( :eoutID )"
// bound to a list of ids becomes one statement naming all of them. The caller
// prepares the text getPrepared() returns as an ordinary query.
//
// Values are written as literals: NULL for a null value or a placeholder that
// was never bound, numbers as numbers, text quoted and escaped by the
// connection's driver, bytes as a hexadecimal literal (exact for any byte),
// date-times in UTC. A list becomes its elements separated by commas; an empty
// list becomes an empty row set "SELECT NULL FROM DUAL WHERE FALSE", so that
// "x IN ( … )" matches nothing and "x NOT IN ( … )" every row.
class CDBPreparedStatement
{
public:
    CDBPreparedStatement();
    virtual ~CDBPreparedStatement();

    // Finds the placeholders of `statement` for the driver of a connection.
    bool prepare(const QSqlDriver *driver, const QString &statement);
    // Binds a single value or a list (QVariant::List) to a placeholder name
    // (with its colon, case counting); a list of values of different types is
    // refused. Binding a name again replaces its value.
    bool bindValue(const QString &placeholder, const QVariant &value);
    // The text with every placeholder replaced by its value.
    QString getPrepared() const;

    bool isPrepared() const { return !m_Statement.isEmpty(); }
    const QString &statement() const { return m_Statement; }
    const QVector<SPlaceHolder> &placeHolders() const { return m_PlaceHolders; }

    // A name character of a placeholder: ASCII letters and digits and "_".
    static bool isAlnum(QChar c);

private:
    QString formatValue(const QVariant &value) const;

    const QSqlDriver *m_Driver;
    QString m_Statement;
    QVector<QVariant> m_Values;
    QHash<QString, int> m_ValueIndex;
    QVector<SPlaceHolder> m_PlaceHolders;
};
