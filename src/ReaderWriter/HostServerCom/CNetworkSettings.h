#pragma once

#include "threading/CSingleton.h"

#include <QMetaType>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>

// The program's network settings: proxy, ports and transfer block size,
// read from the settings file. reinit() reloads them, sets the application
// proxy and reloads the server access key files. The least the program
// needs until the transfer framework is built.
class CNetworkSettings : public QObject, public CSingleton<CNetworkSettings>
{
    Q_OBJECT
    friend class CSingleton<CNetworkSettings>;

public:
    // The depot's authentication method, stored in space access files as its decimal value
    // (1 for files that lack it). The kinds are named where depots are configured.
    enum _EAuthentication_ : int
    {
        eAuthenticationDefault = 1
    };
    typedef _EAuthentication_ TAuthentication;

    ~CNetworkSettings() override;

    // Reloads proxy (the system's when set to automatic), ports and block size, sets the
    // application proxy and reloads the server access key files.
    void reinit();

    QNetworkProxy getProxy() const;
    // True when the settings ask for the system's proxy configuration.
    bool isAutomaticProxy() const;
    quint32 getPorts() const;
    quint64 getBlockSize() const;
    bool useBlocks() const;
    // Whether reinit() has run at least once.
    bool isInitialized() const;

    // Registers TAuthentication under "CNetworkSettings::TAuthentication"; any thread, any number of times.
    static void registerMetaTypes();

signals:
    void doSettingsChanged();

private:
    CNetworkSettings();

    mutable QMutex m_Mutex;
    QNetworkProxy m_Proxy;
    bool m_AutomaticProxy;
    quint32 m_Ports;
    quint64 m_BlockSize;
    bool m_UseBlocks;
    bool m_Initialized;
};

Q_DECLARE_METATYPE(CNetworkSettings::TAuthentication)
