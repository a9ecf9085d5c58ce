/*
 * Builds the objects a main controller is constructed from, then the controller itself, and
 * deletes them again with the controller first. The spaces are borrowed from the fixture and not
 * deleted here, so the fixture has to outlive the bed.
 */
#include "ControllerBedSupport.h"

#include "GuiFilesSupport.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "app/CMainController.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CGenerateEvent.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CMainFormBase.h"
#include "spaceFacts/CSpaceController.h"

#include <QLocale>
#include <QMessageBox>

#include <optional>

CControllerBed::CControllerBed(GuiFilesTest::CGuiFilesFixture &fixture)
{
    // The default locale is process-wide and the destructor does not restore it; a test wanting
    // another language must set it after making the bed.
    QLocale::setDefault(QLocale::c());
    CMainController::registerMetaTypes();
    CModalPrompt::setMessageAnswerer([](const CModalPrompt::Request &) { return QMessageBox::NoButton; });
    CModalPrompt::setOpenFileAnswerer([](const CModalPrompt::Request &) { return QString(); });
    CModalPrompt::setTextAnswerer([](const CModalPrompt::Request &) { return std::optional<QString>(); });
    CModalPrompt::setItemAnswerer([](const CModalPrompt::Request &) { return -1; });
    files = new CFileModelController;
    files->onInitModel();
    users = new CUserModelController;
    users->onInitModel();
    versions = new CVersionModelController;
    // Takes the database name from the fixture, which must therefore have its database ready by
    // now.
    versions->versionModel()->setDataBaseName(fixture.db().dataBaseName());
    history = new CHistoryModelController;
    form = CMainFormBase::getMainForm();
    buffer = new CGUIFileEventBuffer(nullptr);
    generator = new CGenerateEvent(QString());
    controller
        = new CMainController(form, files, fixture.spaces(), users, versions, history, buffer, generator);
}

CControllerBed::~CControllerBed()
{
    // Goes first, while the objects passed to its constructor still exist.
    delete controller;
    files->finalize();
    delete files;
    users->finalize();
    delete users;
    delete versions;
    delete history;
    delete buffer;
    delete generator;
    delete form;
    // Cleared last, so a prompt raised during the deletions above still gets its canned answer.
    CModalPrompt::clearAnswerers();
}
