/*
 * Passes construction and modal running on to QDialog, adding nothing.
 */
#include "CDialogBase.h"

CDialogBase::CDialogBase(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

CDialogBase::~CDialogBase() = default;

int CDialogBase::exec()
{
    return QDialog::exec();
}
