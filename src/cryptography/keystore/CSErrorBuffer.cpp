/*
 * Keeps a failure code with a message cut to fit a fixed buffer, so an out-of-memory failure can
 * be recorded without allocating a buffer for its text; setError replaces both values and strcat
 * lengthens the message.
 */
#include "CSErrorBuffer.h"

#include <cstdio>
#include <cstring>

CSErrorBuffer::CSErrorBuffer()
    : m_Code(0)
{
    m_Message[0] = '\0';
}

void CSErrorBuffer::clear()
{
    m_Code = 0;
    m_Message[0] = '\0';
}

void CSErrorBuffer::strcpy(int size, char *destination, const char *source)
{
    if (size <= 0 || !destination)
        return;
    if (!source)
        source = "";
    size_t length = std::strlen(source);
    if (length > size_t(size - 1))
        length = size_t(size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

void CSErrorBuffer::setError(int code, const char *text)
{
    m_Code = code;
    strcpy(cMessageSize, m_Message, text);
}

void CSErrorBuffer::setError(int code, const char *format, const char *text)
{
    m_Code = code;
    std::snprintf(m_Message, cMessageSize, format ? format : "%s", text ? text : "");
}

void CSErrorBuffer::setOutOfMemory(const char *name)
{
    if (name)
        setError(-6, "%s: Out of memory", name);
    else
        setError(-6, "Out of memory");
}

void CSErrorBuffer::setSystemError(int number)
{
    setError(number, std::strerror(number));
}

// The text follows the system's message in brackets, as in "No such file or directory (name)"; a
// long text is cut at the buffer's end and can push out the closing bracket.
void CSErrorBuffer::setSystemError(int number, const char *text)
{
    setSystemError(number);
    strcat(" (");
    strcat(text);
    strcat(")");
}

void CSErrorBuffer::strcat(const char *text)
{
    if (!text)
        return;
    const size_t used = std::strlen(m_Message);
    // With 250 characters used, 256 - 250 = 6 bytes are left: five characters and the NUL.
    strcpy(int(cMessageSize - used), m_Message + used, text);
}
