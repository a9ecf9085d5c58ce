/*
 * Sends a single HEAD and ends in one of three ways: succeeded, notFound for a 404, or emitFatal.
 */
#include "CWebDavLookStep.h"

void CWebDavLookStep::start()
{
    m_WebDav->head();
}

void CWebDavLookStep::onFinished(bool error)
{
    if (answered2xx(error)) {
        m_Owner->noteAnsweredCopy();
        resetRetries(&CWebDavLookStep::succeeded);
    } else if (!error && status() == 404) {
        resetRetries(&CWebDavLookStep::notFound);
    } else {
        emitFatal();
    }
}
