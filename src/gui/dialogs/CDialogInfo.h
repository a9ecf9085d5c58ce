#pragma once

#include "ui_DialogNoShow.h"
#include "ui_frmInfo.h"

#include <QDialog>

class QShowEvent;

// The about box: logo, version, distributor code and the makers' line.
class CDialogInfo : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogInfo(QWidget *parent);
    ~CDialogInfo() override;

    Ui_frmInfo &form() { return m_Ui; }

private:
    Ui_frmInfo m_Ui;
};

// The two warnings that can be silenced share their form and behaviour.
class CDialogNoShowBase : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogNoShowBase(QWidget *parent);
    ~CDialogNoShowBase() override;

    // An empty first text hides the optional line; the second is the main text (rich text).
    void setDlgText(const QString &line, const QString &text);
    bool dontShowAgainChecked() const;
    Ui_DialogNoShow &form() { return m_Ui; }

protected slots:
    void showEvent(QShowEvent *event) override;
    void onClose();

protected:
    Ui_DialogNoShow m_Ui;
};

// A too-long path was synchronised: stop synchronising ("Anhalten", 1) or ignore it (0).
class CDialogStopSync : public CDialogNoShowBase
{
    Q_OBJECT

public:
    explicit CDialogStopSync(QWidget *parent);
};

// A file name is too long: one "OK".
class CDialogPathToLong : public CDialogNoShowBase
{
    Q_OBJECT

public:
    explicit CDialogPathToLong(QWidget *parent);
};
