#include "CMessageBuilder.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventsFile.h"
#include "EventsAndMessages/CMessageFactory.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "ReaderWriter/TransferCommands/ITransferMessageListener.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CFSOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <chrono>

namespace {
const unsigned int cBuilderClaimedState = 2;
const char *const cBuilderUnknown = "Unkown exception.";

bool isVersionEvent(unsigned char type)
{
    switch (type) {
    case C_EVENTTYPE_VERSION_CREATED:
    case C_EVENTTYPE_VERSION_DELETED:
    case C_EVENTTYPE_VERSION_META_CREATED:
    case C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT:
    case C_EVENTTYPE_VERSION_CONFLICT_IGNORED:
    case C_EVENTTYPE_MAKE_VERSION_CURRENT:
        return true;
    default:
        return false;
    }
}

qint64 monotonicMs()
{
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}
} // namespace

void CMessageBuilder::noteNewEvent()
{
    m_LastEventMs.store(monotonicMs());
}

int CMessageBuilder::startDelayLeft(qint64 waitedMs, qint64 quietMs, int delayMs, int quietPeriodMs)
{
    const qint64 toDelay = qint64(delayMs) - waitedMs;
    const qint64 toQuiet = qint64(quietPeriodMs) - qMax<qint64>(0, quietMs);
    return int(qMax<qint64>(0, qMin(toDelay, toQuiet)));
}

CMessageBuilder::CMessageBuilder(long maxSmallBlobSize, long maxPackageSize,
    const ITransferMessageListener *listener, QObject *parent, const QString &dataBaseName)
    : QObject(parent)
    , m_MaxSmallBlobSize(maxSmallBlobSize)
    , m_MaxPackageSize(maxPackageSize)
    , m_DataBaseName(dataBaseName)
{
    qRegisterMetaType<QSharedPointer<CTransferCommandSendMessages>>();
    qRegisterMetaType<QSharedPointer<CTransferCommandUploadBlob>>();
    QObject *receiver = listener ? listener->getITransferMessageListener() : nullptr;
    if (receiver) {
        bool connectionResult
            = connect(this, SIGNAL(notifyMessageReady(QSharedPointer<CTransferCommandSendMessages>)),
                receiver, SLOT(onMessagePreparedForUpload(QSharedPointer<CTransferCommandSendMessages>)));
        QV_THROW_ASSERT(connectionResult);
        connectionResult = connect(this, SIGNAL(notifyBlobReady(QSharedPointer<CTransferCommandUploadBlob>)),
            receiver, SLOT(onBlobPreparedForUpload(QSharedPointer<CTransferCommandUploadBlob>)));
        QV_THROW_ASSERT(connectionResult);
    }
}

CMessageBuilder::~CMessageBuilder()
{
    delete m_FileSystem;
    cleanUpMessages();
    for (AEvent *event : qAsConst(m_Events))
        IGuardedEmit::deleteEvent(event);
    m_Events.clear();
}

CMessageBuilderDB *CMessageBuilder::dataBase()
{
    if (!m_DataBase) {
        m_DataBase = new CMessageBuilderDB(QStringLiteral("%1_%2")
                                               .arg(QString::fromLatin1(CBasicThread::getCurrentThreadName()))
                                               .arg(CBasicThread::getCurrentThreadId()),
            m_DataBaseName);
        m_DataBase->initialize();
    }
    return m_DataBase;
}

CFSOperations *CMessageBuilder::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = new CFSOperations();
    return m_FileSystem;
}

void CMessageBuilder::fault(int point)
{
    if (m_FaultHook)
        m_FaultHook(point);
}

// ---- preparing a run -------------------------------------------------------------

void CMessageBuilder::reset()
{
    if (!m_Events.isEmpty()) {
        QV_LOG_CRITICAL;
        for (AEvent *event : qAsConst(m_Events))
            IGuardedEmit::deleteEvent(event);
    }
    m_Events.clear();
    m_RelatedBlobs.clear();
    m_ExternalBlobs.clear();
    m_BlobSteps.clear();
    m_CurrentBlobStep = -1;
    cleanUpMessages();
    // Marks of a package that was never sent must not delete events with the next one.
    m_ProcessedEventIDs.clear();
    m_PackageGlobalID.clear();
    m_SpaceID = 0;
    m_MessageNumber = 0;
    m_PackageFill = 0;
    m_MessageCount = 0;
}

void CMessageBuilder::initBuilder(unsigned int spaceID)
{
    if (m_MessageNumber != 0)
        qvThrowAssert("m_MessageNumber == 0", __FILE__, __LINE__);
    m_GlobalIDCounter = 0;
    m_SpaceID = spaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(m_SpaceID, m_GlobalSpaceID)) {
        QV_LOG_WARNING << "Could not get globalSpaceID for Space " << m_SpaceID;
        return;
    }
    if (m_GlobalSpaceID.isEmpty())
        qvThrowAssert("!m_GlobalSpaceID.isEmpty()", __FILE__, __LINE__);
    qvExceptionGuard(__FUNCTION__, "initBuilder failed.", cBuilderUnknown, [&] {
        if (!dataBase()->updateEventsStateOut(m_SpaceID, cBuilderClaimedState)) {
            QV_LOG_CRITICAL << "failed updateEventsStateOut!";
            return;
        }
        QList<CDBEventOutEntry> rows;
        if (!dataBase()->getEventsOutList(rows, m_SpaceID)) {
            // Nothing was claimed: an earlier run took the space's events already.
            QV_LOG_WARNING << "failed getEventsOutList!";
            return;
        }
        for (const CDBEventOutEntry &row : qAsConst(rows)) {
            ISerializable *object = nullptr;
            // A stored event that cannot be read is skipped (and stays claimed), not the rest.
            qvExceptionGuard(__FUNCTION__, "initBuilder failed.", cBuilderUnknown,
                [&] { object = m_SerializeFactory.readFromByteArray(row.getEvent()); });
            AEvent *event = dynamic_cast<AEvent *>(object);
            if (!event) {
                ASerializeFactory::discard(object);
                continue;
            }
            event->setSpaceID(row.getSpaceID());
            event->setEventID(row.getID());
            event->setGlobalSpaceID(m_GlobalSpaceID);
            m_Events.append(event);
        }
    });
    QV_LOG_DEBUG << "Events to send:" << m_Events.size();
}

AClientMessage *CMessageBuilder::createClientMessage(AEvent *event)
{
    ++m_PackageFill;
    ++m_MessageNumber;
    return CMessageFactory::createMessage(event, m_PackageGlobalID, m_MessageNumber, nullptr);
}

CTransferCommandSendMessages *CMessageBuilder::createTransferCommandMessage()
{
    auto *command = new CTransferCommandSendMessages();
    command->setSpaceID(m_SpaceID);
    command->setGlobalID(m_PackageGlobalID);
    return command;
}

CTransferCommandUploadBlob *CMessageBuilder::createTransferCommandUploadBlob(
    const QString &blobName, const QString &realFileName, qint64 size)
{
    auto *command = new CTransferCommandUploadBlob();
    command->setSpaceID(m_SpaceID);
    command->setBlobName(blobName);
    command->setGlobalID(blobName);
    command->setRelatedMessageID(m_PackageGlobalID);
    command->setRealFileName(realFileName);
    command->m_TransferSize = size;
    return command;
}

void CMessageBuilder::addBlobsToCommand(CTransferCommandSendMessages *command)
{
    QV_LOG_DEBUG << m_RelatedBlobs.size();
    for (auto it = m_RelatedBlobs.constBegin(); it != m_RelatedBlobs.constEnd(); ++it)
        command->appendRelatedBlob(it.key(), it.value());
}

int CMessageBuilder::appendClientMsgToList(AClientMessage *message)
{
    // A version event's local id is its version's, no entry's.
    auto *entryEvent = dynamic_cast<CEventsFile *>(message ? message->getRelatedEvent() : nullptr);
    if (entryEvent && entryEvent->getLocalID() != 0 && entryEvent->getEventTimeStamp().isValid()
        && !isVersionEvent(entryEvent->getClassTypeID()))
        m_PackagedOwnChanges.append(
            CDBAPI::ownChangeKey(entryEvent->getLocalID(), entryEvent->getEventTimeStamp()));
    m_ClientMessages.append(message);
    return m_ClientMessages.size();
}

int CMessageBuilder::removeEventFromList(unsigned int eventID)
{
    m_ProcessedEventIDs.append(eventID);
    return m_ProcessedEventIDs.size();
}

void CMessageBuilder::cleanUpMessages()
{
    qDeleteAll(m_ClientMessages);
    m_ClientMessages.clear();
    m_PackagedOwnChanges.clear();
}

QString CMessageBuilder::archivePathOf(const QString &globalID) const
{
    const QString folder = CArchiveManager::getPathToFileInArchive(m_GlobalSpaceID, globalID, true, true);
    return folder.isEmpty() ? QString() : folder + globalID;
}

// ---- closing a package -----------------------------------------------------------

bool CMessageBuilder::generateTransferFile(quint32 spaceID, CTransferCommandSendMessages *command)
{
    const QString folder
        = QStringLiteral("%1%2/").arg(QV2GlobalData()->localTransferOutFolder(true)).arg(spaceID);
    // The package's folder survives a power cut with the package named in it.
    if (!QDir(folder).exists())
        CDiskFlush::makeFolder(folder);
    const QString path = folder + command->getGlobalID();
    QByteArray key;
    if (!CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, key) || key.isEmpty()) {
        QV_LOG_WARNING << "getSpaceKeyForSpace failed" << spaceID;
        return false;
    }
    qint64 size = 0;
    const bool written = m_Writer.write(path, QV2GlobalData()->getGlobalDeviceID(), key, m_ClientMessages,
        command->getListOfRelatedBlobs(), size);
    command->m_TransferSize = size;
    return written;
}

void CMessageBuilder::beginPackageTransaction()
{
    CDBConnection &connection = dataBase()->dbConnection();
    if (connection.isInTransaction())
        return;
    // Without it the rows are written one by one, as safe and slower.
    qvExceptionGuard(__FUNCTION__, "starting the package's transaction failed.", cBuilderUnknown,
        [&] { connection.startTransaction(); });
}

void CMessageBuilder::rollbackPackageTransaction()
{
    if (!m_DataBase || !m_DataBase->dbConnection().isInTransaction())
        return;
    qvExceptionGuard(__FUNCTION__, "rollback of the package's transaction failed.", cBuilderUnknown,
        [&] { m_DataBase->dbConnection().rollbackTransaction(); });
}

void CMessageBuilder::dropOpenPackage()
{
    // The events stay claimed; the space's next run loads them again, and the
    // ids their files and versions got (when committed) stay with them.
    rollbackPackageTransaction();
    forgetGlobalIDs();
    m_ProcessedEventIDs.clear();
    m_RelatedBlobs.clear();
    m_ExternalBlobs.clear();
    m_BlobSteps.clear();
    m_CurrentBlobStep = -1;
    cleanUpMessages();
    m_PackageFill = 0;
    m_MessageNumber = 0;
    m_MessageCount = 0;
}

bool CMessageBuilder::sendMessages()
{
    QV_LOG_DEBUG << "Prepare sending message";
    bool sent = false;
    if (m_ClientMessages.isEmpty()) {
        // Nothing to pack (every event was dropped): only the marks are cleaned up.
        qvExceptionGuard(__FUNCTION__, "cleanUpEvents failed.", cBuilderUnknown, [&] {
            QList<QVariant> ids;
            for (unsigned int id : qAsConst(m_ProcessedEventIDs))
                ids.append(QVariant(id));
            sent = flushGlobalIDs() && (ids.isEmpty() || dataBase()->deleteEventsOut(ids));
            // What the dropped messages wrote goes with their events' end.
            CDBConnection &connection = dataBase()->dbConnection();
            if (sent && connection.isInTransaction())
                sent = connection.commitTransaction();
            // Its cause was told (a row that went meanwhile, an outage); the events wait.
            if (!sent)
                QV_LOG_WARNING << "failed to remove Event from db!!!";
        });
        m_ProcessedEventIDs.clear();
    } else {
        std::unique_ptr<CTransferCommandSendMessages> command(createTransferCommandMessage());
        addBlobsToCommand(command.get());
        const QString path = QStringLiteral("%1%2/%3")
                                 .arg(QV2GlobalData()->localTransferOutFolder(true))
                                 .arg(m_SpaceID)
                                 .arg(m_PackageGlobalID);
        if (archivePackageBlobs() && generateTransferFile(m_SpaceID, command.get())) {
            fault(eFaultAfterPackageFile);
            QList<CMessageBuilderDB::TArchivedBlob> archived;
            for (const SBlobStep &step : qAsConst(m_BlobSteps)) {
                CMessageBuilderDB::TArchivedBlob blob;
                blob.globalID = step.globalID.toLatin1();
                blob.size = step.size;
                archived.append(blob);
            }
            QList<CMessageBuilderDB::TBlobRow> rows;
            for (const auto &blob : qAsConst(m_ExternalBlobs)) {
                CMessageBuilderDB::TBlobRow row;
                row.blobName = blob->getBlobName();
                rows.append(row);
            }
            quint32 packageRow = 0;
            bool committed = false;
            // Another connection's locks that outlast the record's own repetitions are no fault
            // to look at: the run goes again at once (the builder pool), so they are a warning.
            qvExceptionGuardLevelled(
                __FUNCTION__, "cleanUpEvents failed.", cBuilderUnknown,
                [&] {
                    fault(eFaultInPackageRecord);
                    committed = dataBase()->commitPackage(m_SpaceID, m_PackageGlobalID, m_MessageCount,
                        m_ProcessedEventIDs, archived, rows, packageRow, m_PackagedOwnChanges);
                },
                [&](const CException *e) {
                    if (CDBConnection::isLockConflict(e))
                        m_LastRunConflict.store(true);
                },
                [](const CException *e) { return CDBConnection::isLockConflict(e); });
            if (committed) {
                packageCommitted();
                m_ProcessedEventIDs.clear();
                QV_LOG_DEBUG << "cleaned events";
                fault(eFaultAfterCommit);
                // The blobs first: the job manager holds a package back whose blob it did not take.
                for (int i = 0; i < m_ExternalBlobs.size(); ++i) {
                    m_ExternalBlobs[i]->setTransferID(rows.at(i).rowID);
                    emit notifyBlobReady(m_ExternalBlobs.at(i));
                }
                command->setEventCount(m_MessageCount);
                command->setTransferID(packageRow);
                QV_LOG_DEBUG << "Sending message" << command->getGlobalID();
                emit notifyMessageReady(QSharedPointer<CTransferCommandSendMessages>(command.release()));
                sent = true;
            } else {
                // The record's failure told its cause at its own level (a fault of the program is
                // a critical line there); what follows is what a running program does about it.
                QV_LOG_WARNING << "failed to remove Event from db!!!";
                // Never recorded, so never sent: the events stay and the file goes. (A
                // commit whose answer was lost may have gone through: then the file stays
                // for the upload the row asks for, and the next start hands it on.)
                bool recorded = true;
                qvExceptionGuard(__FUNCTION__, "uploadPackageExists failed.", cBuilderUnknown,
                    [&] { recorded = dataBase()->uploadPackageExists(m_SpaceID, m_PackageGlobalID); });
                if (!recorded)
                    QFile::remove(path);
            }
        }
        if (!sent) {
            QV_LOG_WARNING << "package not written, its events wait for the next run of space" << m_SpaceID;
            m_LastRunFailed.store(true);
        }
    }
    dropOpenPackage();
    generateGlobalID();
    return sent;
}

// ---- the run ---------------------------------------------------------------------

void CMessageBuilder::endRun()
{
    QV_LOG_DEBUG << "cleaning database";
    dropOpenPackage();
    for (AEvent *event : qAsConst(m_Events))
        IGuardedEmit::deleteEvent(event);
    m_Events.clear();
    delete m_DataBase;
    m_DataBase = nullptr;
    QV_LOG_DEBUG << "left messagebuilder";
}

void CMessageBuilder::start(unsigned int spaceID)
{
    if (spaceID == 0)
        qvThrowAssert("iSpaceID", __FILE__, __LINE__);
    QMutexLocker locker(&m_Mutex);
    struct SRunEnd
    {
        CMessageBuilder *builder;
        ~SRunEnd() { builder->endRun(); }
    } runEnd {this};
    reset();
    m_LastRunFailed.store(false);
    m_LastRunConflict.store(false);
    m_SpaceID = spaceID;
    // The start delay, asking for a stop every 100 ms. The run was started for an event
    // that came just now (or for events left by the run before).
    noteNewEvent();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (isTerminated())
            return;
        const int left = startDelayLeft(waited.elapsed(), monotonicMs() - m_LastEventMs.load(),
            m_StartDelayMs.load(), m_QuietPeriodMs.load());
        if (left <= 0)
            break;
        QThread::msleep(unsigned(qMin(100, left)));
    }
    initBuilder(spaceID);
    if (m_Events.isEmpty())
        return;
    QV_LOG_DEBUG << "Starting building messagepackage. count:" << m_Events.size();
    generateGlobalID();
    while (!m_Events.isEmpty()) {
        AEvent *event = m_Events.takeFirst();
        if (!event) {
            QV_LOG_CRITICAL << "error invalid event";
            break;
        }
        bool goOn = false;
        try {
            goOn = buildEvent(event);
        } catch (...) {
            IGuardedEmit::deleteEvent(event);
            throw;
        }
        IGuardedEmit::deleteEvent(event);
        if (!goOn)
            break;
    }
}

bool CMessageBuilder::buildEvent(AEvent *event)
{
    // A stop is honoured before every event; the open package is given up whole.
    if (isTerminated())
        return false;
    // Owned here until the package takes it: a fault or assertion thrown on the way
    // must not leave it (and its event copy) behind.
    std::unique_ptr<AClientMessage> message(createClientMessage(event));
    // The package's rows are written in one transaction, committed before its blobs move.
    beginPackageTransaction();
    if (!updateToGlobalIDinDB(message.get())) {
        removeEventFromList(event->getEventID());
        // A row the event names went meanwhile, or the database failed: told where it happened.
        QV_LOG_WARNING << "updateToGlobalIDinDB failed!";
    } else {
        fault(eFaultAfterGlobalIDs);
        bool added = true;
        if (message->hasBlob()) {
            if (!event->getFileInfo())
                qvThrowAssert("actuallEvent->getFileInfo()", __FILE__, __LINE__);
            if (!moveBlobToArchiv(message.get())) {
                QV_LOG_WARNING << "failed to move blob!" << m_SpaceID;
                added = false;
            } else {
                const bool small = isSmallBlob(message.get());
                const QString globalID = message->getExtendedGlobalID();
                m_RelatedBlobs.insert(archivePathOf(globalID), small);
                message->setBlobFlag(small ? C_FLAG_BLOB_INCLUDED : C_FLAG_BLOB_EXTERNAL);
                const unsigned char type = message->getClassTypeID();
                if (type == C_MESSAGETYPE_MAKE_VERSION_CURRENT
                    || type == C_MESSAGETYPE_VERSION_CREATED_RESOLVING_CONFLICT)
                    translateVersionReferences(message.get());
                if (!small) {
                    CEventFileInfo *info = message->getRelatedEvent()->getFileInfo();
                    QSharedPointer<CTransferCommandUploadBlob> upload(
                        createTransferCommandUploadBlob(globalID, info ? info->getFileName() : QString(),
                            info ? info->getArchiveSizeInBytes() : 0));
                    QV_LOG_DEBUG << "sending external blob:" << globalID;
                    m_ExternalBlobs.append(upload);
                }
            }
        }
        if (added) {
            ++m_MessageCount;
            appendClientMsgToList(message.release());
        }
        removeEventFromList(event->getEventID());
    }
    if (m_PackageFill >= quint32(m_MaxPackageSize) || m_Events.isEmpty()) {
        // A package that did not go ends the run: later events must not overtake it.
        if (!sendMessages())
            return false;
        m_MessageCount = 0;
        if (isTerminated())
            return false;
    }
    return true;
}
