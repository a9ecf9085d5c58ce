#include "scanner/CScannerDeamonThread.h"

CScannerDeamonThread::CScannerDeamonThread(QObject *parent)
    : CBasicThread(true, parent, "CScannerDeamonThread")
{
}

CScannerDeamonThread::~CScannerDeamonThread() = default;
