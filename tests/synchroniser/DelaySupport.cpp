#include "DelaySupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "synchronizer/CSyncExchange.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

namespace DelayTest {

const char *const C_OTHER_DEVICE_ID = "DEVICE-OTHER-MEMBER";

using DBAPITest::execBound;

// ---- Worker ------------------------------------------------------------------------------------

// The worker's exchange, whose writing of a version and whose moments are the test worker's.
class CTestJobSynchronizer::CExchange : public CSyncExchange
{
public:
    CExchange(CSyncContext &context, CTestJobSynchronizer &worker)
        : CSyncExchange(context)
        , m_Worker(worker)
    {
    }

    bool exchangeCurrentVersionInFS(const quint32 &spaceID, const QString &globalSpaceID,
        const QString &globalFileID, const QString &globalVersionID, const QString &creatorID, bool &delay,
        CBlobConverter::_ConvertError_ &error, QString &spaceRoot, const QString &path, const QString &name,
        const QByteArray &spaceKey, const bool &compressed, const QDateTime &fileCreated,
        const QDateTime &versionCreated, const QDateTime &inFSCreated, const qint64 &inFSSize,
        bool safe) override
    {
        return m_Worker.exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalFileID, globalVersionID,
            creatorID, delay, error, spaceRoot, path, name, spaceKey, compressed, fileCreated, versionCreated,
            inFSCreated, inFSSize, safe);
    }

protected:
    void exchangeMoment(EExchangeMoment moment, const QString &target) override
    {
        m_Worker.exchangeMoment(testMoment(moment), target);
    }

private:
    static CTestJobSynchronizer::EExchangeMoment testMoment(EExchangeMoment moment)
    {
        switch (moment) {
        case eExchangeContentReady:
            return CTestJobSynchronizer::eExchangeContentReady;
        case eExchangeSwapping:
            return CTestJobSynchronizer::eExchangeSwapping;
        case eExchangeMovingIn:
            return CTestJobSynchronizer::eExchangeMovingIn;
        case eExchangeSwapped:
            return CTestJobSynchronizer::eExchangeSwapped;
        }
        return CTestJobSynchronizer::eExchangeSwapping;
    }

    CTestJobSynchronizer &m_Worker;
};

CTestJobSynchronizer::CTestJobSynchronizer(CSynchronizer *queue)
    : CFSJobSynchronizer(nullptr, queue)
{
    auto exchange = std::make_unique<CExchange>(context(), *this);
    m_OwnExchange = exchange.get();
    context().setExchange(std::move(exchange));
}

QByteArray CTestJobSynchronizer::contentOf(const QString &globalVersionID)
{
    return "content of " + globalVersionID.toLatin1();
}

bool CTestJobSynchronizer::exchangeCurrentVersionInFS(const quint32 &spaceID, const QString &globalSpaceID,
    const QString &globalFileID, const QString &globalVersionID, const QString &creatorID, bool &delay,
    CBlobConverter::_ConvertError_ &error, QString &spaceRoot, const QString &path, const QString &name,
    const QByteArray &spaceKey, const bool &compressed, const QDateTime &fileCreated,
    const QDateTime &versionCreated, const QDateTime &inFSCreated, const qint64 &inFSSize, bool safe)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalSpaceID);
    Q_UNUSED(globalFileID);
    Q_UNUSED(creatorID);
    Q_UNUSED(spaceKey);
    Q_UNUSED(compressed);
    Q_UNUSED(fileCreated);
    Q_UNUSED(versionCreated);
    Q_UNUSED(safe);
    ++m_ExchangeCalls;
    m_ExchangedVersion = globalVersionID;
    m_InFSSize = inFSSize;
    m_InFSCreated = inFSCreated;
    switch (m_Exchange) {
    case eReal:
        return m_OwnExchange->CSyncExchange::exchangeCurrentVersionInFS(spaceID, globalSpaceID, globalFileID,
            globalVersionID, creatorID, delay, error, spaceRoot, path, name, spaceKey, compressed,
            fileCreated, versionCreated, inFSCreated, inFSSize, safe);
    case eSucceed: {
        QString folder = spaceRoot;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        QString relative = path;
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        if (!relative.isEmpty() && !relative.endsWith(QLatin1Char('/')))
            relative += QLatin1Char('/');
        delay = false;
        return TestSupport::writeFile(folder + relative + name, contentOf(globalVersionID));
    }
    case eFailWithDelay:
        delay = true;
        error = CBlobConverter::_ConvertError_(3);
        return false;
    case eFailWithoutDelay:
        delay = false;
        error = CBlobConverter::_ConvertError_(5);
        return false;
    }
    return false;
}

void CTestJobSynchronizer::exchangeMoment(EExchangeMoment moment, const QString &target)
{
    if (m_OnExchangeMoment)
        m_OnExchangeMoment(moment, target);
}

void CHistorySink::onNewHistoryEvent(AEvent *event)
{
    if (!event)
        return;
    m_ClassTypes.append(event->getClassTypeID());
    m_CreatorTypes.append(event->getCreatorType());
    IGuardedEmit::deleteEvent(event);
}

// ---- Events ------------------------------------------------------------------------------------

AEvent *receivedRename(quint32 spaceID, const QString &globalSpaceID, const QString &name)
{
    CEventFileRenamed *event = new CEventFileRenamed();
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    event->setCreatorType(0);
    event->setGlobalID(QStringLiteral("F-") + name);
    CEventFileInfo *info = new CEventFileInfo();
    info->setFileName(name);
    info->setFilePath(QStringLiteral("/"));
    event->setFileInfo(info);
    event->setNewFileName(QStringLiteral("renamed-") + name);
    return event;
}

CEventDownloadFinished *downloadFinished(
    quint32 spaceID, const QString &globalSpaceID, const QString &globalVersionID, unsigned char creatorType)
{
    CEventDownloadFinished *event = new CEventDownloadFinished();
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    event->setGlobalID(globalVersionID);
    event->setCreatorType(creatorType);
    // The transfer engine of this device writes them.
    return event;
}

// ---- Fixture -----------------------------------------------------------------------------------

CDelayFixture::CDelayFixture(const char *testName)
{
    registerInterfacePayloadMetaTypes();
    m_Archiver = std::make_unique<ArchiverTest::CArchiverFixture>(testName);
    if (!m_Archiver->isValid())
        return;
    renew();
    m_Valid = true;
}

CDelayFixture::~CDelayFixture()
{
    m_Worker.reset();
    m_Queue.reset();
    m_Archiver.reset();
}

quint32 CDelayFixture::newSpace(const QString &name)
{
    ArchiverTest::SSpace space;
    space.name = QStringLiteral("%1-%2").arg(name).arg(++m_Spaces);
    space.globalId = QByteArray("GD") + QByteArray::number(m_Spaces);
    return m_Archiver->addSpace(space);
}

QString CDelayFixture::globalSpaceID(quint32 spaceID) const
{
    const QStringList rows
        = m_Archiver->db().rows(QStringLiteral("SELECT GlobalID FROM tbl_space WHERE ID = %1").arg(spaceID));
    return rows.value(0);
}

bool CDelayFixture::setSpaceState(quint32 spaceID, unsigned int syncStatus, unsigned int downloadContent)
{
    if (!execBound(db().admin(),
            QStringLiteral("UPDATE tbl_space SET SyncStatus = :s, DownloadContent = :d WHERE ID = :id"),
            {{QStringLiteral(":s"), syncStatus}, {QStringLiteral(":d"), downloadContent},
                {QStringLiteral(":id"), spaceID}}))
        return false;
    m_Archiver->reloadSpaces();
    return true;
}

void CDelayFixture::renew()
{
    if (m_Worker)
        QObject::disconnect(m_Worker.get(), nullptr, &m_History, nullptr);
    m_Worker.reset();
    m_Queue.reset();
    m_History.m_ClassTypes.clear();
    m_History.m_CreatorTypes.clear();
    m_Queue = std::make_unique<CSynchronizer>(false);
    m_Worker = std::make_unique<CTestJobSynchronizer>(m_Queue.get());
    m_Worker->setDataBaseName(m_Archiver->dataBaseName());
    CGuardedHandOver::connect(static_cast<CFSJobSynchronizer *>(m_Worker.get()),
        &CFSJobSynchronizer::newHistoryEvent, &m_History, &CHistorySink::onNewHistoryEvent,
        Qt::DirectConnection);
}

bool CDelayFixture::store(AEvent *event, unsigned int status)
{
    ASerializeFactory factory;
    QByteArray bytes;
    if (!event || !factory.writeToByteArray(event, bytes))
        return false;
    QVariant id;
    if (!execBound(db().admin(),
            QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) "
                           "VALUES (:s, :st, 0, :c, :e)"),
            {{QStringLiteral(":s"), event->getSpaceID()}, {QStringLiteral(":st"), status},
                {QStringLiteral(":c"), event->getGlobalCreatorID().toLatin1()},
                {QStringLiteral(":e"), bytes}},
            &id))
        return false;
    event->setEventID(id.toUInt());
    return id.toUInt() != 0;
}

QStringList CDelayFixture::eventRows(quint32 spaceID) const
{
    return m_Archiver->db().rows(
        QStringLiteral("SELECT ID, EventStatus, Flags FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID")
            .arg(spaceID));
}

int CDelayFixture::status(quint32 eventID) const
{
    return int(m_Archiver->db().count(
        QStringLiteral("SELECT EventStatus FROM tbl_eventin WHERE ID = %1").arg(eventID)));
}

bool CDelayFixture::writeBlob(quint32 spaceID, const QString &globalVersionID, const QByteArray &content)
{
    const QString folder
        = CArchiveManager::getPathToFileInArchive(globalSpaceID(spaceID), globalVersionID, true, true);
    return !folder.isEmpty() && TestSupport::writeFile(folder + globalVersionID, content);
}

bool CDelayFixture::writeSealedBlob(
    quint32 spaceID, const QString &globalVersionID, const QByteArray &content)
{
    const QString folder
        = CArchiveManager::getPathToFileInArchive(globalSpaceID(spaceID), globalVersionID, true, true);
    const QString plain
        = m_Archiver->tempPath(QStringLiteral("sealed-%1-%2").arg(spaceID).arg(globalVersionID));
    if (folder.isEmpty() || !TestSupport::writeFile(plain, content))
        return false;
    CBlobConverter converter(1024, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    QByteArray key = m_Archiver->spaceKey(spaceID);
    QByteArray iv;
    bool compressed = false;
    qint64 blobSize = 0;
    if (!converter.fileToBlob(plain, folder + globalVersionID, key, iv, compressed, blobSize, true))
        return false;
    return m_Archiver->db().exec(QStringLiteral(
        "UPDATE tbl_version SET Flags = (Flags & ~4) | %1 WHERE SpaceID = %2 AND GlobalID = '%3'")
                                     .arg(compressed ? 4 : 0)
                                     .arg(spaceID)
                                     .arg(globalVersionID));
}

int CDelayFixture::versionFlags(quint32 spaceID, const QByteArray &globalVersionID) const
{
    const QStringList rows = m_Archiver->db().rows(
        QStringLiteral("SELECT Flags FROM tbl_version WHERE SpaceID = %1 AND GlobalID = '%2'")
            .arg(spaceID)
            .arg(QString::fromLatin1(globalVersionID)));
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

} // namespace DelayTest
