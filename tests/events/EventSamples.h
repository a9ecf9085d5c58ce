#pragma once

#include "EventsAndMessages/QVEvents.h"

#include <QByteArray>
#include <QDateTime>
#include <memory>

namespace EventSamples {

// Holds one reader-made or sample object and releases it the way its kind wants.
struct SerializableDeleter
{
    void operator()(ISerializable *object) const { ASerializeFactory::discard(object); }
};
using Holder = std::unique_ptr<ISerializable, SerializableDeleter>;

// A fixed instant for every sample, so bytes do not depend on the clock.
QDateTime fixedTime();

// The base fields every sample event gets.
void fillEventBase(AEvent *event);
// A file record with every field set.
CEventFileInfo *sampleFileInfo();

// An object of the class with this type id with every field set to a value that
// differs from its default (events carry a file record); null for an unknown id.
// Also builds the classes the reader refuses (61, 68, 71).
ISerializable *makeSample(unsigned char classTypeID);

// One class frame of the object.
QByteArray frameOf(const ISerializable *object);

// Hex without separators, upper case; and back (spaces ignored).
QByteArray toHex(const QByteArray &bytes);
QByteArray fromHex(const char *hex);

} // namespace EventSamples
