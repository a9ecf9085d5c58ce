// The notification and control-command records: their byte forms pinned by golden bytes, the
// refusal of short, garbled and unknown records from the daemon, the log text and the path checks.

#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

using TNotification = std::unique_ptr<CFSNotification, IGuardedEmit::Releaser>;
using TCommand = std::unique_ptr<CFSEventControlCommand, IGuardedEmit::Releaser>;

// Builds a time marked as UTC, so that the records written from it end in zone byte 02 and give
// the same bytes on machines in different time zones.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// The byte forms, field by field (fromHex skips the blanks): type, space, fsid, newFsid, the four
// strings (byte count and UTF-16 big-endian units; ffffffff a null string) and the time (Julian
// day, milliseconds of the day, time zone byte 2 = UTC).
const char *const cDefaultBytes = "00 00000000 0000000000000000 0000000000000000 ffffffff ffffffff ffffffff "
                                  "ffffffff 00257847 01f3021c 02";
// An item in "docs/": five UTF-16 units, hence the byte count 0a. The two target strings are empty
// rather than null, so their count is 00000000 and not ffffffff. 00257847 is Julian day 2455623 (2
// March 2011) and 01f3021c is 32703004 ms, which is 09:05:03.004.
const char *const cCreateFileBytes = "08 00000007 00000000000004d2 0000000000000000 "
                                     "0000000a 0064006f00630073002f 0000000a 0061002e007400780074 "
                                     "00000000 00000000 00257847 01f3021c 02";
// Picks the edges of the form: ids that fill all 64 bits, a character outside Latin-1 (20ac, so
// six units give count 0c), and 05265bff = 86399999, the last millisecond of a day.
const char *const cMoveAndRenameBytes = "0d 00000001 0102030405060708 fffffffffffffffe "
                                        "00000006 002f0078002f 0000000a 0061002e007400780074 "
                                        "00000006 002f0079002f 0000000c 006220ac002e007400780074 "
                                        "00258ed0 05265bff 02";
// A removal with the birth time of its item (nanoseconds since the epoch), the one field a record may
// leave out; the same removal as a daemon that keeps no birth time writes it.
const char *const cDeleteFileBytes = "0a 00000007 00000000000004d2 0000000000000000 "
                                     "0000000a 0064006f00630073002f 0000000a 0061002e007400780074 "
                                     "00000000 00000000 00257847 01f3021c 02";
// Eight bytes, big-endian, appended after the time. Kept apart from the removal record so that the
// tests can join the two, cut the join at any place or put the birth time behind a record that
// must not have one.
const char *const cBirthBytes = "1665b3a1f2c4d5e6";
// Type byte ff is 255, outside the run of ordinary change types. It names no item, so its strings
// are null. 00256859 is Julian day 2451545, 1 January 2000, at midnight.
const char *const cRescanBytes = "ff 0000002a 0000000000000000 0000000000000000 ffffffff ffffffff ffffffff "
                                 "ffffffff 00256859 00000000 02";

// One notification as plain data for a test row. The rows fill it by position, so the order of the
// members is part of every initializer in this suite; a new member belongs at the end with a
// default, as birthNs has.
struct SFields
{
    // An int and not the enum, because rows also need values that no enumerator has, such as 200
    // and -1.
    int type;
    quint32 spaceId;
    quint64 fsid;
    quint64 newFsid;
    QString path;
    QString name;
    QString newPath;
    QString newName;
    QDateTime time;
    // Zero stands for no birth time: serialize then adds nothing after the time, and toString adds
    // no "born" part. Rows that do not care leave it out.
    qint64 birthNs = 0;
};

// Copies the fields into a new notification one by one, without any check, so that malformed
// values can be set up too. The returned pointer gives its reference back through the Releaser,
// not through a plain delete.
TNotification make(const SFields &f)
{
    TNotification n(new CFSNotification);
    // The number goes through unchecked; the refusal of unknown types is the business of the
    // methods under test.
    n->type = static_cast<CFSJobTypes::TFSJobType>(f.type);
    n->spaceId = f.spaceId;
    n->fsid = f.fsid;
    n->newFsid = f.newFsid;
    n->path = f.path;
    n->name = f.name;
    n->newPath = f.newPath;
    n->newName = f.newName;
    n->time = f.time;
    n->birthNs = f.birthNs;
    return n;
}

// Every field, with null and empty strings told apart.
QString describe(const CFSNotification &n)
{
    // QString() == "" holds in Qt, so comparing the strings directly would miss a null that came
    // back empty. Here a null string gives <null> and an empty one gives two quotes, which makes
    // the difference visible to QCOMPARE.
    auto s = [](const QString &text) { return text.isNull() ? QStringLiteral("<null>") : '"' + text + '"'; };
    // The five strings go in with one arg call, which fills %5 to %9, the lowest places still
    // open; birthNs then takes %10. The time is followed by the number of its time spec, so two
    // times that read alike but differ in spec do not compare equal.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
        .arg(int(n.type))
        .arg(n.spaceId)
        .arg(n.fsid)
        .arg(n.newFsid)
        .arg(s(n.path), s(n.name), s(n.newPath), s(n.newName),
            n.time.toString(Qt::ISODateWithMs) + QString::number(int(n.time.timeSpec())))
        .arg(n.birthNs);
}

// The text may be measured by its terminating zero because it holds hex digits and blanks only;
// zero bytes of the record are spelled 00 and cut nothing off.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace

// Lets a test row store an SFields in a column and QFETCH take it out again. The macro specializes
// a Qt template, so it has to stand outside the unnamed namespace and after the complete type.
Q_DECLARE_METATYPE(SFields)

class TestFSNotification : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs the slots in the order of declaration. A slot ending in _data is not a test of
    // its own: it fills the table, and the slot of the same name then runs once for each row.
    void goldenBytes_data();
    void goldenBytes();
    void refusedRecords_data();
    void refusedRecords();
    void everyTruncationIsRefused();
    void toStringText_data();
    void toStringText();
    void pathNames_data();
    void pathNames();
    void copyHasItsOwnCount();
    void wellFormed_data();
    void wellFormed();
    void insideSpace_data();
    void insideSpace();

    // The control commands have their own record form, so they get their own golden and refused
    // rows beside those of the notifications.
    void commandGoldenBytes_data();
    void commandGoldenBytes();
    void commandRefusedRecords_data();
    void commandRefusedRecords();
    void commandFactoriesAndCopy();
};

// Each row pairs the fields with their bytes, and goldenBytes uses the pair in both directions. A
// row that has to change means that the form on the wire has changed, and a peer that still uses
// the old form would no longer be understood.
void TestFSNotification::goldenBytes_data()
{
    QTest::addColumn<SFields>("fields");
    QTest::addColumn<QByteArray>("bytes");
    // The time that the constants spell as 00257847 01f3021c 02.
    const QDateTime t = utc(2011, 3, 2, 9, 5, 3, 4);
    // QString() is the null string, written as ffffffff without any units after it.
    QTest::newRow("default: null strings")
        << SFields {0, 0, 0, 0, QString(), QString(), QString(), QString(), t} << hex(cDefaultBytes);
    // QStringLiteral("") is empty but not null, which is what gives the count 00000000 in the last
    // two strings.
    QTest::newRow("create file: empty target strings") << SFields {8, 7, 1234, 0, QStringLiteral("docs/"),
        QStringLiteral("a.txt"), QStringLiteral(""), QStringLiteral(""), t}
                                                       << hex(cCreateFileBytes);
    // The second id is 2^64 - 2. Read as a signed number it would be -2, so the row shows that ids
    // stay unsigned on the way through the record and back.
    QTest::newRow("move and rename: full 64-bit ids, non-Latin name") << SFields {13, 1,
        Q_UINT64_C(0x0102030405060708), Q_UINT64_C(0xFFFFFFFFFFFFFFFE), QStringLiteral("/x/"),
        QStringLiteral("a.txt"), QStringLiteral("/y/"), QStringLiteral("b\u20ac.txt"),
        utc(2026, 12, 17, 23, 59, 59, 999)} << hex(cMoveAndRenameBytes);
    QTest::newRow("rescan") << SFields {255, 42, 0, 0, QString(), QString(), QString(), QString(),
        utc(2000, 1, 1, 0, 0, 0, 0)}
                            << hex(cRescanBytes);
    // The base of the three removal rows below; its birthNs stays 0, so it matches the record that
    // ends right after the time.
    const SFields removal {10, 7, 1234, 0, QStringLiteral("docs/"), QStringLiteral("a.txt"),
        QStringLiteral(""), QStringLiteral(""), t};
    QTest::newRow("delete file without a birth time (as an older daemon writes it)")
        << removal << hex(cDeleteFileBytes);
    SFields born = removal;
    // The same number as cBirthBytes, here as a value instead of bytes.
    born.birthNs = Q_INT64_C(0x1665b3a1f2c4d5e6);
    QTest::newRow("delete file with its birth time") << born << hex(cDeleteFileBytes) + hex(cBirthBytes);
    // Type 4 is the removal of a folder, which may carry a birth time just like type 10, the
    // removal of a file.
    born.type = 4;
    QByteArray folderBytes = hex(cDeleteFileBytes) + hex(cBirthBytes);
    // The type is the first byte of the record, and nothing else in the record depends on it, so
    // changing this byte is enough to turn the file record into the folder record.
    folderBytes[0] = char(4);
    QTest::newRow("delete folder with its birth time") << born << folderBytes;
}

// Writing and reading are checked apart from each other: the reader gets the pinned bytes and not
// the ones just written, so an error made the same way on both sides cannot cancel itself out.
void TestFSNotification::goldenBytes()
{
    QFETCH(SFields, fields);
    QFETCH(QByteArray, bytes);
    const TNotification original = make(fields);
    // Filled beforehand to show that serialize replaces what the array holds. If it appended, the
    // comparison would start with "old content".
    QByteArray written("old content");
    QVERIFY(original->serialize(written));
    // Compared as hex so that a failure prints readable digits.
    QCOMPARE(written.toHex(), bytes.toHex());

    TNotification read(new CFSNotification);
    // describe covers all ten fields, so the comparison after this also catches a field that was
    // read but not stored.
    QVERIFY(read->deserialize(bytes));
    QCOMPARE(describe(*read), describe(*original));
    QCOMPARE(read->time.timeSpec(), Qt::UTC);
}

// Most rows start from a valid record and spoil one thing, so that the refusal can be put down to
// that one thing.
void TestFSNotification::refusedRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray valid = hex(cCreateFileBytes);
    QTest::newRow("empty") << QByteArray();
    // 13 is the last ordinary type and 255 the rescan; these three lie in the gap, at its lower
    // end, in the middle and at its upper end.
    for (int type : {14, 100, 254}) {
        QByteArray unknown = valid;
        unknown[0] = char(type);
        QTest::addRow("type %d", type) << unknown;
    }
    // The count announces 2147483646 bytes and two follow. It is even, so the parity check alone
    // would let it through; the reader has to compare it with what is left in the record.
    QTest::newRow("string longer than the record")
        << hex("08 00000007 00000000000004d2 0000000000000000 7ffffffe 0064");
    // Three bytes are announced and three are there, but a UTF-16 unit takes two, so the count
    // cannot be that of a string.
    QTest::newRow("odd string byte count")
        << hex("08 00000007 00000000000004d2 0000000000000000 00000003 006400");
    // A whole record with something behind it is refused as well: reading must end exactly at the
    // end of the bytes.
    QTest::newRow("byte after the record") << valid + char(0);
    // The birth time is a whole positive number, and only a removal carries one.
    const QByteArray removal = hex(cDeleteFileBytes);
    // The same eight bytes are accepted behind a removal in goldenBytes; here the type is 8, a
    // creation.
    QTest::newRow("birth time on a creation") << valid + hex(cBirthBytes);
    QByteArray rescan = hex(cRescanBytes) + hex(cBirthBytes);
    QTest::newRow("birth time on a rescan") << rescan;
    // Zero already means that there is no birth time, so a record that spells it out is refused
    // rather than taken as a second way to say the same.
    QTest::newRow("birth time zero") << removal + hex("0000000000000000");
    // The field is signed: eight bytes of ff read as -1.
    QTest::newRow("negative birth time") << removal + hex("ffffffffffffffff");
    // Four of the eight bytes: neither a record without a birth time nor one with it.
    QTest::newRow("half a birth time") << removal + hex("1665b3a1");
    QTest::newRow("byte after the birth time") << removal + hex(cBirthBytes) + char(0);
    // The day number is zero while the time of day is that of the golden records, so the fields
    // are complete and it is the missing date that counts.
    QTest::newRow("null date") << hex("08 00000007 00000000000004d2 0000000000000000 ffffffff ffffffff "
                                      "ffffffff ffffffff 00000000 01f3021c 02");
}

void TestFSNotification::refusedRecords()
{
    QFETCH(QByteArray, bytes);
    // Values that differ from a new object's and from those in the refused rows. A deserialize
    // that stored the first fields before it met the error would show up in the comparison.
    const SFields before {9, 77, 5, 6, QStringLiteral("/keep/"), QStringLiteral("me"), QString(), QString(),
        utc(2011, 3, 2, 9, 5, 3, 4)};
    TNotification n = make(before);
    QVERIFY(!n->deserialize(bytes));
    // A refused record leaves the object as it was.
    QCOMPARE(describe(*n), describe(*make(before)));
}

// Cuts the golden records at each possible length, which covers a break between two fields as well
// as one inside a field, such as in the middle of a byte count.
void TestFSNotification::everyTruncationIsRefused()
{
    for (const char *golden : {cCreateFileBytes, cMoveAndRenameBytes, cRescanBytes}) {
        const QByteArray bytes = hex(golden);
        // Stops one short of the full size, as the complete record is valid and must not be tried
        // here.
        for (int length = 0; length < bytes.size(); ++length) {
            // A new object for each length, so that no round can be influenced by the one before.
            TNotification n(new CFSNotification);
            QVERIFY2(!n->deserialize(bytes.left(length)), qPrintable(QString::number(length)));
        }
    }
    // A removal cut anywhere in its birth time is refused; cut just before it, it is the record an
    // older daemon writes.
    const QByteArray removal = hex(cDeleteFileBytes);
    // 66 bytes of removal and 8 of birth time, 74 together.
    const QByteArray born = removal + hex(cBirthBytes);
    for (int length = 0; length < born.size(); ++length) {
        TNotification n(new CFSNotification);
        // Of the lengths 0 to 73 exactly one may be accepted: 66, where the cut falls between the
        // time and the birth time.
        QCOMPARE(n->deserialize(born.left(length)), length == removal.size());
    }
}

// The text is built as: space id, time, type name in brackets, source path and name, a comma,
// target path and name, the two ids and, where there is one, the birth time.
void TestFSNotification::toStringText_data()
{
    QTest::addColumn<SFields>("fields");
    QTest::addColumn<QString>("text");
    const QDateTime t = utc(2011, 3, 2, 9, 5, 3, 4);
    // With no target the text between the comma and the ids is empty, which leaves two blanks
    // after the comma.
    QTest::newRow("create file") << SFields {8, 7, 1234, 0, QStringLiteral("docs/"), QStringLiteral("a.txt"),
        QString(), QString(),
        t} << QStringLiteral("7 02.03.2011 09:05:03:004 [ CreateFile ] docs/a.txt ,  1234 0");
    // The largest values of both widths, 2^32 - 1 and 2^64 - 1. Formatted through a signed type
    // they would come out as -1.
    QTest::newRow("move, full ids")
        << SFields {12, 4294967295u, Q_UINT64_C(18446744073709551615), 3, QStringLiteral("/x/"),
               QStringLiteral("a"), QStringLiteral("/y/"), QStringLiteral("a"), t}
        << QStringLiteral(
               "4294967295 02.03.2011 09:05:03:004 [ MoveFile ] /x/a , /y/a 18446744073709551615 3");
    QTest::newRow("rescan") << SFields {255, 3, 0, 0, QString(), QString(), QString(), QString(), t}
                            << QStringLiteral("3 02.03.2011 09:05:03:004 [ Rescan ]  ,  0 0");
    // The "born" part appears for a birth time other than 0; the rows that leave it at 0 end with
    // the ids.
    QTest::newRow("delete file with its birth time")
        << SFields {10, 7, 1234, 0, QStringLiteral("docs/"), QStringLiteral("a.txt"), QString(), QString(), t,
               Q_INT64_C(1609459200123456789)}
        << QStringLiteral(
               "7 02.03.2011 09:05:03:004 [ DeleteFile ] docs/a.txt ,  1234 0 born 1609459200123456789");
    // A number without a name is put into the text itself, so a log line still tells which type
    // came in.
    QTest::newRow("outside the table") << SFields {200, 3, 0, 0, QString(), QString(), QString(), QString(),
        t} << QStringLiteral("3 02.03.2011 09:05:03:004 [ Unknown(200) ]  ,  0 0");
    // The number is printed with its sign, so a value below the table is handled like one above it
    // and is not used to look up a name.
    QTest::newRow("negative") << SFields {-1, 3, 0, 0, QString(), QString(), QString(), QString(), t}
                              << QStringLiteral("3 02.03.2011 09:05:03:004 [ Unknown(-1) ]  ,  0 0");
}

void TestFSNotification::toStringText()
{
    QFETCH(SFields, fields);
    QFETCH(QString, text);
    QCOMPARE(make(fields)->toString(), text);
}

// The joined form starts and ends with one separator and has one between the parts, whatever
// separators the parts bring along.
void TestFSNotification::pathNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");
    QTest::newRow("folder and name") << QStringLiteral("docs") << QStringLiteral("a.txt")
                                     << QStringLiteral("/docs/a.txt/");
    // Nothing to join still gives the root, and as one "/" instead of a leading and a trailing
    // one.
    QTest::newRow("both empty") << QString() << QString() << QStringLiteral("/");
    QTest::newRow("empty path, name /") << QString() << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("path alone") << QStringLiteral("Space") << QString() << QStringLiteral("/Space/");
    // "/a/b/" and "c" give the same shape as "docs" and "a.txt": separators that are there are
    // kept and not doubled.
    QTest::newRow("separators already there")
        << QStringLiteral("/a/b/") << QStringLiteral("c") << QStringLiteral("/a/b/c/");
}

void TestFSNotification::pathNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    TNotification n(new CFSNotification);
    n->path = path;
    n->name = name;
    // The source and target pairs get the same values, so one table checks both getters and holds
    // them to one rule.
    n->newPath = path;
    n->newName = name;
    QCOMPARE(n->getPathName(), joined);
    QCOMPARE(n->getNewPathName(), joined);
}

// Follows the reference counts by hand: a copy has to start with a count of its own, and the
// number of live objects has to return to its start once all references are given back.
void TestFSNotification::copyHasItsOwnCount()
{
    // Objects that are alive for other reasons may already be counted, so the checks below are
    // relative to this value.
    const int live = CFSNotification::s_Count.loadAcquire();
    // release() takes the object out of the smart pointer, because this test gives the references
    // back itself.
    CFSNotification *n = make(SFields {11, 2, 3, 4, QStringLiteral("/p/"), QStringLiteral("a"), QString(),
                                  QStringLiteral("b"), utc(2011, 3, 2, 9, 5, 3, 4), 99})
                             .release();
    QCOMPARE(CFSNotification::s_Count.loadAcquire(), live + 1);
    // Announces three receivers. Together with the maker's own reference that makes four.
    n->onEmitting(3);
    CFSNotification *copy = n->copyEvent();
    // The copy counts 1 and not 4: the receivers announced for the original have nothing to do
    // with it.
    QCOMPARE(copy->getConnectionCount(), 1);
    QCOMPARE(CFSNotification::s_Count.loadAcquire(), live + 2);
    QCOMPARE(describe(*copy), describe(*n));
    // Four releases, one for the maker and three for the receivers. With fewer the object would
    // stay alive and the count below would be one too high.
    for (int i = 0; i < 4; ++i)
        IGuardedEmit::deleteEvent(n);
    IGuardedEmit::deleteEvent(copy);
    QCOMPARE(CFSNotification::s_Count.loadAcquire(), live);
    // A new notification: null strings, no ids, type Invalid, now in UTC.
    TNotification fresh(new CFSNotification);
    // isNull and not isEmpty, since the two are written differently in the record.
    QVERIFY(
        fresh->path.isNull() && fresh->name.isNull() && fresh->newPath.isNull() && fresh->newName.isNull());
    QCOMPARE(int(fresh->type), 0);
    QCOMPARE(fresh->time.timeSpec(), Qt::UTC);
    // qAbs allows for a difference in either direction, and a minute leaves room for a slow
    // machine.
    QVERIFY(qAbs(fresh->time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

// Which fields matter depends on the type: a creation, change or removal needs path and name, a
// rename also the new name, a move the new path, and a move with rename both. A rescan may leave
// its names empty.
void TestFSNotification::wellFormed_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("wellFormed");
    const QString none;
    QTest::newRow("create file") << 8 << "/docs/"
                                 << "a.txt" << none << none << true;
    QTest::newRow("create in root") << 1 << "/"
                                    << "new" << none << none << true;
    // An empty path is accepted, whereas an empty name is not, as the next row shows.
    QTest::newRow("empty path") << 10 << ""
                                << "a" << none << none << true;
    QTest::newRow("missing name") << 8 << "/docs/"
                                  << "" << none << none << false;
    QTest::newRow("dot-dot name") << 4 << "/"
                                  << ".." << none << none << false;
    QTest::newRow("dot name") << 9 << "/"
                              << "." << none << none << false;
    QTest::newRow("separator in name") << 8 << "/"
                                       << "a/b" << none << none << false;
    // Built from a QChar because a plain C string would end at the NUL, and the name would arrive
    // as a harmless "a".
    QTest::newRow("NUL in name") << 8 << "/" << QStringLiteral("a") + QChar(0) << none << none << false;
    // The check looks at the parts of the path and not just at its start: this one begins inside
    // the space and climbs out of it.
    QTest::newRow("dot-dot in path") << 8 << "/docs/../../etc/"
                                     << "passwd" << none << none << false;
    // The new path is null and the record is still well formed, since a rename stays in its
    // folder.
    QTest::newRow("rename") << 11 << "/d/"
                            << "a" << none << "b" << true;
    QTest::newRow("rename without new name") << 5 << "/d/"
                                             << "a" << none << "" << false;
    QTest::newRow("rename to dot-dot") << 11 << "/d/"
                                       << "a" << none << ".." << false;
    // The new name is empty and that is fine: a plain move keeps the old name.
    QTest::newRow("move") << 12 << "/x/"
                          << "a"
                          << "/y/"
                          << "" << true;
    // The target path is held to the same rule as the source path.
    QTest::newRow("move out by path") << 6 << "/x/"
                                      << "a"
                                      << "/../../"
                                      << "" << false;
    QTest::newRow("move and rename") << 13 << "/x/"
                                     << "a"
                                     << "/y/"
                                     << "b" << true;
    QTest::newRow("move and rename, no new name") << 7 << "/x/"
                                                  << "a"
                                                  << "/y/"
                                                  << "" << false;
    QTest::newRow("rescan without names") << 255 << ""
                                          << ""
                                          << ""
                                          << "" << true;
    // A rescan needs no names, but a path that it does carry must still be a proper one.
    QTest::newRow("rescan with a bad path") << 255 << "/../"
                                            << ""
                                            << ""
                                            << "" << false;
    QTest::newRow("unknown type") << 14 << "/"
                                  << "a" << none << none << false;
}

void TestFSNotification::wellFormed()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, newPath);
    QFETCH(QString, newName);
    QFETCH(bool, wellFormed);
    // The time is left invalid in all rows, including those that expect true, so it plays no part
    // in this check.
    const TNotification n = make(SFields {type, 1, 0, 0, path, name, newPath, newName, QDateTime()});
    QCOMPARE(n->isWellFormed(), wellFormed);
}

// These rows refer to the tree that insideSpace builds: "docs/a.txt" in the space, and "out", a
// link that leads to a folder elsewhere.
void TestFSNotification::insideSpace_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("inside");
    const QString none;
    QTest::newRow("existing file") << 9 << "/docs/"
                                   << "a.txt" << none << none << true;
    // Neither the item nor its folder exists. A removal is reported when the item is gone, so
    // missing parts must not make the answer false.
    QTest::newRow("deleted item") << 10 << "/docs/gone/"
                                  << "x" << none << none << true;
    // The text of the path is harmless; only resolving "out" on disk shows that the item lies
    // elsewhere.
    QTest::newRow("through a link out") << 8 << "/out/"
                                        << "a" << none << none << false;
    // Here the link is the item itself and not a folder on the way to it. It sits in the root, so
    // it counts as inside.
    QTest::newRow("link itself") << 8 << "/"
                                 << "out" << none << none << true;
    // The source is fine and the target is not: both ends of a move have to be inside.
    QTest::newRow("move into a link out") << 12 << "/docs/"
                                          << "a.txt"
                                          << "/out/"
                                          << "" << false;
    QTest::newRow("move and rename inside") << 13 << "/docs/"
                                            << "a.txt"
                                            << "/"
                                            << "b" << true;
    // A path that isWellFormed refuses gives false here too.
    QTest::newRow("malformed") << 8 << "/../"
                               << "a" << none << none << false;
}

void TestFSNotification::insideSpace()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, newPath);
    QFETCH(QString, newName);
    QFETCH(bool, inside);
    // Two separate temporary folders, so that the link really leaves the space.
    QTemporaryDir root;
    QTemporaryDir outside;
    QVERIFY(root.isValid() && outside.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("docs")));
    QFile file(root.filePath(QStringLiteral("docs/a.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Needs the link target to be outside the root; a link to a folder within it would test
    // nothing.
    QVERIFY(QFile::link(outside.path(), root.filePath(QStringLiteral("out"))));
    const TNotification n = make(SFields {type, 1, 0, 0, path, name, newPath, newName, QDateTime()});
    QCOMPARE(n->isInsideSpace(root.path()), inside);
}

void TestFSNotification::commandGoldenBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("spaceId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("bytes");
    // type, space, variant type id (10 a string), null flag, the value's own form.
    QTest::newRow("default: invalid value")
        << 0 << 0u << QVariant() << hex("00 00000000 00000000 01 ffffffff");
    // "/home/u/Space" has 13 units, so the byte count is 26, or 1a.
    QTest::newRow("add watcher") << 1 << 3u << QVariant(QStringLiteral("/home/u/Space"))
                                 << hex("01 00000003 0000000a 00 0000001a "
                                        "002f0068006f006d0065002f0075002f00530070006100630065");
    QTest::newRow("remove watcher") << 2 << 3u << QVariant(QStringLiteral("/home/u/Space"))
                                    << hex("02 00000003 0000000a 00 0000001a "
                                           "002f0068006f006d0065002f0075002f00530070006100630065");
    // Empty but not null: the null flag is 00 and the count 0, unlike the invalid value above with
    // flag 01 and ffffffff.
    QTest::newRow("shut down: the empty string")
        << 6 << 0u << QVariant(QStringLiteral("")) << hex("06 00000000 0000000a 00 00000000");
}

void TestFSNotification::commandGoldenBytes()
{
    QFETCH(int, type);
    QFETCH(quint32, spaceId);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, bytes);
    const TCommand command(new CFSEventControlCommand(
        static_cast<CFSEventControlCommand::TControlCommandType>(type), spaceId, value));
    QByteArray written("old content");
    QVERIFY(command->serialize(written));
    QCOMPARE(written.toHex(), bytes.toHex());

    const TCommand read(new CFSEventControlCommand);
    QVERIFY(read->deserialize(bytes));
    QCOMPARE(int(read->type), type);
    QCOMPARE(read->spaceId, spaceId);
    // Checked on its own because toString gives an empty string both for an invalid value and for
    // the empty string of a shut-down.
    QCOMPARE(read->value.isValid(), value.isValid());
    QCOMPARE(read->value.toString(), value.toString());
}

// Apart from the first rows for emptiness and type, these concern the value, which is a variant
// and could name a type other than the expected string.
void TestFSNotification::commandRefusedRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("type 7") << hex("07 00000000 0000000a 00 00000000");
    QTest::newRow("type 255") << hex("ff 00000000 0000000a 00 00000000");
    // Variant type 2 is an int. The record is complete and consistent, but a command's value has
    // to be a string.
    QTest::newRow("integer value") << hex("01 00000003 00000002 00 00000005");
    // Announces 26 bytes and brings two.
    QTest::newRow("string past the end") << hex("01 00000003 0000000a 00 0000001a 002f");
    QTest::newRow("no value") << hex("06 00000000");
    QTest::newRow("byte after the record") << hex("06 00000000 0000000a 00 00000000 00");
}

void TestFSNotification::commandRefusedRecords()
{
    QFETCH(QByteArray, bytes);
    // Starts from a filled command, so that a refused record that changed the type, space or path
    // would be noticed.
    const TCommand command(CFSEventControlCommand::mkAddWatcher(9, QStringLiteral("/kept")));
    QVERIFY(!command->deserialize(bytes));
    QCOMPARE(command->type, CFSEventControlCommand::eAddWatcher);
    QCOMPARE(command->spaceId, 9u);
    QCOMPARE(command->value.toString(), QStringLiteral("/kept"));
}

void TestFSNotification::commandFactoriesAndCopy()
{
    const TCommand fresh(new CFSEventControlCommand);
    QCOMPARE(fresh->type, CFSEventControlCommand::eInvalid);
    QCOMPARE(fresh->spaceId, 0u);
    QVERIFY(!fresh->value.isValid());

    const TCommand shutDown(CFSEventControlCommand::mkShutDown());
    QCOMPARE(shutDown->type, CFSEventControlCommand::eShutDown);
    QCOMPARE(shutDown->spaceId, 0u);
    // The text alone would not do, as an invalid value also reads as empty. The type shows that
    // the shut-down really carries a string.
    QCOMPARE(shutDown->value.userType(), int(QMetaType::QString));
    QVERIFY(shutDown->value.toString().isEmpty());

    // Kept as a raw pointer because its references are given back by hand below; the copy is left
    // to its smart pointer.
    CFSEventControlCommand *remove = CFSEventControlCommand::mkRemoveWatcher(4, QStringLiteral("/s"));
    remove->onEmitting(2);
    const TCommand copy(remove->copyEvent());
    QCOMPARE(copy->getConnectionCount(), 1);
    QCOMPARE(copy->toString(), QStringLiteral("RemoveWatcher 4 /s"));
    // Two announced receivers and the maker make three releases.
    for (int i = 0; i < 3; ++i)
        IGuardedEmit::deleteEvent(remove);

    QCOMPARE(CFSEventControlCommand::typeName(1), QStringLiteral("AddWatcher"));
    // One past the shut-down command, the last type with a name.
    QCOMPARE(CFSEventControlCommand::typeName(7), QStringLiteral("Unknown(7)"));
}

// These tests need no window system, so a core application is enough. The moc output is included
// after it because the test class, with its Q_OBJECT, is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestFSNotification)
#include "tst_fsnotification.moc"
