#pragma once

// The depot of our own hosting protocol for devices that run as processes of
// their own: the protocol's test server and the fake registration server, both
// hosted in the test process on 127.0.0.1. Each serves any number of device
// connections at once and keeps its state (spaces, sessions, logs, users)
// between their requests for as long as the test runs its event loop.

#include "OwnServerSupport.h"
#include "RegServerSupport.h"

#include <QByteArray>
#include <QString>

class COwnDepot
{
public:
    // A space hosted on the server, with what an access file needs to reach it.
    struct SSpace
    {
        QString name; // the server's number of the space: its folder and its login name
        QByteArray passwordHex; // the login password
        QString url; // "qv2://<number>:<password>@127.0.0.1:<port>/"
        QString globalID;
        QByteArray key; // the space key every member's messages are encrypted with
    };

    COwnDepot();

    // Starts both servers; false when one does not listen.
    bool start();
    COwnServer &server() { return m_Server; }
    CFakeRegServer &regServer() { return m_RegServer; }

    // Lines of the program's settings file ("[communication]" group) that send a device's
    // registration requests to the fake server over plain http.
    QByteArray deviceSettings() const;

    // A new space on the server under a fresh password and key, named by the hosting service as
    // its answer to a space creation ("spaceurl").
    SSpace createSpace(quint32 serverID);

    // The depot unreachable for a while: every request is answered 503 (or stalls), then the
    // server serves again.
    void beginOutage(COwnServer::EFault fault = COwnServer::e503) { m_Server.beginOutage(fault); }
    void endOutage() { m_Server.endOutage(); }

private:
    COwnServer m_Server;
    CFakeRegServer m_RegServer;
};
