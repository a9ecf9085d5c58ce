#pragma once

#include <QObject>
#include <QThread>

// Deletes `object` by a deferred delete in its own thread while that thread still runs (the caller
// may be inside one of the object's signals). A deferred delete posted to a thread that has ended,
// or whose thread object is gone, is never run: there the object goes at once, since nothing runs
// in its thread any more.
inline void qvDeleteInItsThread(QObject *object)
{
    if (!object)
        return;
    QThread *home = object->thread();
    if (home != QThread::currentThread() && (!home || home->isFinished()))
        delete object;
    else
        object->deleteLater();
}
