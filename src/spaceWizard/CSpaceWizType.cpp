/*
 * Turns the choice between a new space and an existing folder into the id of the next page. Mouse
 * and keyboard both lead to the two choose methods, which store the id for nextID() and then click
 * the hidden Next button, so the page is left the same way as one with a visible button.
 */
#include "CSpaceWizType.h"

#include "threading/QVAssert.h"

#include <QKeyEvent>

CSpaceWizType::CSpaceWizType(QWidget *parent)
    : CSpaceWizardPageBase(parent)
{
    m_Ui.setupUi(this);
    bool connRes = connect(m_Ui.tBtnNewSpace, &QToolButton::clicked, this, &CSpaceWizType::chooseTypeNew);
    connRes = connRes
        && connect(m_Ui.tBtnExistingFolder, &QToolButton::clicked, this, &CSpaceWizType::chooseTypeExisting);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    setWebView(m_Ui.webViewWizard);
    loadBannerIfInstalled();
    // Neither default nor auto default, so that Return does not close the wizard.
    m_Ui.pshBtnClose->setDefault(false);
    m_Ui.pshBtnClose->setAutoDefault(false);
    setTabOrder(m_Ui.tBtnNewSpace, m_Ui.tBtnExistingFolder);
    setTabOrder(m_Ui.tBtnExistingFolder, m_Ui.pshBtnClose);
}

void CSpaceWizType::chooseTypeNew()
{
    // Set before the click: click() emits its signal at once, and whoever handles it must already
    // find the new id.
    m_NextID = 1;
    m_Ui.pshBtnNext->click();
}

void CSpaceWizType::chooseTypeExisting()
{
    m_NextID = 6;
    m_Ui.pshBtnNext->click();
}

void CSpaceWizType::initPage()
{
    m_Ui.pshBtnNext->hide();
    loadBannerIfInstalled();
    // With the focus on the page itself, its key handler gets N, E and Escape directly.
    setFocus(Qt::OtherFocusReason);
}

void CSpaceWizType::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_Ui.pshBtnClose->click();
        break;
    case Qt::Key_N:
        chooseTypeNew();
        break;
    case Qt::Key_E:
        chooseTypeExisting();
        break;
    default:
        break;
    }
    event->accept();
}
