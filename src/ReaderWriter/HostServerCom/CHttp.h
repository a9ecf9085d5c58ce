#pragma once

#include "AProtocol.h"

// The system's own hosting protocol over HTTP (prototype id 0). The least
// the program needs until the own protocol is built: requests are logged as
// not available yet and report nothing.
class CHttp : public AProtocol
{
    Q_OBJECT

public:
    static constexpr int cPrototypeId = 0;

    explicit CHttp(QObject *parent = nullptr);
    ~CHttp() override;

    int getPrototypeType() const override { return cPrototypeId; }

    // Puts the server's next key code (the "K1NextCode" reply header, decoded from hexadecimal)
    // into the data and emits doLoginSuccessful. Used by the login once it exists.
    void reportLoginSuccessful(const QByteArray &nextCodeHex);
};
