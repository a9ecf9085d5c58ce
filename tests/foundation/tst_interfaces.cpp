/*
 * Tests the signal wiring between producer and consumer interfaces, the conversions between enum
 * values, numbers and names, and the stream operators and readers for serialised objects. Most
 * wiring tests run once per pair: a harness supplies both objects, one or both sides register,
 * emitAll fires every signal in the pair's wiring table, and the calls it predicts are compared
 * with those the harness logged. Some connections are queued, so tests wait for expected calls,
 * call settle before claiming that nothing arrived, and usually sort both lists before comparing
 * them.
 */
#include "InterfaceTestPairs.h"
#include "QV2Interfaces/CArchiveGroupTypes.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/ISerializable.h"
#include "QV2Interfaces/SerializableStreamOperators.h"
#include "threading/CException.h"

#include <QtTest>
#include <functional>
#include <memory>

// A serialisable object that writes a fixed row of tagged values.
class CTestSerializable : public ISerializable
{
public:
    // The count lets a test show that the stream operator calls this exactly once. The row takes
    // 14 bytes: a tag, four bytes for the 5, a second tag, a four-byte length and two UTF-16
    // characters.
    QDataStream &serializeObject(QDataStream &stream) override
    {
        ++m_Writes;
        return stream << qint8(0x22) << quint32(5) << qint8(0x28) << QStringLiteral("Ab");
    }
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char) override { return stream; }
    unsigned char getClassTypeID() const override { return 28; }
    unsigned int getClassVersion() const override { return 4; }
    qint32 compareVersions(unsigned int streamVersion) override
    {
        // The unsigned difference wraps and turns negative when converted: stream version 3 gives
        // 1, 4 gives 0, and 5 gives 4294967295, which becomes -1.
        return static_cast<qint32>(getClassVersion() - streamVersion);
    }
    quint32 getSpaceID() override { return 0; }
    void serializeObjectXml(CSerializeXmlFactory &) const override { }

    int m_Writes = 0;
};

namespace {

// Values for one emission: distinct per argument position, kept alive for the call.
struct SArgumentValues
{
    // Ten places per type, because QMetaMethod::invoke takes at most ten arguments. An argument is
    // stored under its own position, so two of the same type in one signal do not overwrite each
    // other.
    quint32 u32[10];
    quint8 u8[10];
    int i32[10];
    qint64 i64[10];
    quint64 u64[10];
    QString strings[10];
    CBlobConverter::TConvertError errors[10];
    void *pointers[10];

    // Stores a value for position j, appends its text to texts and answers an argument that points
    // at the stored value. QGenericArgument keeps only pointers, so both this object and the type
    // name must outlive the invoke call. The values depend on type and position alone: position 2
    // as UInt is always 102, so swapped arguments show up in the log.
    QGenericArgument make(int j, int typeId, const QByteArray &type, QStringList &texts)
    {
        const char *name = type.constData();
        if (typeId == QMetaType::UInt) {
            u32[j] = 100 + j;
            texts << text(u32[j]);
            return QGenericArgument(name, &u32[j]);
        }
        if (typeId == QMetaType::UChar) {
            u8[j] = static_cast<quint8>(200 + j);
            texts << text(u8[j]);
            return QGenericArgument(name, &u8[j]);
        }
        if (typeId == QMetaType::Int) {
            // Negative on purpose of the check: a slot that received the value as unsigned would
            // log another text. Position 1 gives -6.
            i32[j] = -5 - j;
            texts << text(i32[j]);
            return QGenericArgument(name, &i32[j]);
        }
        if (typeId == QMetaType::LongLong) {
            // Larger than 4294967295, so a cut to 32 bits anywhere on the way would change the
            // logged number.
            i64[j] = Q_INT64_C(5000000000) + j;
            texts << text(i64[j]);
            return QGenericArgument(name, &i64[j]);
        }
        if (typeId == QMetaType::ULongLong) {
            u64[j] = Q_UINT64_C(9000000000) + j;
            texts << text(u64[j]);
            return QGenericArgument(name, &u64[j]);
        }
        if (typeId == QMetaType::QString) {
            strings[j] = QStringLiteral("text%1").arg(j);
            texts << text(strings[j]);
            return QGenericArgument(name, &strings[j]);
        }
        // Matched by name, since this enum has no built-in QMetaType id to compare with.
        if (type == "CBlobConverter::TConvertError") {
            errors[j] = static_cast<CBlobConverter::TConvertError>(10 + j);
            texts << text(errors[j]);
            return QGenericArgument(name, &errors[j]);
        }
        if (type.endsWith('*')) {
            // A made-up address, 0x1010 for position 1. It may be passed on and printed, but a
            // slot under test must not dereference it.
            pointers[j] = reinterpret_cast<void *>(quintptr(0x1000 + 0x10 * j));
            texts << text(pointers[j]);
            return QGenericArgument(name, &pointers[j]);
        }
        // Ends the program, so no return is needed after it. A signal with a new argument type
        // needs its own branch above.
        qFatal("no test value for type %s", name);
    }
};

// Emits one signal with distinct values and answers the call its slot should record.
QString emitOne(QObject *sender, const char *signal, const char *slot)
{
    // Expects the plain normalised signature, such as "doActivateSpace(quint32)", without the code
    // digit that the SIGNAL macro puts in front. For an unknown signal the answer is a text that
    // names it, which then shows up in the failed comparison.
    const int index = sender->metaObject()->indexOfSignal(signal);
    if (index < 0)
        return QStringLiteral("no signal %1").arg(QString::fromLatin1(signal));
    const QMetaMethod method = sender->metaObject()->method(index);
    const QList<QByteArray> types = method.parameterTypes();
    SArgumentValues values;
    // Arguments left at their default have no name, and invoke ignores them, so all ten can be
    // passed for a signal with fewer.
    QGenericArgument args[10];
    QStringList texts;
    for (int j = 0; j < types.size(); ++j)
        args[j] = values.make(j, method.parameterType(j), types.at(j), texts);
    // The direct type applies to calling the signal itself, which is therefore emitted at once in
    // the current thread. How each slot is reached is still decided by the type of its own
    // connection.
    method.invoke(sender, Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4], args[5], args[6],
        args[7], args[8], args[9]);
    const QByteArray slotText(slot);
    // Keeps the slot name before the parenthesis, so "onBusy(quint32,quint32)" becomes "onBusy",
    // and joins it with the value texts into the form that the log uses, such as "onReady(8,3)".
    return callText(slotText.left(slotText.indexOf('(')), texts);
}

// Emits every signal of the pair once, in the thread it runs in, and answers the expected slot calls.
QStringList emitAll(CInterfaceWiring::TPair pair, QObject *producer, QObject *consumer)
{
    QStringList expected;
    for (const CInterfaceWiring::SConnection &connection : CInterfaceWiring::connections(pair)) {
        // A pair has signals in both directions, so the emitting object is chosen per connection.
        QObject *sender = connection.direction == CInterfaceWiring::eFromProducer ? producer : consumer;
        expected << emitOne(sender, connection.signal, connection.slot);
    }
    return expected;
}

// Expected calls when each connection exists twice. The copies stand one after the other, a b a b,
// which is enough because the lists are sorted before comparison.
QStringList twice(const QStringList &calls)
{
    return calls + calls;
}

// Runs posted slot calls, so that a check for "nothing arrived" is not early.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs the operation, which must throw the "connres" assertion naming the given interface source;
// answers what went wrong, or an empty text.
QString connresFailure(const std::function<bool()> &operation, const QString &source)
{
    try {
        // The result is dropped: an operation that answers false without throwing counts as a
        // failure here too.
        operation();
    } catch (CException *e) {
        // Copied before the delete, since the text is still needed for the check and for the
        // answer.
        const QString message = QString::fromLatin1(e->getExceptionMessage());
        delete e;
        // Both parts must match. The file name tells which side's check fired, so an assertion
        // from the opposite interface is reported as an error.
        if (message.startsWith(QStringLiteral("ASSERT: \"connres\" in file ")) && message.contains(source))
            return QString();
        return message;
    }
    return QStringLiteral("nothing thrown");
}

} // namespace

// The pair tests share one table through their _data functions, so a pair added to cPairRows is
// picked up by all of them. Qt Test runs the private slots; pairRows is a plain private function
// so that it is not run as a test.
class TestInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void wiringTableCoversEveryPair();

    void registerAtProducer_data() { pairRows(); }
    void registerAtProducer();
    void registerAtConsumer_data() { pairRows(); }
    void registerAtConsumer();
    void registerOnBothSides_data();
    void registerOnBothSides();
    void unregisterOnTheOtherSide_data() { pairRows(); }
    void unregisterOnTheOtherSide();
    void nullAndUnknownPeers_data() { pairRows(); }
    void nullAndUnknownPeers();
    void defaultGetterCannotRegister_data();
    void defaultGetterCannotRegister();
    void queuedDeliveryFromAnotherThread_data() { pairRows(); }
    void queuedDeliveryFromAnotherThread();
    void archiveManagerStatusIsAlwaysPosted();
    void refusedConnectionMidwayKeepsEarlierOnes();

    void moduleTypeValues_data();
    void moduleTypeValues();
    void moduleConversions_data();
    void moduleConversions();
    void archiveGroupConversions_data();
    void archiveGroupConversions();
    void filterTypeConversions_data();
    void filterTypeConversions();

    void writeOperatorWritesTheObjectsBytes();
    void readOperatorAlwaysThrows();
    void readInClassType_data();
    void readInClassType();
    void readInClassVersion_data();
    void readInClassVersion();

private:
    static void pairRows();
};

// One row per pair. The enum goes into the column as an int, which the meta-type system knows
// without any registration; pairOf turns it back after QFETCH.
void TestInterfaces::pairRows()
{
    QTest::addColumn<int>("pair");
    for (const SPairRow &row : cPairRows)
        QTest::newRow(row.name) << static_cast<int>(row.pair);
}

static CInterfaceWiring::TPair pairOf(int value)
{
    return static_cast<CInterfaceWiring::TPair>(value);
}

// Builds the file name that an assertion should mention: "StatusInfo" and "Producer" give
// "IStatusInfoProducer.cpp".
static QString sourceOf(const char *pairName, const char *side)
{
    return QStringLiteral("I%1%2.cpp").arg(QString::fromLatin1(pairName), QString::fromLatin1(side));
}

// The empty text is answered only for a pair that is not in cPairRows; the data rows are made from
// that same table.
static const char *nameOf(CInterfaceWiring::TPair pair)
{
    for (const SPairRow &row : cPairRows) {
        if (row.pair == pair)
            return row.name;
    }
    return "";
}

void TestInterfaces::wiringTableCoversEveryPair()
{
    // A pair added to the enum without a row in cPairRows would be left out of every pair test
    // without notice; this comparison makes it fail here.
    QCOMPARE(int(sizeof(cPairRows) / sizeof(cPairRows[0])), int(CInterfaceWiring::ePairCount));
    // Spot checks of the order and the connection kinds that the pairs fix.
    const QList<CInterfaceWiring::SConnection> &event
        = CInterfaceWiring::connections(CInterfaceWiring::eEvent);
    QCOMPARE(event.size(), 4);
    QCOMPARE(QByteArray(event.at(0).signal), QByteArray("doActivateSpace(quint32)"));
    QCOMPARE(QByteArray(event.at(0).slot), QByteArray("onActivateSpace(quint32)"));
    QCOMPARE(QByteArray(event.at(1).slot), QByteArray("onNewEvent(AEvent*)"));
    // These sizes are fixed numbers, so adding or removing a signal of these pairs means changing
    // them too.
    QCOMPARE(CInterfaceWiring::connections(CInterfaceWiring::eArchiveCacheProgressInfo).size(), 27);
    QCOMPARE(CInterfaceWiring::connections(CInterfaceWiring::eStatusInfo).size(), 8);
    const QList<CInterfaceWiring::SConnection> &archive
        = CInterfaceWiring::connections(CInterfaceWiring::eArchiveManagerStatus);
    QCOMPARE(archive.size(), 4);
    QCOMPARE(QByteArray(archive.at(2).slot), QByteArray("onStopArchiveAccessAborted()"));
    // The three producer signals must be queued even within one thread, while the consumer's
    // answer uses the automatic type. The effect is tested in archiveManagerStatusIsAlwaysPosted.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(archive.at(i).type, Qt::QueuedConnection);
        QCOMPARE(archive.at(i).direction, CInterfaceWiring::eFromProducer);
    }
    QCOMPARE(archive.at(3).type, Qt::AutoConnection);
    QCOMPARE(archive.at(3).direction, CInterfaceWiring::eFromConsumer);
}

// Registering on the producer side connects the signals of both directions, yet only the producer
// lists its peer; the consumer's list stays empty.
void TestInterfaces::registerAtProducer()
{
    QFETCH(int, pair);
    std::unique_ptr<CPairHarness> h = makeHarness(pairOf(pair));
    QVERIFY(h->registerAtProducer());
    QCOMPARE(h->producerList(), QStringLiteral("consumer"));
    QCOMPARE(h->consumerList(), QString());

    const QStringList expected = emitAll(pairOf(pair), h->producer(), h->consumer());
    QCOMPARE(expected.size(), CInterfaceWiring::connections(pairOf(pair)).size());
    // Queued calls arrive only once the event loop runs, hence the waiting comparison, and after
    // direct ones that were emitted later, hence the sorting.
    QTRY_COMPARE(sorted(h->log), sorted(expected));

    // A second registration on the same side changes nothing: still one call per emission.
    QVERIFY(h->registerAtProducer());
    h->log.clear();
    // The answer can be ignored, because emitAll uses the same values every time and the expected
    // list from the first round still holds.
    emitAll(pairOf(pair), h->producer(), h->consumer());
    QTRY_COMPARE(sorted(h->log), sorted(expected));

    QVERIFY(h->unregisterAtProducer());
    QCOMPARE(h->producerList(), QString());
    // Delivers whatever is still posted before the log is cleared. Otherwise a late call from an
    // earlier round could be taken for one that got through after unregistration.
    settle();
    h->log.clear();
    emitAll(pairOf(pair), h->producer(), h->consumer());
    settle();
    QCOMPARE(h->log, QStringList());
}

// The mirror case: the consumer side makes the same connections and is the only one to list its
// peer.
void TestInterfaces::registerAtConsumer()
{
    QFETCH(int, pair);
    std::unique_ptr<CPairHarness> h = makeHarness(pairOf(pair));
    QVERIFY(h->registerAtConsumer());
    QCOMPARE(h->consumerList(), QStringLiteral("producer"));
    QCOMPARE(h->producerList(), QString());

    const QStringList expected = emitAll(pairOf(pair), h->producer(), h->consumer());
    QTRY_COMPARE(sorted(h->log), sorted(expected));

    QVERIFY(h->unregisterAtConsumer());
    QCOMPARE(h->consumerList(), QString());
    settle();
    h->log.clear();
    emitAll(pairOf(pair), h->producer(), h->consumer());
    settle();
    QCOMPARE(h->log, QStringList());
}

// The flag says which side unregisters first. The test always registers at the producer first.
void TestInterfaces::registerOnBothSides_data()
{
    QTest::addColumn<int>("pair");
    QTest::addColumn<bool>("producerFirst");
    for (const SPairRow &row : cPairRows) {
        QTest::addRow("%s, producer side first", row.name) << static_cast<int>(row.pair) << true;
        QTest::addRow("%s, consumer side first", row.name) << static_cast<int>(row.pair) << false;
    }
}

// Each side keeps its own list but makes the full set of connections, so registering on both
// doubles every call. Unregistering goes by signal and slot and cannot tell the copies apart, so a
// single side takes down both.
void TestInterfaces::registerOnBothSides()
{
    QFETCH(int, pair);
    QFETCH(bool, producerFirst);
    std::unique_ptr<CPairHarness> h = makeHarness(pairOf(pair));
    QVERIFY(h->registerAtProducer());
    QVERIFY(h->registerAtConsumer());
    QCOMPARE(h->producerList(), QStringLiteral("consumer"));
    QCOMPARE(h->consumerList(), QStringLiteral("producer"));

    // Every signal is connected twice.
    const QStringList expected = emitAll(pairOf(pair), h->producer(), h->consumer());
    QTRY_COMPARE(sorted(h->log), sorted(twice(expected)));

    // One side's unregistration removes both copies of every connection, and only its own listing.
    QVERIFY(producerFirst ? h->unregisterAtProducer() : h->unregisterAtConsumer());
    QCOMPARE(h->producerList(), producerFirst ? QString() : QStringLiteral("consumer"));
    QCOMPARE(h->consumerList(), producerFirst ? QStringLiteral("producer") : QString());
    settle();
    h->log.clear();
    emitAll(pairOf(pair), h->producer(), h->consumer());
    settle();
    QCOMPARE(h->log, QStringList());

    // The other side then finds nothing to disconnect and keeps its listing.
    const char *name = nameOf(pairOf(pair));
    // This pair's producer answers false when there is nothing to disconnect, where the others
    // throw. Its consumer side throws like the rest, so only the order with the consumer first
    // needs this branch.
    if (!producerFirst && pairOf(pair) == CInterfaceWiring::eFSNotification) {
        QVERIFY(!h->unregisterAtProducer());
    } else if (producerFirst) {
        QCOMPARE(
            connresFailure([&] { return h->unregisterAtConsumer(); }, sourceOf(name, "Consumer")), QString());
    } else {
        QCOMPARE(
            connresFailure([&] { return h->unregisterAtProducer(); }, sourceOf(name, "Producer")), QString());
    }
    // The failed attempt must leave the lists as they were, so the second side still names a peer
    // to which no connection exists.
    QCOMPARE(h->producerList(), producerFirst ? QString() : QStringLiteral("consumer"));
    QCOMPARE(h->consumerList(), producerFirst ? QStringLiteral("producer") : QString());
}

// Unregistering looks at the side's own list first. A peer missing there gives true without
// touching any connection, so connections have to be removed on the side that made them.
void TestInterfaces::unregisterOnTheOtherSide()
{
    QFETCH(int, pair);
    std::unique_ptr<CPairHarness> h = makeHarness(pairOf(pair));
    QVERIFY(h->registerAtProducer());
    // The consumer never registered this producer: nothing happens, the connections stay.
    QVERIFY(h->unregisterAtConsumer());
    QCOMPARE(h->producerList(), QStringLiteral("consumer"));
    const QStringList expected = emitAll(pairOf(pair), h->producer(), h->consumer());
    QTRY_COMPARE(sorted(h->log), sorted(expected));
}

// The calls given true must be refused with false by both sides. Unregistering a peer that was
// never registered is no error and answers true. Neither may leave a listing or a connection
// behind.
void TestInterfaces::nullAndUnknownPeers()
{
    QFETCH(int, pair);
    std::unique_ptr<CPairHarness> h = makeHarness(pairOf(pair));
    QVERIFY(!h->registerAtProducer(true));
    QVERIFY(!h->registerAtConsumer(true));
    QVERIFY(!h->unregisterAtProducer(true));
    QVERIFY(!h->unregisterAtConsumer(true));
    QVERIFY(h->unregisterAtProducer());
    QVERIFY(h->unregisterAtConsumer());
    QCOMPARE(h->producerList(), QString());
    QCOMPARE(h->consumerList(), QString());
    emitAll(pairOf(pair), h->producer(), h->consumer());
    settle();
    QCOMPARE(h->log, QStringList());
}

// The flag selects which of the two objects is hidden during the attempts.
void TestInterfaces::defaultGetterCannotRegister_data()
{
    QTest::addColumn<int>("pair");
    QTest::addColumn<bool>("hideProducer");
    for (const SPairRow &row : cPairRows) {
        QTest::addRow("%s, producer keeps the default", row.name) << static_cast<int>(row.pair) << true;
        QTest::addRow("%s, consumer keeps the default", row.name) << static_cast<int>(row.pair) << false;
    }
}

// Whichever object is hidden, registration must fail on both sides, because each side needs both
// objects to connect them. A refused attempt must leave the list empty, or a later attempt would
// take the peer for registered and make no connections.
void TestInterfaces::defaultGetterCannotRegister()
{
    QFETCH(int, pair);
    QFETCH(bool, hideProducer);
    const char *name = nameOf(pairOf(pair));
    // Matches a null object at either end of the connection, since the text before "(nullptr)::"
    // may be empty or may hold the sender and its signal.
    const QRegularExpression refused(QStringLiteral("^QObject::connect: Cannot connect .*\\(nullptr\\)::"));

    std::unique_ptr<CPairHarness> h = makeHarness(pairOf(pair));
    CTestObject *hidden = hideProducer ? h->producer() : h->consumer();
    hidden->setHidden(true);
    // Has to come before the call that warns. It covers a single message and the test fails if
    // that message never appears, so the second attempt below needs an announcement of its own.
    QTest::ignoreMessage(QtWarningMsg, refused);
    // As with unregistering, this producer reports the failure by answering false instead of
    // throwing.
    if (pairOf(pair) == CInterfaceWiring::eFSNotification)
        QVERIFY(!h->registerAtProducer());
    else
        QCOMPARE(
            connresFailure([&] { return h->registerAtProducer(); }, sourceOf(name, "Producer")), QString());
    QCOMPARE(h->producerList(), QString());

    QTest::ignoreMessage(QtWarningMsg, refused);
    QCOMPARE(connresFailure([&] { return h->registerAtConsumer(); }, sourceOf(name, "Consumer")), QString());
    QCOMPARE(h->consumerList(), QString());

    // With the getter back, registration works: the refused attempts left nothing listed.
    hidden->setHidden(false);
    QVERIFY(h->registerAtProducer());
    const QStringList expected = emitAll(pairOf(pair), h->producer(), h->consumer());
    QTRY_COMPARE(sorted(h->log), sorted(expected));
}

// The harness objects live in the test's thread while the signals are emitted in another one, so
// automatic connections become queued as well. Qt can queue a call only if the types of all its
// arguments are registered with the meta-type system; a type left unregistered would show up here
// as a missing call.
void TestInterfaces::queuedDeliveryFromAnotherThread()
{
    QFETCH(int, pair);
    std::unique_ptr<CPairHarness> h = makeHarness(pairOf(pair));
    QVERIFY(h->registerAtProducer());
    // Filled by the emitting thread and captured by reference. It may be read only after wait()
    // has returned true, which also makes the other thread's writes visible here.
    QStringList expected;
    std::unique_ptr<QThread> emitter(
        QThread::create([&] { expected = emitAll(pairOf(pair), h->producer(), h->consumer()); }));
    emitter->start();
    QVERIFY(emitter->wait(10000));
    QCOMPARE(expected.size(), CInterfaceWiring::connections(pairOf(pair)).size());
    // Every argument, the payload pointers and the convert error included, crossed the threads.
    QTRY_COMPARE(sorted(h->log), sorted(expected));
}

// Emits within a single thread, where an automatic connection would call the slot at once. The log
// is still empty right after the emission, which proves that the call was posted.
void TestInterfaces::archiveManagerStatusIsAlwaysPosted()
{
    TestArchiveManagerStatusProducer producer;
    TestArchiveManagerStatusConsumer consumer;
    QStringList log;
    producer.setLog(&log);
    consumer.setLog(&log);
    QVERIFY(producer.registerIArchiveManagerStatusConsumer(&consumer));

    emit producer.doStopArchiveAccess();
    QCOMPARE(log, QStringList());
    QTRY_COMPARE(log, QStringList {QStringLiteral("onStopArchiveAccess()")});

    // The answer travels the other way, directly within one thread.
    emit consumer.doStoppedArchiveAccess();
    // Compared unsorted on purpose: the posted call was delivered by the wait above, and the
    // answer has to follow it without the event loop running again.
    QCOMPARE(log,
        (QStringList {QStringLiteral("onStopArchiveAccess()"), QStringLiteral("onStoppedArchiveAccess()")}));
}

// Connections are made in the order of the wiring table, and registration stops with an exception
// at the first one that Qt refuses. Connections already made are not undone, and the peer is not
// listed.
void TestInterfaces::refusedConnectionMidwayKeepsEarlierOnes()
{
    TestStatusInfoProducer producer;
    TestStatusInfoConsumerWithoutBusySlot consumer;
    QStringList log;
    consumer.setLog(&log);
    // Qt's warning names the missing slot, so this also pins down which connection was refused.
    const QRegularExpression noSlot(
        QStringLiteral("^QObject::connect: No such slot .*::onBusy\\(quint32,quint32\\)"));

    QTest::ignoreMessage(QtWarningMsg, noSlot);
    QCOMPARE(connresFailure([&] { return producer.registerIStatusInfoConsumer(&consumer); },
                 QStringLiteral("IStatusInfoProducer.cpp")),
        QString());
    // The peer is listed only after all connections have succeeded.
    QVERIFY(producer.peers().isEmpty());

    // The five connections made before busy stay; overload after it was never made.
    emit producer.ready(8, 3);
    // This signal and the next have no receiver, so the log holds the ready call alone.
    emit producer.busy(8, 3);
    emit producer.overload(8, 3);
    QCOMPARE(log, QStringList {QStringLiteral("onReady(8,3)")});

    // The peer was never listed, so the next attempt makes those five again.
    QTest::ignoreMessage(QtWarningMsg, noSlot);
    QCOMPARE(connresFailure([&] { return producer.registerIStatusInfoConsumer(&consumer); },
                 QStringLiteral("IStatusInfoProducer.cpp")),
        QString());
    log.clear();
    // Connected once per attempt, so one emission arrives twice. Connecting does not look for an
    // existing connection; only the peer list prevents doubles.
    emit producer.startingUp(1024, 7);
    QCOMPARE(
        log, (QStringList {QStringLiteral("onStartingUp(1024,7)"), QStringLiteral("onStartingUp(1024,7)")}));
}

// The row name is also the expected result of moduleToString, so renaming a row changes what the
// test demands.
void TestInterfaces::moduleTypeValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("value");
    QTest::newRow("None") << int(CModuleTypes::eNone) << 0;
    QTest::newRow("WatcherDeamon") << int(CModuleTypes::eWatcherDeamon) << 1;
    QTest::newRow("Watcher") << int(CModuleTypes::eWatcher) << 2;
    QTest::newRow("Scanner") << int(CModuleTypes::eScanner) << 4;
    QTest::newRow("Archiver") << int(CModuleTypes::eArchiver) << 8;
    QTest::newRow("Synchronizer") << int(CModuleTypes::eSynchronizer) << 16;
    QTest::newRow("RuleEngine") << int(CModuleTypes::eRuleEngine) << 32;
    QTest::newRow("RuleEngineTrigger") << int(CModuleTypes::eRuleEngineTrigger) << 64;
    QTest::newRow("ReaderWriter") << int(CModuleTypes::eReaderWriter) << 128;
    QTest::newRow("CopyDialog") << int(CModuleTypes::eCopyDialog) << 256;
    QTest::newRow("SpaceDeleter") << int(CModuleTypes::eSpaceDeleter) << 512;
    QTest::newRow("SocketAPI") << int(CModuleTypes::eSocketApi) << 1024;
    QTest::newRow("ArchiveManager") << int(CModuleTypes::eArchiveManager) << 2048;
}

// For a single bit, type & (type - 1) is 0: 8 & 7 gives 0, whereas a mixed value such as 3 & 2
// gives 2. For eNone it is 0 & -1, also 0.
void TestInterfaces::moduleTypeValues()
{
    QFETCH(int, type);
    QFETCH(int, value);
    QCOMPARE(type, value);
    // Each is one bit (or none), so that sets of modules fit in one number.
    QCOMPARE(type & (type - 1), 0);
    QCOMPARE(IStatusInfoProducer::moduleToString(static_cast<CModuleTypes::_ModuleType_>(type)),
        QString::fromLatin1(QTest::currentDataTag()));
}

// Only the exact values of the enum convert; any other number gives -1 and "Undefined". 2147483656
// is 8 with the top bit set, so it shows that the whole number is compared and not just the low
// bits, which would match Archiver.
void TestInterfaces::moduleConversions_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0u << 0 << QStringLiteral("None");
    QTest::newRow("1") << 1u << 1 << QStringLiteral("WatcherDeamon");
    QTest::newRow("8") << 8u << 8 << QStringLiteral("Archiver");
    QTest::newRow("1024") << 1024u << 1024 << QStringLiteral("SocketAPI");
    QTest::newRow("2048") << 2048u << 2048 << QStringLiteral("ArchiveManager");
    QTest::newRow("3, two bits") << 3u << -1 << QStringLiteral("Undefined");
    QTest::newRow("4096, lost root") << 4096u << -1 << QStringLiteral("Undefined");
    QTest::newRow("8192, job generator") << 8192u << -1 << QStringLiteral("Undefined");
    QTest::newRow("4294967295") << 4294967295u << -1 << QStringLiteral("Undefined");
    QTest::newRow("2147483656") << 2147483656u << -1 << QStringLiteral("Undefined");
}

// The producer converts from the enum and the consumer from the number. Both must agree, so that a
// value sent by one side is read the same way by the other.
void TestInterfaces::moduleConversions()
{
    QFETCH(quint32, number);
    QFETCH(int, asInt);
    QFETCH(QString, name);
    const CModuleTypes::_ModuleType_ type = static_cast<CModuleTypes::_ModuleType_>(number);
    QCOMPARE(IStatusInfoProducer::moduleToInt(type), asInt);
    QCOMPARE(IStatusInfoProducer::moduleToString(type), name);
    QCOMPARE(int(IStatusInfoConsumer::intToModule(number)), asInt);
    QCOMPARE(IStatusInfoConsumer::intToString(number), name);
    // -1 travels as 4294967295 in the unsigned status argument.
    QCOMPARE(quint32(IStatusInfoProducer::moduleToInt(type)), asInt < 0 ? 4294967295u : number);
}

// Unlike module numbers, an unknown group falls back to 0 and "undefined", not to -1. The row with
// 7 is the first number past the last group.
void TestInterfaces::archiveGroupConversions_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0u << 0 << QStringLiteral("undefined");
    QTest::newRow("1") << 1u << 1 << QStringLiteral("archive");
    QTest::newRow("2") << 2u << 2 << QStringLiteral("preArchive");
    QTest::newRow("3") << 3u << 3 << QStringLiteral("tempCompare");
    QTest::newRow("4") << 4u << 4 << QStringLiteral("restoredVersions");
    QTest::newRow("5") << 5u << 5 << QStringLiteral("toDelete");
    QTest::newRow("6") << 6u << 6 << QStringLiteral("publish");
    QTest::newRow("7") << 7u << 0 << QStringLiteral("undefined");
    QTest::newRow("4294967295") << 4294967295u << 0 << QStringLiteral("undefined");
}

// Casts the raw number to the enum, so the producer functions are also tested with values that no
// enumerator has.
void TestInterfaces::archiveGroupConversions()
{
    QFETCH(quint32, number);
    QFETCH(int, group);
    QFETCH(QString, name);
    const auto type = static_cast<CArchiveGroupTypes::_ArchiveGroupType_>(number);
    QCOMPARE(IArchiveCacheProgressInfoProducer::typeToInt(type), group);
    QCOMPARE(IArchiveCacheProgressInfoProducer::typeToString(type), name);
    QCOMPARE(int(IArchiveCacheProgressInfoConsumer::intToType(number)), group);
    QCOMPARE(IArchiveCacheProgressInfoConsumer::intToString(number), name);
}

// The type is signed but travels as quint32. 4294967295 and 4294967294 come back as -1 and -2,
// which are valid, while 4294967293 would be -3, which is not, and gives 0 just like the 7.
void TestInterfaces::filterTypeConversions_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<int>("filterType");
    QTest::newRow("0") << 0u << 0;
    QTest::newRow("1") << 1u << 1;
    QTest::newRow("4") << 4u << 4;
    QTest::newRow("6") << 6u << 6;
    QTest::newRow("7") << 7u << 0;
    QTest::newRow("-1 as 4294967295") << 4294967295u << -1;
    QTest::newRow("-2 as 4294967294") << 4294967294u << -2;
    QTest::newRow("-3 as 4294967293") << 4294967293u << 0;
}

// The same table serves both directions, since the producer's conversion falls back to 0 for the
// same unknown values as the consumer's.
void TestInterfaces::filterTypeConversions()
{
    QFETCH(quint32, number);
    QFETCH(int, filterType);
    QCOMPARE(int(IFSFilterInfoConsumer::intToType(number)), filterType);
    QCOMPARE(
        IFSFilterInfoProducer::typeToInt(static_cast<CFSFilterTypes::_FSFilterType_>(number)), filterType);
}

void TestInterfaces::writeOperatorWritesTheObjectsBytes()
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    CTestSerializable object;
    QDataStream &returned = stream << object;
    QCOMPARE(&returned, &stream);
    QCOMPARE(object.m_Writes, 1);
    // The test never sets a version on this stream, so the 12 comes from the operator, and it
    // stays set on the caller's stream afterwards.
    QCOMPARE(stream.version(), 12);
    // Exactly the object's own bytes: tag 0x22, uint 5, tag 0x28, "Ab" as UTF-16 with its byte count.
    QCOMPARE(bytes.toHex(), QByteArray("2200000005280000000400410062"));

    // The same object written without the operator, with the version set by hand. Equal bytes show
    // that the operator adds no type id, version or length of its own.
    QByteArray direct;
    QDataStream directStream(&direct, QIODevice::WriteOnly);
    directStream.setVersion(12);
    object.serializeObject(directStream);
    QCOMPARE(bytes, direct);
}

// The operator has no way to receive the stream version that deSerializeObject needs, so it
// refuses by throwing. It throws a plain C string, which a handler for CException would not catch.
void TestInterfaces::readOperatorAlwaysThrows()
{
    QByteArray bytes = QByteArray::fromHex("2200000005280000000400410062");
    QDataStream stream(bytes);
    CTestSerializable object;
    try {
        stream >> object;
        QFAIL("nothing thrown");
    } catch (const char *message) {
        QCOMPARE(QByteArray(message),
            QByteArray("use directly ISerializable::deSerializeObject(stream, streamVerstion) !"));
    }
    // It read nothing.
    QCOMPARE(stream.device()->pos(), qint64(0));
}

// The byte is read as signed: 0x41 gives 65, 0x80 gives -128 and 0xFF gives -1. An empty stream
// gives 0, which only the stream status can tell from a real zero byte.
void TestInterfaces::readInClassType_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("0x41 marker") << QByteArray::fromHex("41") << 65 << int(QDataStream::Ok);
    QTest::newRow("0xFF null marker") << QByteArray::fromHex("ff") << -1 << int(QDataStream::Ok);
    QTest::newRow("0x80") << QByteArray::fromHex("80") << -128 << int(QDataStream::Ok);
    QTest::newRow("0x7F") << QByteArray::fromHex("7f") << 127 << int(QDataStream::Ok);
    QTest::newRow("0x22 tag, one byte of two") << QByteArray::fromHex("2299") << 0x22 << int(QDataStream::Ok);
    QTest::newRow("empty") << QByteArray() << 0 << int(QDataStream::ReadPastEnd);
}

void TestInterfaces::readInClassType()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, value);
    QFETCH(int, status);
    QDataStream stream(bytes);
    // The leading :: is needed, because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(::readInClassType(stream), value);
    QCOMPARE(int(stream.status()), status);
    // Exactly one byte is consumed: position 1 even if two bytes are there, and 0 for an empty
    // stream.
    QCOMPARE(stream.device()->pos(), qint64(qMin(1, bytes.size())));
}

// Four bytes, most significant first, read as a signed number: 00 00 03 e8 gives 1000 and four
// times ff gives -1. A fifth byte is ignored. Too few bytes give 0 and not a partial value, so 00
// 03 does not become 3.
void TestInterfaces::readInClassVersion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("FF FF FF FF") << QByteArray::fromHex("ffffffff") << -1 << int(QDataStream::Ok);
    QTest::newRow("1000") << QByteArray::fromHex("000003e8") << 1000 << int(QDataStream::Ok);
    QTest::newRow("big-endian") << QByteArray::fromHex("01020304aa") << 0x01020304 << int(QDataStream::Ok);
    QTest::newRow("short") << QByteArray::fromHex("0003") << 0 << int(QDataStream::ReadPastEnd);
    QTest::newRow("empty") << QByteArray() << 0 << int(QDataStream::ReadPastEnd);
}

// The value alone is not enough to accept a result, because 0 also stands for a failed read; the
// status is therefore compared in every row.
void TestInterfaces::readInClassVersion()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, value);
    QFETCH(int, status);
    QDataStream stream(bytes);
    QCOMPARE(::readInClassVersion(stream), value);
    QCOMPARE(int(stream.status()), status);
}

// Creates a QCoreApplication without any GUI, which the tests need for delivering posted slot
// calls.
QTEST_GUILESS_MAIN(TestInterfaces)
#include "tst_interfaces.moc"
