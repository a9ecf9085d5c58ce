/*
 * Lets 32 threads race for the first CProbe::instance() call and checks that a single, fully built
 * object comes out. The further tests check that two singleton classes keep separate instances,
 * that deleting another object of the class leaves the instance in place, and that a deleted
 * instance is built anew. Qt Test runs the slots in the order declared, and concurrentFirstUse has
 * to stay first: it expects a construction count of exactly 1.
 */
#include "threading/CSingleton.h"

#include <QObject>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class CProbe : public QObject, public CSingleton<CProbe>
{
    // The constructor is private, so the base template needs this to build the object.
    friend class CSingleton<CProbe>;

public:
    static std::atomic<int> s_Constructed;
    int m_Value;

private:
    CProbe()
        : m_Value(0)
    {
        ++s_Constructed;
        // A slow construction keeps the other callers at the door meanwhile.
        QThread::msleep(20);
        // Set last: a caller handed the object before its constructor is through would read 0
        // here.
        m_Value = 42;
    }
};
std::atomic<int> CProbe::s_Constructed {0};

class COther : public QObject, public CSingleton<COther>
{
    friend class CSingleton<COther>;

protected:
    COther() = default;
};

// A further object of the service class (it has the singleton base too).
class COtherLive : public COther
{
};

} // namespace

class TstSingleton : public QObject
{
    Q_OBJECT

private slots:
    void concurrentFirstUse()
    {
        const int cThreads = 32;
        std::atomic<bool> go {false};
        std::atomic<int> ready {0};
        std::vector<CProbe *> seen(cThreads, nullptr);
        std::vector<int> values(cThreads, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < cThreads; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                seen[size_t(i)] = CProbe::instance();
                // Whoever sees the object sees it fully constructed.
                values[size_t(i)] = seen[size_t(i)]->m_Value;
            });
        // All threads must be spinning before the start, or early ones would finish the first use
        // alone.
        while (ready.load() < cThreads)
            std::this_thread::yield();
        go = true;
        for (std::thread &t : threads)
            t.join();

        QCOMPARE(CProbe::s_Constructed.load(), 1);
        QVERIFY(seen.front() != nullptr);
        for (int i = 0; i < cThreads; ++i) {
            QCOMPARE(seen[size_t(i)], seen.front());
            QCOMPARE(values[size_t(i)], 42);
        }
        QCOMPARE(CProbe::instance(), seen.front());
    }

    void typesAreIndependent()
    {
        COther *other = COther::instance();
        QVERIFY(other);
        QCOMPARE(COther::instance(), other);
        QVERIFY(static_cast<QObject *>(other) != static_cast<QObject *>(CProbe::instance()));
    }

    void anotherObjectOfTheClassLeavesTheInstance()
    {
        COther *other = COther::instance();
        delete new COtherLive;
        QCOMPARE(COther::instance(), other);
    }

    void destroyedInstanceIsMadeAgain()
    {
        // Compared relatively, since earlier tests have already built a CProbe.
        const int before = CProbe::s_Constructed.load();
        delete CProbe::instance();
        CProbe *again = CProbe::instance();
        QVERIFY(again);
        QCOMPARE(CProbe::s_Constructed.load(), before + 1);
        QCOMPARE(CProbe::instance(), again);
    }
};

QTEST_GUILESS_MAIN(TstSingleton)
#include "tst_singleton.moc"
