// The bases of the transfer framework: objects made by id, the choice of the
// physical protocol for a URL, the connections of a logical protocol, the local
// file of a transfer object and the hand-over of reply data.
#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CWebDAV.h"
#include "TestSupport.h"
#include "misc/CPrototypeFactory.h"
#include "threading/CException.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using TestSupport::LogCapture;
using TestSupport::thrown;

namespace {

using ProtocolFactory = CPrototypeFactory<AProtocol, false>;
using LogicalFactory = CPrototypeFactory<ALogicalProtocol, false>;
using ObjectFactory = CPrototypeFactory<ATransferObject, false>;

// Ids no class of the program uses: the tests' own classes are registered there
// only while a test runs.
constexpr int cProbeId = 90;
constexpr int cFailingId = 91;
constexpr int cUnusedId = 77;

QByteArray bodyOf(ITransferData *data)
{
    if (!data || data->getType() != ITransferData::eHostServer)
        return QByteArray("<not host-server data>");
    return static_cast<CHostServerTransferData *>(data)->getData();
}

CHostServerTransferData *newData(const QByteArray &body)
{
    auto *data = new CHostServerTransferData;
    data->setData(body);
    return data;
}

// The assertion line of qvPrintAssert / qvThrowAssert for an expression.
QString assertText(const char *expression)
{
    return QStringLiteral("ASSERT: \"%1\"").arg(QLatin1String(expression));
}

} // namespace

// A physical protocol of the tests: offers no operation of its own (every one is
// refused by the base) and sends reply data through the base's hand-over.
class ProbeProtocol : public CPrototype<ProbeProtocol, cProbeId, AProtocol, AProtocol>
{
    Q_OBJECT

public:
    using Base = CPrototype<ProbeProtocol, cProbeId, AProtocol, AProtocol>;

    ProbeProtocol() { s_Alive.ref(); }
    // Copies its own state: what a clone copies is the concrete class's to say.
    ProbeProtocol(const ProbeProtocol &other)
        : Base(other)
        , m_Value(other.m_Value)
    {
        s_Alive.ref();
    }
    ~ProbeProtocol() override { s_Alive.deref(); }

    bool initialize() override
    {
        s_Initializations.ref();
        return true;
    }

    // Hands the data (taken over) to the receivers of doDownloadComplete.
    void sendDownload(ITransferData *data)
    {
        emitTransferData(data, SIGNAL(doDownloadComplete(ITransferData *)),
            [this](ITransferData *copy) { emit doDownloadComplete(copy); });
    }
    void sendLogin(ITransferData *data)
    {
        emitTransferData(data, SIGNAL(doLoginSuccessful(ITransferData *)),
            [this](ITransferData *copy) { emit doLoginSuccessful(copy); });
    }
    void sendUpload(ITransferData *data)
    {
        emitTransferData(data, SIGNAL(doUploadComplete(ITransferData *)),
            [this](ITransferData *copy) { emit doUploadComplete(copy); });
    }
    int receiversOf(const char *signal) const { return receivers(signal); }

    int m_Value = 0;
    static inline QAtomicInt s_Alive {0};
    static inline QAtomicInt s_Initializations {0};
};

// A class whose own set-up fails.
class FailingProtocol : public CPrototype<FailingProtocol, cFailingId, AProtocol, AProtocol>
{
    Q_OBJECT

public:
    FailingProtocol() = default;
    FailingProtocol(const FailingProtocol &other)
        : CPrototype<FailingProtocol, cFailingId, AProtocol, AProtocol>(other)
    {
    }

    bool initialize() override
    {
        s_Initializations.ref();
        return false;
    }

    static inline QAtomicInt s_Initializations {0};
};

// A logical protocol without slots of its own: the base's slots are reached.
class PlainLogical : public CPrototype<PlainLogical, cProbeId, ALogicalProtocol, ALogicalProtocol>
{
    Q_OBJECT

public:
    PlainLogical() = default;
    PlainLogical(const PlainLogical &other)
        : CPrototype<PlainLogical, cProbeId, ALogicalProtocol, ALogicalProtocol>(other)
    {
    }

    void init(AProtocol *, ATransferObject *, const CTransferUrl2 &, const QString &, const QString &,
        quint64, quint64, quint64, CDBAPI *) override
    {
    }
    void abort() override { }
    void getLog() override { }
    void putLog() override { }
    void reset() override { }
};

// A concrete logical protocol with slots of the base's signatures: records what reaches
// it and releases every hold it is given.
class ProbeLogical : public PlainLogical
{
    Q_OBJECT

public:
    QStringList m_Calls;

public slots:
    void onLoginSuccessful(ITransferData *data) { take("login", data); }
    void onFinished(ITransferData *data) { take("finished", data); }
    void onUploadFinished(ITransferData *data) { take("uploadFinished", data); }
    void onMoveFinished() { m_Calls << QStringLiteral("moveFinished"); }
    void onInternalError(AProtocol::TInternalErrorType error)
    {
        m_Calls << QStringLiteral("internalError %1").arg(int(error));
    }
    void onErrorReadingSource() { m_Calls << QStringLiteral("errorReadingSource"); }
    void onErrorWritingDestination() { m_Calls << QStringLiteral("errorWritingDestination"); }
    void onTimeOut() { m_Calls << QStringLiteral("timeOut"); }
    void onWaitForSlot() { m_Calls << QStringLiteral("waitForSlot"); }
    void onDamaged() { m_Calls << QStringLiteral("damaged"); }

private:
    void take(const char *what, ITransferData *data)
    {
        m_Calls << QStringLiteral("%1 %2").arg(QLatin1String(what), QString::fromLatin1(bodyOf(data)));
        IGuardedEmit::deleteEvent(data);
    }
};

// A transfer object of the tests: only the base's own behaviour matters.
class ProbeObject : public CPrototype<ProbeObject, cProbeId, ATransferObject, ATransferObject>
{
    Q_OBJECT

public:
    ProbeObject() = default;
    ProbeObject(const ProbeObject &other)
        : CPrototype<ProbeObject, cProbeId, ATransferObject, ATransferObject>(other)
    {
    }

    void setPathName(const QString &path) { m_PathName = path; }

    bool init(quint64, QString, quint64) override { return true; }
    void reset() override { }
    void rollBack() override { }
    void getBuffer(quint64, QByteArray &) override { }
    bool addToBuffer(QByteArray &) override { return true; }
    bool flush() override { return true; }
    bool isComplete(bool &complete) override
    {
        complete = false;
        return true;
    }
    QByteArray getHash() const override { return QByteArray(); }
};

// Receives reply data in the thread it lives in; records the object and its body, releases it.
class DataReceiver : public QObject
{
    Q_OBJECT

public:
    struct Record
    {
        quintptr object;
        QByteArray body;
        bool inOwnThread;
    };

    static QList<Record> records()
    {
        QMutexLocker locker(&s_Mutex);
        return s_Records;
    }
    static void clearRecords()
    {
        QMutexLocker locker(&s_Mutex);
        s_Records.clear();
    }

public slots:
    void onData(ITransferData *data)
    {
        {
            QMutexLocker locker(&s_Mutex);
            s_Records.append({quintptr(data), bodyOf(data), QThread::currentThread() == thread()});
        }
        IGuardedEmit::deleteEvent(data);
    }

private:
    static inline QMutex s_Mutex;
    static inline QList<Record> s_Records;
};

// Registers a prototype for the time of one test and takes it out again, also
// when the test fails half-way.
class Registration
{
public:
    template <class Factory, class Root>
    Registration(Factory *factory, int id, Root *prototype)
        : m_Unregister([factory, id]() { factory->unregisterPrototype(id); })
    {
        factory->registerPrototype(id, prototype);
    }
    ~Registration()
    {
        if (m_Unregister)
            m_Unregister();
    }
    void release()
    {
        m_Unregister();
        m_Unregister = nullptr;
    }

private:
    std::function<void()> m_Unregister;
};

class tst_TransferBases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void lengthFromHeaders_data();
    void lengthFromHeaders();

    // Factories.
    void makeOfAnUnregisteredIdIsNull_data();
    void makeOfAnUnregisteredIdIsNull();
    void makeGivesANewDefaultInstance();
    void failedInitializeStillComesOutOfMake();
    void initializeRunsOncePerObject();
    void cloneStartsUninitialised();
    void registeringAnIdTwiceThrows();
    void registeringNullThrows();
    void unregisterDeletesThePrototype();
    void unregisteringAnUnknownIdThrows();
    void makeFromSeveralThreads();
    void programClassesAreRegistered();

    // The physical protocol for a URL.
    void getProtocol_data();
    void getProtocol();

    void networkErrorToString_data();
    void networkErrorToString();

    // Connections of a logical protocol.
    void connectWithNullArgumentsConnectsNothing();
    void protocolSignalsReachTheConcreteSlots();
    void baseSlotsReleaseTheData();
    void transferObjectSignalsReachTheConcreteSlots();

    // The local file of a transfer object.
    void transferObjectStartsEmpty();
    void getSourceOpensForReadingAndWriting();
    void getSourceFailure_data();
    void getSourceFailure();
    void removeOnSource_data();
    void removeOnSource();

    // Hand-over of reply data.
    void emitTransferData_data();
    void emitTransferData();
    void emitTransferDataOfNull();
    void refusedOperation_data();
    void refusedOperation();
    void refusalAfterTheProtocolIsGone();
    void abortIsNotARefusal();
};

void tst_TransferBases::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    AProtocol::registerMetaTypes();
}

void tst_TransferBases::cleanup()
{
    // The files released by getSource go through deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_TransferBases::lengthFromHeaders_data()
{
    QTest::addColumn<QByteArray>("k1Length");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<QByteArray>("contentLength");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("length");

    QTest::newRow("own header") << QByteArray("1234") << QByteArray("bytes 0-9/99") << QByteArray("10")
                                << true << QByteArray("1234");
    QTest::newRow("own header zero: range total")
        << QByteArray("0") << QByteArray("bytes 0-9/99") << QByteArray("10") << true << QByteArray("99");
    QTest::newRow("no own header: range total")
        << QByteArray() << QByteArray("bytes 0-9/99") << QByteArray("10") << true << QByteArray("99");
    QTest::newRow("unknown range total: plain length")
        << QByteArray() << QByteArray("bytes 0-9/*") << QByteArray("10") << true << QByteArray("10");
    QTest::newRow("plain length only")
        << QByteArray() << QByteArray() << QByteArray("10") << true << QByteArray("10");
    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << true << QByteArray();
    QTest::newRow("own header not a number")
        << QByteArray("12a") << QByteArray() << QByteArray("10") << false << QByteArray();
    QTest::newRow("negative") << QByteArray("-5") << QByteArray() << QByteArray() << false << QByteArray();
    QTest::newRow("range total not a number")
        << QByteArray() << QByteArray("bytes 0-9/x9") << QByteArray("10") << false << QByteArray();
    QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551616") << QByteArray() << QByteArray()
                                    << false << QByteArray();
    QTest::newRow("largest 64-bit") << QByteArray("18446744073709551615") << QByteArray() << QByteArray()
                                    << true << QByteArray("18446744073709551615");
}

void tst_TransferBases::lengthFromHeaders()
{
    QFETCH(QByteArray, k1Length);
    QFETCH(QByteArray, contentRange);
    QFETCH(QByteArray, contentLength);
    QFETCH(bool, ok);
    QFETCH(QByteArray, length);

    // Guarded data lives on the heap and goes with its last hold.
    std::unique_ptr<CHostServerTransferData, IGuardedEmit::Releaser> data(new CHostServerTransferData);
    QCOMPARE(data->setLengthFromHeaders(k1Length, contentRange, contentLength), ok);
    QCOMPARE(data->getLength(), length);
    quint64 value = 0;
    QCOMPARE(data->getLengthValue(value), ok && !length.isEmpty());
}

// ---- Factories -------------------------------------------------------------

void tst_TransferBases::makeOfAnUnregisteredIdIsNull_data()
{
    QTest::addColumn<int>("root");
    QTest::addColumn<int>("id");
    // Id 3 of the physical protocols is never given to a class.
    QTest::newRow("physical protocol 3") << 0 << 3;
    QTest::newRow("physical protocol 77") << 0 << cUnusedId;
    QTest::newRow("physical protocol -1") << 0 << -1;
    QTest::newRow("logical protocol 77") << 1 << cUnusedId;
    QTest::newRow("transfer object 77") << 2 << cUnusedId;
}

void tst_TransferBases::makeOfAnUnregisteredIdIsNull()
{
    QFETCH(int, root);
    QFETCH(int, id);
    LogCapture log;
    bool isNull = false;
    if (root == 0)
        isNull = ProtocolFactory::instance()->make(id) == nullptr;
    else if (root == 1)
        isNull = LogicalFactory::instance()->make(id) == nullptr;
    else
        isNull = ObjectFactory::instance()->make(id) == nullptr;
    QVERIFY(isNull);
    QVERIFY2(log.contains(assertText("false")), qPrintable(log.text()));
    QCOMPARE(log.lines().size(), 1);
}

void tst_TransferBases::makeGivesANewDefaultInstance()
{
    const int alive = ProbeProtocol::s_Alive.loadAcquire();
    auto *prototype = new ProbeProtocol;
    prototype->m_Value = 42;
    prototype->setObjectName(QStringLiteral("prototype"));
    {
        Registration registration(ProtocolFactory::instance(), cProbeId, prototype);
        const int initializations = ProbeProtocol::s_Initializations.loadAcquire();

        LogCapture log;
        std::unique_ptr<AProtocol> made(ProtocolFactory::instance()->make(cProbeId));
        std::unique_ptr<AProtocol> second(ProtocolFactory::instance()->make(cProbeId));
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
        QVERIFY(made && second);
        auto *probe = dynamic_cast<ProbeProtocol *>(made.get());
        QVERIFY(probe);
        QVERIFY(probe != prototype);
        QVERIFY(made.get() != second.get());
        // Default-constructed, not a copy of the prototype.
        QCOMPARE(probe->m_Value, 0);
        QVERIFY(probe->objectName().isEmpty());
        QCOMPARE(probe->getPrototypeType(), cProbeId);
        QVERIFY(made->isInitialized());
        QVERIFY(second->isInitialized());
        QCOMPARE(ProbeProtocol::s_Initializations.loadAcquire(), initializations + 2);
        // The prototype itself is never initialised.
        QVERIFY(!prototype->isInitialized());
        QCOMPARE(prototype->m_Value, 42);
        QCOMPARE(ProbeProtocol::s_Alive.loadAcquire(), alive + 3);
    }
    // Unregistered at the end of the block: the prototype was deleted with it.
    QCOMPARE(ProbeProtocol::s_Alive.loadAcquire(), alive);
    QVERIFY(!ProtocolFactory::instance()->hasPrototype(cProbeId));
}

void tst_TransferBases::failedInitializeStillComesOutOfMake()
{
    Registration registration(ProtocolFactory::instance(), cFailingId, new FailingProtocol);
    const int initializations = FailingProtocol::s_Initializations.loadAcquire();
    LogCapture log;
    std::unique_ptr<AProtocol> made(ProtocolFactory::instance()->make(cFailingId));
    QVERIFY(made);
    QVERIFY(dynamic_cast<FailingProtocol *>(made.get()));
    QVERIFY(!made->isInitialized());
    QCOMPARE(FailingProtocol::s_Initializations.loadAcquire(), initializations + 1);
    QVERIFY2(log.contains(assertText("newInstance->isInitialized()")), qPrintable(log.text()));
    QCOMPARE(log.lines().size(), 1);
}

void tst_TransferBases::initializeRunsOncePerObject()
{
    Registration registration(ProtocolFactory::instance(), cProbeId, new ProbeProtocol);
    std::unique_ptr<AProtocol> made(ProtocolFactory::instance()->make(cProbeId));
    QVERIFY(made && made->isInitialized());
    const int initializations = ProbeProtocol::s_Initializations.loadAcquire();
    made->doInitialize();
    made->doInitialize();
    QCOMPARE(ProbeProtocol::s_Initializations.loadAcquire(), initializations);
    QVERIFY(made->isInitialized());
    // Finalising does not make it uninitialised.
    made->doFinalize();
    QVERIFY(made->isInitialized());
}

void tst_TransferBases::cloneStartsUninitialised()
{
    Registration registration(ProtocolFactory::instance(), cProbeId, new ProbeProtocol);
    QObject parent;
    std::unique_ptr<AProtocol> made(ProtocolFactory::instance()->make(cProbeId));
    auto *probe = dynamic_cast<ProbeProtocol *>(made.get());
    QVERIFY(probe && probe->isInitialized());
    probe->m_Value = 5;
    probe->setObjectName(QStringLiteral("made"));

    std::unique_ptr<ProbeProtocol> clone(probe->clone());
    QVERIFY(clone);
    QVERIFY(!clone->isInitialized());
    // The concrete class's copy constructor copies its own state; the QObject part is new.
    QCOMPARE(clone->m_Value, 5);
    QVERIFY(clone->objectName().isEmpty());
    QVERIFY(clone->parent() == nullptr);
    QCOMPARE(clone->getPrototypeType(), cProbeId);
    clone->doInitialize();
    QVERIFY(clone->isInitialized());

    // A new instance of a made object is as new as one from the factory.
    std::unique_ptr<ProbeProtocol> fresh(probe->newInstance());
    QVERIFY(fresh);
    QVERIFY(!fresh->isInitialized());
    QCOMPARE(fresh->m_Value, 0);

    // The same through the root's virtual copies.
    std::unique_ptr<Policy::SafeCloneableBase> virtualClone(static_cast<AProtocol *>(probe)->doClone());
    auto *virtualProbe = dynamic_cast<ProbeProtocol *>(virtualClone.get());
    QVERIFY(virtualProbe);
    QVERIFY(!virtualProbe->isInitialized());
    QCOMPARE(virtualProbe->m_Value, 5);
}

void tst_TransferBases::registeringAnIdTwiceThrows()
{
    const int alive = ProbeProtocol::s_Alive.loadAcquire();
    auto *first = new ProbeProtocol;
    first->m_Value = 1;
    Registration registration(ProtocolFactory::instance(), cProbeId, first);
    auto e = thrown([] { ProtocolFactory::instance()->registerPrototype(cProbeId, new ProbeProtocol); });
    QVERIFY(e);
    QVERIFY2(
        QString::fromLatin1(e->getExceptionMessage()).contains(assertText("!m_Prototypes.contains(key)")),
        e->getExceptionMessage().constData());
    // The second prototype was taken over and deleted; the first one stays.
    QCOMPARE(ProbeProtocol::s_Alive.loadAcquire(), alive + 1);
    std::unique_ptr<AProtocol> made(ProtocolFactory::instance()->make(cProbeId));
    QVERIFY(dynamic_cast<ProbeProtocol *>(made.get()));

    // The program's own id 0 cannot be taken either, and still gives the own protocol.
    auto own = thrown([] { ProtocolFactory::instance()->registerPrototype(0, new ProbeProtocol); });
    QVERIFY(own);
    std::unique_ptr<AProtocol> http(ProtocolFactory::instance()->make(0));
    QVERIFY(dynamic_cast<CHttp *>(http.get()));
    QCOMPARE(ProbeProtocol::s_Alive.loadAcquire(), alive + 2);
}

void tst_TransferBases::registeringNullThrows()
{
    auto e = thrown([] { ProtocolFactory::instance()->registerPrototype(cProbeId, nullptr); });
    QVERIFY(e);
    QVERIFY2(QString::fromLatin1(e->getExceptionMessage()).contains(assertText("prototype")),
        e->getExceptionMessage().constData());
    QVERIFY(!ProtocolFactory::instance()->hasPrototype(cProbeId));
}

void tst_TransferBases::unregisterDeletesThePrototype()
{
    const int alive = ProbeProtocol::s_Alive.loadAcquire();
    QVERIFY(ProtocolFactory::instance()->registerPrototype(cProbeId, new ProbeProtocol));
    QVERIFY(ProtocolFactory::instance()->hasPrototype(cProbeId));
    QCOMPARE(ProbeProtocol::s_Alive.loadAcquire(), alive + 1);
    QVERIFY(ProtocolFactory::instance()->unregisterPrototype(cProbeId));
    QCOMPARE(ProbeProtocol::s_Alive.loadAcquire(), alive);
    QVERIFY(!ProtocolFactory::instance()->hasPrototype(cProbeId));
    LogCapture log;
    QVERIFY(!ProtocolFactory::instance()->make(cProbeId));
    QVERIFY(log.contains(assertText("false")));
}

void tst_TransferBases::unregisteringAnUnknownIdThrows()
{
    for (int id : {cUnusedId, 3}) {
        auto e = thrown([id] { ProtocolFactory::instance()->unregisterPrototype(id); });
        QVERIFY(e);
        QVERIFY2(
            QString::fromLatin1(e->getExceptionMessage()).contains(assertText("m_Prototypes.contains(key)")),
            e->getExceptionMessage().constData());
    }
    auto logical = thrown([] { LogicalFactory::instance()->unregisterPrototype(cUnusedId); });
    QVERIFY(logical);
    auto object = thrown([] { ObjectFactory::instance()->unregisterPrototype(cUnusedId); });
    QVERIFY(object);
    // Id 0 stays registered.
    QVERIFY(ProtocolFactory::instance()->hasPrototype(0));
}

// The transfer, log-poller and GUI threads may make objects at the same time.
void tst_TransferBases::makeFromSeveralThreads()
{
    Registration registration(ProtocolFactory::instance(), cProbeId, new ProbeProtocol);
    const int alive = ProbeProtocol::s_Alive.loadAcquire();
    const int initializations = ProbeProtocol::s_Initializations.loadAcquire();
    constexpr int cThreads = 8;
    constexpr int cMakes = 200;
    QAtomicInt failures(0);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < cThreads; ++t) {
        threads.emplace_back(QThread::create([&failures]() {
            for (int i = 0; i < cMakes; ++i) {
                std::unique_ptr<AProtocol> made(ProtocolFactory::instance()->make(cProbeId));
                if (!made || !made->isInitialized() || !dynamic_cast<ProbeProtocol *>(made.get()))
                    failures.ref();
            }
        }));
    }
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    QCOMPARE(failures.loadAcquire(), 0);
    QCOMPARE(ProbeProtocol::s_Initializations.loadAcquire(), initializations + cThreads * cMakes);
    QCOMPARE(ProbeProtocol::s_Alive.loadAcquire(), alive);
}

void tst_TransferBases::programClassesAreRegistered()
{
    // The own protocol is made by id 0 wherever the factory is used (explicit registration,
    // not a static object that a static library could leave out).
    std::unique_ptr<AProtocol> http(ProtocolFactory::instance()->make(0));
    QVERIFY(dynamic_cast<CHttp *>(http.get()));
    QVERIFY(http->isInitialized());
    QCOMPARE(http->getPrototypeType(), 0);
    QVERIFY(!http->isDAV());
}

// ---- The physical protocol for a URL ---------------------------------------

void tst_TransferBases::getProtocol_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ownProtocol");
    QTest::addColumn<QString>("logged");

    QTest::newRow("qv2") << QStringLiteral("qv2://user:secret@depot.example/space") << true << QString();
    QTest::newRow("qvp") << QStringLiteral("qvp://depot.example/space") << true << QString();
    QTest::newRow("http") << QStringLiteral("http://depot.example/space") << true << QString();
    // Departure from the Part (which logs "!ssl" and gives null): in this system the own
    // protocol may be reached over verified https too, so https gives the own protocol.
    QTest::newRow("https") << QStringLiteral("https://depot.example/space") << true << QString();
    // The WebDAV protocols (no log line): CWebDAV (id 1) for dav, CWebDAVS (id 2) for davs.
    QTest::newRow("dav") << QStringLiteral("dav://user:secret@dav.example/remote.php/webdav/") << false
                         << QString();
    QTest::newRow("davs") << QStringLiteral("davs://dav.example/remote.php/webdav/") << false << QString();
    QTest::newRow("ftp") << QStringLiteral("ftp://files.example/space") << false
                         << QStringLiteral("unsupported logical protocol type -1");
    QTest::newRow("empty") << QString() << false << assertText("transferUrl.isValid()");
    QTest::newRow("not a URL") << QStringLiteral("no url at all") << false
                               << assertText("transferUrl.isValid()");
}

void tst_TransferBases::getProtocol()
{
    QFETCH(QString, url);
    QFETCH(bool, ownProtocol);
    QFETCH(QString, logged);

    const CTransferUrl2 transferUrl(url);
    LogCapture log;
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(transferUrl));
    if (ownProtocol) {
        QVERIFY(protocol);
        QVERIFY(dynamic_cast<CHttp *>(protocol.get()));
        QCOMPARE(protocol->getPrototypeType(), 0);
        QVERIFY(protocol->isInitialized());
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    } else if (logged.isEmpty()) {
        QVERIFY(protocol);
        QVERIFY(dynamic_cast<CWebDAV *>(protocol.get()));
        QCOMPARE(protocol->getPrototypeType(), url.startsWith(QLatin1String("davs")) ? 2 : 1);
        QVERIFY(protocol->isDAV());
        QVERIFY(protocol->isInitialized());
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    } else {
        QVERIFY(!protocol);
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
    }
    // No password in any log line.
    QVERIFY2(!log.contains(QStringLiteral("secret")), qPrintable(log.text()));
}

void tst_TransferBases::networkErrorToString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QList<QPair<int, const char *>> known = {
        {0, "NoError"},
        {1, "ConnectionRefusedError"},
        {2, "RemoteHostClosedError"},
        {3, "HostNotFoundError"},
        {4, "TimeoutError"},
        {5, "OperationCanceledError"},
        {6, "SslHandshakeFailedError"},
        {101, "ProxyConnectionRefusedError"},
        {102, "ProxyConnectionClosedError"},
        {103, "ProxyNotFoundError"},
        {104, "ProxyTimeoutError"},
        {105, "ProxyAuthenticationRequiredError"},
        {199, "UnknownProxyError"},
        {201, "ContentAccessDenied"},
        {202, "ContentOperationNotPermittedError"},
        {203, "ContentNotFoundError"},
        {204, "AuthenticationRequiredError"},
        {299, "UnknownContentError"},
        {301, "ProtocolUnknownError"},
        {302, "ProtocolInvalidOperationError"},
        {399, "ProtocolFailure"},
    };
    for (const auto &entry : known)
        QTest::newRow(qPrintable(QString::number(entry.first)))
            << entry.first << QString::fromLatin1(entry.second);
    // Codes of Qt 5.15 that the table does not name, and codes Qt does not have.
    for (int code : {7, 8, 99, 100, 106, 205, 206, 305, 401, 402, 403, 499, -1, 1000})
        QTest::newRow(qPrintable(QStringLiteral("other %1").arg(code)))
            << code << QStringLiteral("UnknownNetworkError");
}

void tst_TransferBases::networkErrorToString()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(AProtocol::networkErrorToString(QNetworkReply::NetworkError(code)), text);
}

// ---- Connections of a logical protocol --------------------------------------

namespace {

// The eight signals connectToProtocol connects, and the protocol's others.
const char *const cConnectedSignals[] = {
    SIGNAL(doLoginSuccessful(ITransferData *)),
    SIGNAL(doDownloadComplete(ITransferData *)),
    SIGNAL(doInternalError(AProtocol::TInternalErrorType)),
    SIGNAL(doTimeOut()),
    SIGNAL(doProxyAuthenticationFailed()),
    SIGNAL(doMoveFinished()),
    SIGNAL(doUploadComplete(ITransferData *)),
    SIGNAL(doShowInBrowser(QString)),
};
const char *const cOtherSignals[] = {
    SIGNAL(doCreateSpaceComplete(ITransferData *)),
    SIGNAL(doUploadAllComplete()),
    SIGNAL(doUploadProgress(qint64, qint64)),
    SIGNAL(doPingSuccessful(QByteArray)),
    SIGNAL(doProxyError(QNetworkReply::NetworkError)),
    SIGNAL(doMoveFailed()),
    SIGNAL(doDirectoryCreated(bool)),
    SIGNAL(doDirectoryExists(bool)),
    SIGNAL(doFileExists(bool, qint64)),
    SIGNAL(doDeleted()),
    SIGNAL(doDeleteDirectorySuccessful()),
    SIGNAL(doCorrectRestoreID(quint64, quint64, quint64)),
    SIGNAL(doPostSuccessful(QByteArray)),
};

class ObjectWithReceivers : public ProbeObject
{
public:
    int receiversOf(const char *signal) const { return receivers(signal); }
};

} // namespace

void tst_TransferBases::connectWithNullArgumentsConnectsNothing()
{
    ProbeProtocol protocol;
    ProbeLogical logical;
    ObjectWithReceivers object;
    {
        LogCapture log;
        QVERIFY(!ALogicalProtocol::connectToProtocol(nullptr, &protocol));
        QVERIFY2(log.contains(assertText("logicalProtocol")), qPrintable(log.text()));
    }
    {
        LogCapture log;
        QVERIFY(!ALogicalProtocol::connectToProtocol(&logical, nullptr));
        QVERIFY2(log.contains(assertText("protocol")), qPrintable(log.text()));
    }
    {
        LogCapture log;
        QVERIFY(!ALogicalProtocol::connectToTransferObject(nullptr, &object));
        QVERIFY2(log.contains(assertText("logicalProtocol")), qPrintable(log.text()));
    }
    {
        LogCapture log;
        QVERIFY(!ALogicalProtocol::connectToTransferObject(&logical, nullptr));
        QVERIFY2(log.contains(assertText("transferObject")), qPrintable(log.text()));
    }
    for (const char *signal : cConnectedSignals)
        QCOMPARE(protocol.receiversOf(signal), 0);
    for (const char *signal : cOtherSignals)
        QCOMPARE(protocol.receiversOf(signal), 0);
    for (const char *signal : {SIGNAL(doErrorReadingSource()), SIGNAL(doErrorWritingDestination()),
             SIGNAL(doWaitForSlot()), SIGNAL(doDamaged()), SIGNAL(doParseError())})
        QCOMPARE(object.receiversOf(signal), 0);

    // Nothing reaches the logical protocol.
    QSignalSpy forwarded(&logical, &ALogicalProtocol::doShowInBrowser);
    emit protocol.doShowInBrowser(QStringLiteral("page"));
    emit protocol.doTimeOut();
    emit object.doDamaged();
    QCoreApplication::processEvents();
    QCOMPARE(forwarded.count(), 0);
    QVERIFY(logical.m_Calls.isEmpty());
}

void tst_TransferBases::protocolSignalsReachTheConcreteSlots()
{
    const int live = IGuardedEmit::liveObjects();
    {
        ProbeProtocol protocol;
        ProbeLogical logical;
        QVERIFY(ALogicalProtocol::connectToProtocol(&logical, &protocol));
        for (const char *signal : cConnectedSignals)
            QCOMPARE(protocol.receiversOf(signal), 1);
        for (const char *signal : cOtherSignals)
            QCOMPARE(protocol.receiversOf(signal), 0);

        QSignalSpy proxyFailed(&logical, &ALogicalProtocol::doProxyAuthenticationFailed);
        QSignalSpy showInBrowser(&logical, &ALogicalProtocol::doShowInBrowser);

        protocol.sendLogin(newData("session"));
        protocol.sendDownload(newData("content"));
        emit protocol.doInternalError(AProtocol::eNotFound);
        emit protocol.doTimeOut();
        emit protocol.doProxyAuthenticationFailed();
        emit protocol.doMoveFinished();
        protocol.sendUpload(newData("uploaded"));
        emit protocol.doShowInBrowser(QStringLiteral("<html>page</html>"));

        // The automatic ones (same thread: direct) have arrived, the queued ones wait for the loop.
        QCOMPARE(logical.m_Calls,
            QStringList({QStringLiteral("login session"), QStringLiteral("timeOut"),
                QStringLiteral("moveFinished")}));
        QCOMPARE(proxyFailed.count(), 1);
        QCOMPARE(showInBrowser.count(), 1);
        QCOMPARE(showInBrowser.at(0).at(0).toString(), QStringLiteral("<html>page</html>"));
        // The download's and the upload's copies are still held by their deliveries.
        QCOMPARE(IGuardedEmit::liveObjects(), live + 2);

        QCoreApplication::processEvents();
        QCOMPARE(logical.m_Calls,
            QStringList({QStringLiteral("login session"), QStringLiteral("timeOut"),
                QStringLiteral("moveFinished"), QStringLiteral("finished content"),
                QStringLiteral("internalError 23"), QStringLiteral("uploadFinished uploaded")}));
        QCOMPARE(IGuardedEmit::liveObjects(), live);
        QCOMPARE(proxyFailed.count(), 1);
        QCOMPARE(showInBrowser.count(), 1);

        // Signals that connectToProtocol leaves to the users reach nothing.
        emit protocol.doDeleted();
        emit protocol.doMoveFailed();
        QCoreApplication::processEvents();
        QCOMPARE(logical.m_Calls.size(), 6);
    }
    QCOMPARE(IGuardedEmit::liveObjects(), live);
}

void tst_TransferBases::baseSlotsReleaseTheData()
{
    const int live = IGuardedEmit::liveObjects();
    ProbeProtocol protocol;
    PlainLogical logical;
    QVERIFY(ALogicalProtocol::connectToProtocol(&logical, &protocol));
    protocol.sendLogin(newData("session"));
    protocol.sendDownload(newData("content"));
    protocol.sendUpload(newData("uploaded"));
    emit protocol.doInternalError(AProtocol::eConflict);
    QCOMPARE(IGuardedEmit::liveObjects(), live + 2);
    QCoreApplication::processEvents();
    QCOMPARE(IGuardedEmit::liveObjects(), live);
}

void tst_TransferBases::transferObjectSignalsReachTheConcreteSlots()
{
    ObjectWithReceivers object;
    ProbeLogical logical;
    QVERIFY(ALogicalProtocol::connectToTransferObject(&logical, &object));
    for (const char *signal : {SIGNAL(doErrorReadingSource()), SIGNAL(doErrorWritingDestination()),
             SIGNAL(doWaitForSlot()), SIGNAL(doDamaged())})
        QCOMPARE(object.receiversOf(signal), 1);
    // The parse error is not connected here.
    QCOMPARE(object.receiversOf(SIGNAL(doParseError())), 0);

    emit object.doErrorReadingSource();
    emit object.doErrorWritingDestination();
    emit object.doWaitForSlot();
    emit object.doDamaged();
    emit object.doParseError();
    QCOMPARE(logical.m_Calls,
        QStringList({QStringLiteral("errorReadingSource"), QStringLiteral("errorWritingDestination"),
            QStringLiteral("waitForSlot"), QStringLiteral("damaged")}));
}

// ---- The local file of a transfer object ------------------------------------

void tst_TransferBases::transferObjectStartsEmpty()
{
    ProbeObject object;
    QCOMPARE(object.getSeekPos(), quint64(0));
    QCOMPARE(object.getSize(), quint64(0));
    QVERIFY(object.getPathName().isEmpty());
    QVERIFY(object.isAllRead());
    object.setSize(10);
    QCOMPARE(object.getSize(), quint64(10));
    QVERIFY(!object.isAllRead());
}

void tst_TransferBases::getSourceOpensForReadingAndWriting()
{
    TestSupport::TempDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("source.bin"));
    QVERIFY(TestSupport::writeFile(path, QByteArray("hello")));

    ProbeObject object;
    object.setPathName(path);
    QSignalSpy failed(&object, &ATransferObject::doErrorReadingSource);
    LogCapture log;
    QSharedPointer<QIODevice> source = object.getSource();
    QVERIFY(source);
    QVERIFY(source->isOpen());
    QVERIFY(source->isReadable());
    QVERIFY(source->isWritable());
    QCOMPARE(source->readAll(), QByteArray("hello"));
    QVERIFY(source->seek(0));
    QCOMPARE(source->write("J"), qint64(1));
    source.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(TestSupport::readFile(path), QByteArray("Jello"));
    QCOMPARE(failed.count(), 0);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
}

void tst_TransferBases::getSourceFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("missing.bin");
    QTest::newRow("missing folder") << QStringLiteral("no-folder/missing.bin");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("empty path") << QString();
}

void tst_TransferBases::getSourceFailure()
{
    QFETCH(QString, name);
    TestSupport::TempDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);

    ProbeObject object;
    object.setPathName(path);
    QSignalSpy failed(&object, &ATransferObject::doErrorReadingSource);
    LogCapture log;
    QSharedPointer<QIODevice> source = object.getSource();
    QVERIFY(!source);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(log.contains(QStringLiteral("Could not open \"%1\"").arg(path)), qPrintable(log.text()));
    // A source that is not there is not created empty (an upload would send nothing as the file).
    if (name.endsWith(QLatin1String(".bin")))
        QVERIFY(!QFileInfo::exists(path));
}

void tst_TransferBases::removeOnSource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("logged");
    QTest::newRow("missing file") << QStringLiteral("missing.bin") << true << false;
    QTest::newRow("missing folder") << QStringLiteral("no-folder/missing.bin") << true << false;
    QTest::newRow("empty path") << QString() << true << false;
    QTest::newRow("file") << QStringLiteral("file.bin") << true << false;
    // A folder with content cannot be removed as a file (not even by root).
    QTest::newRow("folder") << QStringLiteral("folder") << false << true;
}

void tst_TransferBases::removeOnSource()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QFETCH(bool, logged);
    TestSupport::TempDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("file.bin")), QByteArray("data")));
    QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("folder/inner.bin")), QByteArray("data")));
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);

    ProbeObject object;
    object.setPathName(path);
    LogCapture log;
    QCOMPARE(object.removeOnSource(), removed);
    if (logged) {
        QVERIFY2(log.contains(QStringLiteral("Could not remove \"%1\"").arg(path)), qPrintable(log.text()));
        QVERIFY(QFileInfo::exists(path));
    } else {
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
        QVERIFY(path.isEmpty() || !QFileInfo::exists(path));
    }
}

// ---- Hand-over of reply data ------------------------------------------------

void tst_TransferBases::emitTransferData_data()
{
    QTest::addColumn<int>("receivers");
    QTest::addColumn<int>("mode"); // 0 direct, 1 queued in this thread, 2 receivers in another thread
    for (int receivers : {0, 1, 3}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 direct").arg(receivers))) << receivers << 0;
        QTest::newRow(qPrintable(QStringLiteral("%1 queued").arg(receivers))) << receivers << 1;
        QTest::newRow(qPrintable(QStringLiteral("%1 in another thread").arg(receivers))) << receivers << 2;
    }
}

void tst_TransferBases::emitTransferData()
{
    QFETCH(int, receivers);
    QFETCH(int, mode);

    const int live = IGuardedEmit::liveObjects();
    DataReceiver::clearRecords();
    QThread worker;
    if (mode == 2)
        worker.start();
    {
        ProbeProtocol protocol;
        std::vector<std::unique_ptr<DataReceiver>> all;
        for (int i = 0; i < receivers; ++i) {
            all.emplace_back(new DataReceiver);
            if (mode == 2)
                all.back()->moveToThread(&worker);
            QVERIFY(
                connect(&protocol, &AProtocol::doDownloadComplete, all.back().get(), &DataReceiver::onData,
                    mode == 0       ? Qt::DirectConnection
                        : mode == 1 ? Qt::QueuedConnection
                                    : Qt::AutoConnection));
        }
        CHostServerTransferData *original = newData("reply body");
        original->setLength("10");
        const quintptr originalAddress = quintptr(original);
        QCOMPARE(IGuardedEmit::liveObjects(), live + 1);

        protocol.sendDownload(original);

        if (mode == 0 || receivers == 0) {
            QCOMPARE(DataReceiver::records().size(), receivers);
            QCOMPARE(IGuardedEmit::liveObjects(), live);
        } else if (mode == 1) {
            // One copy, held by the deliveries still on their way; the original is gone.
            QCOMPARE(DataReceiver::records().size(), 0);
            QCOMPARE(IGuardedEmit::liveObjects(), live + 1);
            QCoreApplication::processEvents();
            QCOMPARE(DataReceiver::records().size(), receivers);
        } else {
            QTRY_COMPARE(DataReceiver::records().size(), receivers);
        }
        QTRY_COMPARE(IGuardedEmit::liveObjects(), live);

        // Every receiver had the same copy, not the original, with the reply's fields.
        const QList<DataReceiver::Record> records = DataReceiver::records();
        for (const DataReceiver::Record &record : records) {
            QCOMPARE(record.object, records.first().object);
            QVERIFY(record.object != originalAddress);
            QCOMPARE(record.body, QByteArray("reply body"));
            QVERIFY(record.inOwnThread);
        }
        if (mode == 2) {
            for (auto &receiver : all)
                QMetaObject::invokeMethod(
                    receiver.get(), [&receiver, this]() { receiver->moveToThread(thread()); },
                    Qt::BlockingQueuedConnection);
        }
    }
    worker.quit();
    QVERIFY(worker.wait(10000));
    QCOMPARE(IGuardedEmit::liveObjects(), live);
}

void tst_TransferBases::emitTransferDataOfNull()
{
    const int live = IGuardedEmit::liveObjects();
    ProbeProtocol protocol;
    DataReceiver receiver;
    connect(&protocol, &AProtocol::doDownloadComplete, &receiver, &DataReceiver::onData);
    DataReceiver::clearRecords();
    protocol.sendDownload(nullptr);
    QCOMPARE(DataReceiver::records().size(), 0);
    QCOMPARE(IGuardedEmit::liveObjects(), live);
}

void tst_TransferBases::refusedOperation_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withData");
    // Which failure signal follows: "internal" (eMethodNotAllowed), "directoryCreated",
    // "directoryExists" or "fileExists" (each with false).
    QTest::addColumn<QString>("reply");
    QTest::newRow("download") << "download" << false << "internal";
    QTest::newRow("login") << "login" << false << "internal";
    QTest::newRow("upload of bytes") << "upload" << true << "internal";
    QTest::newRow("upload of a device") << "uploadDevice" << true << "internal";
    QTest::newRow("uploadPerPost") << "uploadPerPost" << false << "internal";
    QTest::newRow("ping") << "ping" << false << "internal";
    QTest::newRow("del") << "del" << true << "internal";
    QTest::newRow("createSpace") << "createSpace" << true << "internal";
    QTest::newRow("move") << "move" << true << "internal";
    QTest::newRow("createDirectory") << "createDirectory" << false << "directoryCreated";
    QTest::newRow("directoryExists") << "directoryExists" << false << "directoryExists";
    QTest::newRow("fileExists") << "fileExists" << false << "fileExists";
    QTest::newRow("deleteDirectory") << "deleteDirectory" << true << "internal";
}

void tst_TransferBases::refusedOperation()
{
    QFETCH(QString, operation);
    QFETCH(bool, withData);
    QFETCH(QString, reply);

    const int live = IGuardedEmit::liveObjects();
    ProbeProtocol protocol;
    QSignalSpy internal(&protocol, &AProtocol::doInternalError);
    QSignalSpy directoryCreated(&protocol, &AProtocol::doDirectoryCreated);
    QSignalSpy directoryExists(&protocol, &AProtocol::doDirectoryExists);
    QSignalSpy fileExists(&protocol, &AProtocol::doFileExists);
    const CTransferUrl2 url(QStringLiteral("qv2://depot.example/space/file"));
    QByteArray body("body");
    ITransferData *data = withData ? newData("request") : nullptr;

    LogCapture log;
    if (operation == QLatin1String("download"))
        protocol.download(0, 10, url, false);
    else if (operation == QLatin1String("login"))
        protocol.login(url);
    else if (operation == QLatin1String("upload"))
        protocol.upload(0, 4, url, data, body, false, false);
    else if (operation == QLatin1String("uploadDevice"))
        protocol.upload(0, 4, url, data, QSharedPointer<QIODevice>(new QBuffer(&body)), false, false);
    else if (operation == QLatin1String("uploadPerPost"))
        protocol.uploadPerPost(url, body);
    else if (operation == QLatin1String("ping"))
        protocol.ping(url, body);
    else if (operation == QLatin1String("del"))
        protocol.del(url, data);
    else if (operation == QLatin1String("createSpace"))
        protocol.createSpace(url, data, body);
    else if (operation == QLatin1String("move"))
        protocol.move(url, url, false, false, data);
    else if (operation == QLatin1String("createDirectory"))
        protocol.createDirectory(url);
    else if (operation == QLatin1String("directoryExists"))
        protocol.directoryExists(url);
    else if (operation == QLatin1String("fileExists"))
        protocol.fileExists(url);
    else if (operation == QLatin1String("deleteDirectory"))
        protocol.deleteDirectory(url, data);
    else
        QFAIL("unknown operation");

    // The request data is released at once; the refusal is logged.
    QCOMPARE(IGuardedEmit::liveObjects(), live);
    const QString expected
        = operation == QLatin1String("uploadDevice") ? QStringLiteral("upload") : operation;
    QVERIFY2(log.contains(QStringLiteral("%1 is not offered by the protocol %2").arg(expected).arg(cProbeId)),
        qPrintable(log.text()));
    // The caller hears of it only from the event loop, once.
    QCOMPARE(internal.count() + directoryCreated.count() + directoryExists.count() + fileExists.count(), 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(internal.count(), reply == QLatin1String("internal") ? 1 : 0);
    QCOMPARE(directoryCreated.count(), reply == QLatin1String("directoryCreated") ? 1 : 0);
    QCOMPARE(directoryExists.count(), reply == QLatin1String("directoryExists") ? 1 : 0);
    QCOMPARE(fileExists.count(), reply == QLatin1String("fileExists") ? 1 : 0);
    if (!internal.isEmpty())
        QCOMPARE(internal.at(0).at(0).value<AProtocol::TInternalErrorType>(), AProtocol::eMethodNotAllowed);
    if (!directoryCreated.isEmpty())
        QCOMPARE(directoryCreated.at(0).at(0).toBool(), false);
    if (!directoryExists.isEmpty())
        QCOMPARE(directoryExists.at(0).at(0).toBool(), false);
    if (!fileExists.isEmpty()) {
        QCOMPARE(fileExists.at(0).at(0).toBool(), false);
        QCOMPARE(fileExists.at(0).at(1).value<qint64>(), qint64(0));
    }
}

void tst_TransferBases::refusalAfterTheProtocolIsGone()
{
    const int live = IGuardedEmit::liveObjects();
    QAtomicInt reports(0);
    QObject listener;
    {
        auto *protocol = new ProbeProtocol;
        connect(protocol, &AProtocol::doInternalError, &listener, [&reports]() { reports.ref(); });
        LogCapture log;
        protocol->del(CTransferUrl2(QStringLiteral("qv2://depot.example/space/file")), newData("request"));
        delete protocol;
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(reports.loadAcquire(), 0);
    QCOMPARE(IGuardedEmit::liveObjects(), live);
}

void tst_TransferBases::abortIsNotARefusal()
{
    ProbeProtocol protocol;
    QSignalSpy internal(&protocol, &AProtocol::doInternalError);
    LogCapture log;
    protocol.abort();
    protocol.resetRedirect();
    QVERIFY(!protocol.hostDontSupportRangeRequest(QStringLiteral("host"), QStringLiteral("/path")));
    QVERIFY(!protocol.isDAV());
    QCoreApplication::processEvents();
    QCOMPARE(internal.count(), 0);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
}

QTEST_GUILESS_MAIN(tst_TransferBases)
#include "tst_transferbases.moc"
