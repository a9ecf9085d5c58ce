/*
 * Manages malloc'ed byte buffers whose owner is settled by convention, and builds text operations
 * on top of them. Growing goes through setSize, which keeps the old content when memory runs out;
 * the append forms, for bytes and text alike, end in the four-part appendData. Because copies
 * share one pointer, a call that resizes, replaces or frees the buffer through one object leaves
 * the other copies with a pointer they must no longer use.
 */
#include "CSVarbin.h"

#include "CSErrorBuffer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A fixed list, because std::isspace follows the current locale and may not be given a negative
// char.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Takes a long long so that callers can add two int sizes without overflow before the test. The
// largest size let through is INT_MAX - 2, which leaves room for the NUL.
bool validSize(long long size)
{
    return size >= 0 && size < INT_MAX - 1;
}

} // namespace

// ---- CSVarbin ------------------------------------------------------------------

CSVarbin::CSVarbin()
    : m_Data(nullptr)
    , m_Size(0)
{
}

// Frees nothing: another copy may still hold the same pointer, and temporaries are destroyed while
// their buffer lives on in the result.
CSVarbin::~CSVarbin() { }

// Shrinks or grows in place or by moving; bytes gained are uninitialized apart from the NUL. Size
// 0 still gives a buffer that is not null.
bool CSVarbin::setSize(int size)
{
    if (!validSize(size))
        return false;
    char *data = static_cast<char *>(std::realloc(m_Data, size_t(size) + 1));
    if (!data)
        return false;
    // Stored only after success, since a failed realloc leaves the old block valid and still owned
    // here.
    m_Data = data;
    m_Size = size;
    m_Data[size] = '\0';
    return true;
}

bool CSVarbin::appendSize(int size)
{
    return size >= 0 && validSize((long long)m_Size + size) && setSize(m_Size + size);
}

void CSVarbin::setNull()
{
    std::free(m_Data);
    m_Data = nullptr;
    m_Size = 0;
}

// The new block is filled before the old one is freed, so `bytes` may point into this object's own
// buffer, and a failure leaves the content as it was.
bool CSVarbin::setData(const void *bytes, int size)
{
    if (!validSize(size))
        return false;
    char *data = static_cast<char *>(std::malloc(size_t(size) + 1));
    if (!data)
        return false;
    if (size > 0)
        std::memcpy(data, bytes, size_t(size));
    data[size] = '\0';
    std::free(m_Data);
    m_Data = data;
    m_Size = size;
    return true;
}

// Takes over `buffer` without writing a NUL. It must not be the buffer already held, which is
// freed first.
int CSVarbin::replaceData(char *buffer, int size)
{
    std::free(m_Data);
    m_Data = buffer;
    m_Size = buffer ? size : 0;
    return m_Size;
}

bool CSVarbin::appendData(const void *bytes, int size)
{
    return appendData(bytes, size, nullptr, 0, nullptr, 0, nullptr, 0);
}

bool CSVarbin::appendData(const void *bytes1, int size1, const void *bytes2, int size2)
{
    return appendData(bytes1, size1, bytes2, size2, nullptr, 0, nullptr, 0);
}

bool CSVarbin::appendData(
    const void *bytes1, int size1, const void *bytes2, int size2, const void *bytes3, int size3)
{
    return appendData(bytes1, size1, bytes2, size2, bytes3, size3, nullptr, 0);
}

// A negative size is refused before anything changes. The parts must not point into this buffer,
// because setSize may move it before they are copied. With 3 bytes held and sizes 2, 0, 4, 0 the
// total is 9, and the parts land at offsets 3 and 5. A null part is fine when its size is 0.
bool CSVarbin::appendData(const void *bytes1, int size1, const void *bytes2, int size2, const void *bytes3,
    int size3, const void *bytes4, int size4)
{
    const void *parts[4] = {bytes1, bytes2, bytes3, bytes4};
    const int sizes[4] = {size1, size2, size3, size4};
    long long total = m_Size;
    for (int i = 0; i < 4; ++i) {
        if (sizes[i] < 0)
            return false;
        total += sizes[i];
    }
    const int start = m_Size;
    if (!validSize(total) || !setSize(int(total)))
        return false;
    int offset = start;
    for (int i = 0; i < 4; ++i) {
        if (sizes[i] > 0)
            std::memcpy(m_Data + offset, parts[i], size_t(sizes[i]));
        offset += sizes[i];
    }
    return true;
}

// Turns zero bytes inside the data into spaces, so that C string functions do not stop early; the
// size stays the same.
void CSVarbin::toCString()
{
    for (int i = 0; i < m_Size; ++i) {
        if (m_Data[i] == '\0')
            m_Data[i] = ' ';
    }
}

bool CSVarbin::read(
    int &count, int &position, char *destination, int maximum, bool skipWhiteSpace, CSErrorBuffer &) const
{
    count = 0;
    if (position < 0)
        position = 0;
    if (!m_Data || maximum <= 0)
        return true;
    if (!skipWhiteSpace) {
        // With 10 bytes held, position 8 and maximum 4, 2 bytes are delivered and position becomes
        // 10; the next call gives count 0. A position past the end makes this negative and counts
        // as 0.
        const int available = m_Size - position;
        count = available < maximum ? (available > 0 ? available : 0) : maximum;
        if (count > 0)
            std::memcpy(destination, m_Data + position, size_t(count));
        position += count;
        return true;
    }
    // `position` counts the white space passed over as well, so it can advance by more than
    // `count`. The loop runs on through white space, so a stretch of nothing else does not look
    // like the end.
    while (position < m_Size && count < maximum) {
        const char c = m_Data[position++];
        if (!isAsciiSpace(c))
            destination[count++] = c;
    }
    return true;
}

// Overwrites in place and grows only when needed; it never shortens the buffer.
bool CSVarbin::write(int position, const void *bytes, int size, CSErrorBuffer &error)
{
    if (position < 0 || size < 0 || !validSize((long long)position + size)) {
        error.setError(-6, "Out of memory");
        return false;
    }
    if (position + size > m_Size || !m_Data) {
        const int oldSize = m_Data ? m_Size : 0;
        if (!setSize(position + size)) {
            error.setError(-6, "Out of memory");
            return false;
        }
        // A gap between the old end and `position` is zeroed: with 3 bytes held, writing 2 at
        // position 5 gives size 7 with bytes 3 and 4 zero.
        if (position > oldSize)
            std::memset(m_Data + oldSize, 0, size_t(position - oldSize));
    }
    if (size > 0)
        std::memcpy(m_Data + position, bytes, size_t(size));
    return true;
}

CSVarbin CSVarbin::copy() const
{
    CSVarbin result;
    if (m_Data)
        result.setData(m_Data, m_Size);
    return result;
}

CSVarbin CSVarbin::take()
{
    CSVarbin result;
    result.m_Data = m_Data;
    result.m_Size = m_Size;
    m_Data = nullptr;
    m_Size = 0;
    return result;
}

// ---- CSVarchar -----------------------------------------------------------------

CSVarchar::CSVarchar() { }

CSVarchar::CSVarchar(const CSVarbin &other)
    : CSVarbin(other)
{
}

CSVarchar::~CSVarchar() { }

const char *CSVarchar::getCString() const
{
    if (!m_Data)
        return "";
    // Written anew because a buffer adopted by replaceData may lack it; the buffer must therefore
    // be writable even in this const method.
    m_Data[m_Size] = '\0';
    return m_Data;
}

bool CSVarchar::setCString(const char *text)
{
    if (!text)
        text = "";
    return setData(text, int(std::strlen(text)));
}

bool CSVarchar::setInt(int number)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", number);
    return setCString(buffer);
}

bool CSVarchar::append(const char *text)
{
    return append(text, nullptr, nullptr, nullptr);
}

bool CSVarchar::append(int number)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", number);
    return append(buffer);
}

bool CSVarchar::append(const char *text1, const char *text2)
{
    return append(text1, text2, nullptr, nullptr);
}

bool CSVarchar::append(const char *text1, const char *text2, const char *text3)
{
    return append(text1, text2, text3, nullptr);
}

bool CSVarchar::append(const char *text1, const char *text2, const char *text3, const char *text4)
{
    // A null text counts as length 0, which is what lets the shorter forms pass null for the parts
    // they lack.
    const auto length = [](const char *t) { return t ? int(std::strlen(t)) : 0; };
    return appendData(text1, length(text1), text2, length(text2), text3, length(text3), text4, length(text4));
}

bool CSVarchar::append(const char *text1, int number, const char *text2)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", number);
    return append(text1, buffer, text2);
}

bool CSVarchar::append(const CSVarchar &other)
{
    return appendData(other.getData(), other.getSize());
}

// The ".00" is fixed text, as time_t is taken in whole seconds here.
bool CSVarchar::appendDate(time_t time)
{
    struct tm local;
    if (!localtime_r(&time, &local))
        return false;
    char buffer[64];
    if (std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S.00", &local) == 0)
        return false;
    return append(buffer);
}

bool CSVarchar::setRight(const char *separator)
{
    if (!m_Data)
        return setCString("");
    const char *found = separator && *separator ? std::strstr(getCString(), separator) : nullptr;
    if (!found)
        return setCString("");
    const int start = int(found - m_Data) + int(std::strlen(separator));
    const int length = m_Size - start;
    // For "a=b=c" and "=", start is 2 and length 3, leaving "b=c". Source and target may overlap,
    // hence memmove; setSize then puts the NUL behind the moved text.
    std::memmove(m_Data, m_Data + start, size_t(length));
    return setSize(length);
}

bool CSVarchar::setLeft(const char *separator)
{
    if (!m_Data || !separator || !*separator)
        return true;
    const char *found = std::strstr(getCString(), separator);
    if (!found)
        return true;
    return setSize(int(found - m_Data));
}

// Reads leading digits, so "12ab" gives 12, and text without a number, or a null buffer, gives 0.
// The number must fit an int.
int CSVarchar::toInt() const
{
    return std::atoi(getCString());
}

void CSVarchar::toLower()
{
    // tolower accepts only unsigned char values and EOF, so a char that may be negative is cast
    // first.
    for (int i = 0; i < m_Size; ++i)
        m_Data[i] = char(std::tolower(static_cast<unsigned char>(m_Data[i])));
}

CSVarchar CSVarchar::copy() const
{
    return CSVarchar(CSVarbin::copy());
}

CSVarchar CSVarchar::take()
{
    return CSVarchar(CSVarbin::take());
}
