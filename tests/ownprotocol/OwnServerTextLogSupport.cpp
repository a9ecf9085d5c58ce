/*
 * Writes one space's text log straight into the test server's store and reads it back. Page names
 * and line ids become paths in pagePath() and messagePath(), and publish() joins the two kinds of
 * file into one append. The object keeps only a reference to the server, which must outlive it.
 */
#include "OwnServerTextLogSupport.h"

#include "OwnServerSupport.h"

COwnTextLog::COwnTextLog(COwnServer &server, const QString &space)
    : m_Server(server)
    , m_Space(space)
{
    // A reader at the end of a log page gets an empty body until something is appended
    // (the server's rule for every "protolog/" page).
}

QByteArray COwnTextLog::globalId(int n)
{
    // Zeros fill the hex number from the left up to 31 characters: 26 gives 29 zeros and then
    // "1A".
    return QByteArray::number(qulonglong(n), 16).toUpper().rightJustified(31, '0');
}

QString COwnTextLog::pagePath(const QString &page)
{
    return QStringLiteral("protolog/%1.log").arg(page);
}

QString COwnTextLog::messagePath(const QByteArray &lineId)
{
    return QStringLiteral("messages/") + QString::fromLatin1(lineId);
}

bool COwnTextLog::writePage(const QString &page, const QByteArray &bytes)
{
    return m_Server.putFile(m_Space, pagePath(page), bytes);
}

QByteArray COwnTextLog::page(const QString &page) const
{
    return m_Server.fileContent(m_Space, pagePath(page));
}

bool COwnTextLog::pageExists(const QString &page) const
{
    return m_Server.fileExists(m_Space, pagePath(page));
}

bool COwnTextLog::putMessage(const QByteArray &lineId, const QByteArray &content)
{
    return m_Server.putFile(m_Space, messagePath(lineId), content);
}

QByteArray COwnTextLog::message(const QByteArray &lineId) const
{
    return m_Server.fileContent(m_Space, messagePath(lineId));
}

bool COwnTextLog::publish(int n, const QByteArray &content)
{
    // The message file goes first, and && ends the append when it fails, so "last.log" names no
    // message that was not stored.
    return putMessage(lineId(n), content)
        && writePage(QStringLiteral("last"), page(QStringLiteral("last")) + line(n));
}

QList<QByteArray> COwnTextLog::lines(const QString &name) const
{
    QByteArray bytes = page(name);
    // Only the closing line feed goes: "a\n\nb\n" still gives three lines. The test for an empty
    // page is needed because split() would answer it with one empty line.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes.isEmpty() ? QList<QByteArray>() : bytes.split('\n');
}
