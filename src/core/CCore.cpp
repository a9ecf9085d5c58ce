// The core as a whole: what it owns, its start when the event loop runs, the orderly quit and the
// teardown. Its wiring is CCore_Wiring.cpp.
#include "CCore.h"

#include "CRegServerThreads.h"
#include "CWatchDog.h"
#include "IniFile/CIniFileSettings.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "spaceFacts/CSpaceController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "app/CGUIFileEventBuffer.h"
#include "app/CGenerateEvent.h"
#include "app/CMainController.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>

CCore::CCore(CMainFormBase *form, int startMode, CFileModelController *fileModelController,
    CSpaceController *spaceController, CUserModelController *userModelController,
    CVersionModelController *versionModelController, CHistoryModelController *historyModelController)
    : QObject(nullptr)
    , m_MainController(nullptr)
    , m_WatchDog(nullptr)
    , m_DataBase(nullptr)
    , m_SpaceController(spaceController)
    , m_HistoryModelController(historyModelController)
    , m_FileModelController(fileModelController)
    , m_UserModelController(userModelController)
    , m_VersionModelController(versionModelController)
    , m_RegServerThreads(nullptr)
    , m_BalanceProtocol(nullptr)
    , m_BalanceRepollProtocol(nullptr)
    , m_BalanceRequestCount(0)
    , m_LogLevel(4)
    , m_EventGenerator(nullptr)
    , m_GuiEventBuffer(nullptr)
{
    // The wiring below names every one of these; a missing one would only show as a failed
    // connection far from its cause.
    QV_THROW_ASSERT(m_SpaceController);
    QV_THROW_ASSERT(m_HistoryModelController);
    QV_THROW_ASSERT(m_FileModelController);
    QV_THROW_ASSERT(m_UserModelController);
    QV_THROW_ASSERT(m_VersionModelController);

    // The types our signals carry across threads, before any queued connection uses them.
    CMainController::registerMetaTypes();

    // The start-up has created the supervisor before us.
    m_WatchDog = CWatchDog::instance();
    QV_THROW_ASSERT(m_WatchDog);

    m_EventGenerator = new CGenerateEvent(QString());
    m_WatchDog->setEventGenerator(m_EventGenerator);

    if (CIniFileSettings::instance()->startGUI()) {
        m_GuiEventBuffer = new CGUIFileEventBuffer(nullptr);
        m_WatchDog->setGuiRefresher(m_GuiEventBuffer);
        connectGuiEventBuffer(m_GuiEventBuffer);
        m_MainController
            = new CMainController(form, m_FileModelController, m_SpaceController, m_UserModelController,
                m_VersionModelController, m_HistoryModelController, m_GuiEventBuffer, m_EventGenerator);
    }

    // The history view starts with every entry shown.
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_ALL);

    // Created now, started only once the file core runs and the program is online.
    m_RegServerThreads = new CRegServerThreads(this, QString());

    connectAll(m_GuiEventBuffer);

    addActiveSpacesToHistory();

    m_WatchDog->setStartMode(startMode);

    // The modules start on the next pass of the event loop, after the start-up has returned; the
    // start-up event that runs startFileCore is posted later and with low priority, so the
    // supervisor is up by then.
    const bool connResult = QMetaObject::invokeMethod(m_WatchDog, "onStartUp", Qt::QueuedConnection);
    QV_PRINT_ASSERT(connResult);
}

CCore::~CCore()
{
    if (m_DataBase) {
        try {
            delete m_DataBase;
        } catch (CException *e) {
            QV_LOG_CRITICAL << "Failed to "
                            << "cleanUpRessources";
            QV_LOG_CRITICAL << e->what();
            delete e;
        } catch (std::exception &e) {
            QV_LOG_CRITICAL << "Failed to "
                            << "cleanUpRessources";
            QV_LOG_CRITICAL << e.what();
        } catch (int code) {
            QV_LOG_CRITICAL << "Failed to "
                            << "cleanUpRessources";
            QV_LOG_CRITICAL << "catched int:" << code;
        } catch (...) {
            QV_LOG_CRITICAL << "Failed to "
                            << "cleanUpRessources"
                            << "Unkown exception.";
        }
        m_DataBase = nullptr;
    }

    m_HistoryFactory.endDataBase();

    // The history model controller stays: the start-up deletes it.
    if (m_HistoryModelController)
        m_HistoryModelController->finalize();
    if (m_SpaceController) {
        m_SpaceController->finalize();
        delete m_SpaceController;
        m_SpaceController = nullptr;
    }
    if (m_FileModelController) {
        m_FileModelController->finalize();
        delete m_FileModelController;
        m_FileModelController = nullptr;
    }
    if (m_UserModelController) {
        m_UserModelController->finalize();
        delete m_UserModelController;
        m_UserModelController = nullptr;
    }

    // Server deletions still waiting for their answer end unanswered with the program.
    for (auto it = m_ServerDeletions.begin(); it != m_ServerDeletions.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
    m_ServerDeletions.clear();
    for (AProtocol **protocol : {&m_BalanceProtocol, &m_BalanceRepollProtocol}) {
        if (*protocol) {
            (*protocol)->abort();
            (*protocol)->deleteLater();
            *protocol = nullptr;
        }
    }

    if (m_MainController) {
        delete m_MainController;
        m_MainController = nullptr;
    }

    // The supervisor has shut its modules down by now; it must not keep pointers to these.
    if (m_WatchDog) {
        m_WatchDog->setEventGenerator(nullptr);
        m_WatchDog->setGuiRefresher(nullptr);
    }
    delete m_GuiEventBuffer;
    m_GuiEventBuffer = nullptr;
    delete m_EventGenerator;
    m_EventGenerator = nullptr;
    // The relay goes with us as our child; stopApplication has ended its thread.
}

bool CCore::startFileCore()
{
    emit doGetIgnoredSpaces();
    checkSpaces();
    if (CIniFileSettings::instance()->getOnlineState())
        m_RegServerThreads->start();
    if (CHistoryModel *model = m_HistoryModelController->getModel())
        model->onSendMessageCount();
    initializeTransferProgress();
    return true;
}

CDBSpaceModelAPI *CCore::dataBase()
{
    // The database the space model reads (the program's own unless a test chose another).
    if (!m_DataBase) {
        m_DataBase = new CDBSpaceModelAPI(
            QStringLiteral("Core"), CExternalSpaceController::instance()->getModel()->dataBaseName());
    }
    return m_DataBase;
}

void CCore::quit()
{
    // The supervisor takes the modules down while the event loop still runs.
    emit doEnd();
    QV_LOG_DEBUG << "left core shutdown";
    QCoreApplication::processEvents();
    // Queued, so that the loop returns only after what is queued already; also right when we are
    // asked to quit before the event loop runs.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, "quit", Qt::QueuedConnection);
}

void CCore::stopApplication()
{
    if (m_RegServerThreads)
        m_RegServerThreads->onTermination();
}

void CCore::addActiveSpacesToHistory()
{
    QList<unsigned int> spaceIDs;
    QStringList rootPaths;
    QStringList globalIDs;
    if (!CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(
            spaceIDs, rootPaths, globalIDs)) {
        QV_LOG_CRITICAL << "error retrieving active spaceIDs and roots";
        return;
    }
    for (unsigned int spaceID : qAsConst(spaceIDs))
        m_HistoryFactory.addActiveSpace(spaceID);
}
