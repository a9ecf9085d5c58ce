#include "CMainFormLinux.h"

CMainFormLinux::CMainFormLinux(QWidget *parent)
    : CMainFormBase(parent)
{
    setObjectName(QStringLiteral("CMainFormLinux"));
}

CMainFormLinux::~CMainFormLinux() = default;
