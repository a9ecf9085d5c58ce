#pragma once
// The existing-folder page: an existing local folder becomes a space; its name is the space name,
// its parent the space's location. Every check happens when the folder is chosen.
#include "CSpaceDepotChoice.h"
#include "CWizardPageBase.h"
#include "ui_SpaceWizardExistingFolder.h"

class CServerAccessKeyFile;

class CSpaceExistingChoose : public CSpaceWizardPageBase
{
    Q_OBJECT

public:
    explicit CSpaceExistingChoose(QWidget *parent);

    int nextID() const override { return 5; }
    QPushButton *nextButton() override { return m_Ui.pshBtnNext; }
    QPushButton *prevButton() override { return m_Ui.pshBtnPrev; }
    QPushButton *cancelButton() override { return m_Ui.pshBtnClose; }
    bool validatePage() override;
    void initPage() override;
    // A Next that only ran a depot editor keeps the wizard here.
    bool goNextPage() override { return m_GoNextPage; }

    Ui_SpaceWizardExistingFolder &ui() { return m_Ui; }
    // Where the folder chooser starts: the user's home folder.
    static QString homeFolderText();

signals:
    void onNextClickedExisting();
    void giveDataToController(QString iSpaceName, QString iLocalPath,
        CServerAccessKeyFile *iServerAccessKeyFile, bool inviteAllOwnDevices, quint32 versionCount,
        bool inviteFutureDevices);
    bool checkSpacePath(QString choosenPath, bool existingSpace = true);

public slots:
    void setOpenFileName();
    void fieldEdited();
    void onClearExitingSpace();
    void onNextClicked();
    void onCurrentIndexChangedSelectedDepot(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void warn(const QString &title, const QString &text);

    Ui_SpaceWizardExistingFolder m_Ui;
    CSpaceDepotChoice m_Depots;
    bool m_GoNextPage = true;
};
