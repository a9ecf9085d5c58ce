#pragma once

#include "ui_CCopyDialogConflict.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class CVersionEntry;

// Lists the candidate versions of a file in conflict and returns the user's answer: 1 ignore the
// conflict, 66 take the selected version as the new one, 0 cancel. The versions stay the caller's.
// Shown modeless, the window behind it stays usable: the person can open the versions in the
// versions list before choosing; the answer then comes with finished().
class CDialogSolveConflict : public QDialog
{
    Q_OBJECT

public:
    enum
    {
        eTakeSelectedVersion = 66
    };

    CDialogSolveConflict(QList<CVersionEntry *> &versions, QWidget *parent);
    ~CDialogSolveConflict() override;

    // Modal: runs the dialog and gives the answer. Not modal: fills and shows it and gives 0 at
    // once; the answer comes with finished().
    int doShowDlg(const QString &fileName, bool modal);
    // The names of the devices that made the versions, by creator id (a version's device global id).
    void setDeviceNames(const QHash<QString, QString> &namesByCreatorID) { m_DeviceNames = namesByCreatorID; }
    // The creator column: the member, and beside him the device when its name is known.
    static QString creatorText(const QString &userName, const QString &deviceName);
    // The date column, to the second: versions of one member made minutes apart stay apart.
    static QString dateText(double created);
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
    QHash<QString, QString> m_DeviceNames;
};
