#pragma once

// The first-generation space log on the own-protocol test server: text pages
// of message ids in "protolog/" ("last.log" the open one, "<n>.log" the closed
// ones) and one file per message in "messages/". A page read at its end
// answers an empty body, as the 0-byte read of a log expects. The helpers
// write and read the server's side the way another client would leave it.

#include <QByteArray>
#include <QList>
#include <QString>

class COwnServer;

class COwnTextLog
{
public:
    COwnTextLog(COwnServer &server, const QString &space);

    // A global id of the protocol's form (31 upper-case hex digits) made from a number.
    static QByteArray globalId(int n);
    // Its log line's id: the global id and "M".
    static QByteArray lineId(int n) { return globalId(n) + 'M'; }
    // The line that names a message: the line id and a line feed.
    static QByteArray line(int n) { return lineId(n) + '\n'; }

    // The page "last" or "<n>" (without ".log").
    bool writePage(const QString &page, const QByteArray &bytes);
    QByteArray page(const QString &page) const;
    bool pageExists(const QString &page) const;
    bool putMessage(const QByteArray &lineId, const QByteArray &content);
    // A null array when the message file does not exist.
    QByteArray message(const QByteArray &lineId) const;
    // What another client's append leaves: the message file, then its line at the end of "last.log".
    bool publish(int n, const QByteArray &content);
    // The server's paths of a page and of a message file within the space.
    static QString pagePath(const QString &page);
    static QString messagePath(const QByteArray &lineId);
    // The lines of a page without their line feeds.
    QList<QByteArray> lines(const QString &page) const;

private:
    COwnServer &m_Server;
    QString m_Space;
};
