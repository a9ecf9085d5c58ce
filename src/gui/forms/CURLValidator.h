#pragma once

#include <QValidator>

// A bare host name: Acceptable when it is one, Intermediate otherwise (never Invalid, so the
// user may type on).
class CURLValidator : public QValidator
{
    Q_OBJECT

public:
    explicit CURLValidator(QObject *parent = nullptr);
    ~CURLValidator() override;

    State validate(QString &input, int &pos) const override;
};
