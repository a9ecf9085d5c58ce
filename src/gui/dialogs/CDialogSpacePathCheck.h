#pragma once

#include "ui_CCopyDialogSpaceErrorClass.h"

#include <QDialog>
#include <QList>
#include <QString>

class CSpaceEntry;
class ISpacePathRepair;

// The start-up dialog for spaces whose folder is missing. It takes the spaces off the caller's
// list one after the other; for each the user relinks it to the folder that now holds its cookie,
// deletes it locally, or ignores it (file-system error, transfers off). Closing the window ignores
// the space on show and every one not yet shown. A record taken off the list is freed here. What
// it stores, and the deletion, go through the repair it was given.
class CDialogSpacePathCheck : public QDialog
{
    Q_OBJECT

public:
    CDialogSpacePathCheck(QList<CSpaceEntry *> &spaces, ISpacePathRepair &repair, QWidget *parent = nullptr);
    ~CDialogSpacePathCheck() override;

    int showDlg();
    void fillForm(CSpaceEntry *space);
    void nextSpace();
    bool checkSpacePath(const QString &path);
    bool checkCookie(const QString &path, const QString &globalSpaceID) const;
    void setIgnoreSpaceInDB(CSpaceEntry *space);

    Ui_CCopyDialogSpaceErrorClass &form() { return m_Ui; }
    const CSpaceEntry *currentSpace() const { return m_CurrentSpace; }
    // Whether a local deletion runs.
    bool isDeleting() const;

protected slots:
    void onUpdatePath();
    void onSkipSpace();
    void onChoosePath();
    void onLeaveSpace();
    void onSpaceDeleteFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showName(const QString &name);

    Ui_CCopyDialogSpaceErrorClass m_Ui;
    QList<CSpaceEntry *> &m_Spaces;
    CSpaceEntry *m_CurrentSpace;
    ISpacePathRepair &m_Repair;
    bool m_Deleting = false;
};
