#pragma once

#include "ui_DialogRename.h"

#include <QDialog>
#include <QString>

class IEntryNameLookup;

// What the new-folder and rename dialogs share: the name entry form, the folder the name is
// for, the name proposed and the name entered, the button that follows the name check, the
// free-name search, and the lookup of the file table and the disk they are given.
class CDialogNameEntry : public QDialog
{
    Q_OBJECT

public:
    // The lookup stays the caller's and outlives the dialog.
    CDialogNameEntry(IEntryNameLookup &names, QWidget *parent);
    ~CDialogNameEntry() override;

    Ui_DialogRename &form() { return m_Ui; }
    // The name entered; after an accepted showing the caller's result.
    const QString &name() const { return m_Name; }
    const QString &proposedName() const { return m_ProposedName; }
    const QString &targetPath() const { return m_TargetPath; }
    const QString &spacePath() const { return m_SpacePath; }
    // Whether the folder the name is for could be read at this showing.
    bool targetKnown() const { return m_TargetKnown; }

    IEntryNameLookup &names() { return m_Names; }

public slots:
    virtual void onAccept() = 0;
    void validateInput(const QString &text);

protected:
    virtual bool isValidName() = 0;
    void showEvent(QShowEvent *event) override;
    // The parent folder's stored path and name become the target path; false (the target then
    // unknown, every name refused) when the row cannot be read.
    bool readTargetPath(const char *operation);
    // Puts the proposal back into the field, selected, with the focus.
    void restoreProposal();
    // Centres the dialog on the primary screen's available area, as its size is now.
    void centre();
    void connectForm();
    // The free-name search: true when `m_Name` was taken; the first free variant
    // ("<base> (n)<extension>") then stands in `m_Name` and `m_ProposedName`.
    bool findFreeName(QString baseName, QString extension, bool directory);

    Ui_DialogRename m_Ui;
    quint32 m_SpaceID;
    quint32 m_ParentFID;
    QString m_ProposedName;
    QString m_Name;
    QString m_TargetPath;
    QString m_SpacePath;
    bool m_TargetKnown;
    IEntryNameLookup &m_Names;
};
