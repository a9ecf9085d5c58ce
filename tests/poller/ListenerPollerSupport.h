#pragma once

// The log poller and the download listener on one test database, paired as the program pairs
// them: every message file the poller announces goes to the listener. The depots are the own
// protocol's test server (its current log, or its first-generation text log) and Apache mod_dav
// behind the tests' fault proxy; one space with a member of another device.

#include "ListenerSupport.h"
#include "LogPollerSupport.h"
#include "OwnServerSupport.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CDownLoadMessageListener;

class CListenerPollerBed : public QObject
{
public:
    // `davName`: the folder of the WebDAV depot below the server's open folder.
    explicit CListenerPollerBed(const QString &davName);
    ~CListenerPollerBed() override;

    // The database fixture and the WebDAV bed; false, with `error`, when one did not start.
    bool start(const char *testName, QString &error);
    // A fresh database holding one space (`m_Space`) with the member "bob" of another device.
    bool newSpace(const QString &name);
    // The listener, the own server and the space's received files go.
    void cleanup();

    // A package as another device uploads it: two folder events.
    QByteArray packageBytes(const QString &packageID, const QString &first = QStringLiteral("G1"),
        const QString &second = QStringLiteral("G2"));
    // An empty depot: "dav" the WebDAV folder, otherwise a new own-protocol server with the space.
    bool freshDepot(const QString &depot);
    // The WebDAV log's slot `n` (counted from 1) holds the package, under a log id of its own.
    bool writeDavSlot(int n, const QByteArray &package);
    // A poller on the depot ("dav"; "first": the own protocol's first log generation; otherwise its
    // current log) that hands every announced file to the listener, when there is one.
    std::unique_ptr<CTestLogPoller> makePoller(const QString &depot);
    // Poll cycles until the space's received events stay as they are.
    bool pollUntilQuiet(CTestLogPoller &poller);

    static const QString cServerSpace;
    static constexpr quint64 cDavPageSize = 3;

    std::unique_ptr<ListenerTest::CListenerFixture> m_F;
    std::unique_ptr<COwnServer> m_Server;
    std::unique_ptr<CDownLoadMessageListener> m_Listener;
    CLogPollerDriver m_Driver;
    unsigned int m_Space = 0;

private:
    QString davFolder() const;

    const QString m_DavName;
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
};
