#pragma once

#include "ui_CCopyDialogConflict.h"

#include <QDialog>
#include <QList>
#include <QString>

class CVersionEntry;

// Lists the candidate versions of a file in conflict and returns the user's answer: 1 ignore the
// conflict, 66 take the selected version as the new one, 0 cancel. The versions stay the caller's.
class CDialogSolveConflict : public QDialog
{
    Q_OBJECT

public:
    enum { eTakeSelectedVersion = 66 };

    CDialogSolveConflict(QList<CVersionEntry *> &versions, QWidget *parent);
    ~CDialogSolveConflict() override;

    int doShowDlg(const QString &fileName, bool modal);
    int getIndex() const;
    Ui_CCopyDialogConflict &form() { return m_Ui; }

public slots:
    void onDisolveConflict();
    void itemVersionSelect();

private:
    void setVersionList();

    Ui_CCopyDialogConflict m_Ui;
    QList<CVersionEntry *> &m_Versions;
    QString m_FileName;
};
