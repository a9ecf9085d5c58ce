#pragma once

#include "gui/dialogs/CDialogBase.h"
#include "ui_CCopyDialogExclamationClass.h"

#include <QString>

class IEntryNameLookup;

// Asks about one clash of a copy into a space: a new version of the file in the target folder, a
// new file under a free name, skip, or cancel the copy; optionally for every later clash.
class CConflictDialog : public CDialogBase
{
    Q_OBJECT

public:
    // The space's file table is asked through `names`, which stays the caller's.
    CConflictDialog(IEntryNameLookup &names, QWidget *parent);
    ~CConflictDialog() override;

    // Fills the form for the clashing file at the absolute target path and asks; one of the
    // codes 3 to 6, or 0 when closed without a button.
    int showConflict(QString path, int showForAll, quint32 spaceID);
    bool resultIsForAll() const;
    // The first name beside the clashing file that neither the folder nor the space's file table
    // holds (file name only).
    QString getAlternativPath(quint32 spaceID, QString path);

    Ui_CCopyDialogExclamationClass &form() { return m_Ui; }

public slots:
    void onCancel();
    void onSkip();
    void onCreateNewVersion();
    void onCreateNewFile();

private:
    IEntryNameLookup &m_Names;
    Ui_CCopyDialogExclamationClass m_Ui;
};
