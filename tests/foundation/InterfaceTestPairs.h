/*
 * Lets a test wire up any interface pair and compare what was emitted with what arrived.
 * makeHarness() turns a pair value into a harness that owns one producing and one consuming object
 * and calls the register and unregister functions on the side the test chooses. A signal that
 * reaches a slot is turned into one line of text by record() and appended to the harness's log.
 * The test builds its expected line with the same text() and callText() functions, so the two can
 * be compared as strings. producerList() and consumerList() show whether each side lists its peer.
 */
#pragma once

// Producing and consuming test classes for every interface pair, and a harness that reaches a
// pair's register and unregister operations from either side.

#include "QV2Interfaces/CInterfaceWiring.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoConsumer.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoProducer.h"
#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IArchiveJobProducer.h"
#include "QV2Interfaces/IArchiveManagerStatusConsumer.h"
#include "QV2Interfaces/IArchiveManagerStatusProducer.h"
#include "QV2Interfaces/IDelayedFileEventInfoConsumer.h"
#include "QV2Interfaces/IDelayedFileEventInfoProducer.h"
#include "QV2Interfaces/IDelayedFileInfoConsumer.h"
#include "QV2Interfaces/IDelayedFileInfoProducer.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IFSEventControlCommandProducer.h"
#include "QV2Interfaces/IFSFilterInfoConsumer.h"
#include "QV2Interfaces/IFSFilterInfoProducer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IFSRuleEngineJobConsumer.h"
#include "QV2Interfaces/IFSRuleEngineJobProducer.h"
#include "QV2Interfaces/IGuiNotificationConsumer.h"
#include "QV2Interfaces/IGuiNotificationProducer.h"
#include "QV2Interfaces/IHistoryEventConsumer.h"
#include "QV2Interfaces/IHistoryEventProducer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "QV2Interfaces/ISpaceObserverNotificationConsumer.h"
#include "QV2Interfaces/ISpaceObserverNotificationProducer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"

#include <QObject>
#include <QStringList>
#include <memory>

// The texts both sides of a call agree on: the emitter builds them from the values it sends, the
// receiving slot from the values it gets.
inline QString text(quint32 value)
{
    return QString::number(value);
}
// The value is promoted to int, so it appears as digits: 65 gives "65" and not the letter A.
inline QString text(quint8 value)
{
    return QString::number(value);
}
inline QString text(int value)
{
    return QString::number(value);
}
inline QString text(qint64 value)
{
    return QString::number(value);
}
// Each integer width used by the interfaces has its own exact overload. Without this one, a call
// with a quint64 would be ambiguous, since the other integer overloads would all match equally
// well.
inline QString text(quint64 value)
{
    return QString::number(value);
}
// The quotes keep an empty string visible between the commas and tell the string "5" from the
// number 5.
inline QString text(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
// The prefix separates an error code from an ordinary number: code 3 becomes error:3.
inline QString text(CBlobConverter::TConvertError value)
{
    return QStringLiteral("error:%1").arg(static_cast<qint32>(value));
}
// Prints the address in hex and never reads through the pointer, so T may be an incomplete type
// and the pointer may be null (0x0). A char literal would also end up here as an address; wrap it
// in a QString to get its text.
template <typename T> inline QString text(T *pointer)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer), 0, 16);
}

// Gives a line such as onRefreshDBPathInfo(7,"/docs"), or onCheckArchiveStarted() for an empty
// list. The arguments must come in the order of the slot's parameters, since position is all that
// identifies them.
inline QString callText(const QByteArray &slot, const QStringList &args)
{
    return QString::fromLatin1(slot) + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Works on its own copy, so the caller's list keeps its order. It suits comparisons where the
// order of calls does not matter; repeated lines stay, so a slot called twice still shows.
inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Base of the test's producing and consuming classes: writes every slot call into a shared log and
// can fall back to the interface's default getter.
class CTestObject : public QObject
{
    Q_OBJECT

public:
    // Keeps only the pointer. The list belongs to the caller and has to outlive the last slot
    // call; null turns recording off.
    void setLog(QStringList *log) { m_Log = log; }
    // While hidden, the getter made by QV_TEST_SIDE returns what the interface's own default
    // returns instead of this object. The flag is read on each call, so it can be switched at any
    // time.
    void setHidden(bool hidden) { m_Hidden = hidden; }

protected:
    bool hidden() const { return m_Hidden; }
    // The interface getters are const but return a plain QObject pointer, so the constness is
    // removed here, once for all test classes.
    QObject *self() const { return const_cast<CTestObject *>(this); }
    // The slot name is passed by hand and must repeat the function's name exactly, because the
    // expected line is built from that name.
    void record(const char *slot, const QStringList &args)
    {
        // Objects used without a harness may have no log; their slots then do nothing.
        if (m_Log)
            m_Log->append(callText(QByteArray(slot), args));
    }

private:
    QStringList *m_Log = nullptr;
    bool m_Hidden = false;
};

// The two members every test side has: the getter of its interface (the interface's default while
// hidden) and the peers its interface lists; for side I<Name><Side> with peers I<Name><Peer>.
#define QV_TEST_SIDE(Name, Side, Peer)                                                                       \
    QObject *getI##Name##Side() const override                                                               \
    {                                                                                                        \
        return hidden() ? I##Name##Side::getI##Name##Side() : self();                                        \
    }                                                                                                        \
    QList<I##Name##Peer *> peers() const                                                                     \
    {                                                                                                        \
        return m_##Name##Peer##s;                                                                            \
    }

// CTestObject has to stay the first base, here and in the classes below: moc expects the QObject
// branch first when a class has several bases.
class TestArchiveCacheProgressInfoProducer : public CTestObject, public IArchiveCacheProgressInfoProducer
{
    Q_OBJECT
public:
    // Expands to getIArchiveCacheProgressInfoProducer() and to a peers() that returns
    // m_ArchiveCacheProgressInfoConsumers, the list inherited from the interface. The arguments
    // are therefore parts of identifiers, and the list must be accessible to derived classes.
    QV_TEST_SIDE(ArchiveCacheProgressInfo, Producer, Consumer)
signals:
    // The signals get their bodies from moc. Their names and parameter lists form the signatures
    // under which the meta-object knows them, so they have to stay in step with the interface.
    void archiveProcessingStarted();
    void archiveProcessingFinished();
    void checkArchiveStarted();
    void checkArchiveFinished();
    void cleanUpFragmentsStarted();
    void cleanUpFragmentsFinished();
    // Checking and cleaning up carry no archive type; the progress signals for scanned, moved,
    // exported, imported or deleted archives that have one put it first.
    void checkArchiveProgress(quint32 total, quint32 actual, qint64 bytes);
    void cleanUpArchiveCacheStarted(qint64 archiveSize);
    void cleanUpArchiveCacheFinished(qint64 archiveSize);
    void cleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes);
    void scanArchiveStarted(quint32 type);
    void scanArchiveFinished(quint32 type);
    void moveArchiveStarted(quint32 type, qint64 size);
    void moveArchiveFinished(quint32 type, qint64 size);
    // Three quint32 values in a row: an exchange of type, total and actual still compiles and
    // shows up in the log only if the emitter sends different numbers.
    void moveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void safeMoveArchiveStarted(quint32 type, qint64 size);
    void safeMoveArchiveFinished(quint32 type, qint64 size);
    void safeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void exportArchiveStarted(quint32 type, qint64 size);
    void exportArchiveFinished(quint32 type, qint64 size);
    void exportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void importArchiveStarted(quint32 type, qint64 size);
    void importArchiveFinished(quint32 type, qint64 size);
    void importArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void deleteArchiveStarted(quint32 type, qint64 size);
    void deleteArchiveFinished(quint32 type, qint64 size);
    void deleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
};

// Receives the signals of the class above. Each slot only logs its arguments, so a missing
// connection shows as a missing line and a doubled one as a repeated line.
class TestArchiveCacheProgressInfoConsumer : public CTestObject, public IArchiveCacheProgressInfoConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(ArchiveCacheProgressInfo, Consumer, Producer)
public slots:
    // An empty argument list still leaves a line, onArchiveProcessingStarted(), so signals without
    // parameters can be checked too.
    void onArchiveProcessingStarted() override { record("onArchiveProcessingStarted", {}); }
    void onArchiveProcessingFinished() override { record("onArchiveProcessingFinished", {}); }
    void onCheckArchiveStarted() override { record("onCheckArchiveStarted", {}); }
    void onCheckArchiveFinished() override { record("onCheckArchiveFinished", {}); }
    void onCleanUpFragmentsStarted() override { record("onCleanUpFragmentsStarted", {}); }
    void onCleanUpFragmentsFinished() override { record("onCleanUpFragmentsFinished", {}); }
    // A call with 10, 4 and 2048 is logged as onCheckArchiveProgress(10,4,2048).
    void onCheckArchiveProgress(quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onCheckArchiveProgress", {text(total), text(actual), text(bytes)});
    }
    void onCleanUpArchiveCacheStarted(qint64 archiveSize) override
    {
        record("onCleanUpArchiveCacheStarted", {text(archiveSize)});
    }
    void onCleanUpArchiveCacheFinished(qint64 archiveSize) override
    {
        record("onCleanUpArchiveCacheFinished", {text(archiveSize)});
    }
    void onCleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onCleanUpArchiveCacheProgress", {text(total), text(actual), text(bytes)});
    }
    void onScanArchiveStarted(quint32 type) override { record("onScanArchiveStarted", {text(type)}); }
    void onScanArchiveFinished(quint32 type) override { record("onScanArchiveFinished", {text(type)}); }
    void onMoveArchiveStarted(quint32 type, qint64 size) override
    {
        record("onMoveArchiveStarted", {text(type), text(size)});
    }
    void onMoveArchiveFinished(quint32 type, qint64 size) override
    {
        record("onMoveArchiveFinished", {text(type), text(size)});
    }
    // With type 1, total 10, actual 4 and 2048 bytes the line reads
    // onMoveArchiveProgress(1,10,4,2048).
    void onMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onMoveArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    // Has the same parameters as the plain move slot, so a signal wired to the wrong one of the
    // two would still connect; only the recorded name reveals it.
    void onSafeMoveArchiveStarted(quint32 type, qint64 size) override
    {
        record("onSafeMoveArchiveStarted", {text(type), text(size)});
    }
    void onSafeMoveArchiveFinished(quint32 type, qint64 size) override
    {
        record("onSafeMoveArchiveFinished", {text(type), text(size)});
    }
    void onSafeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onSafeMoveArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    void onExportArchiveStarted(quint32 type, qint64 size) override
    {
        record("onExportArchiveStarted", {text(type), text(size)});
    }
    void onExportArchiveFinished(quint32 type, qint64 size) override
    {
        record("onExportArchiveFinished", {text(type), text(size)});
    }
    void onExportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onExportArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    void onImportArchiveStarted(quint32 type, qint64 size) override
    {
        record("onImportArchiveStarted", {text(type), text(size)});
    }
    void onImportArchiveFinished(quint32 type, qint64 size) override
    {
        record("onImportArchiveFinished", {text(type), text(size)});
    }
    void onImportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onImportArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    void onDeleteArchiveStarted(quint32 type, qint64 size) override
    {
        record("onDeleteArchiveStarted", {text(type), text(size)});
    }
    void onDeleteArchiveFinished(quint32 type, qint64 size) override
    {
        record("onDeleteArchiveFinished", {text(type), text(size)});
    }
    void onDeleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onDeleteArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
};

class TestArchiveJobProducer : public CTestObject, public IArchiveJobProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(ArchiveJob, Producer, Consumer)
signals:
    // The pointer is all that travels to the test consumer, which neither reads nor deletes the
    // job, so the emitter keeps responsibility for it.
    void newArchiveJob(CArchiveJob *job);
};

class TestArchiveJobConsumer : public CTestObject, public IArchiveJobConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(ArchiveJob, Consumer, Producer)
public slots:
    // Logs the address, so the test can tell that the very object it sent has arrived.
    void onNewArchiveJob(CArchiveJob *job) override { record("onNewArchiveJob", {text(job)}); }
};

// This pair works in both directions: the producing side sends three requests and also has a slot
// for the answer, so it writes to the log as well.
class TestArchiveManagerStatusProducer : public CTestObject, public IArchiveManagerStatusProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(ArchiveManagerStatus, Producer, Consumer)
public slots:
    // The counterpart of the consumer's doStoppedArchiveAccess() signal. In this harness it is the
    // one slot that a producing object records.
    void onStoppedArchiveAccess() override { record("onStoppedArchiveAccess", {}); }
signals:
    void doStopArchiveAccess();
    void doStartArchiveAccess();
    // The receiving slot is onStopArchiveAccessAborted(), so slot names cannot be derived from
    // signal names by a fixed rule.
    void doAbortStopArchiveAccess();
};

class TestArchiveManagerStatusConsumer : public CTestObject, public IArchiveManagerStatusConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(ArchiveManagerStatus, Consumer, Producer)
public slots:
    void onStopArchiveAccess() override { record("onStopArchiveAccess", {}); }
    void onStartArchiveAccess() override { record("onStartArchiveAccess", {}); }
    void onStopArchiveAccessAborted() override { record("onStopArchiveAccessAborted", {}); }
signals:
    // Runs against the usual direction, from the consuming to the producing object, and needs its
    // own connection when the pair is registered.
    void doStoppedArchiveAccess();
};

class TestDelayedFileEventInfoProducer : public CTestObject, public IDelayedFileEventInfoProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(DelayedFileEventInfo, Producer, Consumer)
signals:
    // The three signals share one parameter list. The error type is written with its class name
    // because moc records parameter types as they are spelled.
    void fileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void blobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void fileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
};

class TestDelayedFileEventInfoConsumer : public CTestObject, public IDelayedFileEventInfoConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(DelayedFileEventInfo, Consumer, Producer)
public slots:
    void onFileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override
    {
        // A call could read onFileEventDelayed(7,12,3,"/docs/","a.txt",error:2): numbers bare,
        // strings quoted, the error with its prefix.
        record("onFileEventDelayed",
            {text(spaceID), text(eventID), text(eventType), text(path), text(name), text(error)});
    }
    void onBlobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override
    {
        record("onBlobExchangeDelayed",
            {text(spaceID), text(eventID), text(eventType), text(path), text(name), text(error)});
    }
    void onFileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override
    {
        record("onFileEventSkipped",
            {text(spaceID), text(eventID), text(eventType), text(path), text(name), text(error)});
    }
};

class TestDelayedFileInfoProducer : public CTestObject, public IDelayedFileInfoProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(DelayedFileInfo, Producer, Consumer)
signals:
    // The space ID comes first and the file ID last, both quint32. Different values are needed to
    // notice an exchange.
    void fileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
    void fileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
};

class TestDelayedFileInfoConsumer : public CTestObject, public IDelayedFileInfoConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(DelayedFileInfo, Consumer, Producer)
public slots:
    void onFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID) override
    {
        record("onFileDelayed", {text(spaceID), text(path), text(name), text(fileID)});
    }
    // Takes the same arguments as onFileDelayed(), so a delay and its end can be matched by their
    // text after the slot name.
    void onFileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID) override
    {
        record("onFileUnDelayed", {text(spaceID), text(path), text(name), text(fileID)});
    }
};

// Mixes plain values with an AEvent pointer. Two of the signals differ from each other only by the
// additional file name at the end.
class TestEventProducer : public CTestObject, public IEventProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(Event, Producer, Consumer)
signals:
    void doActivateSpace(quint32 spaceID);
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
};

class TestEventConsumer : public CTestObject, public IEventConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(Event, Consumer, Producer)
public slots:
    void onActivateSpace(quint32 spaceID) override { record("onActivateSpace", {text(spaceID)}); }
    // Records the address of the event and leaves the object untouched; the test consumer never
    // takes ownership.
    void onNewEvent(AEvent *event) override { record("onNewEvent", {text(event)}); }
    void onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID) override
    {
        record("onDeleteFileFinally", {text(spaceID), text(globalVersionID)});
    }
    // Two strings follow each other here, so a test should send a different text for each to prove
    // that their order is kept.
    void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName) override
    {
        record("onReDownloadBlob", {text(spaceID), text(globalVersionID), text(fileName)});
    }
};

class TestFSEventControlCommandProducer : public CTestObject, public IFSEventControlCommandProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSEventControlCommand, Producer, Consumer)
signals:
    void controlCommand(CFSEventControlCommand *command);
};

class TestFSEventControlCommandConsumer : public CTestObject, public IFSEventControlCommandConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSEventControlCommand, Consumer, Producer)
public slots:
    // The pointer text has to equal the one built from the emitted command, which holds as long as
    // both sides use the same static type or one that shares its address.
    void onControlCommand(CFSEventControlCommand *command) override
    {
        record("onControlCommand", {text(command)});
    }
};

class TestFSFilterInfoProducer : public CTestObject, public IFSFilterInfoProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSFilterInfo, Producer, Consumer)
signals:
    // The type travels as quint32, so a negative filter type shows up as a large number: -1 is
    // logged as 4294967295.
    void pathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type);
    void pathInvalid(quint32 spaceID, const QString &path, const QString &name);
};

class TestFSFilterInfoConsumer : public CTestObject, public IFSFilterInfoConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSFilterInfo, Consumer, Producer)
public slots:
    void onPathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type) override
    {
        record("onPathFiltered", {text(spaceID), text(path), text(name), text(type)});
    }
    // Carries no type, because an invalid name or path belongs to no exclusion entry; its line has
    // three arguments where onPathFiltered() has four.
    void onPathInvalid(quint32 spaceID, const QString &path, const QString &name) override
    {
        record("onPathInvalid", {text(spaceID), text(path), text(name)});
    }
};

class TestFSNotificationProducer : public CTestObject, public IFSNotificationProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSNotification, Producer, Consumer)
signals:
    void newFSNotification(CFSNotification *notification);
};

class TestFSNotificationConsumer : public CTestObject, public IFSNotificationConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSNotification, Consumer, Producer)
public slots:
    // As with the other pointer slots, a null argument is harmless and gives 0x0.
    void onNewFSNotification(CFSNotification *notification) override
    {
        record("onNewFSNotification", {text(notification)});
    }
};

class TestFSRuleEngineJobProducer : public CTestObject, public IFSRuleEngineJobProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSRuleEngineJob, Producer, Consumer)
signals:
    void newFSRuleEngineJob(CFSRuleEngineJob *job);
};

class TestFSRuleEngineJobConsumer : public CTestObject, public IFSRuleEngineJobConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(FSRuleEngineJob, Consumer, Producer)
public slots:
    // The expected line for a job is built from the pointer the test emits, so the job need not
    // have any particular content.
    void onNewFSRuleEngineJob(CFSRuleEngineJob *job) override { record("onNewFSRuleEngineJob", {text(job)}); }
};

class TestGuiNotificationProducer : public CTestObject, public IGuiNotificationProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(GuiNotification, Producer, Consumer)
signals:
    void refreshDBPathInfo(quint32 spaceID, const QString &path);
    void doUpdateVersionsByPath(quint32 spaceID, const QString &path);
    // Three numeric types in one signal, quint32, int and quint64; each picks its own text()
    // overload, so large sizes are not cut and a negative count keeps its sign.
    void refreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void conflictDetected(quint32 spaceID, const QString &path, const QString &name);
    void nameCollisionDetected(quint32 spaceID, const QString &path, const QString &name);
    void eventInStarted(quint32 eventType);
    void eventInFinished(quint32 eventType);
    void eventOutStarted(quint32 eventType);
    void eventOutFinished(quint32 eventType);
};

class TestGuiNotificationConsumer : public CTestObject, public IGuiNotificationConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(GuiNotification, Consumer, Producer)
public slots:
    void onRefreshDBPathInfo(quint32 spaceID, const QString &path) override
    {
        record("onRefreshDBPathInfo", {text(spaceID), text(path)});
    }
    // Receives doUpdateVersionsByPath(). Its arguments equal those of onRefreshDBPathInfo(), which
    // leaves the slot name as the only difference between the two lines.
    void onUpdateVersionsByPath(quint32 spaceID, const QString &path) override
    {
        record("onUpdateVersionsByPath", {text(spaceID), text(path)});
    }
    void onRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize) override
    {
        record("onRefreshTrash", {text(spaceID), text(trashedFiles), text(trashedFileSize)});
    }
    void onConflictDetected(quint32 spaceID, const QString &path, const QString &name) override
    {
        record("onConflictDetected", {text(spaceID), text(path), text(name)});
    }
    // Has the signature of onConflictDetected(), so a mistaken connection between the two would be
    // accepted and could be seen only in the recorded name.
    void onNameCollisionDetected(quint32 spaceID, const QString &path, const QString &name) override
    {
        record("onNameCollisionDetected", {text(spaceID), text(path), text(name)});
    }
    // The four event slots take one number each and differ in direction and phase, which only the
    // name in the log expresses.
    void onEventInStarted(quint32 eventType) override { record("onEventInStarted", {text(eventType)}); }
    void onEventInFinished(quint32 eventType) override { record("onEventInFinished", {text(eventType)}); }
    void onEventOutStarted(quint32 eventType) override { record("onEventOutStarted", {text(eventType)}); }
    void onEventOutFinished(quint32 eventType) override { record("onEventOutFinished", {text(eventType)}); }
};

class TestHistoryEventProducer : public CTestObject, public IHistoryEventProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(HistoryEvent, Producer, Consumer)
signals:
    void newHistoryEvent(AEvent *event);
};

class TestHistoryEventConsumer : public CTestObject, public IHistoryEventConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(HistoryEvent, Consumer, Producer)
public slots:
    // Receives the same argument type as onNewEvent() of the event pair; the separate slot name
    // keeps the two kinds of delivery apart.
    void onNewHistoryEvent(AEvent *event) override { record("onNewHistoryEvent", {text(event)}); }
};

class TestScanJobProducer : public CTestObject, public IScanJobProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(ScanJob, Producer, Consumer)
signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);
};

class TestScanJobConsumer : public CTestObject, public IScanJobConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(ScanJob, Consumer, Producer)
public slots:
    // Records the job's address only; the job is neither run nor deleted.
    void onNewFileSystemScanJob(CFileSystemScanJob *job) override
    {
        record("onNewFileSystemScanJob", {text(job)});
    }
};

class TestSpaceObserverNotificationProducer : public CTestObject, public ISpaceObserverNotificationProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(SpaceObserverNotification, Producer, Consumer)
signals:
    // The new path comes before the old one. Both are strings, so the compiler would accept the
    // reverse order.
    void spaceRootPathChanged(
        quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath);
    void spaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath);
    void invalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath);
};

class TestSpaceObserverNotificationConsumer : public CTestObject, public ISpaceObserverNotificationConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(SpaceObserverNotification, Consumer, Producer)
public slots:
    void onSpaceRootPathChanged(
        quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath) override
    {
        // Keeps the order of the signal: moving space 3 from /a to /b must give
        // onSpaceRootPathChanged(3,"/b","/a").
        record("onSpaceRootPathChanged", {text(spaceID), text(newSpaceRootPath), text(oldSpaceRootPath)});
    }
    void onSpaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath) override
    {
        record("onSpaceRootPathLost", {text(spaceID), text(lostSpaceRootPath)});
    }
    void onInvalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath) override
    {
        record("onInvalidSpaceRootPath", {text(spaceID), text(spaceRootPath)});
    }
};

class TestStatusInfoProducer : public CTestObject, public IStatusInfoProducer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(StatusInfo, Producer, Consumer)
signals:
    // All eight signals have the same signature, type before space ID, so any of them would
    // connect to any of the eight slots. The test has to compare names as well as values.
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    // Inside this class the name hides the C library's abort(), so an unqualified call here would
    // emit the signal instead of ending the program.
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);
};

class TestStatusInfoConsumer : public CTestObject, public IStatusInfoConsumer
{
    Q_OBJECT
public:
    QV_TEST_SIDE(StatusInfo, Consumer, Producer)
public slots:
    // Sending different numbers for type and space ID is necessary to see that the two are not
    // exchanged on the way.
    void onStartingUp(quint32 type, quint32 spaceID) override
    {
        record("onStartingUp", {text(type), text(spaceID)});
    }
    void onStarted(quint32 type, quint32 spaceID) override
    {
        record("onStarted", {text(type), text(spaceID)});
    }
    void onShuttingDown(quint32 type, quint32 spaceID) override
    {
        record("onShuttingDown", {text(type), text(spaceID)});
    }
    void onShutDown(quint32 type, quint32 spaceID) override
    {
        record("onShutDown", {text(type), text(spaceID)});
    }
    void onReady(quint32 type, quint32 spaceID) override { record("onReady", {text(type), text(spaceID)}); }
    void onBusy(quint32 type, quint32 spaceID) override { record("onBusy", {text(type), text(spaceID)}); }
    void onAbort(quint32 type, quint32 spaceID) override { record("onAbort", {text(type), text(spaceID)}); }
    void onOverload(quint32 type, quint32 spaceID) override
    {
        record("onOverload", {text(type), text(spaceID)});
    }
};

// A status consumer whose onBusy is a plain function, not a slot: the sixth connection is refused.
class TestStatusInfoConsumerWithoutBusySlot : public CTestObject, public IStatusInfoConsumer
{
    Q_OBJECT
public:
    // Written out instead of using QV_TEST_SIDE, so setHidden() has no effect on this class: the
    // getter returns the object itself in every case.
    QObject *getIStatusInfoConsumer() const override { return self(); }
    // Lets a test look at the list after a refused registration, just as peers() does for the
    // regular classes.
    QList<IStatusInfoProducer *> peers() const { return m_StatusInfoProducers; }
    // Stands above the slots section on purpose for this class: it still overrides the interface's
    // function, but moc does not list it as a slot. Moving it below "public slots" would remove
    // the failure this class exists to provoke.
    void onBusy(quint32 type, quint32 spaceID) override { record("onBusy", {text(type), text(spaceID)}); }
public slots:
    // The slots for startingUp, started, shuttingDown, shutDown and ready exist, so five
    // connections can succeed before the one for busy fails. That allows a test to look at a
    // registration which breaks off partway.
    void onStartingUp(quint32 type, quint32 spaceID) override
    {
        record("onStartingUp", {text(type), text(spaceID)});
    }
    void onStarted(quint32 type, quint32 spaceID) override
    {
        record("onStarted", {text(type), text(spaceID)});
    }
    void onShuttingDown(quint32 type, quint32 spaceID) override
    {
        record("onShuttingDown", {text(type), text(spaceID)});
    }
    void onShutDown(quint32 type, quint32 spaceID) override
    {
        record("onShutDown", {text(type), text(spaceID)});
    }
    void onReady(quint32 type, quint32 spaceID) override { record("onReady", {text(type), text(spaceID)}); }
    // Declared as a slot like the remaining ones, so busy is the only signal of the pair without a
    // receiver here.
    void onAbort(quint32 type, quint32 spaceID) override { record("onAbort", {text(type), text(spaceID)}); }
    void onOverload(quint32 type, quint32 spaceID) override
    {
        record("onOverload", {text(type), text(spaceID)});
    }
};

// One pair's producing and consuming objects, with the pair's register and unregister operations
// reachable from either side.
class CPairHarness
{
public:
    // Harnesses are owned through a pointer to this base, so the destructor has to be virtual for
    // the two test objects to be destroyed.
    virtual ~CPairHarness() = default;
    // Returned as the common base class, which is enough to hide the object or to reach its
    // signals and slots through the meta-object without knowing the pair.
    virtual CTestObject *producer() = 0;
    virtual CTestObject *consumer() = 0;
    // Returns what the interface operation returns. Default arguments follow the static type, and
    // the overrides in THarness declare none, so the peer can be left out only in calls through
    // CPairHarness.
    virtual bool registerAtProducer(bool nullPeer = false) = 0;
    virtual bool unregisterAtProducer(bool nullPeer = false) = 0;
    virtual bool registerAtConsumer(bool nullPeer = false) = 0;
    virtual bool unregisterAtConsumer(bool nullPeer = false) = 0;
    // "consumer" / "producer" when the side lists exactly its peer, "" when it lists nothing.
    virtual QString producerList() const = 0;
    // Looks from the consuming side, so the expected word is "producer"; after a successful
    // registration both lists should name the respective other side.
    virtual QString consumerList() const = 0;

    // Shared by both objects, so the lines stand in the order in which the slots ran. As a base
    // class member it is created before the objects that point to it and destroyed after them.
    QStringList log;
};

// Reduces a peer list to one word for comparison: empty text for no entry, the given name for
// exactly this peer.
template <typename T> QString listText(const QList<T *> &list, T *peer, const char *name)
{
    if (list.isEmpty())
        return QString();
    // Compares with a list of one element, so a peer entered twice, a foreign peer or a null entry
    // all give "unexpected list".
    return list == QList<T *> {peer} ? QString::fromLatin1(name) : QStringLiteral("unexpected list");
}

// Implements the harness once for all pairs. TP and TC are the concrete test classes that are
// stored, PI and CI the interfaces through which they are used; TP must derive from PI and TC from
// CI.
template <class TP, class TC, class PI, class CI> class THarness : public CPairHarness
{
public:
    // The two operation types mirror each other: the producing interface takes a consumer pointer,
    // the consuming interface a producer pointer, and both return bool.
    typedef bool (PI::*TProducerOperation)(CI *);
    typedef bool (CI::*TConsumerOperation)(PI *);

    // Takes register before unregister, first for the producing and then for the consuming side.
    // Both functions of a side have the same type, so an exchange would compile and turn every
    // registration into its opposite.
    THarness(
        TProducerOperation reg, TProducerOperation unreg, TConsumerOperation regC, TConsumerOperation unregC)
        : m_Register(reg)
        , m_Unregister(unreg)
        , m_RegisterC(regC)
        , m_UnregisterC(unregC)
    {
        // Both objects write to the one list in the base class, which already exists when this
        // body runs.
        m_Producer.setLog(&log);
        m_Consumer.setLog(&log);
    }

    CTestObject *producer() override { return &m_Producer; }
    CTestObject *consumer() override { return &m_Consumer; }
    bool registerAtProducer(bool nullPeer) override
    {
        // Calls the stored member function on the interface part of the producer. With nullPeer
        // set the operation receives a null pointer, which lets a test see how it answers that.
        return (asProducer().*m_Register)(consumerPeer(nullPeer));
    }
    bool unregisterAtProducer(bool nullPeer) override
    {
        return (asProducer().*m_Unregister)(consumerPeer(nullPeer));
    }
    bool registerAtConsumer(bool nullPeer) override
    {
        // The same operation from the other end: here the consumer is asked to register the
        // producer, so a test can compare the result of both ways.
        return (asConsumer().*m_RegisterC)(producerPeer(nullPeer));
    }
    bool unregisterAtConsumer(bool nullPeer) override
    {
        return (asConsumer().*m_UnregisterC)(producerPeer(nullPeer));
    }
    QString producerList() const override
    {
        // The explicit CI matters: it converts the object's address to that of its interface part,
        // which is what the list holds. The const_cast is needed because this function is const
        // while the list stores pointers to non-const objects.
        return listText<CI>(m_Producer.peers(), const_cast<TC *>(&m_Consumer), "consumer");
    }
    QString consumerList() const override
    {
        return listText<PI>(m_Consumer.peers(), const_cast<TP *>(&m_Producer), "producer");
    }

private:
    PI &asProducer() { return m_Producer; }
    CI &asConsumer() { return m_Consumer; }
    // A null pointer stays null in the conversion to the interface type, while a real address is
    // adjusted to the interface part of the object.
    CI *consumerPeer(bool nullPeer) { return nullPeer ? nullptr : &m_Consumer; }
    PI *producerPeer(bool nullPeer) { return nullPeer ? nullptr : &m_Producer; }

    // Members are destroyed in reverse order, so when a harness ends the consumer goes first,
    // while the producer still exists.
    TP m_Producer;
    TC m_Consumer;
    // Set once in the constructor and called without a null check, so all four pointers have to be
    // valid.
    TProducerOperation m_Register;
    TProducerOperation m_Unregister;
    TConsumerOperation m_RegisterC;
    TConsumerOperation m_UnregisterC;
};

// Couples a pair value with a readable name, for instance as the title of a test row. The name is
// not owned, so it should be a literal.
struct SPairRow
{
    const char *name;
    CInterfaceWiring::TPair pair;
};

// The pair <Name>: Test<Name>Producer and Test<Name>Consumer on the interfaces I<Name>Producer and
// I<Name>Consumer, with their register and unregister operations.
#define QV_PAIR_HARNESS(Name)                                                                                \
    case CInterfaceWiring::e##Name:                                                                          \
        return std::make_unique<                                                                             \
            THarness<Test##Name##Producer, Test##Name##Consumer, I##Name##Producer, I##Name##Consumer>>(     \
            &I##Name##Producer::registerI##Name##Consumer, &I##Name##Producer::unregisterI##Name##Consumer,  \
            &I##Name##Consumer::registerI##Name##Producer, &I##Name##Consumer::unregisterI##Name##Producer);

// Builds a new harness on each call, with an empty log and the recording already set up. Nothing
// is registered yet; the caller does that through the harness and owns the result.
inline std::unique_ptr<CPairHarness> makeHarness(CInterfaceWiring::TPair pair)
{
    // There is no default branch, so a compiler that checks enum switches can point out a pair
    // added to the enum but not here.
    switch (pair) {
        // Becomes the case eArchiveCacheProgressInfo and returns a harness of
        // TestArchiveCacheProgressInfoProducer and TestArchiveCacheProgressInfoConsumer. The name
        // alone selects the enum value, both classes and all four operations, so they must follow
        // the same naming pattern.
        QV_PAIR_HARNESS(ArchiveCacheProgressInfo)
        QV_PAIR_HARNESS(ArchiveJob)
        QV_PAIR_HARNESS(ArchiveManagerStatus)
        QV_PAIR_HARNESS(DelayedFileEventInfo)
        QV_PAIR_HARNESS(DelayedFileInfo)
        QV_PAIR_HARNESS(Event)
        QV_PAIR_HARNESS(FSEventControlCommand)
        QV_PAIR_HARNESS(FSFilterInfo)
        QV_PAIR_HARNESS(FSNotification)
        QV_PAIR_HARNESS(FSRuleEngineJob)
        QV_PAIR_HARNESS(GuiNotification)
        QV_PAIR_HARNESS(HistoryEvent)
        QV_PAIR_HARNESS(ScanJob)
        QV_PAIR_HARNESS(SpaceObserverNotification)
        QV_PAIR_HARNESS(StatusInfo)
    case CInterfaceWiring::ePairCount:
        // The end marker of the enum is not a pair; it is listed to complete the switch and leads
        // to the null result below.
        break;
    }
    // Also reached by a number outside the enum, so a caller that computes the pair value has to
    // check for null.
    return nullptr;
}

#undef QV_PAIR_HARNESS
#undef QV_TEST_SIDE

// Fifteen rows, one for each harness that makeHarness() can build, so a test can loop over all
// pairs. A new pair needs its two test classes, a line in makeHarness() and a row here; without
// the row such a loop would pass it by. Being const at namespace scope, the array may be included
// in several sources without a clash.
const SPairRow cPairRows[] = {
    {"ArchiveCacheProgressInfo", CInterfaceWiring::eArchiveCacheProgressInfo},
    {"ArchiveJob", CInterfaceWiring::eArchiveJob},
    {"ArchiveManagerStatus", CInterfaceWiring::eArchiveManagerStatus},
    {"DelayedFileEventInfo", CInterfaceWiring::eDelayedFileEventInfo},
    {"DelayedFileInfo", CInterfaceWiring::eDelayedFileInfo},
    {"Event", CInterfaceWiring::eEvent},
    {"FSEventControlCommand", CInterfaceWiring::eFSEventControlCommand},
    {"FSFilterInfo", CInterfaceWiring::eFSFilterInfo},
    {"FSNotification", CInterfaceWiring::eFSNotification},
    {"FSRuleEngineJob", CInterfaceWiring::eFSRuleEngineJob},
    {"GuiNotification", CInterfaceWiring::eGuiNotification},
    {"HistoryEvent", CInterfaceWiring::eHistoryEvent},
    {"ScanJob", CInterfaceWiring::eScanJob},
    {"SpaceObserverNotification", CInterfaceWiring::eSpaceObserverNotification},
    {"StatusInfo", CInterfaceWiring::eStatusInfo},
};
