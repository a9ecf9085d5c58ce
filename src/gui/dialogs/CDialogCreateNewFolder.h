#pragma once

#include "gui/dialogs/CDialogNameEntry.h"

#include <QPixmap>

// Asks for the name of a new folder inside a folder of a space: proposes a free name, checks the
// name while it is typed and on acceptance, replaces a taken name by the next free one. The
// caller reads the accepted name (`m_Name`, through `name()`) after a result of 1.
class CDialogCreateNewFolder : public CDialogNameEntry
{
    Q_OBJECT

public:
    CDialogCreateNewFolder(IEntryNameLookup &names, QWidget *parent);
    ~CDialogCreateNewFolder() override;

    virtual int doShowDlg(quint32 spaceID, quint32 parentFID, QString proposedName, bool modal);
    virtual void setupDlg();
    virtual void resetDlg();
    void initialize();

public slots:
    void onAccept() override;

protected:
    bool isValidName() override;
    virtual bool nameExists();

private:
    QPixmap m_Pixmap;
};
