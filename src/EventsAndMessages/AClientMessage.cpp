/*
 * Implements the envelope that carries one event between the members of a space, plus three family
 * bases stamped out by a macro. Writing puts the event in a nested class frame and then adds the
 * extended global id, the space id and the blob flag; reading takes them back in the same order.
 * The event is a guarded object: the message holds one reference, which setRelatedEvent replaces
 * and the destructor gives back. Reading asks the concrete class for its type id to learn which
 * event class it may accept, so it works only on a class that overrides getClassTypeID.
 */
#include "AClientMessage.h"

#include "AEvent.h"
#include "ASerializeFactory.h"
#include "CDeserializeException.h"
#include "CMessageFactory.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"
#include "threading/QVAssert.h"

namespace {
// Answered by the base and the family classes alike. A stream with a higher number makes
// compareVersions negative, and ASerializeFactory then refuses the frame.
const unsigned int cFamilyVersion = 1;
}

// ---- AClientMessage --------------------------------------------------------

AClientMessage::AClientMessage(QObject *parent)
    : QObject(parent)
    , m_ExtendedGlobalID(emptyEventText())
    , m_SpaceID(0)
    , m_RelatedEvent(nullptr)
    , m_BlobFlag(C_FLAG_NO_BLOB)
{
}

// The related event stays null until setRelatedEvent is called or a frame is read.
AClientMessage::AClientMessage(const QString &globalID, int number, unsigned int spaceID, QObject *parent)
    : QObject(parent)
    , m_SpaceID(spaceID)
    , m_RelatedEvent(nullptr)
    , m_BlobFlag(C_FLAG_NO_BLOB)
{
    // Same form as in extendGlobalID: "abc" and 3 give "abc_3".
    m_ExtendedGlobalID = globalID + QLatin1Char('_') + QString::number(number);
}

// A QObject can't be copied, so the copy starts as a new one without parent, signal connections or
// object name.
AClientMessage::AClientMessage(const AClientMessage &other)
    : QObject(nullptr)
    , ISerializable()
    , m_ExtendedGlobalID(other.m_ExtendedGlobalID)
    , m_SpaceID(other.m_SpaceID)
    , m_RelatedEvent(nullptr)
    , m_BlobFlag(other.m_BlobFlag)
{
    if (other.m_RelatedEvent) {
        // copyEvent answers the guarded interface, so the result has to be cast back. If it is no
        // AEvent, the copy is released at once and the new message carries no event.
        IGuardedEmit *copy = other.m_RelatedEvent->copyEvent();
        m_RelatedEvent = dynamic_cast<AEvent *>(copy);
        if (!m_RelatedEvent)
            IGuardedEmit::deleteEvent(copy);
    }
}

AClientMessage::~AClientMessage()
{
    // Goes through deleteEvent because other holders may still have references to the same event;
    // a plain delete would take it from them.
    IGuardedEmit::deleteEvent(m_RelatedEvent);
}

unsigned char AClientMessage::getClassTypeID() const
{
    // Throws a string literal, not an exception object, so only a handler for const char * or for
    // everything catches it.
    throw "base! instantiate subclass!";
}

unsigned int AClientMessage::getClassVersion() const
{
    return cFamilyVersion;
}

int AClientMessage::compareVersions(unsigned int streamVersion)
{
    // The unsigned difference is read as signed: class version 1 and stream version 2 give
    // 0xFFFFFFFF, which is -1. Negative means that the stream is newer than this class.
    return int(getClassVersion() - streamVersion);
}

QDataStream &AClientMessage::serializeObject(QDataStream &stream)
{
    // This order is the stream format. deSerializeObject must read the same four values in the
    // same order, so a change here needs the same change there.
    ASerializeFactory().writeQVClass(stream, m_RelatedEvent);
    ASerializeFactory::writeString(stream, m_ExtendedGlobalID);
    ASerializeFactory::writeUInt(stream, m_SpaceID);
    // Goes out with the int tag although it is read with readUInt, which accepts that tag and
    // keeps the bits.
    ASerializeFactory::writeInt(stream, qint32(m_BlobFlag));
    return stream;
}

QDataStream &AClientMessage::deSerializeObject(QDataStream &stream, unsigned char)
{
    // The virtual call reaches the concrete class. A negative answer means that this message class
    // has no event, and reading stops before the nested frame is touched.
    const int expected = CMessageFactory::getRelatedEventTypeID(getClassTypeID());
    if (expected < 0)
        Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDeserializeException("deSerializeObject", __FILE__,
            __LINE__, "message class carries no event", -1, -1, nullptr, "Unknown Classtype");
    // A null frame gives null here, and the message then keeps the event it already has.
    ISerializable *nested
        = ASerializeFactory().getClassInstance(stream, static_cast<unsigned char>(expected));
    if (nested) {
        // On success the reference of the new object passes to the message. An object that is no
        // AEvent has no other holder, so it must be discarded here.
        AEvent *event = dynamic_cast<AEvent *>(nested);
        if (event)
            setRelatedEvent(event);
        else
            ASerializeFactory::discard(nested);
    }
    m_ExtendedGlobalID = ASerializeFactory::readString(stream);
    m_SpaceID = ASerializeFactory::readUInt(stream);
    // The flag was widened to 32 bits for writing; the mask brings it back to one byte.
    m_BlobFlag = static_cast<unsigned char>(ASerializeFactory::readUInt(stream) & 0xFF);
    return stream;
}

void AClientMessage::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeQVClass(m_RelatedEvent);
    factory.writeValue(QStringLiteral("extendedGlobalId"), QVariant(m_ExtendedGlobalID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("relatedSpace"), QVariant(m_SpaceID), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("blobFlag"), QVariant(int(m_BlobFlag)), CSerializeXmlFactory::eAttrNone, none, none);
}

QString AClientMessage::extendGlobalID(const QString &globalID, int number)
{
    m_ExtendedGlobalID = globalID + QLatin1Char('_') + QString::number(number);
    return m_ExtendedGlobalID;
}

bool AClientMessage::hasBlob() const
{
    return false;
}

unsigned int AClientMessage::getSpaceID()
{
    return m_SpaceID;
}

void AClientMessage::setRelatedEvent(AEvent *event)
{
    // Without this test, setting the event already held would release the message's reference and
    // then store a pointer that may no longer be valid.
    if (event == m_RelatedEvent)
        return;
    // Dropping the reference to an earlier event keeps it from leaking.
    IGuardedEmit::deleteEvent(m_RelatedEvent);
    // No reference is added here: the caller's own one is taken over, so the caller must not
    // release it as well.
    m_RelatedEvent = event;
}

// ---- family bases ----------------------------------------------------------

#define QV_MESSAGE_FAMILY_BASE(Class)                                                                        \
    Class::Class(QObject *parent)                                                                            \
        : AClientMessage(parent)                                                                             \
    {                                                                                                        \
    }                                                                                                        \
    Class::Class(const QString &globalID, int number, unsigned int spaceID, QObject *parent)                 \
        : AClientMessage(globalID, number, spaceID, parent)                                                  \
    {                                                                                                        \
    }                                                                                                        \
    Class::Class(const Class &other)                                                                         \
        : AClientMessage(other)                                                                              \
    {                                                                                                        \
    }                                                                                                        \
    Class::~Class() { }                                                                                      \
    unsigned char Class::getClassTypeID() const                                                              \
    {                                                                                                        \
        qvPrintAssert("false", __FILE__, __LINE__);                                                          \
        return 0;                                                                                            \
    }                                                                                                        \
    unsigned int Class::getClassVersion() const                                                              \
    {                                                                                                        \
        return cFamilyVersion;                                                                               \
    }

// The expanded classes only forward to the AClientMessage constructors and override the two class
// queries.
QV_MESSAGE_FAMILY_BASE(CClientMessageFile)
QV_MESSAGE_FAMILY_BASE(CClientMessageUser)
QV_MESSAGE_FAMILY_BASE(CClientMessageSpace)
