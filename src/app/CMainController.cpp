#include "CMainController.h"

#include "CGUIRefreshCycle.h"

#include "QV2DataModules/CSpaceController.h"
#include "QV2DataModules/CSpaceModel.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ReaderWriter/RegServerCom/InvitationInfo.h"
#include "gui/forms/CMainFormBase.h"
#include "threading/LogMessageTemplate.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

CMainController::CMainController(CMainFormBase *form, CFileModelController *fileModelController,
    CSpaceController *spaceController, CUserModelController *userModelController,
    CVersionModelController *versionModelController, CHistoryModelController *historyModelController,
    CGUIFileEventBuffer *guiEventBuffer, CGenerateEvent *eventGenerator)
    : QObject(nullptr)
    , m_Form(form)
    , m_FileModelController(fileModelController)
    , m_SpaceController(spaceController)
    , m_UserModelController(userModelController)
    , m_VersionModelController(versionModelController)
    , m_HistoryModelController(historyModelController)
    , m_GuiEventBuffer(guiEventBuffer)
    , m_EventGenerator(eventGenerator)
{
    registerMetaTypes();
    // The worker modules' notices reach the models in batches, from the buffer's own thread.
    if (m_GuiEventBuffer) {
        m_RefreshCycle = new CGUIRefreshCycle(m_GuiEventBuffer, this);
        m_RefreshCycle->start();
    }
    if (m_Form && m_SpaceController)
        m_Form->setSpaceModel(m_SpaceController->getModel());
}

CMainController::~CMainController()
{
    // The buffer's thread ends before the core deletes the buffer.
    delete m_RefreshCycle;
    m_RefreshCycle = nullptr;
}

void CMainController::registerMetaTypes()
{
    static const bool registered = [] {
        registerInterfacePayloadMetaTypes();
        registerInvitationMetaTypes();
        CNetworkSettings::registerMetaTypes();
        CTransferManager::registerMetaTypes();
        qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
        qRegisterMetaType<QModelIndex>("QModelIndex");
        qRegisterMetaType<QModelIndexList>("QModelIndexList");
        qRegisterMetaType<QList<quint32>>("QList<quint32>");
        qRegisterMetaType<QList<QUrl>>("QList<QUrl>");
        qRegisterMetaType<QList<QString>>("QList<QString>");
        return true;
    }();
    Q_UNUSED(registered)
}

void CMainController::logNotAvailable(const char *what) const
{
    QV_LOG_DEBUG << what << "not available yet";
}

int CMainController::onShowMessageBox(QString title, QString msg, int type, int buttons)
{
    QMessageBox::Icon icon;
    switch (type) {
    case 0:
        icon = QMessageBox::Information;
        break;
    case 1:
        icon = QMessageBox::Warning;
        break;
    case 2:
        icon = QMessageBox::Critical;
        break;
    default:
        QV_LOG_WARNING << "message box of unknown type not shown:" << type;
        return 0;
    }
    QMessageBox box(icon, title, msg, QMessageBox::StandardButtons(buttons));
    box.setObjectName(QStringLiteral("CMainControllerMessageBox"));
    box.setModal(true);
    return box.exec();
}

void CMainController::onShowMessage(quint32 type, QString msg, quint32 spaceId, quint32 interval)
{
    QV_LOG_DEBUG << "tray message not available yet:" << type << msg << spaceId << interval;
    if (m_Form)
        m_Form->setStatusText(msg);
}

QString CMainController::onGetPassword(QString text, bool &ok)
{
    ok = false;
    const QString password
        = QInputDialog::getText(m_Form, tr("Passwort"), text, QLineEdit::Password, QString(), &ok);
    return ok ? password : QString();
}

void CMainController::quit()
{
    QV_LOG_DEBUG << "quit requested by the GUI";
    emit doQuit();
}

void CMainController::onSystemVersionExpired(bool expired)
{
    QV_LOG_DEBUG << "version expired notice not available yet:" << expired;
}

void CMainController::onSystemDeviceNotFound()
{
    QMessageBox box(QMessageBox::Critical, tr("Installation geloescht"),
        tr("Ihre Installation wurde serverseitig geloescht. Bitte starten Sie Quorvex neu, um diese "
           "Installation "
           "neu zu aktivieren!"),
        QMessageBox::Ok);
    box.setObjectName(QStringLiteral("CMainControllerDeviceNotFound"));
    box.setModal(true);
    box.exec();
}

void CMainController::onProxyAuthenticationFailed()
{
    logNotAvailable("proxy authentication notice");
}

void CMainController::onGotDeclination(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msg)
    QV_LOG_DEBUG << "declination notice not available yet:" << invID << msgID;
}

void CMainController::onGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msg)
    QV_LOG_DEBUG << "space deleted on server notice not available yet:" << invID << msgID;
}

void CMainController::onEmailChangeSuccess(QString email)
{
    Q_UNUSED(email)
    logNotAvailable("e-mail change notice");
}

void CMainController::onSpaceDepotStateChanged(
    quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed)
{
    QV_LOG_DEBUG << "depot state not shown yet:" << spaceID << trafficLimit << trafficUsed << depotLimit
                 << depotUsed;
}

void CMainController::onFileEventDelayed(
    quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error)
{
    QV_LOG_DEBUG << "delayed file event not shown yet:" << spaceID << eventType << path << name << int(error);
}

void CMainController::onSpaceDeleted(quint32 spaceID)
{
    QV_LOG_DEBUG << "space deleted notice not available yet:" << spaceID;
}

void CMainController::onTestFailed(QString message)
{
    QV_LOG_DEBUG << "test failed notice not available yet:" << message;
}

void CMainController::onServerUnsafe(QString message)
{
    QV_LOG_DEBUG << "server unsafe notice not available yet:" << message;
}

void CMainController::onServerIncompatible(QString message)
{
    QV_LOG_DEBUG << "server incompatible notice not available yet:" << message;
}

void CMainController::onFileDelayed(quint32 spaceID, QString path, QString name, quint32 reason)
{
    QV_LOG_DEBUG << "delayed file not shown yet:" << spaceID << path << name << reason;
}

void CMainController::onFileUnDelayed(quint32 spaceID, QString path, QString name, quint32 reason)
{
    QV_LOG_DEBUG << "undelayed file not shown yet:" << spaceID << path << name << reason;
}

void CMainController::onPathInvalid(quint32 spaceID, QString path, QString name)
{
    QV_LOG_DEBUG << "invalid path notice not available yet:" << spaceID << path << name;
}

void CMainController::onSystemNoNewMessagesOnServer()
{
    logNotAvailable("no new messages notice");
}

void CMainController::onSpaceRootPathChanged(
    quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath)
{
    QV_LOG_DEBUG << "space root change notice not available yet:" << spaceID << newSpaceRootPath
                 << oldSpaceRootPath;
}

void CMainController::onInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath)
{
    QV_LOG_DEBUG << "invalid space root notice not available yet:" << spaceID << spaceRootPath;
}

void CMainController::onShowNoDataForRestoreOnServer(quint32 spaceID)
{
    QV_LOG_DEBUG << "no data for restore notice not available yet:" << spaceID;
}

void CMainController::onSpaceCreating()
{
    logNotAvailable("space wizard");
}

void CMainController::onInviteMembers(bool rightSite, QString spaceName, quint32 spaceID)
{
    QV_LOG_DEBUG << "member wizard not available yet:" << rightSite << spaceName << spaceID;
}

void CMainController::onGetDeleteSettings(quint32 spaceID, QString spaceName, bool online)
{
    QV_LOG_DEBUG << "delete settings dialog not available yet:" << spaceID << spaceName << online;
}

bool CMainController::onGetDeleteLocallySettings(quint32 spaceID, QString spaceName, bool &delInFS)
{
    QV_LOG_DEBUG << "delete locally dialog not available yet, answered as cancelled:" << spaceID << spaceName;
    delInFS = false;
    return false;
}

void CMainController::onRecoverSpace(quint32 spaceID, QString spaceName)
{
    QV_LOG_DEBUG << "recover space dialog not available yet:" << spaceID << spaceName;
}

void CMainController::onGotInvitation()
{
    logNotAvailable("invitation notice");
}

void CMainController::onLocalUserRightsChanged(quint32 spaceID, quint32 newRights)
{
    QV_LOG_DEBUG << "rights change notice not available yet:" << spaceID << newRights;
}

void CMainController::onShowVersionDownload(QModelIndex index)
{
    QV_LOG_DEBUG << "version download view not available yet:" << index.row();
}

void CMainController::onShowKickMessage(quint32 spaceID, QString userName, QString spaceName)
{
    QV_LOG_DEBUG << "kick notice not available yet:" << spaceID << userName << spaceName;
}

int CMainController::onShowPublishDialog(
    QString spaceName, QString fileName, QString details, QString &message, bool readOnly)
{
    Q_UNUSED(details)
    Q_UNUSED(message)
    QV_LOG_DEBUG << "publish dialog not available yet, answered as cancelled:" << spaceName << fileName
                 << readOnly;
    return QDialog::Rejected;
}

int CMainController::onShowAddCommentDialog(
    QString spaceName, QList<QString> &users, QString &message, bool readOnly)
{
    Q_UNUSED(users)
    Q_UNUSED(message)
    QV_LOG_DEBUG << "comment dialog not available yet, answered as cancelled:" << spaceName << readOnly;
    return QDialog::Rejected;
}

int CMainController::onShowVersionCommentDialog(
    QString spaceName, QString fileName, QList<QString> &users, QString &message, bool readOnly)
{
    Q_UNUSED(users)
    Q_UNUSED(message)
    QV_LOG_DEBUG << "version comment dialog not available yet, answered as cancelled:" << spaceName
                 << fileName << readOnly;
    return QDialog::Rejected;
}

void CMainController::onShowLeaveMessage(quint32 spaceID, QString userName, QString spaceName)
{
    QV_LOG_DEBUG << "leave notice not available yet:" << spaceID << userName << spaceName;
}

void CMainController::onShowOfflineWarning()
{
    logNotAvailable("offline warning");
}

void CMainController::onShowSpaceStatusInfo(QString spaceName, QString depotState)
{
    QV_LOG_DEBUG << "space status info not available yet:" << spaceName << depotState;
}

void CMainController::onGUISpaceReset()
{
    logNotAvailable("space view reset");
}

void CMainController::createUserKickedDialog(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msg)
    QV_LOG_DEBUG << "user kicked dialog not available yet:" << invID << msgID;
}

void CMainController::onUpdateAvailable()
{
    logNotAvailable("update notice");
}

QString CMainController::onSelectPSS()
{
    QV_LOG_DEBUG << "space access file selection not available yet, answered as cancelled";
    return QString();
}

void CMainController::onDataBySpaceID(quint32 spaceID)
{
    QV_LOG_DEBUG << "space view not available yet:" << spaceID;
}

void CMainController::onNotificationThreadResult(qint32 result, QString message)
{
    QV_LOG_DEBUG << "notification result not shown yet:" << result << message;
}
