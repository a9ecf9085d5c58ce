#pragma once

// The world of the main window tests: the spaces "Projects" and "Photos" seeded on the shared
// private server, the real files, versions, members, history and transfer models over them, and
// the platform's main window wired to them the way the controller wires it.
#include "GuiFilesSupport.h"

#include <memory>

class CAnimatedSideWindow;
class CFileModelController;
class CHistoryModel;
class CMainFormBase;
class CSideWindowSharedSpaceInfo;
class CSideWindowSharedSpaces;
class CSideWindowSpaceUser;
class CSideWindowInvitationProfile;
class CSideWindowInvitationsList;
class CSideWindowNoInformation;
class CTransferProgressModel;
class CUserModelController;
class CVersionModelController;
class QSortFilterProxyModel;
class SideWindowHistoryDownloadInfo;
class SideWindowHistoryUploadInfo;
class SideWindowUserDevices;

namespace TestSupport {
class TempDir;
}

namespace MainWindowTest {

class CMainWorld
{
public:
    // `testName` names the test's database.
    explicit CMainWorld(const char *testName);
    ~CMainWorld();
    CMainWorld(const CMainWorld &) = delete;
    CMainWorld &operator=(const CMainWorld &) = delete;

    bool isValid() const { return m_Valid; }
    CMainFormBase *window() const { return m_Window.get(); }
    CFileModelController *files() const { return m_Files.get(); }
    CVersionModelController *versions() const { return m_Versions.get(); }
    CUserModelController *members() const { return m_Members.get(); }
    CHistoryModel *history() const { return m_History.get(); }
    CTransferProgressModel *transfers() const { return m_Transfers.get(); }
    GuiFilesTest::CGuiFilesFixture &fixture() { return *m_F; }
    const DBAPITest::SSeeded &projects() const { return m_P; }
    const DBAPITest::SSeeded &photos() const { return m_Ph; }

    // The side pages, as the controller hands them to the window.
    CSideWindowSharedSpaceInfo *spaceInfo() const { return m_SpaceInfo; }
    CSideWindowSpaceUser *spaceUsers() const { return m_SpaceUsers; }
    CSideWindowSharedSpaces *sharedSpaces() const { return m_SharedSpaces; }
    SideWindowUserDevices *devices() const { return m_Devices; }
    SideWindowHistoryDownloadInfo *downloads() const { return m_Downloads; }
    SideWindowHistoryUploadInfo *uploads() const { return m_Uploads; }
    CSideWindowInvitationsList *invitations() const { return m_Invitations; }
    CSideWindowInvitationProfile *profile() const { return m_Profile; }
    CSideWindowNoInformation *noInformation() const { return m_NoInformation; }

    // The files tree model's index of a node below a space ("#trash" names the trash).
    QModelIndex find(quint32 spaceID, const QStringList &names) const;
    // Makes a node of the files tree model current and selected.
    void select(const QModelIndex &modelIndex) const;

private:
    std::unique_ptr<TestSupport::TempDir> m_Home;
    std::unique_ptr<GuiFilesTest::CGuiFilesFixture> m_F;
    DBAPITest::SSeeded m_P;
    DBAPITest::SSeeded m_Ph;
    std::unique_ptr<CFileModelController> m_Files;
    std::unique_ptr<CVersionModelController> m_Versions;
    std::unique_ptr<CUserModelController> m_Members;
    std::unique_ptr<CHistoryModel> m_History;
    std::unique_ptr<QSortFilterProxyModel> m_HistoryProxy;
    std::unique_ptr<CTransferProgressModel> m_Transfers;
    std::unique_ptr<QSortFilterProxyModel> m_DownloadProxy;
    std::unique_ptr<QSortFilterProxyModel> m_UploadProxy;
    std::unique_ptr<CMainFormBase> m_Window;
    CSideWindowSharedSpaceInfo *m_SpaceInfo = nullptr;
    CSideWindowSpaceUser *m_SpaceUsers = nullptr;
    CSideWindowSharedSpaces *m_SharedSpaces = nullptr;
    SideWindowUserDevices *m_Devices = nullptr;
    SideWindowHistoryDownloadInfo *m_Downloads = nullptr;
    SideWindowHistoryUploadInfo *m_Uploads = nullptr;
    CSideWindowInvitationsList *m_Invitations = nullptr;
    CSideWindowInvitationProfile *m_Profile = nullptr;
    CSideWindowNoInformation *m_NoInformation = nullptr;
    bool m_Valid = false;
};

} // namespace MainWindowTest
