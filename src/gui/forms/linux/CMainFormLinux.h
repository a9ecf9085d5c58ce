#pragma once

#include "gui/forms/CMainFormBase.h"

// The main window on Linux. The least the program needs until the main
// window is built.
class CMainFormLinux : public CMainFormBase
{
    Q_OBJECT

public:
    explicit CMainFormLinux(QWidget *parent = nullptr);
    ~CMainFormLinux() override;
};
