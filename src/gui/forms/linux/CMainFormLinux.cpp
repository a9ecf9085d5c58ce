/*
 * Routes the close requests into closeEvent, which tells them apart by the event's origin and two
 * flags, then accepts or minimises.
 */
#include "CMainFormLinux.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QStyleFactory>

CMainFormLinux::CMainFormLinux(QWidget *parent)
    : CMainFormBase(parent)
{
    form().actnGUIShowOne2OneSupport->setVisible(false);
    // Connected signal to signal: the action just passes the request on to whoever listens.
    bool connRes
        = bool(connect(form().actnShowMainWindow, &QAction::triggered, this, &CMainFormLinux::doShowWindow));
    connRes = connRes
        && bool(connect(form().actnGUICloseForm, &QAction::triggered, this, &CMainFormLinux::hideWindow));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    form().cmbBoxViews->setIconSize(QSize(0, 0));
    form().treeViewVersions->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

CMainFormLinux::~CMainFormLinux() = default;

void CMainFormLinux::setAboutToBeClosed(bool closing)
{
    m_AboutToBeClosed = closing;
}

void CMainFormLinux::hideWindow()
{
    // close() runs closeEvent before it returns, so the flag marks this one request; left set, a
    // later plain close() would minimise instead of emitting closeApp.
    m_Hiding = true;
    close();
    m_Hiding = false;
}

void CMainFormLinux::closeEvent(QCloseEvent *event)
{
    const bool fromWindowSystem = event->spontaneous();
    QV_LOG_DEBUG << (fromWindowSystem ? "true" : "false");
    if (fromWindowSystem ? m_AboutToBeClosed : !m_Hiding) {
        if (!fromWindowSystem)
            emit closeApp();
        event->accept();
        return;
    }
    writeSettings();
    showMinimized();
    // An ignored event keeps the window open, and close() returns false.
    event->ignore();
}
