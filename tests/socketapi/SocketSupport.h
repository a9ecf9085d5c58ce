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
