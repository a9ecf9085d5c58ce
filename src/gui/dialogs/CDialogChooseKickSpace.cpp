/*
 * Fills the form and preselects a space; rows keep the order of spaceNames, so a chosen row is
 * also an index into that list.
 */
#include "CDialogChooseKickSpace.h"

CDialogChooseKickSpace::CDialogChooseKickSpace(QWidget *parent)
    : QDialog(parent)
{
    m_Ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

CDialogChooseKickSpace::~CDialogChooseKickSpace() = default;

void CDialogChooseKickSpace::setChoices(
    const QString &userName, const QStringList &spaceNames, const QString &current)
{
    // Names come from other members: the label and the list show them as plain text.
    m_Ui.lblChooseSpace->setText(
        tr("%1 ist Mitglied in mehreren Ihrer Spaces. Aus welchem Space soll %1 entfernt werden?")
            .arg(userName));
    m_Ui.cmbBoxKickSpaces->clear();
    m_Ui.cmbBoxKickSpaces->addItems(spaceNames);
    const int at = spaceNames.indexOf(current);
    // indexOf gives -1 for an unlisted space, which becomes row 0; an empty list still leaves the
    // box at -1.
    m_Ui.cmbBoxKickSpaces->setCurrentIndex(at >= 0 ? at : 0);
    adjustSize();
}
