#pragma once

#include "synchronizer/CSyncContext.h"

// The base of every part of the job synchroniser (its collaborators and the handlers of the event
// families): the context it was made with, and the shorthands its calls are written with, so that
// a call names the part it goes to (bookkeeping().cleanUpEventIn(...), frame().enterFrame(...)).
class ASyncPart
{
public:
    explicit ASyncPart(CSyncContext &context)
        : m_Context(context)
    {
    }
    virtual ~ASyncPart() = default;

    ASyncPart(const ASyncPart &) = delete;
    ASyncPart &operator=(const ASyncPart &) = delete;

    CSyncContext &context() const { return m_Context; }

protected:
    CFSJobSynchronizer &worker() const { return m_Context.worker(); }
    CSynchronizer *synchronizer() const { return m_Context.synchronizer(); }
    CDBFileSystemAPI *dataBase() const { return m_Context.dataBase(); }
    CFSOperations *fileSystem() const { return m_Context.fileSystem(); }
    CSpaceDataCache &spaceDataCache() const { return m_Context.spaceDataCache(); }
    CSpaceSpellLog &spaceSpells() const { return m_Context.spaceSpells(); }
    const ASerializeFactory &serializeFactory() const { return m_Context.serializeFactory(); }

    auto &bookkeeping() const { return m_Context.bookkeeping(); }
    auto &exchange() const { return m_Context.exchange(); }
    auto &parking() const { return m_Context.parking(); }
    auto &options() const { return m_Context.options(); }
    auto &frame() const { return m_Context.frame(); }
    auto &delays() const { return m_Context.delays(); }
    auto &rewrites() const { return m_Context.rewrites(); }
    auto &forcedFolders() const { return m_Context.forcedFolders(); }
    auto &ownEvents() const { return m_Context.ownEvents(); }
    auto &createHandler() const { return m_Context.createHandler(); }
    auto &relocateHandler() const { return m_Context.relocateHandler(); }
    auto &deleteHandler() const { return m_Context.deleteHandler(); }
    auto &versionHandler() const { return m_Context.versionHandler(); }
    auto &downloadHandler() const { return m_Context.downloadHandler(); }
    auto &markerHandler() const { return m_Context.markerHandler(); }

private:
    CSyncContext &m_Context;
};
