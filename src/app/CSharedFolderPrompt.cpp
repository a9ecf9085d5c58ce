#include "app/CSharedFolderPrompt.h"

#include "gui/dialogs/CModalPrompt.h"

#include <QCoreApplication>

bool CSharedFolderPrompt::deleteSharedFolder()
{
    const QMessageBox::StandardButton answer = CModalPrompt::message(QMessageBox::Warning, nullptr,
        QCoreApplication::translate("CSpaceDeleter", "Warning"),
        QCoreApplication::translate("CSpaceDeleter",
            "The folder in the filesystem is still used as an Quorvex Space by one ore more "
            "different Quorvex installations.Delete the folder anyway ?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void CSharedFolderPrompt::sharedFolderKept()
{
    CModalPrompt::message(QMessageBox::Information, nullptr,
        QCoreApplication::translate("CSpaceDeleter", "Information"),
        QCoreApplication::translate("CSpaceDeleter",
            "The folder in the filesystem is still used as an Quorvex Space by one ore more "
            "different Quorvex installations."),
        QMessageBox::Ok, QMessageBox::Ok);
}
