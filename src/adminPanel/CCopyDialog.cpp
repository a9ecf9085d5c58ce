/*
 * Shows the progress of a copy that runs elsewhere: each onCopy call brings the window up, names
 * the file and moves the bar. The cancel button only emits doCancel and leaves the window open, so
 * ending the copy and closing the window are up to the owner.
 */
#include "adminPanel/CCopyDialog.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "QV2DataModules/CGuiHelper.h"
#include "adminPanel/CDialogLook.h"
#include "threading/QVAssert.h"

CCopyDialog::CCopyDialog(QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
{
    m_Ui.setupUi(this);
    DialogLook::whiteBackground(this);
    // File names come from outside: never markup.
    m_Ui.lblTextCopyFiles->setTextFormat(Qt::PlainText);
    const bool connResult = connect(m_Ui.pshBtnDecline, &QPushButton::clicked, this, &CCopyDialog::doCancel);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

CCopyDialog::~CCopyDialog() = default;

void CCopyDialog::onCopy(QString fileName, quint32 total, quint32 actual)
{
    setVisible(true);
    const QString text = tr("kopiere: %1").arg(fileName);
    m_Ui.lblTextCopyFiles->setText(
        CGuiHelper::clipTextToWidgetWidth(text, m_Ui.lblTextCopyFiles, true, Qt::ElideMiddle));
    m_Ui.prgrBarCopyDialag->setMinimum(0);
    // A bar holds int: very long lists are shown scaled.
    const quint32 scale = total > quint32(INT_MAX) ? total / quint32(INT_MAX) + 1 : 1;
    // For 3000000000 entries the scale is 2 and the maximum 1500000000. A total of 0 makes both
    // ends 0, which Qt draws as a busy bar.
    m_Ui.prgrBarCopyDialag->setMaximum(int(total / scale));
    m_Ui.prgrBarCopyDialag->setValue(int(qMin(actual, total) / scale));
}
