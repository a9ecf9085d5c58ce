#pragma once

#include "ui_DialogDelete.h"

#include <QDialog>
#include <QString>

// Asks how a space goes away: locally only or also on the server, and whether its folder goes too.
// The leave and deleted-on-server dialogs share the form and the behaviour.
class CDialogDeleteSpace : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogDeleteSpace(QWidget *parent);
    ~CDialogDeleteSpace() override;

    virtual int doShowDlg(QString spaceName, bool modal, bool localOnly);
    // delInFS is the folder check box; the archive and server flags are always true.
    void getDeleteSettings(bool &delInFS, bool &delInArch, bool &delFrServer) const;
    virtual void showExtendedSettings(bool show);
    virtual void setDlgText(QString spaceName);
    virtual void resetDlg();

    Ui_DialogDelete &form() { return m_Ui; }

protected slots:
    void switchExtendedSettings();
    void onServerDelChecked(int state);

protected:
    Ui_DialogDelete m_Ui;
    bool m_ShowExtended = false;
    QString m_SpaceName;
    QWidget *m_Parent = nullptr;
};

class CDialogLeaveSpace : public CDialogDeleteSpace
{
    Q_OBJECT

public:
    explicit CDialogLeaveSpace(QWidget *parent);

    void showExtendedSettings(bool show) override;
    void setDlgText(QString spaceName) override;
};

// A space another member deleted on the server: delete it here too, or keep the local copy.
// Not modal; one per server notice.
class CDialogSpaceDeletedOnServer : public CDialogDeleteSpace
{
    Q_OBJECT

public:
    CDialogSpaceDeletedOnServer(unsigned int invID, QWidget *parent);

    void showExtendedSettings(bool show) override;
    void setDlgText(QString spaceName) override;
    virtual int doShowDlg(QString const &spaceName, unsigned int spaceID, unsigned int msgID, bool modal);
    using CDialogDeleteSpace::doShowDlg;

signals:
    void doDeleteResult(quint32 spaceID, quint32 msgID, quint32 invID, bool deleteFromDb, bool deleteFromFS);

protected slots:
    void onDeleteSpace();
    void onKeepSpace();

public slots:
    // Escape and the window's close button answer too (keep), so later notices open again.
    void reject() override;

private:
    void answer(bool deleteFromDb);

    quint32 m_InvID = 0;
    quint32 m_SpaceID = 0;
    quint32 m_MsgID = 0;
    bool m_Answered = false;
};
