#pragma once

#include "ui_CCopyDialogClass.h"

#include <QDialog>
#include <QString>

// The progress of one copy of outside files into a space, with its cancel button.
class CCopyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CCopyDialog(QWidget *parent);
    ~CCopyDialog() override;

    Ui_CCopyDialogClass &form() { return m_Ui; }

public slots:
    // One more file copied: its source path, the entries of the copy list, the running number.
    void onCopy(QString fileName, quint32 total, quint32 actual);

signals:
    void doCancel();

private:
    Ui_CCopyDialogClass m_Ui;
};
