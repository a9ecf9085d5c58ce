/*
 * Chooses for each dialog separately, by __has_include, between its own header and a small QDialog
 * subclass defined here, so one build can mix both kinds. The public members carry a dialog's data
 * in and out, and the result of doShowDlg tells how it ended. Each subclass here runs through
 * CModalSeam::exec, so a function installed there can read what doShowDlg stored, fill in the
 * members and pick the result before the call returns.
 */
#pragma once

// The dialogs the settings window opens. Each is the program's own dialog where the build has it;
// until then a plain stand-in with the same members answers (it asks nothing, writes nothing and
// gives Rejected), so that the window and its tests stand on their own.

#include "adminPanel/CModalSeam.h"
#include "archiveManager/CArchiveCacheWorker.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"

#include <QDialog>
#include <QString>

#if __has_include("gui/dialogs/CDialogEditWebDavDepot.h")
#include "gui/dialogs/CDialogEditWebDavDepot.h"
// Defined only when the dialog's own header was found, so code that includes this header can tell
// at compile time which class it got. The QVPS dialog has such a macro too; the profile and
// archive dialogs have none.
#define QV_ADMIN_PANEL_WEBDAV_DIALOG 1
#else
class CDialogEditWebDavDepot : public QDialog
{
public:
    explicit CDialogEditWebDavDepot(QWidget *parent = nullptr)
        : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("WebDAV"));
    }
    virtual int doShowDlg(bool createNew)
    {
        // Stored before the dialog runs, so whatever answers it can tell creating from editing.
        m_CreateNew = createNew;
        return CModalSeam::exec(this);
    }
    // Puts back the values of the member initialisers below, so that nothing typed for one depot
    // shows up for the next. The page size 2000 and the authentication 1 stand in both places and
    // have to change together.
    void reset()
    {
        m_CreateNew = false;
        m_DepotName.clear();
        m_DepotUrl.clear();
        m_DepotUserName.clear();
        m_DepotPassword.clear();
        m_StartDir.clear();
        m_UserName.clear();
        m_LogPageSize = 2000;
        m_Authentication = CNetworkSettings::TAuthentication(1);
        m_SAKFilePath.clear();
        // Without this, a save made in an earlier run of the same object would still be reported
        // after the next one.
        m_DepotSaved = false;
    }
    bool m_CreateNew = false;
    QString m_DepotName;
    QString m_DepotUrl;
    QString m_DepotUserName;
    QString m_DepotPassword;
    QString m_StartDir;
    QString m_UserName;
    quint64 m_LogPageSize = 2000;
    CNetworkSettings::TAuthentication m_Authentication = CNetworkSettings::TAuthentication(1);
    QString m_SAKFilePath;
    bool m_DepotSaved = false;
};
#endif

#if __has_include("gui/dialogs/CDialogEditQVPSDepot.h")
#include "gui/dialogs/CDialogEditQVPSDepot.h"
#define QV_ADMIN_PANEL_QVPS_DIALOG 1
#else
class CDialogEditQVPSDepot : public QDialog
{
public:
    explicit CDialogEditQVPSDepot(QWidget *parent = nullptr)
        : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("QVPS"));
    }
    virtual int doShowDlg(bool createNew)
    {
        // The mode is dropped, so unlike the WebDAV class nothing on this object tells a creating
        // call from an editing one.
        Q_UNUSED(createNew)
        return CModalSeam::exec(this);
    }
    void reset()
    {
        m_DepotName.clear();
        m_DepotUrl.clear();
        m_DepotPassword.clear();
        m_SAKFilePath.clear();
        m_DepotSaved = false;
    }
    QString m_DepotName;
    QString m_DepotUrl;
    QString m_DepotPort;
    QString m_DepotPassword;
    QString m_SAKFilePath;
    bool m_DepotSaved = false;
};
#endif

#if __has_include("gui/dialogs/CDialogEditSpaceProfile.h")
#include "gui/dialogs/CDialogEditSpaceProfile.h"
#else
class CDialogEditSpaceProfile : public QDialog
{
public:
    explicit CDialogEditSpaceProfile(QWidget *parent = nullptr)
        : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Edit my Default Profile"));
    }
    virtual int doShowDlg(bool userProfile, bool modal)
    {
        Q_UNUSED(userProfile)
        setModal(modal);
        // QDialog::exec() blocks as a modal dialog whatever the flag set above says; the flag is
        // visible to a function that answers in its place.
        return CModalSeam::exec(this);
    }
    QString m_LastName;
    QString m_FirstName;
    QString m_Email;
    QString m_Phone;
    QString m_Mobile;
    QString m_Miscellaneous;
};
#endif

#if __has_include("gui/dialogs/CDialogChangeArchivePath.h")
#include "gui/dialogs/CDialogChangeArchivePath.h"
#else
class CDialogChangeArchivePath : public QDialog
{
public:
    explicit CDialogChangeArchivePath(QWidget *parent = nullptr)
        : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Archive"));
    }
    virtual int doShowDlg(const CArchiveCacheWorker::_ArchiveCacheJobType_ &job)
    {
        // Set ahead of the run, so the job can be read from the dialog while it is being answered.
        m_LastJob = job;
        return CModalSeam::exec(this);
    }
    void reset() { m_LastJob = CArchiveCacheWorker::eNone; }
    CArchiveCacheWorker::_ArchiveCacheJobType_ m_LastJob = CArchiveCacheWorker::eNone;
};
#endif
