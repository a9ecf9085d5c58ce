/*
 * Expands the kinds table into constant rows and answers questions about a class type id from
 * them. The first lookup builds an index of 256 slots pointing into those rows, and later lookups
 * reuse it. The per-id functions go through that index and supply a neutral answer where a slot is
 * empty, while the full listings walk the rows themselves.
 */
#include "EventKinds.h"

#include "QVEvents.h"

#include <array>

namespace EventKinds {

namespace {

// Gives every class the same plain function pointer type for its row; T needs a default
// constructor and must convert to ISerializable.
template <class T> ISerializable *makeOf()
{
    return new T();
}

// Values are positional, so they must follow SKind's field order. Table words are pasted onto the
// enum prefix: Read becomes EWire::eRead, and an unknown word does not compile.
const std::vector<SKind> cKinds = {
#define QV_KIND_EVENT(Constant, Number, Class, Element, Wire, Route, Family, History, HistoryType, Members)  \
    {Number, #Constant, #Class, Element, EForm::eEvent, EWire::e##Wire, ERoute::e##Route,                    \
        ESyncFamily::e##Family, EHistoryEntry::e##History, HistoryType, EFromMembers::e##Members, 0, false,  \
        &makeOf<Class>},
#define QV_KIND_MESSAGE(Constant, Number, Class, Base, Element, EventClass, EventConstant, Blob)             \
    {Number, #Constant, #Class, Element, EForm::eMessage, EWire::eRead, ERoute::eNone, ESyncFamily::eNone,   \
        EHistoryEntry::eNone, 0, EFromMembers::eRefused, EventConstant, Blob, &makeOf<Class>},
#define QV_KIND_BARE(Constant, Number, Element)                                                              \
    {Number, #Constant, nullptr, Element, EForm::eBare, EWire::eLocal, ERoute::eNone, ESyncFamily::eNone,    \
        EHistoryEntry::eNone, 0, EFromMembers::eRefused, 0, false, nullptr},
    QV_EVENT_KINDS(QV_KIND_EVENT, QV_KIND_MESSAGE, QV_KIND_BARE)
#undef QV_KIND_EVENT
#undef QV_KIND_MESSAGE
#undef QV_KIND_BARE
};

// Every number's row (null without one) and element name, made once.
struct SIndex
{
    std::array<const SKind *, 256> rows {};
    std::array<QString, 256> elements;

    SIndex()
    {
        // The stored pointers stay valid because cKinds is constant and never reallocates. If two
        // rows shared a number, the later would win.
        for (const SKind &kind : cKinds)
            rows[kind.id] = &kind;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int id = 0; id < 256; ++id)
            elements[size_t(id)] = rows[size_t(id)] ? QString::fromLatin1(rows[size_t(id)]->element)
                                                    : QStringLiteral("unknownEvent");
    }
};

// Built on the first call, which must come after cKinds is constructed.
const SIndex &index()
{
    static const SIndex made;
    return made;
}

} // namespace

const std::vector<SKind> &all()
{
    return cKinds;
}

const SKind *find(unsigned char id)
{
    // No range check is needed: an unsigned char cannot exceed the last slot, 255.
    return index().rows[id];
}

ERoute route(unsigned char id)
{
    const SKind *kind = find(id);
    return kind ? kind->route : ERoute::eNone;
}

ESyncFamily syncFamily(unsigned char id)
{
    const SKind *kind = find(id);
    return kind ? kind->family : ESyncFamily::eNone;
}

EHistoryEntry historyEntry(unsigned char id)
{
    const SKind *kind = find(id);
    return kind ? kind->history : EHistoryEntry::eNone;
}

qint32 historyType(unsigned char id)
{
    const SKind *kind = find(id);
    return kind ? kind->historyType : 0;
}

bool isTakenFromMembers(unsigned char id)
{
    const SKind *kind = find(id);
    return kind && kind->fromMembers == EFromMembers::eTaken;
}

bool isRead(unsigned char id)
{
    const SKind *kind = find(id);
    return kind && kind->wire == EWire::eRead && kind->make;
}

QString elementName(unsigned char id)
{
    return index().elements[id];
}

QMap<unsigned char, QString> elementNames()
{
    // Numbers without a row are absent here, whereas elementName() answers "unknownEvent" for
    // them.
    QMap<unsigned char, QString> names;
    for (const SKind &kind : cKinds)
        names.insert(kind.id, elementName(kind.id));
    return names;
}

} // namespace EventKinds
