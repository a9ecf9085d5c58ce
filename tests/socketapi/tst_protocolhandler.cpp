/*
 * Checks the building blocks of the handler base apart from any connection. The scheduler is a
 * bounded first-in, first-out queue that announces each accepted packet and reports the one it has
 * no room for. The id functions join up to three parts with '-' in reverse order and take them
 * apart again. The base handler is then run through initialize(), process() and finalize() without
 * a configuration or a peer, and is finally made through Qt's meta-object system.
 */
#include "socketApi/CByteArrayScheduler.h"
#include "socketApi/CProtocolHandler.h"

#include <QSignalSpy>
#include <QtTest>

// The handler base of the socket API: the packet queue, combined ids, the echoing default.
class TestProtocolHandler : public QObject
{
    Q_OBJECT

private slots:
    void schedulerBound();
    void schedulerKeepsOrderAndEmpties();
    void combineId_data();
    void combineId();
    void parseTwo_data();
    void parseTwo();
    void parseThree_data();
    void parseThree();
    void defaultHandlerEchoes_data();
    void defaultHandlerEchoes();
    void createdByName();
};

// The newcomer is dropped when the queue is full, not the oldest: after the overflow the first
// packet is still "1". Taking it out makes room, so "502" is accepted without a second overflow.
void TestProtocolHandler::schedulerBound()
{
    CByteArrayScheduler scheduler(500);
    QSignalSpy available(&scheduler, &CByteArrayScheduler::dataAvailable);
    QSignalSpy overflow(&scheduler, &CByteArrayScheduler::overflow);
    for (int i = 1; i <= 500; ++i)
        scheduler.shedule(QByteArray::number(i));
    QCOMPARE(scheduler.queueSize(), 500);
    QCOMPARE(available.count(), 500);
    QCOMPARE(overflow.count(), 0);
    scheduler.shedule(QByteArrayLiteral("501"));
    QCOMPARE(overflow.count(), 1);
    QCOMPARE(scheduler.queueSize(), 500);
    std::unique_ptr<QByteArray> first(scheduler.getFirstData());
    QCOMPARE(*first, QByteArrayLiteral("1"));
    scheduler.shedule(QByteArrayLiteral("502"));
    QCOMPARE(scheduler.queueSize(), 500);
    QCOMPARE(overflow.count(), 1);
}

void TestProtocolHandler::schedulerKeepsOrderAndEmpties()
{
    CByteArrayScheduler scheduler(5);
    QSignalSpy available(&scheduler, &CByteArrayScheduler::dataAvailable);
    // An empty packet is queued like any other and announced with size 0. It comes back as a
    // pointer to an empty array, while a null pointer means that the queue is empty.
    scheduler.shedule(QByteArray());
    QCOMPARE(available.takeFirst().at(0).toLongLong(), 0);
    scheduler.shedule(QByteArrayLiteral("abc"));
    QCOMPARE(available.takeFirst().at(0).toLongLong(), 3);
    // getFirstData() gives the packet away, so the caller has to delete it.
    std::unique_ptr<QByteArray> a(scheduler.getFirstData());
    std::unique_ptr<QByteArray> b(scheduler.getFirstData());
    QVERIFY(a && a->isEmpty());
    QCOMPARE(*b, QByteArrayLiteral("abc"));
    QVERIFY(!scheduler.getFirstData());
    scheduler.shedule(QByteArrayLiteral("x"));
    scheduler.clear();
    QVERIFY(scheduler.isEmpty());
}

void TestProtocolHandler::combineId_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("third");
    QTest::addColumn<QByteArray>("combined");
    // The last argument comes first in the result: c, b, a become "a-b-c".
    QTest::newRow("three") << QByteArray("c") << QByteArray("b") << QByteArray("a") << QByteArray("a-b-c");
    QTest::newRow("no third") << QByteArray("c") << QByteArray("b") << QByteArray() << QByteArray("b-c");
    QTest::newRow("first only") << QByteArray("c") << QByteArray() << QByteArray() << QByteArray("c");
    // Without a first part the separator stays, so "b-" differs from the plain "b" that a first
    // part alone would give.
    QTest::newRow("no first") << QByteArray() << QByteArray("b") << QByteArray() << QByteArray("b-");
}

void TestProtocolHandler::combineId()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, third);
    QFETCH(QByteArray, combined);
    // Starts with old content to show that the result replaces it and is not appended to it.
    QByteArray out("stale");
    CProtocolHandler::combineId(out, first, second, third);
    QCOMPARE(out, combined);
}

void TestProtocolHandler::parseTwo_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // On failure the outputs keep the x and y they held before the call.
    QTest::newRow("no separator") << QByteArray("abc") << false << QByteArray("x") << QByteArray("y");
    QTest::newRow("a-b") << QByteArray("a-b") << true << QByteArray("b") << QByteArray("a");
    // Only the first two parts are read; what follows the second separator is ignored without an
    // error.
    QTest::newRow("a-b-c") << QByteArray("a-b-c") << true << QByteArray("b") << QByteArray("a");
}

void TestProtocolHandler::parseTwo()
{
    QFETCH(QByteArray, in);
    QFETCH(bool, ok);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QByteArray f("x");
    QByteArray s("y");
    QCOMPARE(CProtocolHandler::parseCombinedId(in, f, s), ok);
    QCOMPARE(f, first);
    QCOMPARE(s, second);
}

void TestProtocolHandler::parseThree_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("third");
    QTest::newRow("no separator") << QByteArray("abc") << false << QByteArray("x") << QByteArray("y")
                                  << QByteArray("z");
    // Two parts are too few for this overload, and none is stored, not even those that could be
    // read.
    QTest::newRow("two parts") << QByteArray("a-b") << false << QByteArray("x") << QByteArray("y")
                               << QByteArray("z");
    QTest::newRow("a-b-c") << QByteArray("a-b-c") << true << QByteArray("c") << QByteArray("b")
                           << QByteArray("a");
    QTest::newRow("a-b-c-d") << QByteArray("a-b-c-d") << true << QByteArray("c") << QByteArray("b")
                             << QByteArray("a");
}

void TestProtocolHandler::parseThree()
{
    QFETCH(QByteArray, in);
    QFETCH(bool, ok);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, third);
    QByteArray f("x");
    QByteArray s("y");
    QByteArray t("z");
    QCOMPARE(CProtocolHandler::parseCombinedId(in, f, s, t), ok);
    QCOMPARE(f, first);
    QCOMPARE(s, second);
    QCOMPARE(t, third);
    // Joining the parts again must give the start of the input. It is a prefix and not always the
    // whole: "a-b-c-d" comes back as "a-b-c".
    if (ok) {
        QByteArray back;
        CProtocolHandler::combineId(back, f, s, t);
        QVERIFY(in.startsWith(back));
    }
}

void TestProtocolHandler::defaultHandlerEchoes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("xml") << QByteArray(
        "<?xml version=\"1.0\"?><quorvex><query><x a=\"1\"/></query></quorvex>");
    // Bytes that are no XML must pass unchanged, so the default may not parse what it echoes.
    QTest::newRow("not xml") << QByteArray("\x01\x02 <<<");
    QTest::newRow("empty") << QByteArray();
}

void TestProtocolHandler::defaultHandlerEchoes()
{
    QFETCH(QByteArray, request);
    // All three pointers are null, so the base has to get through the whole life cycle without
    // touching them.
    CProtocolHandler handler(nullptr, nullptr, nullptr);
    QVERIFY(handler.initialize());
    // Holds old content so that the empty request shows whether the reply is really overwritten.
    QByteArray reply("old");
    handler.process(request, reply);
    QCOMPARE(reply, request);
    QByteArray out("untouched");
    handler.process(out);
    // The base has nothing of its own to send, so the buffer stays as it was.
    QCOMPARE(out, QByteArrayLiteral("untouched"));
    handler.process(request);
    QVERIFY(handler.checkResultStatus("x"));
    QVERIFY(!handler.checkResultStatus(QByteArray()));
    QCOMPARE(handler.getIApiProtocolHandler(), static_cast<IApiProtocolHandlerInterface *>(&handler));
    QVERIFY(handler.finalize());
}

void TestProtocolHandler::createdByName()
{
    QObject parent;
    // newInstance() finds only constructors marked Q_INVOKABLE and compares the argument types by
    // their names, so the spelling in Q_ARG has to match the declaration. Without a match it
    // returns null, which the cast below passes on and the QVERIFY catches.
    QObject *made = CProtocolHandler::staticMetaObject.newInstance(Q_ARG(const CChannelConfig *, nullptr),
        Q_ARG(const CApiConfig *, nullptr), Q_ARG(AChannelPeer *, nullptr), Q_ARG(QObject *, &parent));
    QVERIFY(qobject_cast<CProtocolHandler *>(made));
    // The parent argument must take effect, as it is also what deletes the new object at the end
    // of the test.
    QCOMPARE(made->parent(), &parent);
}

QTEST_GUILESS_MAIN(TestProtocolHandler)
#include "tst_protocolhandler.moc"
