#pragma once

#include <QDialog>

// The base of the program's own dialogs.
class CDialogBase : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogBase(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CDialogBase() override;

public slots:
    // Runs the dialog modally and returns its result.
    int exec() override;
};
