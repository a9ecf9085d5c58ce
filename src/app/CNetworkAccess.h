#pragma once

#include "gui/dialogs/INetworkAccess.h"

// The network dialogs' way to the program's transports and network settings.
class CNetworkAccess : public INetworkAccess
{
public:
    IServerProbe *makeProbe(ETransport transport, const QNetworkProxy *proxy = nullptr) override;
    IDavCompatibilityTest *makeCompatibilityTest(const QString &deviceName) override;
    void reloadUserSettings() override;
    bool isOfficialHost(const QString &host) const override;
    QNetworkProxy proxy() const override;
    void setProxy(const QNetworkProxy &proxy) override;
    QNetworkProxy systemProxy() const override;
    QString proxyDescription() const override;

    // Inactivity limit of the requests of the compatibility tests made from now on (0: the
    // request object's own); tests shorten it.
    void setCompatibilityRequestTimeout(int ms) { m_CompatibilityTimeoutMs = ms; }

private:
    int m_CompatibilityTimeoutMs = 0;
};
