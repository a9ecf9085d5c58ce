/*
 * Connects a status producer to its consumers through CInterfaceWiring and holds the one table
 * that ties each listed module type to its name. The number and the name conversions both search
 * that table, and IStatusInfoConsumer uses them for received numbers, so a module missing there is
 * a stranger on both sides.
 */
#include "IStatusInfoProducer.h"

#include "CInterfaceWiring.h"
#include "IStatusInfoConsumer.h"

QObject *IStatusInfoProducer::getIStatusInfoProducer() const
{
    return nullptr;
}

bool IStatusInfoProducer::registerIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_StatusInfoConsumers, consumer, CInterfaceWiring::eStatusInfo,
        [this] { return getIStatusInfoProducer(); },
        [consumer] { return consumer->getIStatusInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IStatusInfoProducer::unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_StatusInfoConsumers, consumer, CInterfaceWiring::eStatusInfo,
        [this] { return getIStatusInfoProducer(); },
        [consumer] { return consumer->getIStatusInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IStatusInfoProducer::~IStatusInfoProducer() { }

namespace {

// One row of the table; the name must be Latin-1 text, as moduleToString decodes it that way.
struct SModuleName
{
    CModuleTypes::_ModuleType_ type;
    const char *name;
};

// The names under which the status reports and the supervisor's log lines show a module.
const SModuleName cModuleNames[] = {
    {CModuleTypes::eNone, "None"},
    {CModuleTypes::eWatcherDeamon, "WatcherDeamon"},
    {CModuleTypes::eWatcher, "Watcher"},
    {CModuleTypes::eScanner, "Scanner"},
    {CModuleTypes::eArchiver, "Archiver"},
    {CModuleTypes::eSynchronizer, "Synchronizer"},
    {CModuleTypes::eRuleEngine, "RuleEngine"},
    {CModuleTypes::eRuleEngineTrigger, "RuleEngineTrigger"},
    {CModuleTypes::eReaderWriter, "ReaderWriter"},
    {CModuleTypes::eCopyDialog, "CopyDialog"},
    {CModuleTypes::eSpaceDeleter, "SpaceDeleter"},
    {CModuleTypes::eSocketApi, "SocketAPI"},
    {CModuleTypes::eArchiveManager, "ArchiveManager"},
};

// Searches from the front and gives a pointer into the constant table, which lives as long as the
// program and is not to be deleted; null means no entry.
const SModuleName *findModule(CModuleTypes::_ModuleType_ type)
{
    for (const SModuleName &entry : cModuleNames) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

} // namespace

// A listed type keeps its own value: the table filters and does not renumber, so the order of its
// rows is free to change.
int IStatusInfoProducer::moduleToInt(CModuleTypes::_ModuleType_ type)
{
    const SModuleName *entry = findModule(type);
    return entry ? static_cast<int>(entry->type) : -1;
}

QString IStatusInfoProducer::moduleToString(CModuleTypes::_ModuleType_ type)
{
    const SModuleName *entry = findModule(type);
    return entry ? QString::fromLatin1(entry->name) : QStringLiteral("Undefined");
}
