/*
 * Runs the own protocol's server and the registration server as one depot and makes spaces known
 * to both. After start, deviceSettings points a device at the registration server, and createSpace
 * registers a space's login on the one server and its URL as the answer on the other.
 */
#include "OwnDepotSupport.h"

#include "IniFile/CGlobalIDGenerator.h"

#include <QRandomGenerator>

namespace {

// Gives two hex characters per random byte, so 16 bytes become 32 characters.
QByteArray ownDepotRandomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

} // namespace

COwnDepot::COwnDepot() = default;

bool COwnDepot::start()
{
    return m_Server.start() && m_RegServer.start();
}

QByteArray COwnDepot::deviceSettings() const
{
    return "[communication]\nregServerScheme=http\ndefaultRegServerUrl=" + m_RegServer.host().toLatin1()
        + "\ndefaultRegServerPath=" + CFakeRegServer::servicePath().toLatin1() + "\n";
}

COwnDepot::SSpace COwnDepot::createSpace(quint32 serverID)
{
    SSpace space;
    space.name = QString::number(serverID);
    space.passwordHex = ownDepotRandomHex(16);
    space.globalID = CGlobalIDGenerator::createGlobalID();
    // The space cipher's key: 32 bytes.
    space.key = ownDepotRandomHex(16);
    // The login name is the server's number of the space, and the client reaches it at
    // "<host>/<number>/".
    space.url = QStringLiteral("qv2://%1:%2@127.0.0.1:%3/")
                    .arg(space.name, QString::fromLatin1(space.passwordHex))
                    .arg(m_Server.port());
    // The same name and password as in the URL, or the login would not match.
    m_Server.addSpace(space.name, space.passwordHex);
    m_RegServer.setCommandAnswer(
        QStringLiteral("createSpace"), "<spaceurl>" + space.url.toHtmlEscaped().toUtf8() + "</spaceurl>");
    return space;
}
