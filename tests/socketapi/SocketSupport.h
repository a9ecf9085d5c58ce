#pragma once

#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"
#include "ipcChannel/CServerBase.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <memory>

// A local server in a private temporary folder and the channel of the connection it accepted.
// The other end is either a second channel (`connectChannel`) or a bare socket that writes raw
// bytes (`connectRaw`).
class LocalLink
{
public:
    explicit LocalLink(unsigned int maxPending = 5000);
    ~LocalLink();

    QString socketPath() const { return m_Folder.path() + QStringLiteral("/api.sock"); }
    bool listen();
    // Opens a client channel and waits until both ends stand.
    bool connectChannel(bool textMode = true);
    bool connectRaw();
    // Accepts the next connection that someone else made (a peer under test).
    bool accept(bool textMode = true) { return acceptOne(textMode); }

    CServerBase server;
    CChannelFilterManagement serverFilters;
    CChannelFilterManagement clientFilters;
    std::unique_ptr<CChannel> serverChannel;
    std::unique_ptr<CChannel> clientChannel;
    std::unique_ptr<QLocalSocket> raw;

private:
    bool acceptOne(bool textMode);

    QTemporaryDir m_Folder;
    unsigned int m_MaxPending;
};

// Takes the next packet the channel delivers, waiting for it when none is queued yet.
bool takePacket(CChannel *channel, QByteArray *packet);
