#pragma once

#include "ui_DialogChooseKickSpace.h"

#include <QDialog>
#include <QString>
#include <QStringList>

// Asks from which of several spaces a member is to be removed: the members page shows a member
// once, whatever the number of spaces shared with him.
class CDialogChooseKickSpace : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogChooseKickSpace(QWidget *parent);
    ~CDialogChooseKickSpace() override;

    Ui_DialogChooseKickSpace &form() { return m_Ui; }
    // The member's name and the spaces to choose from; `current` is chosen first when listed.
    void setChoices(const QString &userName, const QStringList &spaceNames, const QString &current);
    // The row of the space chosen, -1 for none.
    int chosenRow() const { return m_Ui.cmbBoxKickSpaces->currentIndex(); }

private:
    Ui_DialogChooseKickSpace m_Ui;
};
