/*
 * Converts between bytes and Base64 text using two lookup tables that all objects share and the
 * first constructor fills. Encoding works out the exact text size, reserves it once and then
 * writes without further checks. Decoding collects characters in groups, drops white space and
 * appends each group's bytes to the result. Running out of memory gives a null result and sets
 * m_Error, which a later success does not clear.
 */
#include "CSBase64.h"

#include <cstring>
#include <mutex>

char CSBase64::base64Map[64];
unsigned char CSBase64::decodeBase64Map[128];

namespace {

// Must be a multiple of 4, so that a group never splits a quad. A full group of 400 characters
// gives at most 300 bytes.
const int cGroup = 400;

bool isCWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

CSBase64::CSBase64()
{
    init_base64_map();
}

CSBase64::~CSBase64() { }

void CSBase64::init_base64_map()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Characters outside the alphabet keep the value 0, the same as "A"; decoding therefore
        // accepts them without an error.
        std::memset(decodeBase64Map, 0, sizeof decodeBase64Map);
        for (int i = 0; i < 64; ++i) {
            base64Map[i] = alphabet[i];
            decodeBase64Map[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
        }
    });
}

CSVarchar CSBase64::base64_encode(const CSVarbin &bytes, int lineLength)
{
    CSVarchar result;
    const int size = bytes.getSize();
    if (bytes.isNull() || size <= 0)
        return result;
    if (lineLength < 0)
        lineLength = 0;
    // Rounds up to whole quads: 74 becomes 77 / 4 * 4 = 76.
    if (lineLength > 0)
        lineLength = (lineLength + 3) / 4 * 4;
    const int breakEvery = lineLength > 0 ? lineLength : int(cWorkingArea);

    // A break goes between lines, not after the last. With lines of 76, 57 bytes give 76
    // characters and no break; 58 bytes give 80 characters, one break and a total of 82. The sum
    // is done in 64 bits because it can exceed int.
    const long long encodedLength = (static_cast<long long>(size) + 2) / 3 * 4;
    const long long breaks = (encodedLength - 1) / breakEvery;
    const long long total = encodedLength + 2 * breaks;
    if (total >= 0x7ffffff0LL || !result.setSize(int(total))) {
        result.setNull();
        m_Error.setError(-6, "Out of memory");
        return result;
    }
    const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes.getData());
    char *out = result.getData();
    int column = 0;
    // Breaks before the character that would overflow the line, which matches the count of breaks
    // reserved above; the two must change together.
    auto put = [&](char c) {
        if (column == breakEvery) {
            *out++ = '\r';
            *out++ = '\n';
            column = 0;
        }
        *out++ = c;
        ++column;
    };
    // Missing bytes count as 0 and their characters become "=": the single byte 0x4D gives indexes
    // 19 and 16, so "TQ==".
    for (int i = 0; i < size; i += 3) {
        const unsigned int b0 = in[i];
        const unsigned int b1 = i + 1 < size ? in[i + 1] : 0;
        const unsigned int b2 = i + 2 < size ? in[i + 2] : 0;
        const unsigned int triple = (b0 << 16) | (b1 << 8) | b2;
        put(base64Map[(triple >> 18) & 63]);
        put(base64Map[(triple >> 12) & 63]);
        put(i + 1 < size ? base64Map[(triple >> 6) & 63] : '=');
        put(i + 2 < size ? base64Map[triple & 63] : '=');
    }
    return result;
}

CSVarbin CSBase64::base64_decode(const CSVarchar &text)
{
    return decode(text.getData(), text.getSize());
}

CSVarbin CSBase64::base64_decode(const char *text)
{
    return decode(text, text ? int(std::strlen(text)) : 0);
}

// Null or empty text gives an empty result without an error.
CSVarbin CSBase64::decode(const char *text, int length)
{
    CSVarbin result;
    if (!text || length <= 0)
        return result;
    char group[cGroup];
    int position = 0;
    while (position < length) {
        // The next group of up to 400 characters that are not white space.
        int n = 0;
        while (position < length && n < cGroup) {
            const char c = text[position++];
            if (!isCWhiteSpace(c))
                group[n++] = c;
        }
        // Only white space was left.
        if (n == 0)
            break;
        int fill = 0;
        // Counts "=" at the end of the group only: "TQ==" gives 3 - 2 = 1 byte, and the cut form
        // "TQ" gives 2 * 3 / 4 = 1 as well.
        while (fill < n && group[n - 1 - fill] == '=')
            ++fill;
        // Whole quads give three bytes each; a cut last quad gives what its
        // characters hold, as unpadded Base64 would.
        int bytes = n * 3 / 4 - fill;
        if (bytes <= 0)
            continue;
        unsigned char decoded[cGroup];
        int produced = 0;
        for (int i = 0; i < n; i += 4) {
            unsigned int quad = 0;
            for (int k = 0; k < 4; ++k) {
                const unsigned char c = i + k < n ? static_cast<unsigned char>(group[i + k]) : 0;
                quad = (quad << 6) | (c < 128 ? decodeBase64Map[c] : 0);
            }
            decoded[produced++] = static_cast<unsigned char>(quad >> 16);
            decoded[produced++] = static_cast<unsigned char>(quad >> 8);
            decoded[produced++] = static_cast<unsigned char>(quad);
        }
        if (bytes > produced)
            bytes = produced;
        if (!result.appendData(decoded, bytes)) {
            result.setNull();
            m_Error.setError(-6, "Out of memory");
            return result;
        }
    }
    return result;
}
