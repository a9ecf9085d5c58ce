#include "CMessageBuilderThread.h"

#include "CMessageBuilder.h"
#include "threading/LogMessageTemplate.h"

CMessageBuilderThread::CMessageBuilderThread(QObject *parent)
    : CBasicThread(false, parent, "CMessageBuilderThread")
{
}

CMessageBuilderThread::~CMessageBuilderThread()
{
    // The run uses the builder handed in: it must be over before this goes.
    if (QThread::isRunning())
        exitThread(0, 10000, true);
}

int CMessageBuilderThread::runMethod()
{
    if (auto *builder = qobject_cast<CMessageBuilder *>(getImpl()))
        builder->start(m_SpaceID);
    QV_LOG_DEBUG << "impl fertig";
    return 0;
}
