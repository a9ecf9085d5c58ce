// The GUI, network and registration-server neighbours of the start-up and the
// core: what those two rely on of them.

#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "QV2Interfaces/IGuiNotificationProducer.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "RegClientSupport.h"
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CInvitationSender.h"
#include "RegServerCom/CInvitationSenderThread.h"
#include "RegServerCom/InvitationInfo.h"
#include "RegistrationWizard/RegWizard.h"
#include "RegistrationWizard/RegWizardConclusionPage.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "app/CMainController.h"
#include "app/CTranslator.h"
#include "core/CGUIFileEventBuffer.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CQV2SplashScreen.h"
#include "misc/CPrototypeFactory.h"
#include "threading/CException.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QMetaMethod>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// What a modal message box looked like when it came up, and which button closed it.
struct SeenBox
{
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    bool hasDefault = true;
};

// Closes the next modal message box with `press` once the event loop runs it.
void closeNextBox(SeenBox *seen, QMessageBox::StandardButton press)
{
    QTimer::singleShot(0, [seen, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->shown = true;
        seen->icon = box->icon();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->buttons = box->standardButtons();
        seen->hasDefault = box->defaultButton() != nullptr;
        if (QAbstractButton *button = box->button(press))
            button->click();
        else
            box->reject();
    });
}

const QMetaObject *metaObjectOf(const QByteArray &name)
{
    static const QHash<QByteArray, const QMetaObject *> classes = {
        {"CMainController", &CMainController::staticMetaObject},
        {"CGUIFileEventBuffer", &CGUIFileEventBuffer::staticMetaObject},
        {"CFileModelController", &CFileModelController::staticMetaObject},
        {"CVersionModelController", &CVersionModelController::staticMetaObject},
        {"CUserModelController", &CUserModelController::staticMetaObject},
        {"CHistoryModelController", &CHistoryModelController::staticMetaObject},
        {"CHistoryModel", &CHistoryModel::staticMetaObject},
        {"CTreeModelFiles", &CTreeModelFiles::staticMetaObject},
        {"CInvitationSender", &CInvitationSender::staticMetaObject},
        {"CQV2SplashScreen", &CQV2SplashScreen::staticMetaObject},
        {"RegWizardConclusionPage", &RegWizardConclusionPage::staticMetaObject},
        {"RegWizard", &RegWizard::staticMetaObject},
        {"AProtocol", &AProtocol::staticMetaObject},
    };
    return classes.value(name);
}

struct MethodRow
{
    const char *className;
    QMetaMethod::MethodType type;
    const char *signature;
};

// Every signal and slot the start-up, the core and the registration-server relay connect on these
// classes, by the signature they connect with.
const MethodRow cConnectedMethods[] = {
    {"CFileModelController", QMetaMethod::Signal, "doAddExternalFileOrFolder(QList<QUrl>,quint32,quint32)"},
    {"CFileModelController", QMetaMethod::Signal, "doAddIgnoreSpace(quint32)"},
    {"CFileModelController", QMetaMethod::Signal, "doAddInternalFileOrFolder(QList<QUrl>,quint32,quint32)"},
    {"CFileModelController", QMetaMethod::Signal, "doChangedTransferEnabled(quint32,bool)"},
    {"CFileModelController", QMetaMethod::Signal, "doDeleteSpace(quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doDeleteSpaceLocaly(quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doDownloadVersionsBulk(quint32,bool)"},
    {"CFileModelController", QMetaMethod::Signal, "doFileDownload(quint32,quint32,quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doFileOpenWith(quint32,quint32,quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doInvitation(quint32,bool,bool)"},
    {"CFileModelController", QMetaMethod::Signal, "doLeaveSpace(quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doOpenFile(quint32,quint32,quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doPublishVersion(quint32,quint32,QString,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doRecoverSpace(quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doRemoveIgnoreSpace(quint32)"},
    {"CFileModelController", QMetaMethod::Signal, "doScannForSelected(quint32)"},
    {"CFileModelController", QMetaMethod::Signal, "doSendEMail(quint32,QString)"},
    {"CFileModelController", QMetaMethod::Signal, "doShowFilePath(QString,quint32)"},
    {"CFileModelController", QMetaMethod::Signal, "doShowVersionDetails(quint32,quint32,QString)"},
    {"CFileModelController", QMetaMethod::Slot, "onPublishVersion()"},
    {"CFileModelController", QMetaMethod::Slot, "onRefreshDBPathInfo(quint32,QString)"},
    {"CFileModelController", QMetaMethod::Slot, "onRefreshTrashedFiles(quint32,int,quint64)"},
    {"CFileModelController", QMetaMethod::Slot, "onSendSpaceEMail()"},
    {"CFileModelController", QMetaMethod::Slot, "onShowVersionDetails()"},
    {"CFileModelController", QMetaMethod::Slot, "onSpaceAdded(quint32)"},
    {"CFileModelController", QMetaMethod::Slot, "onSpaceDeleted(quint32)"},
    {"CFileModelController", QMetaMethod::Slot, "onUpdateSpace(quint32)"},
    {"CGUIFileEventBuffer", QMetaMethod::Signal, "doRefreshForModel(quint32,QString)"},
    {"CGUIFileEventBuffer", QMetaMethod::Signal, "doRefreshForVersionModel(quint32,QString)"},
    {"CGUIFileEventBuffer", QMetaMethod::Signal, "doRefreshTrash(quint32,int,quint64)"},
    {"CGUIFileEventBuffer", QMetaMethod::Slot, "onSetTransferProgress(QString,qint64,qint64,qint64)"},
    {"CGUIFileEventBuffer", QMetaMethod::Slot, "onShowInBrowser(QString)"},
    {"CGUIFileEventBuffer", QMetaMethod::Slot,
        "onTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)"},
    {"CHistoryModel", QMetaMethod::Signal, "doShowInFileSystem(quint32,quint32,bool)"},
    {"CHistoryModelController", QMetaMethod::Signal, "doMessageCountChanged(quint32)"},
    {"CHistoryModelController", QMetaMethod::Signal, "doShowInDownload(QModelIndex)"},
    {"CHistoryModelController", QMetaMethod::Signal, "doShowInFileSystem(quint32,quint32,bool)"},
    {"CHistoryModelController", QMetaMethod::Slot, "onRemoveTransferEntry(QString)"},
    {"CMainController", QMetaMethod::Signal, "doAbortTransfers()"},
    {"CMainController", QMetaMethod::Signal, "doAcceptMessage(InvitationInfo*,QString)"},
    {"CMainController", QMetaMethod::Signal, "doActnSyncAllSpaceOn()"},
    {"CMainController", QMetaMethod::Signal,
        "doAddComment(quint32,quint32,QString,QString,QStringList,QString)"},
    {"CMainController", QMetaMethod::Signal, "doCopyFileFolder()"},
    {"CMainController", QMetaMethod::Signal, "doCopyFiles(QList<QString>,quint32,QString,QString,QString)"},
    {"CMainController", QMetaMethod::Signal,
        "doCreateNewSpace(QString,bool,QString,bool,quint32&,bool,bool)"},
    {"CMainController", QMetaMethod::Signal, "doDeleteFileFinally(quint32,quint32)"},
    {"CMainController", QMetaMethod::Signal, "doDeleteInvitation(quint32)"},
    {"CMainController", QMetaMethod::Signal, "doDeleteSpaceLeave(quint32,bool,bool,bool)"},
    {"CMainController", QMetaMethod::Signal, "doDeleteSpaceOnServer(quint32,bool,bool,bool)"},
    {"CMainController", QMetaMethod::Signal, "doDeleteUser()"},
    {"CMainController", QMetaMethod::Signal,
        "doDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::"
        "TAuthentication,quint32)"},
    {"CMainController", QMetaMethod::Signal, "doEMailChangeFinished(qint32)"},
    {"CMainController", QMetaMethod::Signal, "doEditProfile(quint32,quint32,QMap<QString,QVariant>)"},
    {"CMainController", QMetaMethod::Signal, "doEmptyTrashFiles(quint32,QList<quint32>)"},
    {"CMainController", QMetaMethod::Signal, "doEventInFinished(quint32)"},
    {"CMainController", QMetaMethod::Signal, "doEventOutStarted(quint32)"},
    {"CMainController", QMetaMethod::Signal, "doFileDeleteLocally()"},
    {"CMainController", QMetaMethod::Signal, "doFileSelectedInTreeView(quint32,quint32,quint32)"},
    {"CMainController", QMetaMethod::Signal, "doForceArchiveJob(quint32,QString,QString,quint32)"},
    {"CMainController", QMetaMethod::Signal, "doHistoryDeleteSelected(QList<quint32>)"},
    {"CMainController", QMetaMethod::Signal, "doHistoryPatternChanged(QString,quint32)"},
    {"CMainController", QMetaMethod::Signal, "doInviteMembers(bool)"},
    {"CMainController", QMetaMethod::Signal, "doMessageCountChanged(quint32)"},
    {"CMainController", QMetaMethod::Signal, "doMessageSearchAll()"},
    {"CMainController", QMetaMethod::Signal, "doMessageSearchDownload()"},
    {"CMainController", QMetaMethod::Signal, "doMessageSearchError()"},
    {"CMainController", QMetaMethod::Signal, "doMessageSearchMsgTxt()"},
    {"CMainController", QMetaMethod::Signal, "doMessageSearchSpace()"},
    {"CMainController", QMetaMethod::Signal, "doMessageSearchUpload()"},
    {"CMainController", QMetaMethod::Signal, "doMessageSearchUser()"},
    {"CMainController", QMetaMethod::Signal, "doNewEMail(QString)"},
    {"CMainController", QMetaMethod::Signal, "doNewEventForHistory(AEvent*)"},
    {"CMainController", QMetaMethod::Signal, "doOne2OneSupport()"},
    {"CMainController", QMetaMethod::Signal, "doPasteFileFolder()"},
    {"CMainController", QMetaMethod::Signal, "doPublishVersion()"},
    {"CMainController", QMetaMethod::Signal, "doQuit()"},
    {"CMainController", QMetaMethod::Signal, "doRWTransferCounts(quint32,quint32)"},
    {"CMainController", QMetaMethod::Signal, "doRecoverSpace(QString,bool)"},
    {"CMainController", QMetaMethod::Signal, "doRecoverSpaceByPSS(QString,bool)"},
    {"CMainController", QMetaMethod::Signal, "doRefuseMessage(InvitationInfo*)"},
    {"CMainController", QMetaMethod::Signal, "doSendInvitationPollNowToThread(bool)"},
    {"CMainController", QMetaMethod::Signal, "doSendInvitationToThread(CInvitationData)"},
    {"CMainController", QMetaMethod::Signal, "doSendSpaceEMail()"},
    {"CMainController", QMetaMethod::Signal, "doSetRight(CRightMap::ERightFlags,QModelIndexList)"},
    {"CMainController", QMetaMethod::Signal, "doSetTransferProgress(QString,qint64,qint64,qint64)"},
    {"CMainController", QMetaMethod::Signal, "doShowInFileSystem(quint32,quint32,bool)"},
    {"CMainController", QMetaMethod::Signal, "doShowRecoverSpace(QString)"},
    {"CMainController", QMetaMethod::Signal, "doShowVersionDetails()"},
    {"CMainController", QMetaMethod::Signal, "doSpaceCreating()"},
    {"CMainController", QMetaMethod::Signal, "doSpaceDeletedOnServer(quint32,bool,bool)"},
    {"CMainController", QMetaMethod::Signal, "doStopSyncOnFailure(bool,bool)"},
    {"CMainController", QMetaMethod::Signal, "doTransferCounts(quint32,quint32)"},
    {"CMainController", QMetaMethod::Signal,
        "doTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)"},
    {"CMainController", QMetaMethod::Signal, "doUnPublishVersion(quint32,quint32,quint32,QString,bool)"},
    {"CMainController", QMetaMethod::Signal, "doUpdateEventInProgress(quint32)"},
    {"CMainController", QMetaMethod::Signal, "doUpdateEventOutProgress(quint32)"},
    {"CMainController", QMetaMethod::Signal, "doUserSpaceChanged(quint32)"},
    {"CMainController", QMetaMethod::Signal, "giveRightForSpace(quint32,CRightMap::ERightFlags)"},
    {"CMainController", QMetaMethod::Signal, "kickMember(QModelIndexList)"},
    {"CMainController", QMetaMethod::Signal, "messageDeleteAll()"},
    {"CMainController", QMetaMethod::Signal, "messageMarkAllAsRead()"},
    {"CMainController", QMetaMethod::Signal, "spaceDeletedForUsers()"},
    {"CMainController", QMetaMethod::Slot, "createUserKickedDialog(quint32,quint32,QString)"},
    {"CMainController", QMetaMethod::Slot, "onDataBySpaceID(quint32)"},
    {"CMainController", QMetaMethod::Slot, "onEmailChangeSuccess(QString)"},
    {"CMainController", QMetaMethod::Slot, "onFileDelayed(quint32,QString,QString,quint32)"},
    {"CMainController", QMetaMethod::Slot,
        "onFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)"},
    {"CMainController", QMetaMethod::Slot, "onFileUnDelayed(quint32,QString,QString,quint32)"},
    {"CMainController", QMetaMethod::Slot, "onGUISpaceReset()"},
    {"CMainController", QMetaMethod::Slot, "onGetDeleteLocallySettings(quint32,QString,bool&)"},
    {"CMainController", QMetaMethod::Slot, "onGetDeleteSettings(quint32,QString,bool)"},
    {"CMainController", QMetaMethod::Slot, "onGetPassword(QString,bool&)"},
    {"CMainController", QMetaMethod::Slot, "onGotDeclination(quint32,quint32,QString)"},
    {"CMainController", QMetaMethod::Slot, "onGotInvitation()"},
    {"CMainController", QMetaMethod::Slot, "onGotSpaceOnServerDeleted(quint32,quint32,QString)"},
    {"CMainController", QMetaMethod::Slot, "onInvalidSpaceRootPath(quint32,QString)"},
    {"CMainController", QMetaMethod::Slot, "onInviteMembers(bool,QString,quint32)"},
    {"CMainController", QMetaMethod::Slot, "onLocalUserRightsChanged(quint32,quint32)"},
    {"CMainController", QMetaMethod::Slot, "onNotificationThreadResult(qint32,QString)"},
    {"CMainController", QMetaMethod::Slot, "onPathInvalid(quint32,QString,QString)"},
    {"CMainController", QMetaMethod::Slot, "onProxyAuthenticationFailed()"},
    {"CMainController", QMetaMethod::Slot, "onRecoverSpace(quint32,QString)"},
    {"CMainController", QMetaMethod::Slot, "onSelectPSS()"},
    {"CMainController", QMetaMethod::Slot, "onServerIncompatible(QString)"},
    {"CMainController", QMetaMethod::Slot, "onServerUnsafe(QString)"},
    {"CMainController", QMetaMethod::Slot, "onShowAddCommentDialog(QString,QList<QString>&,QString&,bool)"},
    {"CMainController", QMetaMethod::Slot, "onShowKickMessage(quint32,QString,QString)"},
    {"CMainController", QMetaMethod::Slot, "onShowLeaveMessage(quint32,QString,QString)"},
    {"CMainController", QMetaMethod::Slot, "onShowMessage(quint32,QString,quint32,quint32)"},
    {"CMainController", QMetaMethod::Slot, "onShowMessageBox(QString,QString,int,int)"},
    {"CMainController", QMetaMethod::Slot, "onShowNoDataForRestoreOnServer(quint32)"},
    {"CMainController", QMetaMethod::Slot, "onShowOfflineWarning()"},
    {"CMainController", QMetaMethod::Slot, "onShowPublishDialog(QString,QString,QString,QString&,bool)"},
    {"CMainController", QMetaMethod::Slot, "onShowSpaceStatusInfo(QString,QString)"},
    {"CMainController", QMetaMethod::Slot,
        "onShowVersionCommentDialog(QString,QString,QList<QString>&,QString&,bool)"},
    {"CMainController", QMetaMethod::Slot, "onShowVersionDownload(QModelIndex)"},
    {"CMainController", QMetaMethod::Slot, "onSpaceCreating()"},
    {"CMainController", QMetaMethod::Slot, "onSpaceDeleted(quint32)"},
    {"CMainController", QMetaMethod::Slot,
        "onSpaceDepotStateChanged(quint32,quint64,quint64,quint64,quint64)"},
    {"CMainController", QMetaMethod::Slot, "onSpaceRootPathChanged(quint32,QString,QString)"},
    {"CMainController", QMetaMethod::Slot, "onSystemDeviceNotFound()"},
    {"CMainController", QMetaMethod::Slot, "onSystemNoNewMessagesOnServer()"},
    {"CMainController", QMetaMethod::Slot, "onSystemVersionExpired(bool)"},
    {"CMainController", QMetaMethod::Slot, "onTestFailed(QString)"},
    {"CMainController", QMetaMethod::Slot, "onUpdateAvailable()"},
    {"CMainController", QMetaMethod::Slot, "quit()"},
    {"CTreeModelFiles", QMetaMethod::Slot, "onRefresh(quint32)"},
    {"CTreeModelFiles", QMetaMethod::Slot, "onShowInFileSystem(quint32,quint32,bool)"},
    {"CVersionModelController", QMetaMethod::Signal,
        "doUnPublishVersion(quint32,quint32,quint32,QString,bool)"},
    {"CVersionModelController", QMetaMethod::Signal, "doVersionDownload(quint32,quint32,quint32,QString)"},
    {"CVersionModelController", QMetaMethod::Signal, "doVersionOpen(quint32,quint32,quint32,QString)"},
    {"CVersionModelController", QMetaMethod::Signal, "doVersionOpenWith(quint32,quint32,quint32,QString)"},
    {"CVersionModelController", QMetaMethod::Slot, "onUpdateVersionsByPath(quint32,QString)"},
    {"CFileModelController", QMetaMethod::Slot, "onInitModel()"},
    {"CUserModelController", QMetaMethod::Slot, "onInitModel()"},
    {"CHistoryModel", QMetaMethod::Slot, "onSendMessageCount()"},
    {"CHistoryModel", QMetaMethod::Signal, "doMessageCountChanged(quint32)"},
    {"CGUIFileEventBuffer", QMetaMethod::Slot, "onRefreshDBPathInfo(quint32,QString)"},
    {"CGUIFileEventBuffer", QMetaMethod::Slot, "onEventInStarted(quint32)"},
    {"CGUIFileEventBuffer", QMetaMethod::Slot, "onEventOutFinishedTotally(quint32)"},
    {"CQV2SplashScreen", QMetaMethod::Slot, "onShowMessage(QString)"},
    {"RegWizardConclusionPage", QMetaMethod::Slot, "onStartQVChanged(int)"},
    {"RegWizard", QMetaMethod::Slot, "cancelRegistration()"},
    {"AProtocol", QMetaMethod::Signal, "doDownloadComplete(ITransferData*)"},
    {"AProtocol", QMetaMethod::Signal, "doLoginSuccessful(ITransferData*)"},
    {"CInvitationSender", QMetaMethod::Slot, "onSendInvitation(CInvitationData)"},
    {"CInvitationSender", QMetaMethod::Slot, "onSendNotificationEMail(quint32,quint32)"},
    {"CInvitationSender", QMetaMethod::Slot, "onSendUserKicked(CInvitationData,bool)"},
    {"CInvitationSender", QMetaMethod::Slot,
        "onSendDepotDataChanged(quint32,quint32,quint32,QString,QString,QString,CNetworkSettings::"
        "TAuthentication,"
        "quint32)"},
    {"CInvitationSender", QMetaMethod::Slot, "onSendSpaceDeleted(QString,quint32,QString,QString)"},
    {"CInvitationSender", QMetaMethod::Slot, "onDeleteInvitation(quint32)"},
    {"CInvitationSender", QMetaMethod::Slot, "onRefuseInvitation(InvitationInfo*)"},
    {"CInvitationSender", QMetaMethod::Slot, "onPutOnHoldInvitation(InvitationInfo*)"},
    {"CInvitationSender", QMetaMethod::Slot, "onNewEmailInThread(QString)"},
    {"CInvitationSender", QMetaMethod::Signal,
        "doSendInvitationResult(bool,EInvitationType,QString,QString,quint32,CRightMap::ERightFlags,QString,"
        "quint32,QString)"},
    {"CInvitationSender", QMetaMethod::Signal, "doSendNotificationResult(qint32,QString)"},
    {"CInvitationSender", QMetaMethod::Signal, "doEmailChangeResult(qint32)"},
};

// A worker module's side of the GUI notifications, as the archiver and the synchroniser have it.
class TestGuiNotifier : public QObject, public IGuiNotificationProducer
{
    Q_OBJECT

public:
    QObject *getIGuiNotificationProducer() const override { return const_cast<TestGuiNotifier *>(this); }

signals:
    void refreshDBPathInfo(quint32 spaceID, QString path);
    void doUpdateVersionsByPath(quint32 spaceID, QString path);
    void refreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void conflictDetected(quint32 spaceID, QString path, QString name);
    void nameCollisionDetected(quint32 spaceID, QString path, QString name);
    void eventInStarted(quint32 eventType);
    void eventInFinished(quint32 eventType);
    void eventOutStarted(quint32 eventType);
    void eventOutFinished(quint32 eventType);
};

} // namespace

class tst_GuiNeighbours : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void connectedMethodsExist();

    void mainFormIsCreatedOffscreen();
    void messageBoxTypes_data();
    void messageBoxTypes();
    void deviceNotFoundNotice();
    void quitAsksTheCore();
    void splashShowsStepText();

    void transferUrlParsing_data();
    void transferUrlParsing();
    void balanceUrl();
    void credentialsStayOutOfLogText();
    void protocolFactory();

    void networkSettingsFromSettings_data();
    void networkSettingsFromSettings();

    void invitationRecordsAreValues();
    void invitationSenderThreadRunsAndStops();

    void guiEventBufferPassesRefreshesOn();
    void historyControllerCountAndProxy();
    void translatorSuppliesMenuTexts();
    void startImageIsThere();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void tst_GuiNeighbours::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    CMainController::registerMetaTypes();
    AProtocol::registerMetaTypes();
}

void tst_GuiNeighbours::connectedMethodsExist()
{
    for (const MethodRow &row : cConnectedMethods) {
        const QMetaObject *meta = metaObjectOf(row.className);
        QVERIFY2(meta, row.className);
        const QByteArray signature = QMetaObject::normalizedSignature(row.signature);
        const int index = meta->indexOfMethod(signature.constData());
        QVERIFY2(index >= 0,
            qPrintable(QStringLiteral("%1::%2 missing")
                           .arg(QLatin1String(row.className), QLatin1String(signature))));
        QVERIFY2(meta->method(index).methodType() == row.type,
            qPrintable(QStringLiteral("%1::%2 of the wrong kind")
                           .arg(QLatin1String(row.className), QLatin1String(signature))));
    }
}

void tst_GuiNeighbours::mainFormIsCreatedOffscreen()
{
    std::unique_ptr<CMainFormBase> form(CMainFormBase::getMainForm());
    QVERIFY(form);
    QVERIFY(qobject_cast<QMainWindow *>(form.get()));
    QVERIFY(form->windowTitle().startsWith(QStringLiteral("Quorvex - ")));
    QCOMPARE(form->objectName(), QStringLiteral("frmQuorvexMain"));

    form->onChangeStatusbarText(QStringLiteral("ready"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->getStatusText(), QStringLiteral("ready"));
    QCOMPARE(form->form().stckdWidgetTopViews->currentIndex(), 0);
}

void tst_GuiNeighbours::messageBoxTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("answer");

    const int pressed = QMessageBox::Cancel;
    QTest::newRow("information") << 0 << true << int(QMessageBox::Information) << pressed;
    QTest::newRow("warning") << 1 << true << int(QMessageBox::Warning) << pressed;
    QTest::newRow("critical") << 2 << true << int(QMessageBox::Critical) << pressed;
    QTest::newRow("unknown type") << 3 << false << int(QMessageBox::NoIcon) << 0;
    QTest::newRow("negative type") << -1 << false << int(QMessageBox::NoIcon) << 0;
}

void tst_GuiNeighbours::messageBoxTypes()
{
    QFETCH(int, type);
    QFETCH(bool, shown);
    QFETCH(int, icon);
    QFETCH(int, answer);

    CMainController controller(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const int buttons = QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Help;
    SeenBox seen;
    if (shown)
        closeNextBox(&seen, QMessageBox::Cancel);
    const int result
        = controller.onShowMessageBox(QStringLiteral("Title"), QStringLiteral("Text"), type, buttons);

    QCOMPARE(result, answer);
    QCOMPARE(seen.shown, shown);
    if (shown) {
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.title, QStringLiteral("Title"));
        QCOMPARE(seen.text, QStringLiteral("Text"));
        QCOMPARE(int(seen.buttons), buttons);
        QVERIFY(!seen.hasDefault);
    }
}

void tst_GuiNeighbours::deviceNotFoundNotice()
{
    CMainController controller(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SeenBox seen;
    closeNextBox(&seen, QMessageBox::Ok);
    controller.onSystemDeviceNotFound();

    QVERIFY(seen.shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QStringLiteral("Installation geloescht"));
    QCOMPARE(seen.text,
        QStringLiteral(
            "Ihre Installation wurde serverseitig geloescht. Bitte starten Sie Quorvex neu, um diese "
            "Installation neu zu aktivieren!"));
    QCOMPARE(int(seen.buttons), int(QMessageBox::Ok));
}

void tst_GuiNeighbours::quitAsksTheCore()
{
    CMainController controller(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    QSignalSpy quit(&controller, &CMainController::doQuit);
    controller.quit();
    QCOMPARE(quit.count(), 1);
}

void tst_GuiNeighbours::splashShowsStepText()
{
    const QPixmap image = CQuorvexIcons::instance()->getPixmap(Icons::CIconProvider::eBackgroundStart);
    CQV2SplashScreen splash(nullptr, image);
    splash.showSplash();
    QVERIFY(splash.isVisible());
    splash.onShowMessage(QStringLiteral("\tStarte Datenbank...\n"));
    QVERIFY(splash.lastMessage().endsWith(QStringLiteral("\tStarte Datenbank...\n")));
    QVERIFY(splash.lastMessage().startsWith(QLatin1Char(' ')));
    QCOMPARE(splash.message(), splash.lastMessage());
}

void tst_GuiNeighbours::transferUrlParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("logical");
    QTest::addColumn<QString>("password");

    QTest::newRow("own protocol") << "QV2://user:secret@host.example:8080/space/a" << true
                                  << int(CTransferUrl2::eQV2) << "http"
                                  << "qv2"
                                  << "secret";
    QTest::newRow("webdav") << "dav://user:pw@dav.example/dav/space" << true << int(CTransferUrl2::eDAV)
                            << "http"
                            << "dav"
                            << "pw";
    QTest::newRow("webdav over tls") << "davs://user:pw@dav.example/dav/space" << true
                                     << int(CTransferUrl2::eDAV) << "https"
                                     << "davs"
                                     << "pw";
    QTest::newRow("personal server") << "qvp://u:p@home.example/x" << true << int(CTransferUrl2::eQVP)
                                     << "http"
                                     << "qvp"
                                     << "p";
    QTest::newRow("plain https") << "https://reg.example/kvas/" << true << int(CTransferUrl2::eQV1) << "https"
                                 << "https"
                                 << "";
    QTest::newRow("unknown scheme") << "ftp://files.example/x" << true << int(CTransferUrl2::eUnknown)
                                    << "ftp"
                                    << "ftp"
                                    << "";
    QTest::newRow("password QUrl refuses")
        << "dav://user:pa ss#1@dav.example/dav/space" << true << int(CTransferUrl2::eDAV) << "http"
        << "dav"
        << "pa ss#1";
    QTest::newRow("empty") << "" << false << int(CTransferUrl2::eUnknown) << ""
                           << ""
                           << "";
    QTest::newRow("no address") << "not a url" << false << int(CTransferUrl2::eUnknown) << ""
                                << ""
                                << "";
}

void tst_GuiNeighbours::transferUrlParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, type);
    QFETCH(QString, scheme);
    QFETCH(QString, logical);
    QFETCH(QString, password);

    CTransferUrl2 url;
    url.setUrl(text);
    QCOMPARE(url.isValid(), valid);
    QCOMPARE(url.getType(), type);
    QCOMPARE(url.getScheme(), scheme);
    QCOMPARE(url.getPassword(), password);
    if (type != CTransferUrl2::eUnknown)
        QCOMPARE(url.getLogicalProtocol(), logical);
    // The core refuses a WebDAV address for the own protocol's login.
    QCOMPARE(
        url.getType() == CTransferUrl2::eDAV, text.startsWith(QLatin1String("dav"), Qt::CaseInsensitive));
}

void tst_GuiNeighbours::balanceUrl()
{
    const CTransferUrl2 url = CTransferUrl2::mkBalanceUrl(3, 4711);
    QVERIFY(url.isValid());
    QCOMPARE(url.getType(), int(CTransferUrl2::eQV1));
    QCOMPARE(url.getScheme(), QStringLiteral("https"));
    QCOMPARE(url.getHost(), QLatin1String(CTransferUrl2::cBalanceHost));
    QCOMPARE(url.getUrl().path(), QStringLiteral("/balance/server.xml"));
    const QUrlQuery query(url.getUrl());
    QCOMPARE(query.queryItems(),
        (QList<QPair<QString, QString>> {
            {QStringLiteral("c"), QStringLiteral("3")}, {QStringLiteral("d"), QStringLiteral("4711")}}));
    QCOMPARE(url.getQueryItem(QStringLiteral("d")).second, QStringLiteral("4711"));

    // Setting an item again replaces it.
    CTransferUrl2 again(url);
    again.setQueryItem(QStringLiteral("c"), QStringLiteral("4"));
    QCOMPARE(QUrlQuery(again.getUrl()).queryItemValue(QStringLiteral("c")), QStringLiteral("4"));
    QCOMPARE(QUrlQuery(again.getUrl()).allQueryItemValues(QStringLiteral("c")).size(), 1);
}

void tst_GuiNeighbours::credentialsStayOutOfLogText()
{
    const CTransferUrl2 url(QStringLiteral("qv2://user:topsecret@host.example/space"));
    QString text;
    QDebug(&text) << url;
    QVERIFY(!text.contains(QLatin1String("topsecret")));
    QVERIFY(text.contains(QLatin1String("host.example")));
    QVERIFY(!url.toLogString().contains(QLatin1String("topsecret")));
}

void tst_GuiNeighbours::protocolFactory()
{
    CPrototypeFactory<AProtocol, false> *factory = CPrototypeFactory<AProtocol, false>::instance();
    std::unique_ptr<AProtocol> http(factory->make(0));
    QVERIFY(http);
    QCOMPARE(http->getPrototypeType(), 0);
    QVERIFY(!http->isDAV());
    // The WebDAV protocols under ids 1 and 2; unknown ids give nothing.
    std::unique_ptr<AProtocol> dav(factory->make(1));
    std::unique_ptr<AProtocol> davs(factory->make(2));
    QVERIFY(dav && dav->isDAV() && dav->getPrototypeType() == 1);
    QVERIFY(davs && davs->isDAV() && davs->getPrototypeType() == 2);
    QVERIFY(!factory->make(99));

    // A request the protocol refuses (a depot request without its restore id) sends nothing:
    // the refusal arrives from the event loop, after the call has returned, and the data it was
    // given goes with the protocol.
    const int liveBefore = IGuardedEmit::liveObjects();
    QSignalSpy complete(http.get(), &AProtocol::doDownloadComplete);
    QSignalSpy refused(http.get(), &AProtocol::doInternalError);
    auto *data = new CHostServerTransferData;
    data->setData(QByteArrayLiteral("x"));
    QPointer<AProtocol> guard(http.get());
    http->del(CTransferUrl2(QStringLiteral("qv2://u:p@h/space")), data);
    QCOMPARE(refused.count(), 0);
    QTRY_COMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).value<AProtocol::TInternalErrorType>(), AProtocol::eBadRequest);
    QCOMPARE(complete.count(), 0);
    QVERIFY(guard);
    http.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), liveBefore);
}

void tst_GuiNeighbours::networkSettingsFromSettings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("applicationProxyType");
    QTest::addColumn<bool>("automatic");

    QTest::newRow("manual http proxy")
        << int(QNetworkProxy::HttpProxy) << int(QNetworkProxy::HttpProxy) << false;
    QTest::newRow("no proxy") << int(CIniFileSettings::eNoProxy) << int(QNetworkProxy::NoProxy) << false;
    // The system's configuration answers per request: the stored manual proxy is not used.
    QTest::newRow("automatic") << int(CIniFileSettings::eAutomaticProxy) << -1 << true;
}

void tst_GuiNeighbours::networkSettingsFromSettings()
{
    QFETCH(int, kind);
    QFETCH(int, applicationProxyType);
    QFETCH(bool, automatic);

    CIniFileSettings *settings = CIniFileSettings::instance();
    QNetworkProxy stored(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128,
        QStringLiteral("proxyuser"), QStringLiteral("proxypass"));
    settings->writeProxySettings(stored, CIniFileSettings::_ProxySettings_(kind));
    settings->setPorts(5);

    CNetworkSettings *network = CNetworkSettings::instance();
    QSignalSpy changed(network, &CNetworkSettings::doSettingsChanged);
    network->reinit();
    QCOMPARE(changed.count(), 1);
    QVERIFY(network->isInitialized());
    QCOMPARE(network->isAutomaticProxy(), automatic);
    QCOMPARE(network->getPorts(), 5);
    if (applicationProxyType >= 0)
        QCOMPARE(int(QNetworkProxy::applicationProxy().type()), applicationProxyType);
    else
        QVERIFY(QNetworkProxy::applicationProxy().hostName() != QStringLiteral("proxy.example"));
    if (kind == QNetworkProxy::HttpProxy) {
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.example"));
        QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(3128));
        QCOMPARE(QNetworkProxy::applicationProxy().user(), QStringLiteral("proxyuser"));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("proxypass"));
    }
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void tst_GuiNeighbours::invitationRecordsAreValues()
{
    CMemberInviteDataWrapper member;
    member.setUserName(QStringLiteral("Anna"));
    member.setEMail(QStringLiteral("Anna@Example.org"));
    member.setRights(CRightMap::eFileChange);
    CMemberInviteDataWrapper sameOtherCase(member);
    sameOtherCase.setUserName(QStringLiteral("anna"));
    sameOtherCase.setEMail(QStringLiteral("anna@example.ORG"));

    CInvitationData invitation(INV_TYPE_INVITE_ENCRYPTED);
    invitation.setSpaceName(QStringLiteral("Projects"));
    invitation.setLocalSpaceID(7);
    invitation.setPassword(QStringLiteral("pw"));
    invitation.addMember(member);
    invitation.addMember(sameOtherCase);
    QCOMPARE(invitation.getMemberCount(), 1);
    QVERIFY(invitation.hasPassword());

    // Through a variant, as a queued signal carries it.
    QVERIFY(QMetaType::type("CInvitationData") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("CMemberInviteDataWrapper") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("EInvitationType") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("InvitationInfo*") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("CNetworkSettings::TAuthentication") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("CTransferManager::TTransferMessage") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("AProtocol::TInternalErrorType") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("ITransferData*") != QMetaType::UnknownType);
    const CInvitationData copy = QVariant::fromValue(invitation).value<CInvitationData>();
    QCOMPARE(copy.getInvitationType(), INV_TYPE_INVITE_ENCRYPTED);
    QCOMPARE(copy.getSpaceName(), QStringLiteral("Projects"));
    QCOMPARE(copy.getLocalSpaceID(), 7u);
    QCOMPARE(copy.getMemberCount(), 1);
    QCOMPARE(CInvitationData(copy).getMembers().first().getRights(),
        QFlags<CRightMap::ERightFlag>(CRightMap::eFileChange));
    CInvitationData target;
    target.copyData(&copy);
    QCOMPARE(target.getPassword(), QStringLiteral("pw"));

    std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> info(new InvitationInfo);
    info->invitationID = 12;
    info->spaceName = QStringLiteral("Projects");
    info->profileValues.insert(QStringLiteral("Email"), QStringLiteral("a@example.org"));
    std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> infoCopy(
        static_cast<InvitationInfo *>(info->copyEvent()));
    QCOMPARE(infoCopy->invitationID, 12u);
    QCOMPARE(infoCopy->spaceName, QStringLiteral("Projects"));
    QCOMPARE(infoCopy->profileValues, info->profileValues);
    QCOMPARE(infoCopy->getConnectionCount(), 1);
}

void tst_GuiNeighbours::invitationSenderThreadRunsAndStops()
{
    auto *sender = new CInvitationSender(QString());
    CScriptedRegServerCom client;
    sender->setRegServerCom(&client);
    CInvitationSenderThread thread;
    thread.setInvitationSender(sender);
    QVERIFY(thread.startThread(sender, QThread::InheritPriority));
    QTRY_VERIFY(thread.isRunning());

    // Jobs reach the worker in its thread; a guarded record comes back released.
    auto *info = new InvitationInfo;
    info->onEmitting(1);
    QVERIFY(QMetaObject::invokeMethod(
        sender, "onRefuseInvitation", Qt::QueuedConnection, Q_ARG(InvitationInfo *, info)));
    QVERIFY(QMetaObject::invokeMethod(sender, "onNewEmailInThread", Qt::QueuedConnection,
        Q_ARG(QString, QStringLiteral("new@example.org"))));
    QTRY_COMPARE(sender->completedJobCount(), 2);
    QCOMPARE(info->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(info);

    // The job loop ends with its thread, long before its 60 s timer.
    QSignalSpy forced(&thread, &CBasicThread::platformTerminated);
    thread.exitThread(0, 10000, true);
    QVERIFY(thread.isFinished());
    QVERIFY(thread.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(forced.count(), 0);

    // The same worker runs again on a new start.
    QVERIFY(thread.startThread(sender, QThread::InheritPriority));
    QTRY_VERIFY(thread.isRunning());
    thread.exitThread(0, 10000, true);
    QVERIFY(thread.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(forced.count(), 0);
    delete sender;
}

void tst_GuiNeighbours::guiEventBufferPassesRefreshesOn()
{
    CGUIFileEventBuffer buffer;
    QCOMPARE(buffer.getIGuiNotificationConsumer(), &buffer);
    QSignalSpy path(&buffer, &CGUIFileEventBuffer::doRefreshForModel);
    QSignalSpy versions(&buffer, &CGUIFileEventBuffer::doRefreshForVersionModel);
    QSignalSpy trash(&buffer, &CGUIFileEventBuffer::doRefreshTrash);
    buffer.onRefreshDBPathInfo(4, QStringLiteral("/a/b"));
    buffer.onUpdateVersionsByPath(4, QStringLiteral("/a"));
    buffer.onRefreshTrash(4, 2, 1024);
    // Trash figures pass at once; folder refreshes wait for the flush.
    QCOMPARE(trash.first(), (QList<QVariant> {4u, 2, quint64(1024)}));
    QCOMPARE(path.count(), 0);
    buffer.onProceedeUpdate();
    // A folder whose versions changed is read in the tree too (its rows show the current version).
    QCOMPARE(path.count(), 2);
    QCOMPARE(path.first(), (QList<QVariant> {4u, QStringLiteral("/a/b")}));
    QVERIFY(path.contains(QList<QVariant> {4u, QStringLiteral("/a")}));
    QVERIFY(versions.contains(QList<QVariant> {4u, QStringLiteral("/a")}));

    // Registered as a consumer of a worker module's notifications.
    TestGuiNotifier notifier;
    QVERIFY(notifier.registerIGuiNotificationConsumer(&buffer));
    emit notifier.refreshDBPathInfo(5, QStringLiteral("/c"));
    buffer.onProceedeUpdate();
    QCOMPARE(path.count(), 3);
    QCOMPARE(path.last(), (QList<QVariant> {5u, QStringLiteral("/c")}));
    QVERIFY(notifier.unregisterIGuiNotificationConsumer(&buffer));

    // Wired as the core wires it: refreshes reach the file and version controllers.
    CFileModelController files;
    CVersionModelController versionController;
    QVERIFY(connect(&buffer, SIGNAL(doRefreshForModel(quint32, QString)), &files,
        SLOT(onRefreshDBPathInfo(quint32, QString))));
    QVERIFY(connect(&buffer, SIGNAL(doRefreshTrash(quint32, int, quint64)), &files,
        SLOT(onRefreshTrashedFiles(quint32, int, quint64))));
    QVERIFY(connect(&buffer, SIGNAL(doRefreshForVersionModel(quint32, QString)), &versionController,
        SLOT(onUpdateVersionsByPath(quint32, QString))));
}

void tst_GuiNeighbours::historyControllerCountAndProxy()
{
    CHistoryModelController controller;
    QCOMPARE(int(controller.getActualProxy()), int(CHistoryModelController::PROXY_ALL));
    controller.setActualProxy(CHistoryModelController::PROXY_ERROR);
    QCOMPARE(int(controller.getActualProxy()), 6);
    controller.setProxyPattern(QStringLiteral("report"));
    QCOMPARE(controller.getProxyPattern(), QStringLiteral("report"));
    controller.setProxyPattern(QString());

    // The count is the number of unread entries.
    QSignalSpy count(&controller, &CHistoryModelController::doMessageCountChanged);
    controller.getModel()->onSendMessageCount();
    QCOMPARE(count.count(), 1);
    const quint32 before = count.first().first().value<quint32>();
    CHistoryItem unread;
    unread.m_Flags = 8;
    unread.m_Text = QStringLiteral("entry");
    controller.prependEvent(unread);
    QCOMPARE(count.count(), 2);
    QCOMPARE(count.last().first().value<quint32>(), before + 1);

    controller.prependTransferEvent(1, QStringLiteral("G1"), QStringLiteral("a"), 0, 1, QStringLiteral("S"));
    controller.prependTransferEvent(1, QStringLiteral("G2"), QStringLiteral("b"), 2, 1, QStringLiteral("S"));
    controller.onRemoveTransferEntry(QStringLiteral("G1"));
    QCOMPARE(controller.getTransferModel()->rowCount(), 1);
    QCOMPARE(controller.getTransferModel()->getAllItems().first()->m_GlobalID, QStringLiteral("G2"));
    controller.refresh();
    controller.finalize();
    // The program's one model stays; only its database object is released.
    QVERIFY(controller.getModel());
}

void tst_GuiNeighbours::translatorSuppliesMenuTexts()
{
    CTranslator translator;
    QCOMPARE(translator.translate("MAC_APPLICATION_MENU", "Hide %1"), QStringLiteral("Hide %1"));
    QCOMPARE(
        translator.translate("MAC_APPLICATION_MENU", "Preferences..."), QStringLiteral("Preferences..."));
    // Everything else comes from the catalogue, which is empty here.
    QVERIFY(translator.translate("MAC_APPLICATION_MENU", "Other").isEmpty());
    QVERIFY(translator.translate("CStartUp", "Fehler").isEmpty());
}

void tst_GuiNeighbours::startImageIsThere()
{
    const QPixmap image
        = CQuorvexIcons::instance()->getPixmap(Icons::Backgrounds::QUORVEX_START, QIcon::Normal, QIcon::Off);
    QVERIFY(!image.isNull());
    // The value after the backgrounds' run names no image.
    bool refused = false;
    try {
        CQuorvexIcons::instance()->getPixmap(Icons::Backgrounds::_QRCIDBackgrounds_(7));
    } catch (CException *e) {
        refused = true;
        delete e;
    }
    QVERIFY(refused);
}

QTEST_MAIN(tst_GuiNeighbours)
#include "tst_guineighbours.moc"
