#pragma once

#include <QValidator>

// A decimal integer within [minimum, maximum]; text that is no number at all is refused.
class CIntValidator : public QValidator
{
    Q_OBJECT

public:
    CIntValidator(int minimum, int maximum, QObject *parent = nullptr);
    ~CIntValidator() override;

    State validate(QString &input, int &pos) const override;

private:
    int m_Minimum;
    int m_Maximum;
};
