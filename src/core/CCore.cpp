// The core as a whole: what it owns, its start when the event loop runs, the orderly quit and the
// teardown. Its wiring is CCore_Wiring.cpp.
#include "CCore.h"

#include "CGUIFileEventBuffer.h"
#include "CGenerateEvent.h"
#include "CRegServerThreads.h"
#include "CWatchDog.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/ICoreViews.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "RegServerCom/CInvitationData.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>

CCore::CCore(int startMode, CSpaceController *spaceController, ICoreViews *views)
    : QObject(nullptr)
    , m_FrontEnd(nullptr)
    , m_WatchDog(nullptr)
    , m_DataBase(nullptr)
    , m_SpaceController(spaceController)
    , m_Views(views)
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
    QV_THROW_ASSERT(m_Views);

    // The types our signals carry across threads, before any queued connection uses them.
    registerMetaTypes();

    // The start-up has created the supervisor before us.
    m_WatchDog = CWatchDog::instance();
    QV_THROW_ASSERT(m_WatchDog);

    m_EventGenerator = new CGenerateEvent(QString());
    m_WatchDog->setEventGenerator(m_EventGenerator);

    // The program connects the buffer to its views and its main controller.
    if (CIniFileSettings::instance()->startGUI()) {
        m_GuiEventBuffer = new CGUIFileEventBuffer(nullptr);
        m_WatchDog->setGuiRefresher(m_GuiEventBuffer);
    }

    // The history view starts with every entry shown.
    m_Views->historyShow(ICoreViews::eHistoryAll);

    // Created now, started only once the file core runs and the program is online.
    m_RegServerThreads = new CRegServerThreads(this, QString());

    connectAll();

    addActiveSpacesToHistory();

    m_WatchDog->setStartMode(startMode);

    // The modules start on the next pass of the event loop, after the start-up has returned; the
    // start-up event that runs startFileCore is posted later and with low priority, so the
    // supervisor is up by then.
    const bool connResult = QMetaObject::invokeMethod(m_WatchDog, "onStartUp", Qt::QueuedConnection);
    QV_PRINT_ASSERT(connResult);
}

void CCore::registerMetaTypes()
{
    static const bool registered = [] {
        registerInterfacePayloadMetaTypes();
        registerInvitationMetaTypes();
        CNetworkSettings::registerMetaTypes();
        CTransferManager::registerMetaTypes();
        qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
        qRegisterMetaType<QModelIndex>("QModelIndex");
        qRegisterMetaType<QModelIndexList>("QModelIndexList");
        qRegisterMetaType<QList<quint32>>();
        qRegisterMetaType<QList<quint32>>("QList<quint32>");
        qRegisterMetaType<QList<QUrl>>("QList<QUrl>");
        qRegisterMetaType<QList<QString>>("QList<QString>");
        return true;
    }();
    Q_UNUSED(registered)
}

void CCore::setFrontEnd(QObject *frontEnd)
{
    QV_THROW_ASSERT(!m_FrontEnd);
    m_FrontEnd = frontEnd;
}

CCore::~CCore()
{
    if (m_DataBase) {
        try {
            delete m_DataBase;
        } catch (CException *e) {
            QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                              << "cleanUpRessources";
            QV_LOG(CException::logLevelOf(e)) << e->what();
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

    // The history's model stays: the start-up deletes it.
    m_Views->historyFinalize();
    if (m_SpaceController) {
        m_SpaceController->finalize();
        delete m_SpaceController;
        m_SpaceController = nullptr;
    }
    m_Views->filesFinalize();
    m_Views->membersFinalize();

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

    delete m_FrontEnd;
    m_FrontEnd = nullptr;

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
    m_Views->historySendMessageCount();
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
