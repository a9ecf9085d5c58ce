/*
 * Wraps one CLIPS rule environment: the constructor creates it, attaches a log router and applies
 * the default settings, and the destructor destroys it. Around that, callers load constructs, add
 * facts or instances, run the rules and extract the facts. Text the library prints comes back
 * through the router into a pending buffer, which is logged line by line. The library also keeps a
 * halt flag and an evaluation-error flag between calls, so the loading and running methods clear
 * them after a failure to keep one bad command from spoiling the next. Nothing here locks, so
 * calls on one object must not overlap.
 */
#include "CClipsEnvironment.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <cstring>

// Qt's "slots" keyword would rename a member of the library's structures.
#undef slots
extern "C" {
#include <clips/clips.h>
}

// These are the library's own names for its watch items. They must match its spelling exactly, or
// EnvWatch refuses the item and watchItems returns false.
const char *const CLIPS_COMMAND_WATCH_COMPILATIONS = "compilations";
const char *const CLIPS_COMMAND_WATCH_STATISTICS = "statistics";
const char *const CLIPS_COMMAND_WATCH_FOCUS = "focus";
const char *const CLIPS_COMMAND_WATCH_MESSAGES = "messages";
const char *const CLIPS_COMMAND_WATCH_DEFFUNCTIONS = "deffunctions";
const char *const CLIPS_COMMAND_WATCH_GLOBALS = "globals";
const char *const CLIPS_COMMAND_WATCH_RULES = "rules";
const char *const CLIPS_COMMAND_WATCH_ACTIVATIONS = "activations";
const char *const CLIPS_COMMAND_WATCH_FACTS = "facts";
const char *const CLIPS_COMMAND_WATCH_INSTANCES = "instances";
const char *const CLIPS_COMMAND_WATCH_SLOTS = "slots";
const char *const CLIPS_COMMAND_WATCH_MESSAGE_HANDLERS = "message-handlers";
const char *const CLIPS_COMMAND_WATCH_METHODS = "methods";
const char *const CLIPS_COMMAND_WATCH_ALL = "all";

// Raised by the constructor and lowered by the destructor; atomic, so environments can be made and
// destroyed in different threads.
QAtomicInt CClipsEnvironment::s_Count;

namespace {
const char *const cLogRouterName = "quorvexlog";
// Above the library's own terminal and file routers, so nothing reaches the terminal.
const int cLogRouterPriority = 40;

// Watch items 0x1 .. 0x1000 in ascending bit order.
const char *const cWatchItemNames[] = {CLIPS_COMMAND_WATCH_COMPILATIONS, CLIPS_COMMAND_WATCH_STATISTICS,
    CLIPS_COMMAND_WATCH_FOCUS, CLIPS_COMMAND_WATCH_MESSAGES, CLIPS_COMMAND_WATCH_DEFFUNCTIONS,
    CLIPS_COMMAND_WATCH_GLOBALS, CLIPS_COMMAND_WATCH_RULES, CLIPS_COMMAND_WATCH_ACTIVATIONS,
    CLIPS_COMMAND_WATCH_FACTS, CLIPS_COMMAND_WATCH_INSTANCES, CLIPS_COMMAND_WATCH_SLOTS,
    CLIPS_COMMAND_WATCH_MESSAGE_HANDLERS, CLIPS_COMMAND_WATCH_METHODS};
// Comes to 13, so bits 0 to 12 are tested and the last one is 1 << 12 = 0x1000. A new name must go
// in at the position of its bit, or the bits after it switch the wrong items.
const int cWatchItemCount = sizeof(cWatchItemNames) / sizeof(cWatchItemNames[0]);

// The library asks its routers in order of falling priority and gives the text to the first one
// that answers with nonzero.
int routerQuery(void *, const char *logicalName)
{
    // Every output name; input (stdin) stays with the library.
    return std::strcmp(logicalName, "stdin") != 0;
}

int routerPrint(void *environment, const char *logicalName, const char *text)
{
    // The context is the object pointer given when the router was added. The object must therefore
    // stay at its address for as long as the environment lives.
    auto *self = static_cast<CClipsEnvironment *>(GetEnvironmentRouterContext(environment));
    if (self)
        self->routeOutput(logicalName, text);
    return 1;
}

int routerExit(void *, int)
{
    return 1;
}

// Characters outside Latin-1 do not survive this conversion, so file names and text passed as
// QString must keep to that set. Callers that need other bytes use the QByteArray overloads, which
// pass them on unchanged.
QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}
} // namespace

CClipsEnvironment::CClipsEnvironment()
    : m_Environment(nullptr)
    , m_SalienceEvaluation(eWhenDefined)
    , m_ConflictResolution(eDepth)
    , m_AutoFloatDividend(false)
    , m_StaticConstraintChecking(false)
    , m_DynamicConstraintChecking(false)
    , m_SequenceOperatorRecognition(false)
    , m_FactDuplication(false)
    , m_IncrementalReset(false)
    , m_ResetGlobals(false)
    , m_ConserveMemory(false)
    , m_RunStep(0)
    , m_PendingLevel(QtDebugMsg)
{
    // The setting values above are only starting values; initialize() replaces them through
    // setDefaultSettings, so the fields then mirror what the library was told.
    s_Count.ref();
    initialize();
}

CClipsEnvironment::~CClipsEnvironment()
{
    s_Count.deref();
    // finalize() throws when the library reports a failed teardown. An exception leaving a
    // destructor would end the program, so it stops here with a log entry.
    try {
        finalize();
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to finalize the rule environment";
    }
}

void CClipsEnvironment::initialize()
{
    // The environment comes first because the router and every setter need it. The router follows
    // before the settings, so that anything printed from then on reaches the log.
    m_Environment = CreateEnvironment();
    QV_THROW_ASSERT(m_Environment);
    EnvAddRouterWithContext(m_Environment, cLogRouterName, cLogRouterPriority, routerQuery, routerPrint,
        nullptr, nullptr, routerExit, this);
    // The rules must never end the program or start other programs.
    UndefineFunction(m_Environment, "exit");
    UndefineFunction(m_Environment, "system");
    setDefaultSettings();
}

void CClipsEnvironment::finalize()
{
    if (!m_Environment)
        return;
    // An unfinished last line is still in the buffer and would be lost with the object.
    flushOutput(true);
    const int result = DestroyEnvironment(m_Environment);
    // Cleared before the result is checked, so that even after a throw a second call finds null
    // and does not destroy the environment twice.
    m_Environment = nullptr;
    QV_THROW_ASSERT(result);
}

// Applied before any rules are loaded, since several of these settings act while constructs are
// being defined. Each call goes through the setter to keep field and library in step.
void CClipsEnvironment::setDefaultSettings()
{
    // With this on, the library keeps no source text for constructs it loads, and that text is
    // what save() writes. Turn it off before loading constructs that are to be saved.
    setConserveMemory(true);
    setAutoFloatDividend(true);
    setDynamicConstraintChecking(true);
    setFactDuplication(false);
    setIncrementalReset(true);
    setResetGlobals(true);
    setSequenceOperatorRecognition(false);
    setStaticConstraintChecking(true);
    setConflictResolutionStrategy(eDepth);
    setSalienceEvaluation(eWhenDefined);
    watch(eWatchNone);
}

void CClipsEnvironment::clear()
{
    QV_THROW_ASSERT(m_Environment);
    // Removes the constructs as well as the facts and instances, so rules have to be loaded again
    // afterwards; reset() below keeps the constructs.
    EnvClear(m_Environment);
    clearErrorFlags();
}

void CClipsEnvironment::reset()
{
    QV_THROW_ASSERT(m_Environment);
    // Empties the fact list and the instances, then puts in the initial ones the loaded constructs
    // define. Facts and instances for a run must therefore be added after the reset, not before.
    EnvReset(m_Environment);
    clearErrorFlags();
}

long long CClipsEnvironment::run(long long limit)
{
    QV_THROW_ASSERT(m_Environment);
    // A negative limit fires rules until the agenda is empty. A positive one stops after that many
    // firings at the latest, and the return value tells how many there were.
    const long long fired = EnvRun(m_Environment, limit);
    // Flushed before the flags are checked, so the library's own error text stands in the log
    // ahead of the summary line.
    flushOutput(true);
    // A failed rule action halts the run; the facts asserted so far are still to be read.
    if (hasErrorFlags()) {
        QV_LOG_CRITICAL << "the rules stopped with an error after" << fired << "firings";
        clearErrorFlags();
    }
    return fired;
}

// ---- settings ----

bool CClipsEnvironment::setAutoFloatDividend(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_AutoFloatDividend = on;
    // The library answers with the setting in force before the call, so false here means "was off"
    // and not "failed". The other on/off setters pass the library's answer on in the same way.
    return EnvSetAutoFloatDividend(m_Environment, on) != 0;
}

bool CClipsEnvironment::setStaticConstraintChecking(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_StaticConstraintChecking = on;
    // Static checking looks for constraint violations while constructs are being parsed, so it has
    // no effect on rules already loaded.
    return EnvSetStaticConstraintChecking(m_Environment, on) != 0;
}

bool CClipsEnvironment::setDynamicConstraintChecking(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_DynamicConstraintChecking = on;
    // Dynamic checking tests the values at run time, when facts and instances are made or changed,
    // and so catches what parsing cannot know.
    return EnvSetDynamicConstraintChecking(m_Environment, on) != 0;
}

bool CClipsEnvironment::setSequenceOperatorRecognition(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_SequenceOperatorRecognition = on;
    return EnvSetSequenceOperatorRecognition(m_Environment, on) != 0;
}

bool CClipsEnvironment::setFactDuplication(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_FactDuplication = on;
    // When off, asserting a fact that already exists adds nothing, so rules do not fire again for
    // the repeated fact.
    return EnvSetFactDuplication(m_Environment, on) != 0;
}

bool CClipsEnvironment::setIncrementalReset(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_IncrementalReset = on;
    // When on, a rule defined while facts exist is matched against them at once; when off, it sees
    // them only after the next reset.
    return EnvSetIncrementalReset(m_Environment, on) != 0;
}

bool CClipsEnvironment::setResetGlobals(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_ResetGlobals = on;
    // When on, a reset puts global variables back to their initial values, so one run does not
    // leak its globals into the next.
    return EnvSetResetGlobals(m_Environment, on) != 0;
}

bool CClipsEnvironment::setConserveMemory(bool on)
{
    QV_THROW_ASSERT(m_Environment);
    m_ConserveMemory = on;
    return EnvSetConserveMemory(m_Environment, on) != 0;
}

CClipsEnvironment::_SalienceEvaluation_ CClipsEnvironment::setSalienceEvaluation(_SalienceEvaluation_ value)
{
    QV_THROW_ASSERT(m_Environment);
    m_SalienceEvaluation = value;
    // Returns the previous mode, not the new one. The casts in both directions need the enum
    // values to equal the library's own numbers.
    return static_cast<_SalienceEvaluation_>(EnvSetSalienceEvaluation(m_Environment, value));
}

CClipsEnvironment::_ConflictResolution_ CClipsEnvironment::setConflictResolutionStrategy(
    _ConflictResolution_ value)
{
    QV_THROW_ASSERT(m_Environment);
    m_ConflictResolution = value;
    // Also returns the previous choice. The strategy orders activations of equal salience only;
    // under the depth strategy the newest of them fire first.
    return static_cast<_ConflictResolution_>(EnvSetStrategy(m_Environment, value));
}

// ---- watching ----

bool CClipsEnvironment::watchItems(quint32 items, bool on)
{
    QV_THROW_ASSERT(m_Environment);
    auto call = [this, on](const char *name) {
        return (on ? EnvWatch(m_Environment, name) : EnvUnwatch(m_Environment, name)) != 0;
    };
    // The "all" bit outranks any single bits given with it, and the library then switches every
    // item in one call.
    if (items & eWatchAll)
        return call(CLIPS_COMMAND_WATCH_ALL);
    // For 0x41, bits 0 and 6 are set, so "compilations" and "rules" are switched in that order.
    // The first refusal ends the loop, and items switched before it stay switched.
    for (int bit = 0; bit < cWatchItemCount; ++bit) {
        if ((items & (1u << bit)) && !call(cWatchItemNames[bit]))
            return false;
    }
    return true;
}

bool CClipsEnvironment::watch(quint32 items)
{
    // An empty set means "watch nothing" and turns everything off. Any other set is added to what
    // is already watched; it does not replace it.
    if (items == eWatchNone)
        return unwatch(eWatchAll);
    return watchItems(items, true);
}

bool CClipsEnvironment::unwatch(quint32 items)
{
    return watchItems(items, false);
}

bool CClipsEnvironment::isWatched(quint32 item) const
{
    QV_THROW_ASSERT(m_Environment);
    // The "all" bit is asked for by its own name, without looking at the single items.
    if (item & eWatchAll)
        return EnvGetWatchItem(m_Environment, CLIPS_COMMAND_WATCH_ALL) == 1;
    // A set of items counts as watched only when every item in it is.
    bool any = false;
    for (int bit = 0; bit < cWatchItemCount; ++bit) {
        if (!(item & (1u << bit)))
            continue;
        if (EnvGetWatchItem(m_Environment, cWatchItemNames[bit]) != 1)
            return false;
        any = true;
    }
    // Still false when no known bit was given, so an empty set does not count as watched.
    return any;
}

// ---- memory and tracing ----

long CClipsEnvironment::getMemoryRequests() const
{
    QV_THROW_ASSERT(m_Environment);
    return EnvMemRequests(m_Environment);
}

long CClipsEnvironment::getMemoryUsed() const
{
    QV_THROW_ASSERT(m_Environment);
    return EnvMemUsed(m_Environment);
}

long CClipsEnvironment::releaseMemory(long maximum)
{
    // Without an environment there is nothing to free and the answer is 0, where the two getters
    // above throw instead.
    return m_Environment ? EnvReleaseMem(m_Environment, maximum) : 0;
}

bool CClipsEnvironment::setEngineTracing(bool on, const QString &file)
{
    if (!m_Environment)
        return false;
    // The library copies its output to the named file until tracing is switched off; the file name
    // plays no part in switching off.
    if (on)
        return EnvDribbleOn(m_Environment, latin1(file).constData()) != 0;
    return EnvDribbleOff(m_Environment) != 0;
}

bool CClipsEnvironment::isEngineTracingEnabled() const
{
    QV_THROW_ASSERT(m_Environment);
    return EnvDribbleActive(m_Environment) != 0;
}

long CClipsEnvironment::setRunStep(long step)
{
    // The old step is handed back so that a caller can put it back later.
    const long previous = m_RunStep;
    m_RunStep = step;
    return previous;
}

// ---- load and save ----

bool CClipsEnvironment::batchEvaluate(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    // Stored before the attempt, so after a failure it names the file that was tried. The other
    // load methods do the same, and the save methods likewise with their own field.
    m_LastLoadedFileName = file;
    // Zero only tells that the file could not be opened. A command that fails inside the file does
    // not make the result false; its message goes to the log.
    const bool ok = EnvBatchStar(m_Environment, latin1(file).constData()) != 0;
    flushOutput(true);
    if (!ok)
        clearErrorFlags();
    return ok;
}

bool CClipsEnvironment::load(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastLoadedFileName = file;
    // The library answers 1 for a clean load, 0 when the file cannot be opened and -1 when
    // constructs in it had errors. Testing for nonzero would take -1 for success.
    const bool ok = EnvLoad(m_Environment, latin1(file).constData()) == 1;
    flushOutput(true);
    if (!ok)
        clearErrorFlags();
    return ok;
}

bool CClipsEnvironment::save(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastSavedFileName = file;
    return EnvSave(m_Environment, latin1(file).constData()) != 0;
}

bool CClipsEnvironment::binaryLoad(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastLoadedFileName = file;
    // A binary image replaces the constructs in the environment instead of adding to them, unlike
    // load().
    const bool ok = EnvBload(m_Environment, latin1(file).constData()) != 0;
    flushOutput(true);
    if (!ok)
        clearErrorFlags();
    return ok;
}

bool CClipsEnvironment::binarySave(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastSavedFileName = file;
    const bool ok = EnvBsave(m_Environment, latin1(file).constData()) != 0;
    flushOutput(true);
    return ok;
}

bool CClipsEnvironment::loadFacts(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastLoadedFileName = file;
    // Complete lines printed here are logged as they arrive; only an unfinished one waits in the
    // buffer for a later flush.
    const bool ok = EnvLoadFacts(m_Environment, latin1(file).constData()) != 0;
    if (!ok)
        clearErrorFlags();
    return ok;
}

bool CClipsEnvironment::saveFacts(const QString &file, _SaveFlags_ flags)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastSavedFileName = file;
    return EnvSaveFacts(m_Environment, latin1(file).constData(), flags) != 0;
}

long CClipsEnvironment::loadInstances(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastLoadedFileName = file;
    // The count is the result and is negative on failure. The flags are checked apart from it,
    // because an error part-way can leave them set although some instances were made.
    const long count = EnvLoadInstances(m_Environment, latin1(file).constData());
    if (hasErrorFlags())
        clearErrorFlags();
    return count;
}

long CClipsEnvironment::restoreInstances(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastLoadedFileName = file;
    // Restoring differs from loading in that no messages are sent while the instances are made, so
    // user-defined handlers do not run.
    const long count = EnvRestoreInstances(m_Environment, latin1(file).constData());
    if (hasErrorFlags())
        clearErrorFlags();
    return count;
}

long CClipsEnvironment::saveInstances(const QString &file, _SaveFlags_ flags)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastSavedFileName = file;
    return EnvSaveInstances(m_Environment, latin1(file).constData(), flags);
}

long CClipsEnvironment::binaryLoadInstances(const QString &file)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastLoadedFileName = file;
    const long count = EnvBinaryLoadInstances(m_Environment, latin1(file).constData());
    if (hasErrorFlags())
        clearErrorFlags();
    return count;
}

long CClipsEnvironment::binarySaveInstances(const QString &file, _SaveFlags_ flags)
{
    QV_THROW_ASSERT(m_Environment);
    m_LastSavedFileName = file;
    return EnvBinarySaveInstances(m_Environment, latin1(file).constData(), flags);
}

bool CClipsEnvironment::loadFactsFromString(const QString &text, int max)
{
    QV_THROW_ASSERT(m_Environment);
    // Empty text is refused before the library sees it and reported as a failure.
    if (text.isEmpty())
        return false;
    const bool ok = EnvLoadFactsFromString(m_Environment, latin1(text).constData(), max) != 0;
    if (!ok || hasErrorFlags())
        clearErrorFlags();
    return ok;
}

long CClipsEnvironment::loadInstancesFromString(const QString &text, int max)
{
    QV_THROW_ASSERT(m_Environment);
    // Gives -1, the failure value, so that a caller can tell "no text" from a text that yielded 0
    // instances.
    if (text.isEmpty())
        return -1;
    const long count = EnvLoadInstancesFromString(m_Environment, latin1(text).constData(), max);
    if (hasErrorFlags())
        clearErrorFlags();
    return count;
}

long CClipsEnvironment::restoreInstancesFromString(const QString &text, int max)
{
    QV_THROW_ASSERT(m_Environment);
    if (text.isEmpty())
        return -1;
    const long count = EnvRestoreInstancesFromString(m_Environment, latin1(text).constData(), max);
    if (hasErrorFlags())
        clearErrorFlags();
    return count;
}

bool CClipsEnvironment::makeInstance(const QString &command)
{
    QV_THROW_ASSERT(m_Environment);
    if (command.isEmpty())
        return false;
    // The conversion selects the QByteArray overload, which does the work; the same holds for its
    // logging and flag handling.
    return makeInstance(latin1(command));
}

bool CClipsEnvironment::makeInstance(const QByteArray &command)
{
    QV_LOG_DEBUG << command;
    QV_THROW_ASSERT(m_Environment);
    if (command.isEmpty())
        return false;
    // A null pointer means the command was refused. The instance itself stays with the library,
    // and only the success is passed on.
    const bool ok = EnvMakeInstance(m_Environment, command.constData()) != nullptr;
    flushOutput(true);
    // A refused command leaves the halt flag set, which would make every later command and the
    // next run fail as well.
    if (!ok || hasErrorFlags())
        clearErrorFlags();
    return ok;
}

bool CClipsEnvironment::restoreInstance(const QByteArray &command)
{
    QV_LOG_DEBUG << command;
    QV_THROW_ASSERT(m_Environment);
    if (command.isEmpty())
        return false;
    // The text has to describe exactly one instance: a count of 1 is success, while 0, 2 or a
    // negative failure value all give false. The size tells the library where the text ends.
    const bool ok = EnvRestoreInstancesFromString(m_Environment, command.constData(), command.size()) == 1;
    flushOutput(true);
    if (!ok || hasErrorFlags())
        clearErrorFlags();
    return ok;
}

// ---- facts ----

void CClipsEnvironment::setFSFactExtractCallbacks(
    FactFSStateCallback fsCallback, FactStSMoveStateCallback stsCallback)
{
    setFactExtractDestination(fsCallback);
    setStSMoveExtractDestination(stsCallback);
}

int CClipsEnvironment::extractFSFacts()
{
    QV_THROW_ASSERT(m_Environment);
    return EnvExtractFactsToPostProcessor(m_Environment, nullptr, -1, -1, -1);
}

// ---- error flags ----

bool CClipsEnvironment::hasErrorFlags() const
{
    // Either flag alone counts as an error. Without an environment the answer is false and nothing
    // throws, so this can be asked at any time.
    return m_Environment && (GetHaltExecution(m_Environment) || GetEvaluationError(m_Environment));
}

void CClipsEnvironment::clearErrorFlags()
{
    if (!m_Environment)
        return;
    // Both flags have to go: the library sets them separately, and one left over would still make
    // hasErrorFlags() true.
    SetHaltExecution(m_Environment, FALSE);
    SetEvaluationError(m_Environment, FALSE);
}

// ---- output ----

void CClipsEnvironment::routeOutput(const char *logicalName, const char *text)
{
    // The library prints a line in several pieces, often without a line break, so each piece is
    // only added to the buffer here.
    if (!text || !*text)
        return;
    // Names other than the error and warning channels, such as those for ordinary and trace
    // output, count as debug text.
    int level = QtDebugMsg;
    if (std::strcmp(logicalName, "werror") == 0)
        level = QtCriticalMsg;
    else if (std::strcmp(logicalName, "wwarning") == 0)
        level = QtWarningMsg;
    // A line is logged at the most severe level of its pieces.
    m_PendingLevel = qMax(m_PendingLevel, level);
    m_PendingOutput.append(text);
    // Logs the lines completed by this piece and keeps the rest. The pieces "Rule " and "a\n" thus
    // give one entry, "Rule a".
    flushOutput(false);
}

// With "a\n\nb" pending, "a" is logged, the empty line is skipped and "b" stays. If all is set,
// "b" is logged too and the buffer ends up empty.
void CClipsEnvironment::flushOutput(bool all)
{
    int start = 0;
    for (;;) {
        const int end = m_PendingOutput.indexOf('\n', start);
        if (end < 0)
            break;
        const QByteArray line = m_PendingOutput.mid(start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        if (m_PendingLevel == QtCriticalMsg)
            QV_LOG_CRITICAL << "rules:" << line;
        else if (m_PendingLevel == QtWarningMsg)
            QV_LOG_WARNING << "rules:" << line;
        else
            QV_LOG_DEBUG << "rules:" << line;
    }
    // The logged part is cut off once after the loop, because start is an offset into the buffer
    // and removing text earlier would shift it.
    m_PendingOutput.remove(0, start);
    if (all && !m_PendingOutput.trimmed().isEmpty()) {
        QV_LOG_DEBUG << "rules:" << m_PendingOutput;
        m_PendingOutput.clear();
    }
    // The level falls back only when nothing is pending. The start of a warning that still waits
    // for its line break keeps its level until the rest arrives.
    if (m_PendingOutput.isEmpty())
        m_PendingLevel = QtDebugMsg;
}

// ---- hooks ----

bool CClipsEnvironment::outOfMemoryCallback(unsigned long)
{
    // The size asked for is ignored: this hook frees nothing and answers false.
    return false;
}
// This and the hooks after it are empty, so running, resetting, clearing and cleanup get no extra
// work from this class.
void CClipsEnvironment::runCallback() { }
void CClipsEnvironment::periodicCallback() { }
void CClipsEnvironment::resetCallback() { }
void CClipsEnvironment::clearCallback() { }
void CClipsEnvironment::environmentCleanupCallback() { }

// The versions that get an environment pointer ignore it and do not pass the call on to an object;
// they give the same answers as the hooks above.
bool CClipsEnvironment::globalOutOfMemoryCallback(void *, unsigned long)
{
    return false;
}
void CClipsEnvironment::globalRunCallback(void *) { }
void CClipsEnvironment::globalPeriodicCallback(void *) { }
void CClipsEnvironment::globalResetCallback(void *) { }
void CClipsEnvironment::globalClearCallback(void *) { }
void CClipsEnvironment::globalEnvironmentCleanupCallback(void *) { }
