#pragma once

#include "gui/dialogs/CDialogNameEntry.h"

#include <QPixmap>

// Asks for a new name of a file or folder in a space. Rename stays enabled only while the name
// passes the file name validator; on acceptance a taken name is replaced by its first free
// variant. The caller reads the accepted name (`m_Name`, through `name()`) after a result of 1.
class CDialogRename : public CDialogNameEntry
{
    Q_OBJECT

public:
    enum _RenameType_
    {
        eFile = 0,
        eDirectory = 1,
        eSpace = 2
    };

    CDialogRename(IEntryNameLookup &names, QWidget *parent);
    ~CDialogRename() override;

    virtual int doShowDlg(quint32 spaceID, quint32 parentFID, QString name, const _RenameType_ &type);
    virtual void setupDlg();
    virtual void resetDlg();
    void initialize();
    _RenameType_ renameType() const { return m_RenameType; }

public slots:
    void onAccept() override;

protected:
    bool isValidName() override;
    virtual bool nameExists();

private:
    QString m_OldName;
    _RenameType_ m_RenameType;
    QPixmap m_FilePixmap;
    QPixmap m_FolderPixmap;
    QPixmap m_SpacePixmap;
};
