#pragma once
// The space wizard: start page (0), new space (1), its summary (4), an existing folder (6) and its
// summary (5), with the relays between the pages and the space wizard's controller.
#include "QVWizardBase.h"

class CServerAccessKeyFile;

class QVSpaceWizard : public QVWizardBase
{
    Q_OBJECT

public:
    enum EPage
    {
        eStartPage = 0,
        eNewSpacePage = 1,
        eNewSummaryPage = 4,
        eExistingSummaryPage = 5,
        eExistingFolderPage = 6
    };

    explicit QVSpaceWizard(QWidget *parent);

signals:
    void createNewSpace();
    void createNewSpaceExisting();
    void memberInviteToSpace();
    void memberInviteToSpaceExisting();
    void onGiveDataToController(QString iSpaceName, QString iLocalPath,
        CServerAccessKeyFile *iServerAccessKeyFile, bool inviteAllOwnDevices, quint32 versionCount,
        bool inviteFutureDevices);
    bool checkSpacePath(QString choosenPath, bool existingSpace = true);

protected:
    void setPage(int id, CWizardPageBase *page) override;
    void initWizard() override;
};
