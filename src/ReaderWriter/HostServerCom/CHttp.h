#pragma once

#include "AProtocol.h"

// The system's own hosting protocol over HTTP (prototype id 0). Stand-in until
// the protocol's requests are built: every request is refused (logged, with a
// failure signal from the event loop).
class CHttp : public CPrototype<CHttp, 0, AProtocol, AProtocol>
{
    Q_OBJECT

public:
    CHttp() = default;
    CHttp(const CHttp &other);
    ~CHttp() override;

    // Puts the server's next key code (the "K1NextCode" reply header, decoded from hexadecimal)
    // into the data and emits doLoginSuccessful. Used by the login once it exists.
    void reportLoginSuccessful(const QByteArray &nextCodeHex);
};
