#pragma once
// The new-space page: the name of the new space, the folder in which its folder is made, the
// depot, the version limit and whether all own devices are invited. Next checks name and folder,
// hands the data to the controller and starts the creation.
#include "CSpaceDepotChoice.h"
#include "CWizardPageBase.h"
#include "ui_SpaceWizardNewSpace.h"

#include <QStringList>

class CServerAccessKeyFile;

class CSpaceCreateNew : public CSpaceWizardPageBase
{
    Q_OBJECT

public:
    explicit CSpaceCreateNew(QWidget *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;
    int nextID() const override { return 4; }
    QPushButton *nextButton() override { return m_Ui.pshBtnNext; }
    QPushButton *prevButton() override { return m_Ui.pshBtnPrev; }
    QPushButton *cancelButton() override { return m_Ui.pshBtnClose; }
    bool validatePage() override { return validateSpaceDataInput(); }
    void initPage() override;
    bool goNextPage() override { return m_GoNextPage; }

    Ui_SpaceWizardNewSpace &ui() { return m_Ui; }

signals:
    void onNextClicked();
    void giveDataToController(QString iSpaceName, QString iLocalPath,
        CServerAccessKeyFile *iServerAccessKeyFile, bool inviteAllOwnDevices, quint32 versionCount,
        bool inviteFutureDevices);

public slots:
    void setOpenFileName();
    void fieldEdited();
    void onNextButtonClicked();
    void onClearNewSpace();
    void onCurrentIndexChangedSelectedDepot(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool isInvalidFileName(const QString &fileName) const;
    bool validateSpaceDataInput() const;
    bool spaceNameAllreadyExists(const QString &fileName);

private:
    QString defaultFolder() const;
    void refuse(const QString &text, QWidget *focus);

    Ui_SpaceWizardNewSpace m_Ui;
    CSpaceDepotChoice m_Depots;
    QStringList m_SpaceNames;
    bool m_GoNextPage = false;
};
