/*
 * Coerces a result to a wanted type: text "12" becomes uint 12, while "abc" becomes null, not 0.
 */
#include "CDBRecordFields.h"

namespace CDBRecordValue {

QVariant ofType(const QVariant &value, QVariant::Type type)
{
    if (!value.isValid() || value.isNull())
        return QVariant(type);
    if (value.type() == type)
        return value;
    QVariant converted(value);
    if (!converted.convert(int(type)))
        return QVariant(type);
    return converted;
}

} // namespace CDBRecordValue
