#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class CDBSpaceModelAPI;
class CSpaceEntry;
class QLabel;

// The start-up dialog for space folders that are missing or were moved. It
// works on the caller's list of space records, taking out one record at a
// time: for each space the user either points to the folder where the space
// now lies (accepted only when that folder's cookie names the space) or
// ignores the space for this run. Every record taken out is freed here.
//
// An ignored space keeps all its data: it gets the error "root path lost" (6)
// and its transfers are switched off, so that nothing is read as deleted
// while its folder is away. Closing the dialog ignores the current space and
// every space left in the list.
//
// Without a screen to show it on (no widget application, or the offscreen
// and minimal platforms) the dialog does not wait for an answer that cannot
// come: it ignores every space at once.
class CDialogSpacePathCheck : public QDialog
{
    Q_OBJECT

public:
    CDialogSpacePathCheck(QList<CSpaceEntry *> &spaces, QWidget *parent = nullptr);
    ~CDialogSpacePathCheck() override;

    // Runs the dialog modally until the list is empty.
    void showDlg();

    // Whether a modal dialog can be answered in this process.
    static bool canAsk();
    // True when the cookie file of `folder` holds a cookie of the space.
    static bool folderBelongsToSpace(const QString &folder, const QString &globalSpaceID);

public slots:
    // Lets the user pick the folder where the current space lies now.
    void onChooseFolder();
    // Ignores the current space and goes on with the next one.
    void onIgnore();
    // Closing ignores the current space and every one left.
    void reject() override;

private:
    // Takes the next record out of the list and shows it; false when none is left.
    bool nextSpace();
    // Stores a new folder for the current space; false when that failed.
    bool relocate(const QString &folder);
    // Error 6 and transfers off for the current space; frees its record.
    void ignoreCurrent();
    void ignoreAll();
    CDBSpaceModelAPI *dataBase();

    QList<CSpaceEntry *> &m_Spaces;
    CSpaceEntry *m_Current;
    CDBSpaceModelAPI *m_DataBase;
    QLabel *m_Text;
};
