#include "CDBFileSystemAPI.h"

#include "threading/LogMessageTemplate.h"

namespace {

// The refused text made printable for the message and the log: a NUL
// would cut the message short.
QString printableReceivedText(const QString &text)
{
    QString shown = text;
    shown.replace(QChar(0), QLatin1String("\\0"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

} // namespace

bool CDBFileSystemAPI::isAcceptableReceivedName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool CDBFileSystemAPI::isAcceptableReceivedPath(const QString &path)
{
    if (path == QLatin1String("/"))
        return true;
    if (path.size() < 3 || !path.startsWith(QLatin1Char('/')) || !path.endsWith(QLatin1Char('/')))
        return false;
    const QStringList segments = path.mid(1, path.size() - 2).split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (!isAcceptableReceivedName(segment))
            return false;
    }
    return true;
}

void CDBFileSystemAPI::requireAcceptableReceivedName(const char *function, const QString &name)
{
    if (isAcceptableReceivedName(name))
        return;
    QV_LOG_CRITICAL << "refused received name" << printableReceivedText(name);
    throwFileSystemError(function,
        QStringLiteral("Error: Name %1 is not acceptable. [%2]")
            .arg(printableReceivedText(name), connectionName()),
        "The received name is not acceptable");
}

void CDBFileSystemAPI::requireAcceptableReceivedPath(const char *function, const QString &path)
{
    if (isAcceptableReceivedPath(path))
        return;
    QV_LOG_CRITICAL << "refused received path" << printableReceivedText(path);
    throwFileSystemError(function,
        QStringLiteral("Error: Path %1 is not acceptable. [%2]")
            .arg(printableReceivedText(path), connectionName()),
        "The received path is not acceptable");
}
