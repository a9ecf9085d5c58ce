#pragma once

#include "CClipsObject.h"
#include "ClipsFactExtraction.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QString>

extern const char *const CLIPS_COMMAND_WATCH_COMPILATIONS;
extern const char *const CLIPS_COMMAND_WATCH_STATISTICS;
extern const char *const CLIPS_COMMAND_WATCH_FOCUS;
extern const char *const CLIPS_COMMAND_WATCH_MESSAGES;
extern const char *const CLIPS_COMMAND_WATCH_DEFFUNCTIONS;
extern const char *const CLIPS_COMMAND_WATCH_GLOBALS;
extern const char *const CLIPS_COMMAND_WATCH_RULES;
extern const char *const CLIPS_COMMAND_WATCH_ACTIVATIONS;
extern const char *const CLIPS_COMMAND_WATCH_FACTS;
extern const char *const CLIPS_COMMAND_WATCH_INSTANCES;
extern const char *const CLIPS_COMMAND_WATCH_SLOTS;
extern const char *const CLIPS_COMMAND_WATCH_MESSAGE_HANDLERS;
extern const char *const CLIPS_COMMAND_WATCH_METHODS;
extern const char *const CLIPS_COMMAND_WATCH_ALL;

// One environment of the rule library: the only way the program touches it. The class has no
// lock: one thread at a time (the rule engine builds it before its thread starts and then uses it
// only under its own mutex). Everything the library prints goes to the log, one line at a time.
// After a failed command the library's halt and evaluation-error flags are cleared, so a refused
// command never silently blocks the ones after it.
class CClipsEnvironment : public CClipsObject
{
public:
    enum _WatchItem_ : quint32
    {
        eWatchNone = 0,
        eWatchCompilations = 0x1,
        eWatchStatistics = 0x2,
        eWatchFocus = 0x4,
        eWatchMessages = 0x8,
        eWatchDeffunctions = 0x10,
        eWatchGlobals = 0x20,
        eWatchRules = 0x40,
        eWatchActivations = 0x80,
        eWatchFacts = 0x100,
        eWatchInstances = 0x200,
        eWatchSlots = 0x400,
        eWatchMessageHandlers = 0x800,
        eWatchMethods = 0x1000,
        eWatchAll = 0x2000
    };
    // The library's save codes.
    enum _SaveFlags_ : int
    {
        eSaveLocal = 0,
        eSaveVisible = 1
    };
    // The library's salience evaluation codes (0 "when-defined", 1 "when-activated", 2 "every-cycle").
    enum _SalienceEvaluation_ : int
    {
        eWhenDefined = 0,
        eWhenActivated = 1,
        eEveryCycle = 2
    };
    // The library's strategy codes (0 "depth" ... 6 "random").
    enum _ConflictResolution_ : int
    {
        eDepth = 0,
        eBreadth = 1,
        eLex = 2,
        eMea = 3,
        eComplexity = 4,
        eSimplicity = 5,
        eRandom = 6
    };

    CClipsEnvironment();
    ~CClipsEnvironment() override;

    CClipsEnvironment(const CClipsEnvironment &) = delete;
    CClipsEnvironment &operator=(const CClipsEnvironment &) = delete;

    // Live objects of this class.
    static QAtomicInt s_Count;

    void initialize();
    void finalize();
    void setDefaultSettings();

    void clear();
    void reset();
    // Rule firings; -1: no limit.
    long long run(long long limit);

    bool setAutoFloatDividend(bool on);
    bool isAutoFloatDividendEnabled() const { return m_AutoFloatDividend; }
    bool setStaticConstraintChecking(bool on);
    bool isStaticConstraintCheckingEnabled() const { return m_StaticConstraintChecking; }
    bool setDynamicConstraintChecking(bool on);
    bool isDynamicConstraintCheckingEnabled() const { return m_DynamicConstraintChecking; }
    bool setSequenceOperatorRecognition(bool on);
    bool isSequenceOperatorRecognitionEnabled() const { return m_SequenceOperatorRecognition; }
    bool setFactDuplication(bool on);
    bool isFactDuplicationEnabled() const { return m_FactDuplication; }
    bool setIncrementalReset(bool on);
    bool isIncrementalResetEnabled() const { return m_IncrementalReset; }
    bool setResetGlobals(bool on);
    bool isResetGlobalsEnabled() const { return m_ResetGlobals; }
    bool setConserveMemory(bool on);
    bool isConserveMemoryEnabled() const { return m_ConserveMemory; }
    _SalienceEvaluation_ setSalienceEvaluation(_SalienceEvaluation_ value);
    _SalienceEvaluation_ getSalienceEvaluation() const { return m_SalienceEvaluation; }
    _ConflictResolution_ setConflictResolutionStrategy(_ConflictResolution_ value);
    _ConflictResolution_ getConflictResolutionStrategy() const { return m_ConflictResolution; }

    bool watch(quint32 items);
    bool unwatch(quint32 items);
    bool isWatched(quint32 item) const;

    long getMemoryRequests() const;
    long getMemoryUsed() const;
    // The library takes only the amount to release (it prints nothing).
    long releaseMemory(long maximum);
    bool setEngineTracing(bool on, const QString &file);
    bool isEngineTracingEnabled() const;
    long setRunStep(long step);
    long getRunStep() const { return m_RunStep; }

    bool batchEvaluate(const QString &file);
    bool load(const QString &file);
    bool save(const QString &file);
    bool binaryLoad(const QString &file);
    bool binarySave(const QString &file);
    bool loadFacts(const QString &file);
    bool saveFacts(const QString &file, _SaveFlags_ flags);
    long loadInstances(const QString &file);
    long restoreInstances(const QString &file);
    long saveInstances(const QString &file, _SaveFlags_ flags);
    long binaryLoadInstances(const QString &file);
    long binarySaveInstances(const QString &file, _SaveFlags_ flags);

    bool loadFactsFromString(const QString &text, int max);
    long loadInstancesFromString(const QString &text, int max);
    long restoreInstancesFromString(const QString &text, int max);
    bool makeInstance(const QString &command);
    // The bytes go to the library unchanged (the commands hold UTF-8 already).
    bool makeInstance(const QByteArray &command);
    // The same command made the way saved instances are restored: the slot values are placed
    // directly, without one message per slot and the initialisation message. For classes without
    // handlers of their own the instance is the same; it costs a fraction.
    bool restoreInstance(const QByteArray &command);

    void setFSFactExtractCallbacks(FactFSStateCallback fsCallback, FactStSMoveStateCallback stsCallback);
    int extractFSFacts();

    // Whether the library's halt or evaluation-error flag is set; clearErrorFlags clears both.
    bool hasErrorFlags() const;
    void clearErrorFlags();

    const QString &getLastSavedFileName() const { return m_LastSavedFileName; }
    const QString &getLastLoadedFileName() const { return m_LastLoadedFileName; }

    // Called by the log router with every piece of output.
    void routeOutput(const char *logicalName, const char *text);

    virtual bool outOfMemoryCallback(unsigned long size);
    virtual void runCallback();
    virtual void periodicCallback();
    virtual void resetCallback();
    virtual void clearCallback();
    virtual void environmentCleanupCallback();

    static bool globalOutOfMemoryCallback(void *environment, unsigned long size);
    static void globalRunCallback(void *environment);
    static void globalPeriodicCallback(void *environment);
    static void globalResetCallback(void *environment);
    static void globalClearCallback(void *environment);
    static void globalEnvironmentCleanupCallback(void *environment);

private:
    bool watchItems(quint32 items, bool on);
    void flushOutput(bool all);

    QString m_LastSavedFileName;
    QString m_LastLoadedFileName;
    void *m_Environment;
    _SalienceEvaluation_ m_SalienceEvaluation;
    _ConflictResolution_ m_ConflictResolution;
    bool m_AutoFloatDividend;
    bool m_StaticConstraintChecking;
    bool m_DynamicConstraintChecking;
    bool m_SequenceOperatorRecognition;
    bool m_FactDuplication;
    bool m_IncrementalReset;
    bool m_ResetGlobals;
    bool m_ConserveMemory;
    long m_RunStep;
    // Output of the library not yet ended by a line break, and the level of its first piece.
    QByteArray m_PendingOutput;
    int m_PendingLevel;
};
