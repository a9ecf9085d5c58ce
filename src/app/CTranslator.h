#pragma once

#include <QTranslator>

// The program's translator: the loaded catalogue, plus the texts of the
// application menu's context "MAC_APPLICATION_MENU", which it supplies itself.
class CTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit CTranslator(QObject *parent = nullptr);
    ~CTranslator() override;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
        int n = -1) const override;
    bool isEmpty() const override;
};
