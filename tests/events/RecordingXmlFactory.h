#pragma once

#include "EventsAndMessages/CSerializeXmlFactory.h"
#include "QV2Interfaces/ISerializable.h"

#include <QStringList>

// Records what an object hands to the XML serialiser, one line per call:
//   parent <id> | end | class <id> | <name> <kind> <value type> [<q1>] [<q2>]
// A nested object is recorded through its own serializeObjectXml.
class RecordingXmlFactory : public CSerializeXmlFactory
{
public:
    void writeValue(const QString &name, const QVariant &value, _Attribute_ kind, const QString &first,
        const QString &second) override
    {
        QString line = name + QLatin1Char(' ') + QString::number(int(kind)) + QLatin1Char(' ')
            + QString::fromLatin1(value.typeName());
        if (!first.isEmpty())
            line += QLatin1String(" q1=") + first;
        if (!second.isEmpty())
            line += QLatin1String(" q2=") + second;
        calls.append(line);
    }
    void writeQVClass(const ISerializable *object) override
    {
        if (!object)
            return;
        calls.append(QStringLiteral("class %1").arg(object->getClassTypeID()));
        object->serializeObjectXml(*this);
        calls.append(QStringLiteral("endclass"));
    }
    void writeParent(const unsigned char &classTypeID) override
    {
        calls.append(QStringLiteral("parent %1").arg(classTypeID));
    }
    void writeParent(const QString &name) override { calls.append(QStringLiteral("parent ") + name); }
    void writeEndParent() override { calls.append(QStringLiteral("end")); }

    QStringList calls;
};
