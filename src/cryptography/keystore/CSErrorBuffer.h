#pragma once

// Code and message of the key-store library's last failure: 0 means none,
// negative codes are the library's own, positive ones system error numbers.
class CSErrorBuffer
{
public:
    enum
    {
        cMessageSize = 256
    };

    CSErrorBuffer();

    void setError(int code, const char *text);
    // `format` holds one text placeholder (%s).
    void setError(int code, const char *format, const char *text);
    void setOutOfMemory(const char *name);
    void setSystemError(int number);
    void setSystemError(int number, const char *text);
    void strcat(const char *text);
    void clear();

    int getCode() const { return m_Code; }
    const char *getMessage() const { return m_Message; }
    bool isFileNotFound() const { return m_Code == 2; }

    // Copies at most size - 1 characters and a NUL; nothing when size <= 0.
    static void strcpy(int size, char *destination, const char *source);

private:
    int m_Code;
    char m_Message[cMessageSize];
};
