// The one table of class type ids walked row by row: every number of the form has its row, and
// each row has every answer its places ask for (the class the reader makes, the XML element,
// the message's event, the route, the synchroniser family and the history entry).

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CMessageFactory.h"
#include "EventsAndMessages/CSerializeXmlFactory.h"
#include "EventsAndMessages/EventKinds.h"

#include <QSet>
#include <QtTest>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

using namespace EventKinds;

namespace {

struct SDiscard
{
    void operator()(ISerializable *object) const { ASerializeFactory::discard(object); }
};
using THeld = std::unique_ptr<ISerializable, SDiscard>;

// The most derived class of an object, as the code names it.
QString classNameOf(const ISerializable &object)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    const QString text = status == 0 && name ? QString::fromLatin1(name) : QString();
    std::free(name);
    return text;
}

} // namespace

class TestEventKinds : public QObject
{
    Q_OBJECT

private slots:
    void numberSpace();
    void everyRow_data();
    void everyRow();
    void unknownNumbers_data();
    void unknownNumbers();
};

void TestEventKinds::numberSpace()
{
    // Every number from 1 to 76 but 29 is taken, each once and in order; names are unique.
    QList<int> numbers;
    QSet<QString> elements;
    QSet<QString> constants;
    for (const SKind &kind : all()) {
        numbers.append(kind.id);
        elements.insert(QString::fromLatin1(kind.element));
        constants.insert(QString::fromLatin1(kind.constant));
    }
    QList<int> expected;
    for (int id = 1; id <= 76; ++id) {
        if (id != 29)
            expected.append(id);
    }
    QCOMPARE(numbers, expected);
    QCOMPARE(elements.size(), numbers.size());
    QCOMPARE(constants.size(), numbers.size());
    QCOMPARE(ASerializeFactory::registeredClassTypes().size(), numbers.size() - 3 - 3);
}

void TestEventKinds::everyRow_data()
{
    QTest::addColumn<int>("id");
    for (const SKind &kind : all())
        QTest::addRow("%d %s", int(kind.id), kind.constant) << int(kind.id);
}

void TestEventKinds::everyRow()
{
    QFETCH(int, id);
    const SKind *kind = find(uchar(id));
    QVERIFY(kind);
    QCOMPARE(int(kind->id), id);
    QVERIFY(qstrlen(kind->element) > 0);
    QCOMPARE(CSerializeXmlFactory::elementName(uchar(id)), QString::fromLatin1(kind->element));
    QCOMPARE(CSerializeXmlFactory::eventNames().value(uchar(id)), QString::fromLatin1(kind->element));

    if (kind->form == EForm::eBare) {
        // A reserved number: nothing makes, reads, routes or records it.
        QVERIFY(!kind->className);
        QVERIFY(!kind->make);
        QVERIFY(!ASerializeFactory::isRegisteredClassType(uchar(id)));
        QCOMPARE(kind->route, ERoute::eNone);
        QCOMPARE(kind->family, ESyncFamily::eNone);
        QCOMPARE(kind->history, EHistoryEntry::eNone);
        QVERIFY(!isTakenFromMembers(uchar(id)));
        return;
    }

    // The factory makes the row's class, which answers the row's number.
    QVERIFY(kind->className && kind->make);
    THeld made(kind->make());
    QVERIFY(made);
    QCOMPARE(int(made->getClassTypeID()), id);
    QCOMPARE(classNameOf(*made), QString::fromLatin1(kind->className));

    // The reader makes exactly the rows that travel, and only those round-trip through a frame.
    const bool read = kind->wire == EWire::eRead;
    QCOMPARE(ASerializeFactory::isRegisteredClassType(uchar(id)), read);
    THeld created(ASerializeFactory::createClassInstance(uchar(id)));
    QCOMPARE(bool(created), read);
    if (read) {
        const ASerializeFactory factory;
        QByteArray bytes;
        QVERIFY(factory.writeToByteArray(made.get(), bytes));
        THeld back(factory.readFromByteArray(bytes));
        QVERIFY(back);
        QCOMPARE(int(back->getClassTypeID()), id);
    }

    if (kind->form == EForm::eMessage) {
        // A message carries the event of its row, both ways, and says whether content travels.
        auto *message = dynamic_cast<AClientMessage *>(made.get());
        QVERIFY(message);
        QCOMPARE(message->hasBlob(), kind->blob);
        const SKind *carried = find(kind->carriedEvent);
        QVERIFY(carried);
        QCOMPARE(carried->form, EForm::eEvent);
        QCOMPARE(CMessageFactory::getRelatedEventTypeID(uchar(id)), int(kind->carriedEvent));
        QCOMPARE(CMessageFactory::getMessageTypeID(kind->carriedEvent), id);
        QCOMPARE(kind->route, ERoute::eNone);
        QCOMPARE(kind->family, ESyncFamily::eNone);
        QCOMPARE(kind->history, EHistoryEntry::eNone);
        QVERIFY(!isTakenFromMembers(uchar(id)));
        return;
    }

    QCOMPARE(kind->carriedEvent, uchar(0));
    QVERIFY(!kind->blob);
    auto *event = dynamic_cast<AEvent *>(made.get());
    // Only the file record is not an event; it is nested in events and nothing else asks of it.
    if (!event) {
        QCOMPARE(id, int(C_CLASSID_FILEINFO));
        QCOMPARE(kind->route, ERoute::eNone);
        QCOMPARE(kind->family, ESyncFamily::eNone);
        QCOMPARE(kind->history, EHistoryEntry::eNone);
        return;
    }
    // An event some synchroniser handler applies is routed to the synchroniser; one the core
    // takes has no synchroniser handler.
    if (kind->family != ESyncFamily::eNone)
        QCOMPARE(kind->route, ERoute::eSynchroniser);
    if (kind->route == ERoute::eCore)
        QCOMPARE(kind->family, ESyncFamily::eNone);
    // What another member may send is something the device takes in: it travels, and a module
    // (or, for the space rename, the history) is there for it.
    if (isTakenFromMembers(uchar(id)))
        QVERIFY(read);
    // A message exists for every event that travels to the members, and names it back.
    const int message = CMessageFactory::getMessageTypeID(uchar(id));
    if (message >= 0)
        QCOMPARE(find(uchar(message))->carriedEvent, uchar(id));
}

void TestEventKinds::unknownNumbers_data()
{
    QTest::addColumn<int>("id");
    for (int id : {0, 29, 77, 100, 254, 255})
        QTest::addRow("%d", id) << id;
}

void TestEventKinds::unknownNumbers()
{
    QFETCH(int, id);
    QVERIFY(!find(uchar(id)));
    QCOMPARE(route(uchar(id)), ERoute::eNone);
    QCOMPARE(syncFamily(uchar(id)), ESyncFamily::eNone);
    QCOMPARE(historyEntry(uchar(id)), EHistoryEntry::eNone);
    QCOMPARE(historyType(uchar(id)), 0);
    QVERIFY(!isTakenFromMembers(uchar(id)));
    QVERIFY(!isRead(uchar(id)));
    QVERIFY(!ASerializeFactory::createClassInstance(uchar(id)));
    QCOMPARE(elementName(uchar(id)), QStringLiteral("unknownEvent"));
}

QTEST_GUILESS_MAIN(TestEventKinds)
#include "tst_eventkinds.moc"
