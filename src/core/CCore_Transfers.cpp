// Transfer progress and the transfer engine's messages: the two totals of waiting events, the rows
// of the transfer list, their texts, and the host errors the hosting server reports for a space.
#include "CCore.h"

#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "QV2Interfaces/ICoreViews.h"
#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

namespace {

const qint32 cTransferStateUnchanged = -1;
const quint32 cTransferLoginError = 1;
const quint32 cTransferDepotTypePersonalServer = 5;
// The transfer list's state of a download row.
const quint32 cTransferRowDownload = 2;
// Rows of transfers that never report their end are forgotten wholesale beyond this many.
const int cTransferRowsLimit = 50000;

// Host-error states (the value the space model keeps).
const quint32 cHostMaintenance = 1;
const quint32 cHostDisabledByOwner = 2;
const quint32 cHostDiskLimit = 8;
const quint32 cHostDepotLimit = 16;
const quint32 cHostTrafficLimit = 32;
const quint32 cHostReadOnly = 128;
const quint32 cHostDisabledByProvider = 256;

// A message whose text carries the retry numbers; `away` marks the failures that say the depot is
// away, which the transfer list names by the depot's cause when the person can act on one.
struct STransferRetryText
{
    int message;
    const char *base;
    bool away;
};

const STransferRetryText cTransferRetryTexts[] = {
    {-1, QT_TRANSLATE_NOOP("CCore", "Unknown Network Error."), true},
    {1, QT_TRANSLATE_NOOP("CCore", "Error while Uploading."), false},
    {14, QT_TRANSLATE_NOOP("CCore", "Host not reachable."), true},
    {15, QT_TRANSLATE_NOOP("CCore", "Proxy not reachable."), false},
    {16, QT_TRANSLATE_NOOP("CCore", "Timeout."), true},
    {17, QT_TRANSLATE_NOOP("CCore", "Authentication failed."), false},
    {20, QT_TRANSLATE_NOOP("CCore", "Internal Server Error."), true},
    {22, QT_TRANSLATE_NOOP("CCore", "Server is incombatible to Quorvex."), false},
    {23, QT_TRANSLATE_NOOP("CCore", "Redirected to unknown Website."), true},
    {25, QT_TRANSLATE_NOOP("CCore", "WebDAV does't support Redirects."), true},
    {27, QT_TRANSLATE_NOOP("CCore", "Failed to Prepare."), false},
    {28, QT_TRANSLATE_NOOP("CCore", "Server load to high."), true},
    {29, QT_TRANSLATE_NOOP("CCore", "S3 Access failed."), false},
};

// The retry numbers after a message's text (the last retry waits for the person).
const char *const cRetryOf = QT_TRANSLATE_NOOP("CCore", "%1 (Retry %2 of %3)");
const char *const cRetryOfLast = QT_TRANSLATE_NOOP("CCore", "%1 (Retry %2 of %3 Press Synchronize)");

// A message with a fixed text, and the host error it stands for (state 0: none).
struct STransferFixedText
{
    int message;
    const char *text;
    qint32 hostState;
    int hostNumber;
};

const STransferFixedText cTransferFixedTexts[] = {
    {-2, "", 0, 0},
    {2, QT_TRANSLATE_NOOP("CCore", "Disabled for Maintenance."), 1, 1},
    {3, QT_TRANSLATE_NOOP("CCore", "Disabled by Owner."), 2, 2},
    {4, QT_TRANSLATE_NOOP("CCore", "Space deleted."), 1028, 1024},
    {5, QT_TRANSLATE_NOOP("CCore", "Physical Disk Limit reached."), 8, 8},
    {6, QT_TRANSLATE_NOOP("CCore", "Depot limit reached!"), 16, 16},
    {7, QT_TRANSLATE_NOOP("CCore", "Trafficlimit reached"), 32, 32},
    {9, QT_TRANSLATE_NOOP("CCore", "Space is Read-Only."), 128, 128},
    {10, QT_TRANSLATE_NOOP("CCore", "Disabled by Provider."), 256, 256},
    {12, QT_TRANSLATE_NOOP("CCore", "Unable to write."), 0, 0},
    {13, QT_TRANSLATE_NOOP("CCore", "Unable to read."), 0, 0},
    {24, QT_TRANSLATE_NOOP("CCore", "Critical Log Error: File not found. Please contact Quorvex-Support."), 0,
        0},
    {26, QT_TRANSLATE_NOOP("CCore", "Depot File not found."), 0, 0},
    {31, QT_TRANSLATE_NOOP("CCore", "Blob too small."), 0, 0},
};

const STransferRetryText *findRetryText(int message)
{
    for (const STransferRetryText &entry : cTransferRetryTexts) {
        if (entry.message == message)
            return &entry;
    }
    return nullptr;
}

const STransferFixedText *findFixedText(int message)
{
    for (const STransferFixedText &entry : cTransferFixedTexts) {
        if (entry.message == message)
            return &entry;
    }
    return nullptr;
}

// The history entry's name and message of host error N.
bool hostErrorTexts(int number, QString &name, QString &message)
{
    switch (number) {
    case 1:
        message = CEventSpaceErrorSpace::HOST_ERROR_1_TEXT_0;
        break;
    case 2:
        message = CEventSpaceErrorSpace::HOST_ERROR_2_TEXT_0;
        break;
    case 8:
        message = CEventSpaceErrorSpace::HOST_ERROR_8_TEXT_0;
        break;
    case 16:
        message = CEventSpaceErrorSpace::HOST_ERROR_16_TEXT_0;
        break;
    case 32:
        message = CEventSpaceErrorSpace::HOST_ERROR_32_TEXT_0;
        break;
    case 128:
        message = CEventSpaceErrorSpace::HOST_ERROR_128_TEXT_0;
        break;
    case 256:
        message = CEventSpaceErrorSpace::HOST_ERROR_256_TEXT_0;
        break;
    case 512:
        message = CEventSpaceErrorSpace::HOST_ERROR_512_TEXT_0;
        break;
    case 1024:
        message = CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_0;
        break;
    default:
        return false;
    }
    name = QStringLiteral("HOST_ERROR_") + QString::number(number);
    return true;
}

} // namespace

bool CCore::progressEndsSpaceState(quint32 state, bool upload)
{
    if (state == 0)
        return false;
    quint32 ended = cHostMaintenance | cHostDisabledByOwner | cHostTrafficLimit | cHostDisabledByProvider;
    if (upload)
        ended |= cHostDiskLimit | cHostDepotLimit | cHostReadOnly;
    // A space to restore (512) or deleted (1028) waits for the user, whatever moves.
    return (state & ~ended) == 0;
}

CCore::STransferRow CCore::transferRow(const QString &globalID, bool &found) const
{
    const auto it = m_TransferRows.constFind(globalID);
    found = it != m_TransferRows.constEnd();
    return found ? it.value() : STransferRow();
}

void CCore::initializeTransferProgress()
{
    emit doUpdateEventOutProgress(0);
    emit doUpdateEventInProgress(0);
    quint32 out = 0;
    quint32 in = 0;
    const bool counted
        = qvExceptionGuard(__FUNCTION__, "initializeTransferProgress", " Unkown exception.", [&] {
              QList<unsigned int> spaces;
              if (m_SpaceController->getActiveSpaces(spaces) < 0)
                  return;
              CDBSpaceModelAPI *db = dataBase();
              for (unsigned int spaceID : spaces) {
                  bool enabled = false;
                  if (!m_SpaceController->getTransferEnabledForSpace(spaceID, enabled) || !enabled)
                      continue;
                  out += quint32(qMax(0, db->getEventsOutCountBySpaceID(spaceID)));
                  out += quint32(qMax(0, db->getTransferOutCountBySpaceID(spaceID)));
                  in += quint32(qMax(0, db->getEventsInCountBySpaceID(spaceID)));
                  QV_LOG_DEBUG << "space" << spaceID << "in" << in << "out" << out;
              }
          });
    if (!counted)
        return;
    if (out != 0)
        emit doUpdateEventOutProgress(out);
    if (in != 0)
        emit doUpdateEventInProgress(in);
}

void CCore::onNewBlobInProgress(
    quint32 msgID, quint32 spaceID, QString globalVersionID, QString fileName, qint64 size, quint32 state)
{
    Q_UNUSED(msgID);
    QString spaceName;
    if (!m_SpaceController->getSpaceNameForSpace(spaceID, spaceName)) {
        // A transfer's start reported after its space went (left or deleted meanwhile): nothing
        // of that space is shown any more.
        QV_LOG_WARNING << "transfer of a space no longer here not shown, space" << spaceID;
        return;
    }
    if (m_TransferRows.size() >= cTransferRowsLimit)
        m_TransferRows.clear();
    m_TransferRows.insert(globalVersionID, STransferRow {spaceID, state});
    m_Views->transferPrepend(spaceID, globalVersionID, fileName, state, size, spaceName);
}

void CCore::onSetTransferProgress(QString globalID, qint64 minimum, qint64 maximum, qint64 value)
{
    // Progress comes many times a second: the space is the one its start announced, and only a
    // transfer the core did not see start costs one look-up, remembered for the next report.
    bool found = false;
    STransferRow row = transferRow(globalID, found);
    if (!found) {
        quint32 spaceID = 0;
        qvExceptionGuard(__FUNCTION__, "getSpaceIDForGlobalVersionID", " Unkown exception.",
            [&] { spaceID = dataBase()->getSpaceIDForGlobalVersionID(globalID); });
        row.spaceID = spaceID;
        row.state = cTransferRowDownload;
        if (m_TransferRows.size() >= cTransferRowsLimit)
            m_TransferRows.clear();
        m_TransferRows.insert(globalID, row);
    }
    if (row.spaceID != 0) {
        unsigned int state = 0;
        if (m_SpaceController->getSpaceStateForSpace(row.spaceID, state)
            && progressEndsSpaceState(state, row.state != cTransferRowDownload))
            addSpaceError(row.spaceID, cHostTrafficLimit, cTransferStateUnchanged, QString(), QString(),
                QString(), true);
    }
    while (maximum > 2147483647) {
        minimum >>= 1;
        maximum >>= 1;
        value >>= 1;
    }
    m_Views->transferProgress(globalID, qint32(minimum), qint32(maximum), qint32(value));
}

void CCore::onTransferStateChange(quint32 spaceID, bool activate)
{
    m_SpaceController->setTransferChanged(activate, spaceID);
    m_Views->historyRefresh();
    initializeTransferProgress();
    emit doSpaceSyncActiv(activate, spaceID);
}

void CCore::onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID)
{
    onTransferMessage(message, globalFileID, 0, 0, 0);
}

void CCore::onTransferMessage(
    CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID)
{
    onTransferMessage(message, globalFileID, spaceID, 0, 0);
}

void CCore::onTransferMessage(
    CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID, quint32 retryCount)
{
    onTransferMessage(message, globalFileID, spaceID, retryCount, 0);
}

void CCore::onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID,
    quint32 spaceID, quint32 retryCount, quint32 maxRetrys)
{
    if (spaceID == 0) {
        bool found = false;
        const STransferRow row = transferRow(globalFileID, found);
        if (found && row.spaceID != 0) {
            spaceID = row.spaceID;
        } else {
            qvExceptionGuard(__FUNCTION__, "getSpaceIDForGlobalVersionID", " Unkown exception.",
                [&] { spaceID = dataBase()->getSpaceIDForGlobalVersionID(globalFileID); });
        }
    }
    setTransferMessageText(message, globalFileID, spaceID, retryCount, maxRetrys);
}

void CCore::setHostError(quint32 spaceID, qint32 state, int number)
{
    QString name;
    QString message;
    if (!hostErrorTexts(number, name, message))
        return;
    if (addSpaceError(
            spaceID, state, cTransferStateUnchanged, QStringLiteral("QV2_ERROR_HOST"), name, message, false))
        emit doSpacesChanged(spaceID);
}

void CCore::setTransferMessageText(CTransferManager::TTransferMessage message, const QString &globalFileID,
    quint32 spaceID, quint32 retryCount, quint32 maxRetrys)
{
    const int value = int(message);

    if (value == 1 || value == 16) {
        unsigned int syncState = 0;
        unsigned int state = 0;
        if (m_SpaceController->getSpaceSyncStateForSpace(spaceID, syncState)
            && m_SpaceController->getSpaceStateForSpace(spaceID, state) && state == 0
            && m_SpaceController->isWebDAV(spaceID) && (value == 1 ? syncState == 1 : syncState != 0)) {
            m_Views->transferError(
                globalFileID, tr("Waiting for complete syncronisation to write own space join"));
            return;
        }
    }

    if (const STransferRetryText *retry = findRetryText(value)) {
        // A depot away for a cause the person can act on is named by it, as the status bar and
        // the side window name it.
        const CDepotAwayCause cause = retry->away ? CDepotAwayCause::ofSpace(spaceID) : CDepotAwayCause();
        QString text = cause.isNamed() ? cause.word() : tr(retry->base);
        if (retryCount != 0 && maxRetrys != 0)
            text = tr(retryCount == maxRetrys ? cRetryOfLast : cRetryOf)
                       .arg(text, QString::number(retryCount), QString::number(maxRetrys));
        m_Views->transferError(globalFileID, text);
        if (value == 17)
            addSpaceError(spaceID, cTransferStateUnchanged, qint32(cTransferLoginError),
                QStringLiteral("QV2_ERROR_LOGIN"), QStringLiteral("SPACE_ERROR_LOGIN"),
                CEventSpaceErrorSpace::HOST_ERROR_LOGIN_TEXT_0, false);
        return;
    }

    if (const STransferFixedText *fixed = findFixedText(value)) {
        m_Views->transferError(globalFileID, fixed->text[0] ? tr(fixed->text) : QString());
        if (fixed->hostState != 0)
            setHostError(spaceID, fixed->hostState, fixed->hostNumber);
        return;
    }

    switch (value) {
    case -3: {
        bool found = false;
        const STransferRow row = transferRow(globalFileID, found);
        m_TransferRows.remove(globalFileID);
        m_Views->transferRemove(globalFileID);
        unsigned int state = 0;
        unsigned int error = 0;
        // A row that only leaves the list (the poll's cycle drops the rows of the spaces that
        // failed in the last one) proves nothing of the login: only a request that passed does.
        const bool loginRefused
            = CNetworkState::instance()->getDepotState(spaceID) == CNetworkState::eDepotLoginRefused;
        if (!loginRefused && m_SpaceController->getSpaceStateForSpace(spaceID, state)
            && m_SpaceController->getSpaceErrorForSpace(spaceID, error) && error == cTransferLoginError) {
            // The login works again. The finished transfer ends only the host states it proves ended.
            const bool upload = found && row.state != cTransferRowDownload;
            const qint32 newState
                = progressEndsSpaceState(state, upload) ? qint32(state) : cTransferStateUnchanged;
            if (addSpaceError(spaceID, newState, 0, QString(), QString(), QString(), true))
                emit doSpacesChanged(spaceID);
        }
        return;
    }
    case 0:
    case 19:
        return;
    case 11: {
        unsigned int depotType = 0;
        if (m_SpaceController->getDepotTypeForSpace(spaceID, depotType)) {
            m_Views->transferError(globalFileID,
                depotType == cTransferDepotTypePersonalServer ? tr("Disabled to Restore QVPS.")
                                                              : tr("Disabled to Restore."));
        }
        setHostError(spaceID, 512, 512);
        askToRestoreSpace(spaceID);
        return;
    }
    case 18:
        m_TransferRows.remove(globalFileID);
        m_Views->transferRemove(globalFileID);
        return;
    case 21:
        m_Views->transferProgressOff(globalFileID);
        return;
    case 32:
        m_Views->transferStarting(globalFileID);
        return;
    default:
        // 8 and every value the engine does not define.
        qvPrintAssert("false", __FILE__, __LINE__);
        return;
    }
}

void CCore::askToRestoreSpace(quint32 spaceID)
{
    if (m_SpacesToRestore.contains(spaceID))
        return;
    m_SpacesToRestore.append(spaceID);
    QV_LOG_WARNING << "You have to Recover Space " << spaceID;

    QString globalSpaceID;
    m_SpaceController->getGlobalIDForSpace(spaceID, globalSpaceID);
    CPSSManager accessFiles;
    accessFiles.loadInPSSFiles();
    QString path;
    const bool found = !globalSpaceID.isEmpty() && accessFiles.findPSSForSpace(globalSpaceID, path);
    QString spaceName;
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    if (!found || path.isEmpty()) {
        emit doShowMessageBox(tr("Space wiederherstellen."),
            tr("Space %1 muss auf Grund eines Fehlers auf dem Server wiederhergestellt werden. Dies ist "
               "nicht "
               "moeglich, da dass PSS-File nicht gefunden wurde!")
                .arg(spaceName),
            1, 1024);
        return;
    }
    emit doShowMessageBox(tr("Space wiederherstellen."),
        tr("Space %1 muss auf Grund eines Fehlers auf dem Server wiederhergestellt werden.").arg(spaceName),
        1, 1024);
    emit doShowRecoverSpace(path);
}

void CCore::removeTransferOfDeletedFile(quint32 spaceID, quint32 fileID)
{
    QByteArray globalFileID;
    dataBase()->getGlobalFileIDByID(spaceID, fileID, globalFileID);
    unsigned int localFileID = 0;
    unsigned int versionID = 0;
    QByteArray globalVersionID;
    dataBase()->getIDsByGlobalFileID(spaceID, globalFileID, localFileID, versionID, globalVersionID);
    const QString key = globalIDText(globalVersionID);
    m_TransferRows.remove(key);
    m_Views->transferRemove(key);
}

void CCore::onEmptyTrashFiles(quint32 spaceID, QList<quint32> fileIDs)
{
    for (quint32 fileID : fileIDs) {
        qvExceptionGuard(__FUNCTION__, "onEmptyTrashFiles", " Unkown exception.",
            [&] { removeTransferOfDeletedFile(spaceID, fileID); });
    }
}

void CCore::onDeleteFileFinally(quint32 spaceID, quint32 toDelete)
{
    qvExceptionGuard(__FUNCTION__, "onDeleteFileFinally", " Unkown exception.",
        [&] { removeTransferOfDeletedFile(spaceID, toDelete); });
}
