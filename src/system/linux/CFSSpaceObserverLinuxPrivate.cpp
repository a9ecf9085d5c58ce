#include "CFSSpaceObserverLinuxPrivate.h"

CFSSpaceObserverLinuxPrivate::CFSSpaceObserverLinuxPrivate() { }

CFSSpaceObserverLinuxPrivate::~CFSSpaceObserverLinuxPrivate() { }

bool CFSSpaceObserverLinuxPrivate::initialize()
{
    return true;
}

void CFSSpaceObserverLinuxPrivate::finalize() { }

bool CFSSpaceObserverLinuxPrivate::addSpace(quint32 spaceID, const QString &rootPath)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(rootPath)
    return true;
}

bool CFSSpaceObserverLinuxPrivate::removeSpace(quint32 spaceID)
{
    Q_UNUSED(spaceID)
    return true;
}

bool CFSSpaceObserverLinuxPrivate::findSpaceRootPath(quint32 spaceID, QString &rootPath)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(rootPath)
    return false;
}
