// libFuzzer target of the count that runs before a channel frame's XML is read: whatever the
// count lets through, Qt's reader finds no more elements, attributes or depth in it than the
// limits allow (up to the reader's first error, where it stops reading).

#include "threading/CXmlBounds.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>

namespace {

void checkAgainstReader(const QByteArray &frame, const TXmlLimits &limits)
{
    if (!CXmlBounds::check(frame, limits, nullptr))
        return;
    QXmlStreamReader reader(frame);
    int elements = 0;
    int attributes = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++elements;
            ++depth;
            const int own = reader.attributes().size();
            attributes += own;
            if (elements > limits.maxElements || own > limits.maxAttributesPerElement
                || attributes > limits.maxAttributes || depth > limits.maxDepth)
                abort();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray frame(reinterpret_cast<const char *>(data), int(size));
    checkAgainstReader(frame, TXmlLimits::beforeLogin());
    // Small limits of the same shape, so that short inputs reach every bound.
    checkAgainstReader(frame, TXmlLimits {6, 3, 8, 3});
    return 0;
}
