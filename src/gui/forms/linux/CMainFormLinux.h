#pragma once

#include "gui/forms/CMainFormBase.h"

// The main window on Linux: its close button and the close-window action minimise it; a close
// the program asks for without hiding ends the program; once told that the program quits, the
// next close from the window system is accepted.
class CMainFormLinux : public CMainFormBase
{
    Q_OBJECT

public:
    explicit CMainFormLinux(QWidget *parent = nullptr);
    ~CMainFormLinux() override;

    void setAboutToBeClosed(bool closing) override;
    bool isAboutToBeClosed() const { return m_AboutToBeClosed; }

public slots:
    void hideWindow();

signals:
    void doShowWindow();
    void closeApp();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_AboutToBeClosed = false;
    bool m_Hiding = false;
};
