/*
 * Holds three unsigned numbers and converts them to and from text. Text comes in through set(),
 * which fromString() and readFromFile() both call, and goes out through toString(), which
 * writeToFile() calls, so parsing and printing rules each live in one place. The relational
 * operators in the class are all built on operator<.
 */
#include "CVersionNumber.h"

#include "fsapi/COwnerOnlyFile.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QStringList>

CVersionNumber::CVersionNumber()
    : m_Major(0)
    , m_Minor(0)
    , m_Build(0)
{
}

CVersionNumber::CVersionNumber(quint32 major, quint32 minor, quint32 build)
    : m_Major(major)
    , m_Minor(minor)
    , m_Build(build)
{
}

void CVersionNumber::set(const QString &text, QChar separator)
{
    if (text.isEmpty()) {
        m_Major = m_Minor = m_Build = 0;
        return;
    }
    // Empty parts are dropped before the count, so "1..2.3" is taken as 1.2.3, while "1.2" is
    // refused and leaves the object as it was.
    const QStringList numbers = text.split(separator, Qt::SkipEmptyParts);
    // The text comes from the settings, a file or a server's answer: a malformed one is refused
    // with a warning, not reported as a fault of the program.
    if (numbers.size() != 3) {
        QV_LOG_WARNING << "version number refused:" << text;
        return;
    }
    quint32 *fields[3] = {&m_Major, &m_Minor, &m_Build};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Base 10 keeps zero padding harmless: build 10 is printed as "010" and reads back as 10,
        // not as octal 8.
        const quint32 value = numbers.at(i).toUInt(&ok, 10);
        *fields[i] = ok ? value : 0;
        if (!ok) {
            // The fields after a bad part keep what they held.
            QV_LOG_WARNING << "version number refused:" << text;
            return;
        }
    }
}

CVersionNumber CVersionNumber::fromString(const QString &text, QChar separator)
{
    CVersionNumber number;
    number.set(text, separator);
    return number;
}

bool CVersionNumber::readFromFile(const QString &path, QChar separator)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Trimming drops the line end, so a blank first line becomes empty text, sets 0.0.0 and makes
    // the read fail.
    const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
    set(line, separator);
    return !isNull();
}

QString CVersionNumber::toString(QChar separator) const
{
    if (isNull())
        return QString();
    return QString::number(m_Major) + separator + QString::number(m_Minor) + separator
        + QStringLiteral("%1").arg(m_Build, 3, 10, QLatin1Char('0'));
}

bool CVersionNumber::writeToFile(const QString &path, QChar separator) const
{
    if (path.isEmpty())
        return false;
    // "LAST_VERSION" of the user folder: the user's alone, as the program's other files there.
    QFile file(path);
    if (!COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString text = toString(separator);
    if (text.isEmpty())
        return false;
    if (file.write(text.toLocal8Bit()) < 0)
        return false;
    // write() may only fill the buffer, so a full disk can first show here.
    return file.flush();
}

bool CVersionNumber::operator==(const CVersionNumber &other) const
{
    return m_Major == other.m_Major && m_Minor == other.m_Minor && m_Build == other.m_Build;
}

// The first part that differs decides, compared as a number: 1.9.999 is below 1.10.0.
bool CVersionNumber::operator<(const CVersionNumber &other) const
{
    if (m_Major != other.m_Major)
        return m_Major < other.m_Major;
    if (m_Minor != other.m_Minor)
        return m_Minor < other.m_Minor;
    return m_Build < other.m_Build;
}
