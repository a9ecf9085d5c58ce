#include "MainWindowSupport.h"

#include "MembersSupport.h"

#include "TestSupport.h"
#include "UserHome.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "dbapi/CUserModelEntry.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CSideWindowSharedSpaceInfo.h"
#include "gui/forms/CSideWindowSharedSpaces.h"
#include "gui/forms/CSideWindowSpaceUser.h"
#include "gui/forms/SideWindowHistoryInfo.h"
#include "gui/forms/SideWindowInvitation.h"
#include "gui/forms/SideWindowMain.h"
#include "spaceFacts/CSpaceController.h"

#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace MainWindowTest {

using namespace GuiFilesTest;

namespace {

// A member record of the member model tests, with profile values.
CUserModelEntry member(unsigned int id, unsigned int spaceID, const QString &name, int status,
    unsigned int rights, bool local, const QStringList &devices,
    const QList<QPair<QString, QString>> &profile)
{
    CUserModelEntry e = MembersTest::memberEntry(id, spaceID, name, status, rights, local, devices);
    for (const auto &p : profile) {
        auto *meta = new CUserMetaEntry;
        meta->setSpaceID(spaceID);
        meta->setUserID(id);
        meta->setType(QStringLiteral("QV_USERPROFILE"));
        meta->setName(p.first);
        meta->setValue(p.second);
        e.m_UserMetaList << meta;
    }
    return e;
}

// The model keeps a copy.
CHistoryItem historyItem(unsigned int id, unsigned int type, const QString &text, const QString &space,
    const QString &user, int minutesAgo, int flags)
{
    CHistoryItem i;
    i.m_HistoryID = id;
    i.m_HistoryType = type;
    i.m_Text = text;
    i.m_SpaceName = space;
    i.m_CreatorName = user;
    i.m_CreationTime = QDateTime::fromMSecsSinceEpoch(1767000000000LL - qint64(minutesAgo) * 60000, Qt::UTC);
    i.m_Flags = flags;
    i.m_SpaceID = 1;
    return i;
}

} // namespace

CMainWorld::CMainWorld(const char *testName)
    : m_Home(std::make_unique<TestSupport::TempDir>())
{
    if (!m_Home->isValid())
        return;
    TestSupport::redirectHome(*m_Home);
    m_F = std::make_unique<CGuiFilesFixture>(testName);
    if (!m_F->isValid())
        return;
    SSpaceDesc projects = projectsSpace();
    projects.rights = 2047;
    m_P = m_F->addSpace(projects);
    m_Ph = m_F->addSpace(photosSpace());
    if (!m_P.spaceId || !m_Ph.spaceId)
        return;

    m_Files = std::make_unique<CFileModelController>();
    CExternalFileController::s_FileModel->setDataBaseName(m_F->db().dataBaseName());
    m_Files->onInitModel();
    m_Versions = std::make_unique<CVersionModelController>();
    m_Versions->versionModel()->setDataBaseName(m_F->db().dataBaseName());

    m_Members = std::make_unique<CUserModelController>();
    const quint32 p = m_P.spaceId;
    const quint32 ph = m_Ph.spaceId;
    const QList<QPair<QString, QString>> annaProfile {{QStringLiteral("Firstname"), QStringLiteral("Anna")},
        {QStringLiteral("Lastname"), QStringLiteral("Berg")},
        {QStringLiteral("Email"), QStringLiteral("anna@example.org")},
        {QStringLiteral("Phone"), QStringLiteral("+49 30 1234")}};
    struct SMember
    {
        unsigned int id;
        quint32 space;
        const char *name;
        int status;
        unsigned int rights;
        bool local;
    };
    const SMember seeded[] = {{101, p, "me", 0, 2047, true}, {102, p, "anna", 0, 1345, false},
        {103, p, "bert", 2, 1, false}, {104, p, "carla", 1, 1, false}, {105, ph, "me", 0, 2047, true},
        {106, ph, "anna", 0, 1345, false}};
    for (const SMember &m : seeded) {
        const bool anna = QLatin1String(m.name) == QLatin1String("anna");
        if (!m_Members->addUser(member(m.id, m.space, QLatin1String(m.name), m.status, m.rights, m.local,
                                    anna ? QStringList {QStringLiteral("laptop"), QStringLiteral("desk")}
                                         : QStringList {QStringLiteral("laptop")},
                                    anna ? annaProfile : QList<QPair<QString, QString>>()),
                false, QString(), QString(), QString()))
            return;
    }

    m_History = std::make_unique<CHistoryModel>(nullptr, 1000, m_F->db().dataBaseName());
    {
        CHistoryItem item = historyItem(
            1, 14, QStringLiteral("top.txt"), QStringLiteral("Projects"), QStringLiteral("anna"), 50, 0);
        m_History->prependItem(&item);
    }
    {
        CHistoryItem item = historyItem(
            2, 10, QStringLiteral("docs/file2"), QStringLiteral("Projects"), QStringLiteral("me"), 40, 8);
        m_History->prependItem(&item);
    }
    {
        CHistoryItem item = historyItem(
            3, 72, QStringLiteral("Welcome"), QStringLiteral("Photos"), QStringLiteral("anna"), 30, 0);
        m_History->prependItem(&item);
    }
    {
        CHistoryItem item = historyItem(
            4, 14, QStringLiteral("p.jpg"), QStringLiteral("Photos"), QStringLiteral("anna"), 20, 8);
        m_History->prependItem(&item);
    }
    {
        // Errors as the modules store them, in the source language; the list shows them translated.
        CHistoryItem item
            = historyItem(5, 56, QStringLiteral("File Error: minutes-of-the-meeting.txt conflicted."),
                QStringLiteral("Projects"), QStringLiteral("-"), 10, 8);
        m_History->prependItem(&item);
    }
    {
        CHistoryItem item = historyItem(6, 57,
            QStringLiteral(
                "Synchronization Error: Move plan.txt to docs/archive/ and rename to plan-2025.txt skipped."),
            QStringLiteral("Projects"), QStringLiteral("-"), 5, 8);
        m_History->prependItem(&item);
    }
    m_HistoryProxy = std::make_unique<QSortFilterProxyModel>();
    m_HistoryProxy->setSourceModel(m_History.get());

    m_Transfers = std::make_unique<CTransferProgressModel>();
    const struct
    {
        const char *key;
        const char *file;
        quint32 direction;
        qint64 size;
    } rows[] = {{"K1", "report.pdf", 0, 1536}, {"K2", "photo.jpg", 2, 3 * 1048576},
        {"K3", "notes.txt", 0, 512}, {"K4", "video.mov", 2, 2147483648LL}};
    for (const auto &r : rows) {
        CHistoryItem item = MembersTest::transferRow(
            p, QLatin1String(r.key), QLatin1String(r.file), r.direction, r.size, QStringLiteral("Projects"));
        m_Transfers->appendItem(&item);
    }
    m_Transfers->insertTransferProgress(QStringLiteral("K1"), 0, 1000, 640);
    m_Transfers->insertTransferProgress(QStringLiteral("K2"), 0, 100, 25);
    m_DownloadProxy = std::make_unique<QSortFilterProxyModel>();
    m_DownloadProxy->setSourceModel(m_Transfers.get());
    m_UploadProxy = std::make_unique<QSortFilterProxyModel>();
    m_UploadProxy->setSourceModel(m_Transfers.get());

    m_Window.reset(CMainFormBase::getMainForm());
    CMainFormBase *w = m_Window.get();
    m_SpaceInfo = new CSideWindowSharedSpaceInfo(w);
    m_SpaceUsers = new CSideWindowSpaceUser(w);
    m_SharedSpaces = new CSideWindowSharedSpaces(w);
    m_Devices = new SideWindowUserDevices(w);
    m_Downloads = new SideWindowHistoryDownloadInfo(w);
    m_Uploads = new SideWindowHistoryUploadInfo(w);
    m_Invitations = new CSideWindowInvitationsList(w);
    m_Profile = new CSideWindowInvitationProfile(w);
    m_NoInformation = new CSideWindowNoInformation(w);

    w->setTreeViewFiles(m_Files->getTreeViewFiles());
    w->setFileModel(m_Files.get(), CExternalFileController::s_FileModel);
    w->setSpaceModelController(m_F->spaces());
    w->setProxyRemoveDoubleWithoutIcons(m_Members->getProxyRemoveDoubleWithoutIcons());
    w->setVersionModel(m_Versions->getModel(), m_Versions->getDelegate());
    w->setVersionSelectionModel(m_Versions->getSelectionModel());
    m_Versions->setVersionTree(w->getVersionTreeView());
    w->setVersionModelContr(m_Versions.get());
    w->setHistoryModel(m_HistoryProxy.get());
    m_Downloads->setModel(m_DownloadProxy.get());
    m_Uploads->setModel(m_UploadProxy.get());
    w->setTransferViewsForSettings(m_Uploads->getView(), m_Downloads->getView());
    m_SpaceUsers->setModel(&m_Members->m_UserProxySpaceDelegate);
    m_SpaceUsers->setMenu(w->getActionGroupUser(), w->getActionGroupRights());
    m_SharedSpaces->setModel(m_F->spaces()->getProxySpaces());
    m_Devices->setModel(m_Members->getProxyDevices());
    w->setUserSideWindowSelectionModel(m_SpaceUsers->getSelectionModel());
    w->setUserModelContr(m_Members.get());
    QMap<int, QList<QWidget *>> pages;
    pages.insert(0, {m_SpaceInfo, m_SpaceUsers});
    pages.insert(1, {m_SharedSpaces, m_Devices});
    pages.insert(2, {m_Downloads, m_Uploads});
    pages.insert(3, {m_Invitations, m_Profile});
    pages.insert(4, {m_NoInformation});
    w->setOptionsForView(pages);
    m_Valid = true;
}

CMainWorld::~CMainWorld()
{
    // The controllers go while the window, which holds their views, still stands.
    if (m_Members)
        m_Members->finalize();
    if (m_Files)
        m_Files->finalize();
    m_Members.reset();
    m_Versions.reset();
    m_Files.reset();
    m_Window.reset();
    m_History.reset();
    m_F.reset();
}

QModelIndex CMainWorld::find(quint32 spaceID, const QStringList &names) const
{
    CTreeModelFiles *model = CExternalFileController::s_FileModel;
    QModelIndex current = model->getSpaceIndexByID(spaceID);
    m_Files->getTreeViewFiles()->expand(m_Files->getMappedFromProxy(current));
    for (const QString &name : names) {
        QModelIndex next;
        for (int row = 0; row < model->rowCount(current); ++row) {
            const QModelIndex child = model->index(row, 0, current);
            if (child.data().toString() == name
                || (name == QLatin1String("#trash")
                    && child.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_TRASH))
                next = child;
        }
        if (!next.isValid())
            return QModelIndex();
        current = next;
        m_Files->getTreeViewFiles()->expand(m_Files->getMappedFromProxy(current));
    }
    return current;
}

void CMainWorld::select(const QModelIndex &modelIndex) const
{
    const QModelIndex view = m_Files->getMappedFromProxy(modelIndex);
    m_Files->getTreeViewFiles()->setCurrentIndex(view);
    m_Files->getSelectionModel()->select(
        view, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace MainWindowTest
