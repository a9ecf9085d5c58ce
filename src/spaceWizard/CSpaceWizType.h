#pragma once
// The space wizard's start page: a new space as a new folder, or an existing folder as a space.
#include "CWizardPageBase.h"
#include "ui_SpaceWizardStart.h"

class CSpaceWizType : public CSpaceWizardPageBase
{
    Q_OBJECT

public:
    explicit CSpaceWizType(QWidget *parent);

    int nextID() const override { return m_NextID; }
    QPushButton *nextButton() override { return m_Ui.pshBtnNext; }
    QPushButton *prevButton() override { return m_Ui.pshBtnPrev; }
    QPushButton *cancelButton() override { return m_Ui.pshBtnClose; }
    bool validatePage() override { return true; }
    void initPage() override;

    Ui_SpaceWizardStart &ui() { return m_Ui; }

public slots:
    void chooseTypeNew();
    void chooseTypeExisting();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui_SpaceWizardStart m_Ui;
    int m_NextID = 1;
};
