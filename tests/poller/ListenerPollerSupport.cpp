/*
 * Runs a log poller against a depot the test fills, either a WebDAV folder behind Apache and a
 * proxy or an own server, and passes each message file it reports to the listener under test.
 * start() comes first, as it makes the fixture and the web bed the rest relies on. newSpace() then
 * sets m_Space, which packageBytes(), makePoller() and cleanup() build their messages, addresses
 * and paths from, so it must run before them. freshDepot() must precede makePoller() with the same
 * depot word.
 */
#include "ListenerPollerSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"

#include <QDir>
#include <QFile>

using namespace ListenerTest;

namespace {

const QByteArray cSpacePassword = "00112233445566778899aabbccddeeff";
// Given to both the driver and the own server's space, so the two sides agree on it.
const qint64 cRestoreID = 7;

} // namespace

const QString CListenerPollerBed::cServerSpace = QStringLiteral("sp0");

CListenerPollerBed::CListenerPollerBed(const QString &davName)
    : m_DavName(davName)
{
}

CListenerPollerBed::~CListenerPollerBed() = default;

bool CListenerPollerBed::start(const char *testName, QString &error)
{
    m_F = std::make_unique<CListenerFixture>(testName);
    if (!m_F->isValid()) {
        error = QStringLiteral("no database");
        return false;
    }
    // The poller also polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    if (!WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error))
        return false;
    m_Driver.m_RestoreID = cRestoreID;
    CSlotManager::instance()->setSlotCount(3);
    return true;
}

bool CListenerPollerBed::newSpace(const QString &name)
{
    // The slot manager is one instance for the whole process, so what an earlier row left in it
    // has to go here.
    CSlotManager::instance()->clear();
    if (!m_F->clear())
        return false;
    m_Space = m_F->addSpace(name);
    if (!m_Space
        || !m_F->addMember(m_Space, QStringLiteral("bob"), "GUBOB", CRightMap::eSeeMembers, 0, otherDevice()))
        return false;
    m_Driver.m_Announced.clear();
    m_Driver.m_Damaged.clear();
    m_Driver.m_Arrived.clear();
    m_Driver.m_CycleEnds = 0;
    return true;
}

void CListenerPollerBed::cleanup()
{
    m_Listener.reset();
    m_Server.reset();
    QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1").arg(m_Space))
        .removeRecursively();
}

QByteArray CListenerPollerBed::packageBytes(
    const QString &packageID, const QString &first, const QString &second)
{
    // Both messages carry the same package ID, with 1 and 2 as their numbers in it.
    QList<AClientMessage *> messages {messageOf(folderCreated(m_Space, first), packageID, 1),
        messageOf(folderCreated(m_Space, second), packageID, 2)};
    // The result is kept until the messages are released, so a failed write does not leak them.
    const bool written = m_F->writePackage(m_Space, packageID, messages);
    releaseMessages(messages);
    if (!written)
        return QByteArray();
    QFile file(CListenerFixture::transferInPath(m_Space, packageID));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    // The package lives on only in the returned bytes; a file at that path later did not come from
    // here. An empty array means failure.
    file.remove();
    return bytes;
}

QString CListenerPollerBed::davFolder() const
{
    return m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + m_DavName;
}

bool CListenerPollerBed::freshDepot(const QString &depot)
{
    if (depot == QLatin1String("dav")) {
        m_Apache->clean();
        return QDir().mkpath(davFolder()) && m_Apache->handOver(davFolder());
    }
    m_Server = std::make_unique<COwnServer>();
    if (!m_Server->start())
        return false;
    m_Server->addSpace(cServerSpace, cSpacePassword, cRestoreID);
    return true;
}

bool CListenerPollerBed::writeDavSlot(int n, const QByteArray &package)
{
    // One message file per slot, slots counted from 0.
    const QString path = davFolder() + QLatin1Char('/')
        + CWebDAVLayout::logMessagePath(quint64(n - 1), quint32(cDavPageSize)).toString();
    // n counts from 1: n = 1 is written to slot 0 and gets PKG, 27 zeros and a 1. An n of 0 would
    // wrap to a huge slot number.
    const QByteArray id = QStringLiteral("PKG%1").arg(n, 28, 10, QLatin1Char('0')).toLatin1();
    return TestSupport::writeFile(path, "1.0,XX," + id + ';' + package) && m_Apache->handOver(davFolder());
}

std::unique_ptr<CTestLogPoller> CListenerPollerBed::makePoller(const QString &depot)
{
    if (depot == QLatin1String("dav")) {
        QUrl url = m_Proxy->url(QStringLiteral("open"));
        url.setScheme(QStringLiteral("dav"));
        url.setPath(url.path() + m_DavName + QLatin1Char('/'));
        m_Driver.m_Urls = {{m_Space, url.toString()}};
        // The same page size as in writeDavSlot(), since the path of a slot is derived from it.
        m_Driver.m_LogPageSize = cDavPageSize;
    } else {
        if (!m_Server)
            return nullptr;
        // The first log generation is the own protocol over plain http addresses.
        m_Driver.m_Urls = {{m_Space,
            m_Server->url(depot == QLatin1String("first") ? QStringLiteral("http") : QStringLiteral("qv2"),
                cServerSpace)}};
        m_Driver.m_LogPageSize = 0;
    }
    auto poller = m_Driver.makePoller(m_F->db().dataBaseName());
    connect(poller.get(), &CLogPoller::doNewMessageFile, this,
        [this](quint32 msgID, quint32 spaceID, QString file, bool manual) {
            // Looked up at each signal, so a listener set after the poller was made still gets its
            // files, and after cleanup() they are dropped.
            if (m_Listener)
                m_Listener->onNewMessageFile(msgID, spaceID, file, manual);
        });
    return poller;
}

bool CListenerPollerBed::pollUntilQuiet(CTestLogPoller &poller)
{
    return m_Driver.cyclesUntilQuiet(poller, [this]() { return m_F->eventsIn(m_Space); });
}
