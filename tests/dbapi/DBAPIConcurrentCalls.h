#pragma once

// Runs one call on several threads at once, each with an access object of its
// own made on that thread, and reports how each call ended. The threads open
// their connections first and then start together; which of them wins a race
// is left to the server, so tests assert what holds for every interleaving.

#include "DBAPITestSupport.h"

#include <QByteArray>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace DBAPITest {

struct SCallOutcome
{
    bool threw = false;
    bool result = false;
    int kind = 0;
    int code = 0;
    QByteArray subText;
    QByteArray what;
};

inline QVector<SCallOutcome> runConcurrently(
    const CFixture &fixture, int threads, const std::function<bool(CDBAPI &)> &call)
{
    QVector<SCallOutcome> outcomes(threads);
    SCallOutcome *each = outcomes.data();
    std::mutex mutex;
    std::condition_variable started;
    int ready = 0;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            std::unique_ptr<CDBAPI> api = fixture.newApi(QStringLiteral("concurrent%1").arg(i));
            api->dbConnection().getConnection();
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                started.notify_all();
                started.wait(lock, [&] { return ready == threads; });
            }
            SCallOutcome &outcome = each[i];
            try {
                outcome.result = call(*api);
            } catch (CException *e) {
                std::unique_ptr<CException> owned(e);
                outcome.threw = true;
                outcome.kind = e->getPrimaryErrorCode();
                outcome.code = e->getSecondaryErrorCode();
                outcome.subText = e->getSubException();
                outcome.what = e->what();
            }
        });
    }
    for (std::thread &t : pool)
        t.join();
    return outcomes;
}

} // namespace DBAPITest
