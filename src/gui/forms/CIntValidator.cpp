/*
 * Accepts decimal integers within two bounds and keeps empty or out-of-range input Intermediate,
 * so that it can still be edited.
 */
#include "CIntValidator.h"

CIntValidator::CIntValidator(int minimum, int maximum, QObject *parent)
    : QValidator(parent)
    , m_Minimum(minimum)
    , m_Maximum(maximum)
{
}

CIntValidator::~CIntValidator() = default;

QValidator::State CIntValidator::validate(QString &input, int &) const
{
    bool ok = false;
    const int value = input.toInt(&ok, 10);
    if (!ok)
        return input.isEmpty() ? Intermediate : Invalid;
    // Writes the number back in plain form: "007" becomes "7".
    input = QString::number(value);
    return (value >= m_Minimum && value <= m_Maximum) ? Acceptable : Intermediate;
}
