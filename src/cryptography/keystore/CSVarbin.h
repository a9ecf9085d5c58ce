#pragma once

#include <ctime>

class CSErrorBuffer;

// A byte buffer of the key-store library in C-allocated memory. A value type
// that copies the pointer, not the bytes: exactly one holder frees the buffer
// with setNull (take moves it out, copy duplicates it). When the data pointer
// is not null one NUL byte follows the bytes. A null buffer means failure
// where it is a result.
class CSVarbin
{
public:
    CSVarbin();
    CSVarbin(const CSVarbin &other) = default;
    CSVarbin &operator=(const CSVarbin &other) = default;
    virtual ~CSVarbin();

    bool setSize(int size);
    bool appendSize(int size);
    void setNull();
    bool setData(const void *bytes, int size);
    // Adopts a C-allocated buffer of at least size + 1 bytes.
    int replaceData(char *buffer, int size);
    bool appendData(const void *bytes, int size);
    bool appendData(const void *bytes1, int size1, const void *bytes2, int size2);
    bool appendData(
        const void *bytes1, int size1, const void *bytes2, int size2, const void *bytes3, int size3);
    bool appendData(const void *bytes1, int size1, const void *bytes2, int size2, const void *bytes3,
        int size3, const void *bytes4, int size4);
    void toCString();

    int getSize() const { return m_Size; }
    char *getData() const { return m_Data; }
    bool isNull() const { return m_Data == nullptr; }

    // Delivers up to `maximum` bytes from `position` on (white space of the C
    // locale skipped when asked); `count` 0 means the end.
    bool read(int &count, int &position, char *destination, int maximum, bool skipWhiteSpace,
        CSErrorBuffer &error) const;
    bool write(int position, const void *bytes, int size, CSErrorBuffer &error);

    CSVarbin copy() const;
    CSVarbin take();

protected:
    char *m_Data;
    int m_Size;
};

// The text form of CSVarbin (same ownership rules).
class CSVarchar : public CSVarbin
{
public:
    CSVarchar();
    // Shares the other's buffer (no bytes are copied).
    explicit CSVarchar(const CSVarbin &other);
    ~CSVarchar() override;

    const char *getCString() const;
    bool setCString(const char *text);
    bool setInt(int number);
    bool append(const char *text);
    bool append(int number);
    bool append(const char *text1, const char *text2);
    bool append(const char *text1, const char *text2, const char *text3);
    bool append(const char *text1, const char *text2, const char *text3, const char *text4);
    bool append(const char *text1, int number, const char *text2);
    bool append(const CSVarchar &other);
    bool appendDate(time_t time);
    // Keeps what follows the first separator; empty text when there is none.
    bool setRight(const char *separator);
    // Cuts at the first separator; unchanged when there is none.
    bool setLeft(const char *separator);
    int toInt() const;
    void toLower();

    CSVarchar copy() const;
    CSVarchar take();
};
