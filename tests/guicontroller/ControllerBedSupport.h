#pragma once

class CFileModelController;
class CGUIFileEventBuffer;
class CGenerateEvent;
class CHistoryModelController;
class CMainController;
class CMainFormBase;
class CUserModelController;
class CVersionModelController;

namespace GuiFilesTest {
class CGuiFilesFixture;
}

// The main controller over the real window, models, GUI event buffer and event generator, as the
// program wires them, on the fixture's spaces; every question it might ask is cancelled at once.
// Made after the fixture's spaces are seeded; taken down in order.
class CControllerBed
{
public:
    explicit CControllerBed(GuiFilesTest::CGuiFilesFixture &fixture);
    ~CControllerBed();
    CControllerBed(const CControllerBed &) = delete;
    CControllerBed &operator=(const CControllerBed &) = delete;

    CFileModelController *files = nullptr;
    CUserModelController *users = nullptr;
    CVersionModelController *versions = nullptr;
    CHistoryModelController *history = nullptr;
    CMainFormBase *form = nullptr;
    CGUIFileEventBuffer *buffer = nullptr;
    CGenerateEvent *generator = nullptr;
    CMainController *controller = nullptr;
};
