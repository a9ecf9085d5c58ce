// libFuzzer target of a hosting server's statistics answer: whatever the
// bytes, the reader ends, and every value it hands on is within its bounds.

#include "ReaderWriter/ReaderWriter/CStatisticReply.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

// Swallows Qt's messages, which would otherwise be printed over and over as the fuzzer repeats its
// calls.
void quietStatisticFuzz(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initialiser installs the handler once per process; the comma expression supplies
    // the value true.
    static const bool quiet = (qInstallMessageHandler(quietStatisticFuzz), true);
    Q_UNUSED(quiet)
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    CStatisticReply reply;
    // Refusing the input is a valid outcome, so only accepted replies are checked.
    if (!reply.parse(QString::fromUtf8(bytes)))
        return 0;
    // The limits are multiplied by 1000 to match the unit of interval(), and both ends are
    // allowed.
    if (reply.hasInterval()
        && (reply.interval() < CStatisticReply::cMinInterval * 1000
            || reply.interval() > CStatisticReply::cMaxInterval * 1000))
        std::abort();
    if (reply.hasFactor()
        && (reply.factor() < CStatisticReply::cMinFactor || reply.factor() > CStatisticReply::cMaxFactor))
        std::abort();
    for (const CStatisticReply::SRecord &record : reply.records()) {
        if (record.sid == 0)
            std::abort();
        for (const QString &value : record.metaValues) {
            // Twenty characters pass and twenty-one abort.
            if (value.isEmpty() || value.size() > 20)
                std::abort();
            for (const QChar c : value) {
                // A plain range is compared because QChar::isDigit would also accept digits of
                // other scripts.
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    std::abort();
            }
        }
    }
    return 0;
}
