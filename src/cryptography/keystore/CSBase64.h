#pragma once

#include "CSErrorBuffer.h"
#include "CSVarbin.h"

// Base64 (RFC 4648 alphabet and "=" fill) of the key-store library. Encoded
// text is cut into lines of the given length (raised to a multiple of 4)
// joined by CR LF; length 0 breaks after every 2,080 characters. Decoding
// skips white space anywhere.
class CSBase64
{
public:
    enum
    {
        cWorkingArea = 2080,
        cMaxLineLength = 2076
    };

    CSBase64();
    virtual ~CSBase64();

    CSVarchar base64_encode(const CSVarbin &bytes, int lineLength);
    CSVarbin base64_decode(const CSVarchar &text);
    CSVarbin base64_decode(const char *text);

    static void init_base64_map();
    CSErrorBuffer &getError() { return m_Error; }

    static char base64Map[64];
    static unsigned char decodeBase64Map[128];

private:
    CSVarbin decode(const char *text, int length);

    CSErrorBuffer m_Error;
};
