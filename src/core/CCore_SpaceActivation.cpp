// Bringing a space into use, the gate in front of every action that needs the network, the
// depot type of a hosting-server address, and the record of a space whose module failed.
#include "CCore.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CFSOperations.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

namespace {

// Brings a space into use and decides whether an action that needs the network may go ahead.
// Activation stores the active sync state first and announces the space only if that worked; space
// creation, whose row is active from the start, enters at the announcing half instead. The network
// gate goes from program-wide obstacles down to the single space and stops at the first one that
// remains. It can put up to two questions to the user, and a Yes requests the switch before the
// check goes on. Depot types and space errors are mapped from fixed codes.
const int cActivationQuestionBox = 0;
const int cActivationQuestionButtons = int(CCore::eBoxYes | CCore::eBoxNo | CCore::eBoxCancel);
const quint32 cActiveSyncStatus = 0;

} // namespace

void CCore::activateSpace(quint32 spaceID)
{
    if (!m_SpaceController->setSpaceSyncState(spaceID, cActiveSyncStatus))
        return;
    bringActiveSpaceIntoUse(spaceID);
}

// Expects the active sync state to be stored already, since nothing here writes it. The guard's
// result is ignored, so failing to remove the folder's attributes does not hold back the signals
// or the history entry.
void CCore::bringActiveSpaceIntoUse(quint32 spaceID)
{
    QString root;
    m_SpaceController->getSpacePathForSpace(spaceID, root);
    qvExceptionGuard(__FUNCTION__, "remove attributes", "Unkown exception.", [&] {
        CFSOperations fs;
        fs.removeAttributes(root, IFSOperations::eFSAttributeFlag1);
    });

    emit doSpacesChanged(spaceID);
    m_HistoryFactory.addActiveSpace(spaceID);
    // The main controller shows the details of the space it is told about next; it has no memory
    // of the last one shown yet, so nothing needs forgetting before the signal.
    emit doActivateSpace(spaceID);
}

// Returns true when the action may proceed. Pass 0 when no particular space is concerned: the
// program-wide checks still run, but the space's own transfer switch is not looked at.
bool CCore::checkSpaceOnline(quint32 spaceID)
{
    CGlobalData *global = QV2GlobalData();
    if (global->isVersionExpired()) {
        emit doSystemVersionExpired(true);
        return false;
    }
    if (global->isPasswordWrong()) {
        onSystemPasswordIncorrect(true);
        return false;
    }
    if (!global->isAccountActive()) {
        onSystemAccountNotActive(true);
        return false;
    }
    if (!CIniFileSettings::instance()->getOnlineState()) {
        // Without the GUI nobody answers: no answer is not Yes.
        const int answer = emit doShowMessageBox(tr("Achtung"),
            tr("Quorvex ist im Offline-Modus! Um diese Funktion zu nutzen muss Quorvex mit dem Internet "
               "verbunden sein. \n Moechten Sie in den Online-Modus wechsel?"),
            cActivationQuestionBox, cActivationQuestionButtons);
        // No and Cancel count alike: anything but Yes ends the action.
        if (answer != CCore::eBoxYes)
            return false;
        emit doActnSyncAllSpaceOn();
    }
    // Reached after a Yes above too, so a space switched off by itself can still bring up the
    // second question.
    if (spaceID == 0)
        return true;

    bool enabled = false;
    if (!m_SpaceController->getTransferEnabledForSpace(spaceID, enabled)) {
        // A transfer flag that cannot be read does not block the action; only one known to be off
        // leads to the question.
        QV_LOG_WARNING << "Could not get TransferEnabled " << spaceID;
        return true;
    }
    if (enabled)
        return true;
    const int answer = emit doShowMessageBox(tr("Achtung"),
        tr("Der Space ist im Offline-Modus! Um diese Funktion zu nutzen muss der Space aktiviert sein. \n "
           "Moechten Sie den Space aktivieren?"),
        cActivationQuestionBox, cActivationQuestionButtons);
    if (answer != CCore::eBoxYes)
        return false;
    onTransferStateChange(spaceID, true);
    return true;
}

// The result is stored with a new space as its depot type. 0 means no usable type, and
// createNewSpace gives up on it.
quint32 CCore::getDepotTypeFromTransferUrl(const CTransferUrl2 &url) const
{
    const int type = url.getType();
    QV_LOG_DEBUG << "Depot-Type:" << type;
    switch (type) {
    case CTransferUrl2::eQV1:
        QV_LOG_DEBUG << "Depot-Type: QV1";
        return 1;
    case CTransferUrl2::eQV2:
        QV_LOG_DEBUG << "Depot-Type: QV2";
        return 2;
    case CTransferUrl2::eDAV:
        QV_LOG_DEBUG << "Depot-Type: DAV -" << url.getScheme();
        // WebDAV is the one kind split by scheme: an https address gives 4, an http address gives
        // 3.
        return url.getScheme() == QLatin1String("https") ? 4 : 3;
    case CTransferUrl2::eQVP:
        QV_LOG_DEBUG << "Depot-Type: QVP";
        return 5;
    default:
        QV_LOG_CRITICAL << "invalid depot type" << type;
        qvPrintAssert("false", __FILE__, __LINE__);
        return 0;
    }
}

void CCore::onActivateSpace(quint32 spaceID)
{
    activateSpace(spaceID);
}

// Error 0 leaves no record at all.
void CCore::onActivateBrokenSpace(quint32 spaceID, qint32 error)
{
    // The history keeps the message in its source language and shows it translated.
    QString type;
    QString name;
    QString message;
    switch (error) {
    case 0:
        return;
    case 1:
        type = QStringLiteral("QV2_ERROR_LOGIN");
        name = QStringLiteral("SPACE_ERROR_LOGIN");
        message = CHistoryText::source(CHistoryText::cLoginWrong);
        break;
    case 5:
        type = QStringLiteral("QV2_ERROR_FS");
        name = QStringLiteral("SPACE_ERROR_PARSER");
        message = CHistoryText::source(CHistoryText::cParserOutdated);
        break;
    case 6:
        type = QStringLiteral("QV2_ERROR_FS");
        name = QStringLiteral("SPACE_ERROR_ROOTPATHLOST");
        message = CHistoryText::source(CHistoryText::cFileSystem);
        break;
    case 7:
        type = QStringLiteral("QV2_ERROR_FS");
        name = QStringLiteral("SPACE_ERROR_ROOTPATHINVALID");
        message = CHistoryText::source(CHistoryText::cInitialisation);
        break;
    // A code without its own case, such as 2, is still recorded, with type, name and message left
    // empty.
    default:
        break;
    }
    addSpaceError(spaceID, 0, error, type, name, message, false);
}

void CCore::onSpaceCreating()
{
    // There is no space yet to ask about, hence the 0.
    if (checkSpaceOnline(0))
        emit doOpenSpaceWizard();
}
