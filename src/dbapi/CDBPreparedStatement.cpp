#include "CDBPreparedStatement.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>

namespace {

const char *const cEmptyRowSet = "SELECT NULL FROM DUAL WHERE FALSE";

} // namespace

bool CDBPreparedStatement::isAlnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

CDBPreparedStatement::CDBPreparedStatement()
    : m_Driver(nullptr)
{
}

CDBPreparedStatement::~CDBPreparedStatement() { }

bool CDBPreparedStatement::prepare(const QSqlDriver *driver, const QString &statement)
{
    m_Driver = driver;
    if (!m_Driver)
        qvThrowAssert("m_Driver", __FILE__, __LINE__);
    bool inQuote = false;
    const int length = statement.size();
    int i = 0;
    while (i < length) {
        const QChar c = statement.at(i);
        if (c == QLatin1Char(':') && !inQuote && (i == 0 || statement.at(i - 1) != QLatin1Char(':'))
            && i + 1 < length && isAlnum(statement.at(i + 1))) {
            int end = i + 1;
            while (end < length && isAlnum(statement.at(end)))
                ++end;
            SPlaceHolder holder;
            holder.m_Name = statement.mid(i, end - i);
            holder.m_Position = i;
            m_PlaceHolders.append(holder);
            i = end;
            continue;
        }
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        ++i;
    }
    m_Statement = statement;
    return true;
}

bool CDBPreparedStatement::bindValue(const QString &placeholder, const QVariant &value)
{
    if (!m_Driver)
        qvThrowAssert("m_Driver", __FILE__, __LINE__);
    if (value.type() == QVariant::List) {
        const QVariantList list = value.toList();
        for (int i = 1; i < list.size(); ++i) {
            if (list.at(i).userType() != list.at(0).userType()) {
                getLogMessageTemplate(__FILE__, "bindValue", __LINE__, QtWarningMsg)
                    << "Attempted to bind value list of different value types";
                return false;
            }
        }
    }
    const auto it = m_ValueIndex.constFind(placeholder);
    if (it != m_ValueIndex.constEnd()) {
        const int position = it.value();
        if (position >= m_Values.size())
            m_Values.resize(position + 1);
        m_Values[position] = value;
        return true;
    }
    m_Values.append(value);
    m_ValueIndex.insert(placeholder, m_Values.size() - 1);
    return true;
}

QString CDBPreparedStatement::formatValue(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.type()) {
    case QVariant::ByteArray:
        // The driver's escaping passes bytes through a text codec; a hexadecimal
        // literal keeps every byte.
        return QLatin1String("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    case QVariant::DateTime:
        return QLatin1Char('\'')
            + value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
            + QLatin1Char('\'');
    case QVariant::Date:
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QVariant::Time:
        return QLatin1Char('\'') + value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"))
            + QLatin1Char('\'');
    case QVariant::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QVariant::Double: {
        // The driver keeps six significant digits: a millisecond time would
        // lose its last seven. Seventeen give back every double exactly.
        const double d = value.toDouble();
        return qIsFinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("NULL");
    }
    default:
        break;
    }
    if (!m_Driver)
        qvThrowAssert("m_Driver", __FILE__, __LINE__);
    QSqlField field(QString(), value.type());
    field.setValue(value);
    return m_Driver->formatValue(field, false);
}

QString CDBPreparedStatement::getPrepared() const
{
    QString text = m_Statement;
    for (int h = m_PlaceHolders.size() - 1; h >= 0; --h) {
        const SPlaceHolder &holder = m_PlaceHolders.at(h);
        // A name never bound is NULL, not another placeholder's value.
        const auto it = m_ValueIndex.constFind(holder.m_Name);
        const QVariant value = it != m_ValueIndex.constEnd() ? m_Values.value(it.value()) : QVariant();
        QString literal;
        if (value.type() == QVariant::List) {
            const QVariantList list = value.toList();
            if (list.isEmpty()) {
                literal = QLatin1String(cEmptyRowSet);
            } else {
                for (int i = list.size() - 1; i >= 0; --i) {
                    literal += formatValue(list.at(i));
                    literal += QLatin1Char(',');
                }
                literal.chop(1);
            }
        } else {
            literal = formatValue(value);
        }
        text.replace(holder.m_Position, holder.m_Name.size(), literal);
    }
    return text;
}
