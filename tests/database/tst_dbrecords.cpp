// Row records: defaults, copies, clones, descriptions, flag tests, the time
// conversions, and every record written to its table and read back (the
// queue, history and socket-API records through the catalogue's own reads).
#include "DBConnTestSupport.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBApiConfigEntry.h"
#include "dbapi/CDBApiFileEntry.h"
#include "dbapi/CDBApiVersionEntry.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBDeviceEntry.h"
#include "dbapi/CDBDownloadEntry.h"
#include "dbapi/CDBEventInEntry.h"
#include "dbapi/CDBEventOutEntry.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CDBHistoryEntry.h"
#include "dbapi/CDBNotificationMessageEntry.h"
#include "dbapi/CDBParentVersionEntry.h"
#include "dbapi/CDBQuery.h"
#include "dbapi/CDBSpaceEntry.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBTransferDeleteEntry.h"
#include "dbapi/CDBUploadEntry.h"
#include "dbapi/CDBUserEntry.h"
#include "dbapi/CDBUserMetaEntry.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "dbapi/CInvitationEntry.h"
#include "dbapi/CQDateTimeConverter.h"
#include "threading/CException.h"

#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Test values of a kind: distinct per value number, including characters
// outside the Basic Multilingual Plane.
QVariant sampleOf(const QVariant &stored, int n)
{
    // A null value still carries its kind, so the values of a fresh record are enough to choose a
    // sample. Callers pass the value's position as n: a UInt at position 3 becomes 4000000003.
    switch (stored.userType()) {
    case QMetaType::UInt:
        // Above 2147483647, so a column or conversion that is signed 32-bit somewhere on the way
        // would change the value.
        return QVariant(uint(4000000000u + n));
    case QMetaType::Int:
        return QVariant(-1000 - n);
    case QMetaType::ULongLong:
        // Above the signed 64-bit maximum of about 9.22e18 and still below the unsigned one of
        // about 1.84e19, so the value survives only if it stays unsigned throughout.
        return QVariant(qulonglong(18000000000000000000ull + n));
    case QMetaType::LongLong:
        return QVariant(qlonglong(-9000000000000ll - n));
    case QMetaType::QString:
        // The quote and the backslash would upset a statement that spliced the value into its text
        // instead of binding it. The first escape sequence is one four-byte UTF-8 character.
        return QVariant(QString::fromUtf8("v%1 \xF0\x9F\x98\x80 '\\ \xC3\xA4").arg(n));
    case QMetaType::QByteArray:
        // The length is given because the leading zero byte would otherwise end the literal at
        // once. 0xFF cannot occur in UTF-8, so these bytes must not be bound to a text column.
        return QVariant(QByteArray("\x00\xff'\\", 4) + QByteArray::number(n));
    case QMetaType::Double:
        // A whole number far below 2^53, which a double holds exactly, so the later comparison can
        // be for equality.
        return QVariant(1600000000123.0 + n);
    case QMetaType::QDateTime:
        // Whole seconds in UTC, since a DATETIME column keeps no fraction. The modulo keeps the
        // seconds valid for a larger n: 64 gives second 4.
        return QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6, n % 60), Qt::UTC));
    default:
        // A value without one of these kinds, such as one that starts out invalid, stays invalid.
        // Callers that want something there must fill it themselves.
        return QVariant();
    }
}

template <typename Record> QStringList columnsOf(const QStringList &skip)
{
    // The order of valueNames() is kept. roundTrip relies on that when it takes the last remaining
    // column as the one to leave NULL.
    QStringList names = Record::valueNames();
    for (const QString &name : skip)
        names.removeAll(name);
    return names;
}

// A record with a sample in every value but ID.
template <typename Record> Record sampleRecord()
{
    // The fresh record supplies the kinds: its values are null but typed, and sampleOf chooses by
    // that type.
    Record record;
    const QStringList names = Record::valueNames();
    QVariantList values = record.values();
    for (int i = 0; i < values.size(); ++i) {
        // The position serves as the sample number, so two columns of the same kind hold different
        // values and a mix-up between them shows in the comparison.
        if (names.at(i) != QLatin1String("ID"))
            values[i] = sampleOf(values.at(i), i);
    }
    record.setValues(values);
    return record;
}

// The values of `record` named in `names`, in that order.
template <typename Record> QVariantList valuesNamed(const Record &record, const QStringList &names)
{
    // The names must come from valueNames(). For an unknown one indexOf gives -1, which at() does
    // not accept.
    const QStringList all = Record::valueNames();
    const QVariantList values = record.values();
    QVariantList picked;
    for (const QString &name : names)
        picked << values.at(all.indexOf(name));
    return picked;
}

// Stores `values` (in the order of `names`) as setValues stores result columns;
// the other values stay.
template <typename Record>
void setValuesNamed(Record &record, const QStringList &names, const QVariantList &values)
{
    const QStringList all = Record::valueNames();
    // The current values go back in along with the new ones, because setValues takes the whole
    // list in the order of valueNames(). Starting from an empty list would lose the values not
    // named.
    QVariantList current = record.values();
    for (int i = 0; i < names.size(); ++i)
        current[all.indexOf(names.at(i))] = values.at(i);
    record.setValues(current);
}

// A fresh record holding only the values of `from` named in `names`: what a
// read that carries just those columns gives.
template <typename Record> Record onlyValues(const Record &from, const QStringList &names)
{
    // Values not named stay at the defaults of a fresh record. A record filled from a read has the
    // same defaults there, so the two can be compared as a whole.
    Record record;
    setValuesNamed(record, names, valuesNamed(from, names));
    return record;
}

// The first `count` columns of the current row.
QVariantList rowValues(const QSqlQuery &query, int count)
{
    // Reads by position, so the wanted columns must be the first ones of the statement, and the
    // query must already stand on a row.
    QVariantList values;
    for (int c = 0; c < count; ++c)
        values << query.value(c);
    return values;
}

// Both lists of values (in the order of `names`) alike: NULL state, value and
// kind; the names in `skip` are left out.
void compareValues(const QStringList &names, const QVariantList &actual, const QVariantList &expected,
    const QStringList &skip = QStringList())
{
    // The loop runs over the names, so both value lists need at least as many entries. A failing
    // check returns from this function only; the caller goes on with its next statement.
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (skip.contains(name))
            continue;
        // NULL state comes first because equality alone would miss it: a null string and an empty
        // string compare equal.
        QVERIFY2(actual.at(i).isNull() == expected.at(i).isNull(), qPrintable(name));
        QVERIFY2(actual.at(i) == expected.at(i),
            qPrintable(QStringLiteral("%1: %2 != %3")
                           .arg(name, actual.at(i).toString(), expected.at(i).toString())));
        // QVariant may convert before it compares, so an int 5 and a uint 5 would pass the check
        // above. The kind is therefore compared separately.
        QCOMPARE(actual.at(i).userType(), expected.at(i).userType());
    }
}

template <typename Record> void compareRecords(const Record &actual, const Record &expected)
{
    // Both lists follow valueNames(), so a failure can be reported under the name of the column.
    compareValues(Record::valueNames(), actual.values(), expected.values());
}

// A text column as the plain records keep it: NULL gives a null string (a
// NULL byte column would convert to an empty one).
QString textOf(const QVariant &column)
{
    return column.isNull() ? QString() : column.toString();
}

// Equal, and both null or both not.
void compareText(const QString &actual, const QString &expected, const char *what)
{
    // For QString a null and an empty string are equal, so the null state needs its own test. The
    // message marks the null one, as both would print as "".
    QVERIFY2(actual == expected && actual.isNull() == expected.isNull(),
        qPrintable(
            QStringLiteral("%1: \"%2\"%3 != \"%4\"%5")
                .arg(QLatin1String(what), actual, actual.isNull() ? QStringLiteral(" (null)") : QString(),
                    expected, expected.isNull() ? QStringLiteral(" (null)") : QString())));
}

void compareBytes(const QByteArray &actual, const QByteArray &expected, const char *what)
{
    // Null and empty arrays are equal to each other as well, hence the second test. The message
    // uses hex because the ids may hold bytes that are not text.
    QVERIFY2(actual == expected && actual.isNull() == expected.isNull(),
        qPrintable(QStringLiteral("%1: %2 != %3")
                       .arg(QLatin1String(what), QString::fromLatin1(actual.toHex()),
                           QString::fromLatin1(expected.toHex()))));
}

using DBConnTest::runStatement;

void compareDownload(const CDBDownloadEntry &actual, const CDBDownloadEntry &expected)
{
    // ID and Priority are compared too, although the download read does not report them; the
    // caller has to set them on the records beforehand.
    QCOMPARE(actual.getID(), expected.getID());
    QCOMPARE(actual.getSpaceID(), expected.getSpaceID());
    QCOMPARE(actual.getPriority(), expected.getPriority());
    QCOMPARE(actual.getSize(), expected.getSize());
    compareBytes(actual.getGlobalID(), expected.getGlobalID(), "GlobalID");
    compareBytes(actual.getFileName(), expected.getFileName(), "FileName");
    // No column: never filled from a row.
    QVERIFY(actual.getTimeStamp().isNull());
}

void compareTransferDelete(const CDBTransferDeleteEntry &actual, const CDBTransferDeleteEntry &expected)
{
    QCOMPARE(actual.getID(), expected.getID());
    QCOMPARE(actual.getSpaceID(), expected.getSpaceID());
    QCOMPARE(actual.getCreated(), expected.getCreated());
    // Tested apart from the value, so that a NULL Created is told from a real time without relying
    // on how a null time compares.
    QCOMPARE(actual.getCreated().isNull(), expected.getCreated().isNull());
    compareBytes(actual.getGlobalID(), expected.getGlobalID(), "GlobalID");
    QCOMPARE(actual.getStatus(), expected.getStatus());
    QCOMPARE(actual.getFlags(), expected.getFlags());
}

// The meta entries of a history entry by name (their rows come in no order).
QList<CDBHistoryMetaEntry> sortedMetas(QList<CDBHistoryMetaEntry> metas)
{
    // The list is taken by value, so the caller's record keeps its order. The names within one
    // entry must differ, because std::sort does not keep the order of equal elements.
    std::sort(metas.begin(), metas.end(),
        [](const CDBHistoryMetaEntry &a, const CDBHistoryMetaEntry &b) { return a.getName() < b.getName(); });
    return metas;
}

void compareHistory(const CDBHistoryEntry &actual, const CDBHistoryEntry &expected)
{
    QCOMPARE(actual.getID(), expected.getID());
    QCOMPARE(actual.getSpaceID(), expected.getSpaceID());
    compareText(actual.getLocalName(), expected.getLocalName(), "LocalName");
    compareText(actual.getCreatorID(), expected.getCreatorID(), "CreatorID");
    compareText(actual.getUserName(), expected.getUserName(), "UserName");
    QCOMPARE(actual.getType(), expected.getType());
    QCOMPARE(actual.getCreationTime(), expected.getCreationTime());
    // QDateTime equality compares the instant, so 12:00 at one hour east equals 11:00 UTC. Only
    // this line notices a time that came back in another time specification.
    QCOMPARE(actual.getCreationTime().timeSpec(), Qt::UTC);
    QCOMPARE(actual.getFlags(), expected.getFlags());
    QCOMPARE(actual.getFileID(), expected.getFileID());
    QCOMPARE(actual.getVersionID(), expected.getVersionID());
    compareText(actual.getMsgTxt(), expected.getMsgTxt(), "MsgTxt");
    compareText(actual.getSpareText(), expected.getSpareText(), "SpareText");
    const QList<CDBHistoryMetaEntry> actualMetas = sortedMetas(actual.getMetaEntries());
    const QList<CDBHistoryMetaEntry> expectedMetas = sortedMetas(expected.getMetaEntries());
    // Must precede the loop: a difference in size returns here, which keeps at(i) within both
    // lists.
    QCOMPARE(actualMetas.size(), expectedMetas.size());
    for (int i = 0; i < actualMetas.size(); ++i) {
        compareText(actualMetas.at(i).getName(), expectedMetas.at(i).getName(), "meta name");
        compareText(actualMetas.at(i).getValue(), expectedMetas.at(i).getValue(), "meta value");
    }
}

// A version's shown parents as "global id (hex):number", sorted: the rows of
// one version's edges come in no order.
QStringList displayParents(const CDBApiVersionEntry &version)
{
    // The id list and the number list run in parallel, one entry per parent. Id "p1" with number 1
    // becomes "7031:1". Hex digits contain no percent sign, so the second arg cannot hit anything
    // the first one put in.
    QStringList parents;
    for (int i = 0; i < version.getDisplayParentGlobalIDs().size(); ++i)
        parents << QStringLiteral("%1:%2")
                       .arg(QString::fromLatin1(
                           version.getDisplayParentGlobalIDs().at(i).toByteArray().toHex()))
                       .arg(version.getDisplayParentNumbers().at(i).toInt());
    parents.sort();
    return parents;
}

// The file as the catalogue's read by global ids reports it.
void compareApiFileRead(CDBAPI &db, const CDBApiFileEntry &file)
{
    // A reference, so the values are bound to the prepared statement that db hands out and not to
    // a copy.
    QSqlQuery &read = db.getPreparedGetFileByGlobalIDQuery();
    read.bindValue(QStringLiteral(":sGlobalID"), file.getGlobalSpaceID());
    // The statement has three placeholders for the same global id, and each needs its own binding.
    for (const char *name : {":fGlobalID", ":fGlobalID_1", ":fGlobalID_2"})
        read.bindValue(QLatin1String(name), file.getGlobalID());
    QVERIFY(runStatement(db, read));
    QVERIFY(read.next());
    // By position: the read names the global id of the version in the space
    // folder "CurrentVersionInFSID", as the file's own column is named.
    const QStringList carried {QStringLiteral("ID"), QStringLiteral("SpaceID"), QStringLiteral("GlobalID"),
        QStringLiteral("GlobalSpaceID"), QStringLiteral("CurrentVersionGlobalID"),
        QStringLiteral("CurrentVersionInFSGlobalID"), QStringLiteral("Path"), QStringLiteral("Name"),
        QStringLiteral("CreatorID"), QStringLiteral("Created"), QStringLiteral("TrashTime"),
        QStringLiteral("Flags")};
    CDBApiFileEntry back;
    // Takes the row before the next() below moves the query off it.
    setValuesNamed(back, carried, rowValues(read, carried.size()));
    // A second row would mean that a join multiplied the file, for example by its versions.
    QVERIFY(!read.next());
    // Columns the read does not carry hold fresh defaults on both sides, so a sample in them,
    // which the read cannot know, does not count as a difference.
    compareRecords(back, onlyValues(file, carried));
}

// The file's versions as the catalogue's read by global ids reports them.
void compareApiVersionsRead(
    CDBAPI &db, const CDBApiFileEntry &file, const QList<CDBApiVersionEntry> &versions)
{
    QSqlQuery &read = db.getPreparedGetFileVersionsByGlobalIDQuery();
    read.bindValue(QStringLiteral(":sGlobalID"), file.getGlobalSpaceID());
    read.bindValue(QStringLiteral(":fGlobalID"), file.getGlobalID());
    QVERIFY(runStatement(db, read));
    // As with the file, these are the leading columns in statement order. The parent columns are
    // not among them and are fetched by name further down.
    const QStringList carried {QStringLiteral("GlobalID"), QStringLiteral("GlobalSpaceID"),
        QStringLiteral("GlobalFileID"), QStringLiteral("CreatorID"), QStringLiteral("Created"),
        QStringLiteral("TrashTime"), QStringLiteral("AddedToSpace"), QStringLiteral("Size"),
        QStringLiteral("VersionNo"), QStringLiteral("Fingerprint"), QStringLiteral("ArchiveTime"),
        QStringLiteral("Flags")};
    QList<CDBApiVersionEntry> back;
    // With the rows of writeApiRows the versions have 0, 1 and 2 parents, which makes 1 + 1 + 2 =
    // 4 rows folded into 3 records. Comparing with the last record only is enough as long as rows
    // of one version are adjacent.
    while (read.next()) {
        // One row per shown-parent edge (a version without one gives one row
        // with NULL parent columns); the rows of a version follow each other.
        if (back.isEmpty() || back.last().getGlobalID() != read.value(0).toByteArray()) {
            CDBApiVersionEntry version;
            setValuesNamed(version, carried, rowValues(read, carried.size()));
            back << version;
        }
        const QVariant parent = read.value(QStringLiteral("DisplayParentGLobalID"));
        // The parentless version still has its one row. Without this check it would gain a parent
        // with an empty id and the number 0.
        if (!parent.isNull())
            back.last().appendDisplayParent(
                parent.toByteArray(), read.value(QStringLiteral("DisplayParentVersionNo")).toInt());
    }
    // The records are matched by position, so the read has to report the versions in the order of
    // the expected list, which is the order they were written in.
    QCOMPARE(back.size(), versions.size());
    for (int i = 0; i < back.size(); ++i) {
        compareRecords(back.at(i), onlyValues(versions.at(i), carried));
        QCOMPARE(displayParents(back.at(i)), displayParents(versions.at(i)));
        // No carried column fills this value, so a record built from the row must still have it
        // unset.
        QVERIFY(!back.at(i).getIsConflicted().isValid());
    }
    // The comparison above would also pass if both sides had no parents. The merge version has to
    // show its two.
    QCOMPARE(displayParents(back.at(2)).size(), 2);
}

} // namespace

// One database serves the whole class and rows stay in it between tests. The download, delete and
// history tests expect exact row counts, so no other test may write to tbl_transferload,
// tbl_transferdelete or tbl_history.
class TestDBRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // The tests from here to converter work on records in memory and send no statement to the
    // server.
    void defaultsAreNull();
    void copiesAndClones();
    void versionRecord();
    void fileRecord();
    void versionMetaRecord();
    void apiVersionRecord();
    void historyRecords();
    void plainQueueRecords();
    void invitationType();
    void converter_data();
    void converter();

    // Qt Test calls a slot ending in _data first and then runs the slot without that ending once
    // per row it added.
    void writeAndReadBack_data();
    void writeAndReadBack();
    void namesCompareExactly_data();
    void namesCompareExactly();

    void downloadReadBack();
    void transferDeleteReadBack();
    void historyReadBack();
    void apiRecordsReadBack();

private:
    // Names in skip have no column and are neither written nor compared. Names in textBytes are
    // byte values that get valid UTF-8 instead of arbitrary bytes. The helpers return void because
    // the Qt Test macros leave a function with a plain return; results go out through references.
    template <typename Record>
    void roundTrip(
        const QString &table, const QStringList &skip, const QStringList &textBytes = QStringList());
    // One row through named placeholders (":" + column); `id` gets its ID, 0
    // when the write failed.
    void insertRow(
        const QString &table, const QStringList &columns, const QVariantList &values, unsigned int &id);
    // Rows of the same columns; `ids` gets their IDs in order while the writes succeed.
    void insertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows,
        QList<unsigned int> &ids);
    // Every value of the record but ID, as columns of the same names.
    template <typename Record>
    void insertRecord(const QString &table, const Record &record, unsigned int &id);
    // Both arguments are results: they are overwritten with the records that the reads are
    // expected to report.
    void writeApiRows(CDBApiFileEntry &file, QList<CDBApiVersionEntry> &versions);

    // Also passed to the API objects that some tests create, which open connections of their own
    // to this database.
    QString m_DataBase;
    // Starts as null because cleanupTestCase runs even when initTestCase stopped early, and
    // deleting a null pointer does nothing.
    CDBConnection *m_Connection = nullptr;
};

void TestDBRecords::initTestCase()
{
    // A failing check in this slot keeps Qt Test from running the test slots at all, so they may
    // rely on the database and the connection.
    QVERIFY(TestDatabase::useFixtureHome());
    m_DataBase = DBConnTest::dataBaseName("records");
    QVERIFY(DBConnTest::createDataBase(m_DataBase));
    m_Connection = new CDBConnection(QStringLiteral("tst_records"), m_DataBase);
    QVERIFY(m_Connection->aquireConnection());
}

void TestDBRecords::cleanupTestCase()
{
    // The connection goes first, so that it is no longer open on the database being dropped.
    delete m_Connection;
    DBConnTest::dropDataBase(m_DataBase);
}

void TestDBRecords::defaultsAreNull()
{
    // The values of a fresh record are null, while the plain getters translate that into 0, empty
    // or an invalid time. An ID of 0 can therefore stand for a record that has not been stored.
    const CDBSpaceEntry space;
    for (const QVariant &value : space.values())
        QVERIFY(value.isNull());
    QCOMPARE(space.getID(), 0u);
    QCOMPARE(space.getSpaceName(), QString());
    QCOMPARE(space.getSpaceKey(), QByteArray());
    QVERIFY(!space.getLastSuccess().isValid());
    QCOMPARE(space.debug(), QStringLiteral("CDBEntry"));
    // A null value must still know its kind: sampleOf selects by it, and writing a NULL can use it
    // as the type to bind.
    QCOMPARE(CDBUserEntry().getVariantUserName()->type(), QVariant::String);
    QCOMPARE(CDBDeviceEntry().getVariantLastOnline()->type(), QVariant::Double);
    QCOMPARE(CDBUploadEntry().getVariantPosition()->type(), QVariant::ULongLong);
}

void TestDBRecords::copiesAndClones()
{
    CDBUserEntry user;
    user.setID(7);
    user.setUserName(QStringLiteral("alice"));
    user.setVariantRegServerName(QVariant()); // NULL from a row stays null
    user.setGlobalID(QByteArray("g1"));

    // The caller owns what clone() returns, hence the unique_ptr here and around the other clones
    // and new instances.
    const std::unique_ptr<CDBUserEntry> clone(user.clone());
    QVERIFY(clone);
    QCOMPARE(clone->values(), user.values());
    QVERIFY(clone->getVariantRegServerName()->isNull());
    // Changing the clone must leave the source alone, which fails if the two share their values.
    clone->setUserName(QStringLiteral("bob"));
    QCOMPARE(user.getUserName(), QStringLiteral("alice"));

    // Through the base: the dynamic class is kept.
    const CDBEntry &base = user;
    const std::unique_ptr<CDBEntry> viaBase(base.doClone());
    QVERIFY(dynamic_cast<CDBUserEntry *>(viaBase.get()));
    // doNewInstance keeps the class but not the content: the result is a CDBUserEntry with null
    // values, although it was asked of a filled record.
    const std::unique_ptr<CDBEntry> fresh(base.doNewInstance());
    auto *empty = dynamic_cast<CDBUserEntry *>(fresh.get());
    QVERIFY(empty);
    for (const QVariant &value : empty->values())
        QVERIFY(value.isNull());

    const CDBUserEntry copy(user);
    QCOMPARE(copy.values(), user.values());
}

void TestDBRecords::versionRecord()
{
    const CDBVersionEntry fresh;
    // An unset archive size reads as -1 and not 0, which keeps it apart from a real size of 0.
    QCOMPARE(fresh.getArchiveSize(), -1);
    // Unset flags print as nothing and unset times as the converter's minimum. The single arg call
    // fills both places marked %1, so Created and AddedToSpace show the same text.
    QCOMPARE(fresh.debug(),
        QStringLiteral("Version: ID=0 GlobalID= File=0 Flags= Size=0 Number=0 Created=%1 "
                       "Creator= AddedToSpace=%1 Hash=")
            .arg(CQDateTimeConverter::minDateTime().toString(Qt::TextDate)));

    // The rows show the bits: 2 deleted, 4 compressed, 8 archived, 16 corrupted. So 20 = 4 + 16 is
    // compressed and corrupted, and 12 = 4 + 8 is compressed and archived.
    const struct
    {
        uint flags;
        bool deleted, compressed, archived, corrupted;
    } flags[] = {{4, false, true, false, false}, {20, false, true, false, true},
        {12, false, true, true, false}, {2, true, false, false, false}};
    for (const auto &row : flags) {
        CDBVersionEntry version;
        version.setFlags(row.flags);
        QCOMPARE(version.isDeleted(), row.deleted);
        QCOMPARE(version.isCompressed(), row.compressed);
        QCOMPARE(version.isArchived(), row.archived);
        QCOMPARE(version.isCorrupted(), row.corrupted);
    }

    CDBVersionEntry version;
    version.setID(3);
    // An id that looks like placeholders: a debug text built by chained arg calls would replace
    // parts of the id with later values.
    version.setGlobalID(QByteArray("%1%2"));
    version.setFileID(9);
    version.setFlags(20);
    version.setSize(1234);
    version.setVersionNo(-2);
    version.setCreated(1000.0);
    version.setCreatorID(QByteArray("dev"));
    version.setAddedToSpace(2000.0);
    version.setFingerprint(QByteArray("\xAB\x01", 2));
    // The expected text is completed with replace() because arg() would fill the lowest marker
    // first, and here %1 and %2 belong to the id itself. The fingerprint bytes AB 01 print as
    // lower-case hex.
    QCOMPARE(version.debug(),
        QStringLiteral("Version: ID=3 GlobalID=%1%2 File=9 Flags=CompressedCorrupted Size=1234 Number=-2 "
                       "Created=%3 Creator=dev AddedToSpace=%4 Hash=ab01")
            .replace(QLatin1String("%3"),
                CQDateTimeConverter::convertDoubleToQDateTime(1000).toString(Qt::TextDate))
            .replace(QLatin1String("%4"),
                CQDateTimeConverter::convertDoubleToQDateTime(2000).toString(Qt::TextDate)));
    // The stored 1000.0 are milliseconds since the epoch, which gives one second past midnight, in
    // UTC whatever the local time zone.
    QCOMPARE(version.getCreated(), QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::UTC));
    QCOMPARE(version.getCreated().timeSpec(), Qt::UTC);
}

void TestDBRecords::fileRecord()
{
    const CDBFileEntry fresh;
    QCOMPARE(fresh.getFSID(), 0ull);
    QCOMPARE(fresh.getCurrentVersionInFSID(), 0u);
    // An unset time reads as the converter's minimum, not as an invalid QDateTime as with
    // getLastSuccess of the space record.
    QCOMPARE(fresh.getCreated(), CQDateTimeConverter::minDateTime());
    const CDBFileEntry copy(fresh);
    // Copying has to keep the kind of a null value too, or the copy would lose what sampleOf and
    // typed NULLs depend on.
    QCOMPARE(copy.getVariantFSID()->type(), QVariant::ULongLong);
    QCOMPARE(copy.getVariantPermissions()->type(), QVariant::UInt);

    CDBFileEntry file;
    // The value 3 makes the file both a directory and deleted, while 4 is a separate bit that sets
    // neither.
    file.setFlags(3);
    QVERIFY(file.isDirectory());
    QVERIFY(file.isDeleted());
    file.setFlags(4);
    QVERIFY(!file.isDirectory());
    QVERIFY(!file.isDeleted());

    CDBApiFileEntry api;
    api.setName(QStringLiteral("n"));
    api.setGlobalSpaceID(QByteArray("s"));
    // The API record has three names more than the plain one. writeApiRows depends on the
    // difference when it stores the record under the column names of CDBFileEntry.
    QCOMPARE(CDBApiFileEntry::valueNames().size(), CDBFileEntry::valueNames().size() + 3);
    const CDBApiFileEntry apiCopy(api);
    QCOMPARE(apiCopy.values(), api.values());
}

void TestDBRecords::versionMetaRecord()
{
    CDBVersionMetaEntry meta;
    // This value is kept non-null: a null string set through the plain setter becomes an empty
    // one, and the null variant set below does as well.
    meta.setValue(QString());
    QCOMPARE(*meta.getVariantValue(), QVariant(QStringLiteral("")));
    QVERIFY(!meta.getVariantValue()->isNull());
    meta.setVariantValue(QVariant(QVariant::String));
    QVERIFY(!meta.getVariantValue()->isNull());
    meta.setCreated(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 250), Qt::UTC));
    // One second and 250 milliseconds after the epoch, so the fraction of the second is kept.
    QCOMPARE(meta.getCreatedMilliseconds(), 1250.0);
}

void TestDBRecords::apiVersionRecord()
{
    CDBApiVersionEntry version;
    // These values start without even a kind, unlike the typed nulls of other columns. sampleOf
    // therefore leaves such a value invalid, and writeApiRows sets the joined id itself.
    QVERIFY(!version.getVariantGlobalSpaceID()->isValid());
    QVERIFY(!version.getIsConflicted().isValid());
    QCOMPARE(version.debug().left(9), QStringLiteral("Version: "));
    version.setID(5);
    version.setGlobalFileID(QByteArray("file"));
    version.appendDisplayParent(QByteArray("p1"), 1);
    version.appendDisplayParent(QByteArray("p2"), 2);
    version.setIsConflicted(true);

    const std::unique_ptr<CDBApiVersionEntry> clone(version.clone());
    QCOMPARE(clone->getID(), 5u);
    QCOMPARE(clone->getGlobalFileID(), QByteArray("file"));
    QCOMPARE(clone->getDisplayParentGlobalIDs(), version.getDisplayParentGlobalIDs());
    // value(1) yields an invalid variant for a list that is too short, so a lost parent fails the
    // comparison instead of reading past the end.
    QCOMPARE(clone->getDisplayParentNumbers().value(1).toInt(), 2);
    QVERIFY(clone->isConflicted());
    // Cloned as a version through the version base as well.
    const CDBVersionEntry &base = version;
    // The same check one level up: cloning through CDBVersionEntry must not cut the record down to
    // its base part, which would drop the parents and the joined ids.
    const std::unique_ptr<CDBEntry> viaBase(base.doClone());
    QVERIFY(dynamic_cast<CDBApiVersionEntry *>(viaBase.get()));
}

void TestDBRecords::historyRecords()
{
    CDBHistoryEntry entry;
    QCOMPARE(entry.getID(), 0u);
    QVERIFY(entry.getMetaEntries().isEmpty());
    QVERIFY(entry.getCreationTime().isNull());
    QCOMPARE(entry.debug(), QStringLiteral("CDBEntry"));
    entry.setMsgTxt(QStringLiteral("text"));
    // The setter converts to UTC: 12:00 at an offset of 3600 seconds is 11:00, as checked below.
    entry.setCreationTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::OffsetFromUTC, 3600));
    entry.appendMetaEntry(CDBHistoryMetaEntry(QStringLiteral("n"), QStringLiteral("v")));
    QCOMPARE(entry.getCreationTime().timeSpec(), Qt::UTC);
    QCOMPARE(entry.getCreationTime().time(), QTime(11, 0));
    const std::unique_ptr<CDBHistoryEntry> clone(entry.clone());
    QCOMPARE(clone->getMsgTxt(), QStringLiteral("text"));
    QCOMPARE(clone->getMetaEntries().value(0).getValue(), QStringLiteral("v"));
}

void TestDBRecords::plainQueueRecords()
{
    CDBDownloadEntry download;
    download.setSpaceID(2);
    download.setGlobalID(QByteArray("g"));
    download.setFileName(QByteArray("f"));
    // A negative size has to survive the copy, so the field must be signed all the way through.
    download.setSize(-5);
    const std::unique_ptr<CDBDownloadEntry> clone(download.clone());
    QCOMPARE(clone->getSize(), qint64(-5));
    QCOMPARE(clone->getFileName(), QByteArray("f"));
    QVERIFY(clone->getTimeStamp().isNull());
    // Asked of a filled record, yet the space id is 0 again: newInstance gives a fresh record and
    // no copy.
    const std::unique_ptr<CDBDownloadEntry> empty(download.newInstance());
    QCOMPARE(empty->getSpaceID(), 0u);

    CDBTransferDeleteEntry remove;
    remove.setFlags(1);
    remove.setGlobalID(QByteArray("x"));
    const std::unique_ptr<CDBTransferDeleteEntry> removeClone(remove.clone());
    QCOMPARE(removeClone->getFlags(), 1u);
    QCOMPARE(removeClone->getGlobalID(), QByteArray("x"));

    // The arguments are told apart by position only. Here the fourth, 42, is the status and the
    // fifth, 5, the position; the time stamp is not passed and stays null.
    const CDBUploadEntry upload(1, 2, 3, 42, 5, 1, 7, QByteArray("p"), QByteArray("f"));
    QCOMPARE(upload.getStatus(), 42u);
    QCOMPARE(upload.getPosition(), 5ull);
    QVERIFY(upload.getVariantTimeStamp()->isNull());
}

void TestDBRecords::invitationType()
{
    CInvitationEntry invitation;
    QVERIFY(invitation.getVariantType()->isNull());
    // The setter takes a plain number and keeps it as a value of the EInvitationType kind;
    // getTypeNumber turns it back into the number 15. roundTrip makes the same step back before it
    // binds the value.
    invitation.setVariantType(QVariant(15u));
    QCOMPARE(invitation.getType(), INV_TYPE_INVITE_ENCRYPTED);
    QCOMPARE(QString::fromLatin1(invitation.getVariantType()->typeName()), QStringLiteral("EInvitationType"));
    QCOMPARE(invitation.getTypeNumber(), QVariant(15u));
    // A null number must not turn into the type numbered 0; it stays null in both directions.
    invitation.setVariantType(QVariant(QVariant::UInt));
    QVERIFY(invitation.getTypeNumber().isNull());
}

void TestDBRecords::converter_data()
{
    QTest::addColumn<double>("milliseconds");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("epoch") << 0.0 << epoch;
    QTest::newRow("one second") << 1000.0 << epoch.addMSecs(1000);
    // The fraction is cut, not rounded: 1234.9 gives 1234 milliseconds, where rounding would give
    // 1235.
    QTest::newRow("fraction dropped") << 1234.9 << epoch.addMSecs(1234);
    // Out-of-range input is limited to the ends: values below 0 give the epoch, and values beyond
    // the upper end give maxDateTime.
    QTest::newRow("negative") << -5000.0 << epoch;
    QTest::newRow("beyond the range") << 1e16 << CQDateTimeConverter::maxDateTime();
}

void TestDBRecords::converter()
{
    QFETCH(double, milliseconds);
    QFETCH(QDateTime, expected);
    const QDateTime result = CQDateTimeConverter::convertDoubleToQDateTime(milliseconds);
    QCOMPARE(result, expected);
    QCOMPARE(result.timeSpec(), Qt::UTC);
    // Only values inside the range convert back to themselves. For -5000 and 1e16 the result is a
    // limit, so the input is lost. The cast drops the fraction just as the conversion did.
    if (milliseconds >= 0 && milliseconds < 1e12)
        QCOMPARE(CQDateTimeConverter::convertQDateTimeToDouble(result), double(qint64(milliseconds)));
    QCOMPARE(CQDateTimeConverter::convertInt64ToQDateTime(quint64(1234)),
        expected.isValid() ? QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 234), Qt::UTC) : expected);
    // An invalid time converts to 0.0, the same number as the epoch itself.
    QCOMPARE(CQDateTimeConverter::convertQDateTimeToDouble(QDateTime()), 0.0);
}

// ---- through the server ------------------------------------------------------------------

template <typename Record>
void TestDBRecords::roundTrip(const QString &table, const QStringList &skip, const QStringList &textBytes)
{
    // Fills a record with samples, inserts it, selects the same columns again and loads them into
    // a second record through setValues. The two are then compared in NULL state, value and kind.
    Record record;
    const QStringList names = Record::valueNames();
    QVariantList values = record.values();
    for (int i = 0; i < values.size(); ++i) {
        const QString &name = names.at(i);
        if (name == QLatin1String("ID"))
            continue;
        // The order of the cases matters: names in textBytes get UTF-8 text as bytes, because the
        // plain byte sample is not valid text. A Type that starts out invalid gets an invitation
        // type, since sampleOf could only return an invalid value for it.
        if (textBytes.contains(name))
            values[i] = QVariant(QString::fromUtf8("t%1 \xC3\xA4").arg(i).toUtf8());
        else if (name == QLatin1String("Type") && !values.at(i).isValid())
            values[i] = CInvitationEntry::variantOf(INV_TYPE_DEPOT_CHANGED);
        else
            values[i] = sampleOf(values.at(i), i);
    }
    // One value left NULL: a NULL column reads back null.
    const QStringList columns = columnsOf<Record>(skip);
    // Taken after the skipped names are gone, so it is a column that is really written. It must
    // allow NULL in the table, which matters when a column is added at the end of a record.
    const QString nullColumn = columns.last();
    values[names.indexOf(nullColumn)] = QVariant();
    record.setValues(values);

    // The values are read back from the record instead of taken from the list above, so what
    // reaches the server is what the record made of them in setValues.
    QVariantList bound = valuesNamed(record, columns);
    const int type = columns.indexOf(QStringLiteral("Type"));
    // The enum kind is the program's own, so its number is bound instead. indexOf gives -1 for
    // records without a Type, and the test on type keeps that away from at().
    if (type >= 0 && bound.at(type).userType() == CInvitationEntry::invitationTypeMetaTypeId())
        bound[type] = CInvitationEntry::numberOf(bound.at(type));
    unsigned int id = 0;
    insertRow(table, columns, bound, id);
    // The checks in insertRow leave only insertRow. The id still being 0 is how a failed write
    // becomes visible here and ends this function too.
    QVERIFY(id > 0);

    // Table and column names are joined into the text because placeholders can stand for values
    // only. ID is put first and the rest keep their order, so position c in the row matches
    // readColumns.
    QStringList readColumns = QStringList {QStringLiteral("ID")} + columns;
    CDBQuery read(*m_Connection,
        QStringLiteral("SELECT %1 FROM %2 WHERE ID = :id").arg(readColumns.join(QLatin1Char(',')), table));
    QVERIFY2(read.isPrepared(), qPrintable(read.lastError().text()));
    read.bindValue(QStringLiteral(":id"), id);
    QVERIFY(m_Connection->executeQuery(read));
    // No next() follows: the values are read straight after this check, so it has to leave the
    // query standing on its row.
    QVERIFY(m_Connection->checkRowCount(read, CDBConnection::eExactlyOneRow));

    // Starts from fresh values, so that a skipped name such as the TimeStamp of an upload keeps
    // the default it has in an unread record.
    QVariantList row = Record().values();
    for (int c = 0; c < readColumns.size(); ++c)
        row[names.indexOf(readColumns.at(c))] = read.value(c);
    Record back;
    back.setValues(row);
    const QVariantList actual = back.values();
    // The ID is checked against the one the server gave, since the written record has none. That
    // is also why it is left out of the comparison below.
    QCOMPARE(actual.at(names.indexOf(QStringLiteral("ID"))).toUInt(), id);
    compareValues(names, actual, record.values(), skip + QStringList {QStringLiteral("ID")});
}

void TestDBRecords::insertRow(
    const QString &table, const QStringList &columns, const QVariantList &values, unsigned int &id)
{
    // Set before anything can fail, so that leaving through one of the checks below reports 0 and
    // not a value from an earlier call.
    id = 0;
    QStringList placeholders;
    // Placeholders are built in column order, so one index serves names, placeholders and values.
    // The column SpaceID, for instance, is bound as :SpaceID.
    for (const QString &column : columns)
        placeholders << QLatin1Char(':') + column;
    CDBQuery insert(*m_Connection,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))));
    QVERIFY2(insert.isPrepared(), qPrintable(insert.lastError().text()));
    for (int c = 0; c < columns.size(); ++c)
        insert.bindValue(placeholders.at(c), values.at(c));
    QVERIFY(m_Connection->executeQuery(insert));
    // Asked directly after the insert, before another statement on this connection can produce an
    // ID of its own.
    QVERIFY(m_Connection->getLastInsertID(insert, id));
}

void TestDBRecords::insertRows(const QString &table, const QStringList &columns,
    const QList<QVariantList> &rows, QList<unsigned int> &ids)
{
    ids.clear();
    for (const QVariantList &row : rows) {
        unsigned int id = 0;
        insertRow(table, columns, row, id);
        // Returns at the first failed row, which leaves ids shorter than rows. Callers have to
        // compare the size before they use at().
        QVERIFY(id > 0);
        ids << id;
    }
}

template <typename Record>
void TestDBRecords::insertRecord(const QString &table, const Record &record, unsigned int &id)
{
    // ID is left out so that the server assigns it and insertRow can report it. Naming a base
    // class as Record writes only the columns that the base class lists.
    const QStringList columns = columnsOf<Record>(QStringList {QStringLiteral("ID")});
    insertRow(table, columns, valuesNamed(record, columns), id);
}

void TestDBRecords::writeAndReadBack_data()
{
    QTest::addColumn<QString>("record");
    // The names are keys into the chain in writeAndReadBack. One without a branch there ends in
    // QFAIL, so a new record needs an entry in both places.
    for (const char *name :
        {"space", "spacemeta", "user", "usermeta", "device", "invitation", "notificationmessage", "eventin",
            "eventout", "upload", "apiconfig", "file", "version", "parentversion", "versionmeta"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestDBRecords::writeAndReadBack()
{
    QFETCH(QString, record);
    const QStringList none;
    // A chain of comparisons because the record class is a template argument and must be fixed at
    // compile time. The upload branch is the one with extra lists: its TimeStamp is not stored,
    // and two of its byte values need to be valid UTF-8.
    if (record == QLatin1String("space"))
        roundTrip<CDBSpaceEntry>(QStringLiteral("tbl_space"), none);
    else if (record == QLatin1String("spacemeta"))
        roundTrip<CDBSpaceMetaEntry>(QStringLiteral("tbl_spacemeta"), none);
    else if (record == QLatin1String("user"))
        roundTrip<CDBUserEntry>(QStringLiteral("tbl_user"), none);
    else if (record == QLatin1String("usermeta"))
        roundTrip<CDBUserMetaEntry>(QStringLiteral("tbl_usermeta"), none);
    else if (record == QLatin1String("device"))
        roundTrip<CDBDeviceEntry>(QStringLiteral("tbl_device"), none);
    else if (record == QLatin1String("invitation"))
        roundTrip<CInvitationEntry>(QStringLiteral("tbl_invitation"), none);
    else if (record == QLatin1String("notificationmessage"))
        roundTrip<CDBNotificationMessageEntry>(QStringLiteral("tbl_notificationmessage"), none);
    else if (record == QLatin1String("eventin"))
        roundTrip<CDBEventInEntry>(QStringLiteral("tbl_eventin"), none);
    else if (record == QLatin1String("eventout"))
        roundTrip<CDBEventOutEntry>(QStringLiteral("tbl_eventout"), none);
    else if (record == QLatin1String("upload"))
        roundTrip<CDBUploadEntry>(QStringLiteral("tbl_transferout"),
            QStringList {QStringLiteral("TimeStamp")},
            QStringList {QStringLiteral("ParentGlobalID"), QStringLiteral("File")});
    else if (record == QLatin1String("apiconfig"))
        roundTrip<CDBApiConfigEntry>(QStringLiteral("tbl_apiconfig"), none);
    else if (record == QLatin1String("file"))
        roundTrip<CDBFileEntry>(QStringLiteral("tbl_file"), none);
    else if (record == QLatin1String("version"))
        roundTrip<CDBVersionEntry>(QStringLiteral("tbl_version"), none);
    else if (record == QLatin1String("parentversion"))
        roundTrip<CDBParentVersionEntry>(QStringLiteral("tbl_parentversion"), none);
    else if (record == QLatin1String("versionmeta"))
        roundTrip<CDBVersionMetaEntry>(QStringLiteral("tbl_versionmeta"), none);
    else
        QFAIL("unknown record");
}

void TestDBRecords::namesCompareExactly_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("found");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("emoji") << emoji + QStringLiteral(".txt") << emoji + QStringLiteral(".txt") << true;
    // Differs from the stored name in the last byte of the character only. A collation that gives
    // characters outside the Basic Multilingual Plane one common weight would treat the two as
    // equal.
    QTest::newRow("other emoji") << emoji + QStringLiteral(".txt")
                                 << QString::fromUtf8("\xF0\x9F\x98\x81.txt") << false;
    // This row and the next two fail under looser collations: those that ignore case, pad with
    // blanks before comparing, or fold accents.
    QTest::newRow("case") << QStringLiteral("Name") << QStringLiteral("name") << false;
    QTest::newRow("trailing blank") << QStringLiteral("a") << QStringLiteral("a ") << false;
    QTest::newRow("accent") << QString::fromUtf8("\xC3\xA4") << QStringLiteral("a") << false;
    QTest::newRow("musical symbol") << QString::fromUtf8("\xF0\x9D\x84\x9E")
                                    << QString::fromUtf8("\xF0\x9D\x84\x9E") << true;
}

void TestDBRecords::namesCompareExactly()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, found);
    // Static, so it keeps counting over the data rows: the six rows use spaces 1001 to 1006. Rows
    // stored by earlier runs of this slot stay in the table and would otherwise be found as well.
    static uint space = 1000;
    ++space;
    CDBFileEntry file;
    file.setSpaceID(space);
    file.setName(stored);
    file.setPath(QStringLiteral("/") + stored + QStringLiteral("/"));
    CDBQuery insert(*m_Connection,
        QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path) VALUES (:fSpaceID, :fName, :fPath)"));
    // The variants come from the record, so the test covers what its setters keep and not only the
    // raw strings.
    insert.bindValue(QStringLiteral(":fSpaceID"), *file.getVariantSpaceID());
    insert.bindValue(QStringLiteral(":fName"), *file.getVariantName());
    insert.bindValue(QStringLiteral(":fPath"), *file.getVariantPath());
    QVERIFY(m_Connection->executeQuery(insert));

    // Name and Path must both match, and both are built from the same text. A single column that
    // compares exactly is enough to reject a wrong name.
    CDBQuery select(*m_Connection,
        QStringLiteral(
            "SELECT Name, Path FROM tbl_file WHERE SpaceID = :fSpaceID AND Name = :fName AND Path = :fPath"));
    select.bindValue(QStringLiteral(":fSpaceID"), space);
    select.bindValue(QStringLiteral(":fName"), asked);
    select.bindValue(QStringLiteral(":fPath"), QStringLiteral("/") + asked + QStringLiteral("/"));
    QVERIFY(m_Connection->executeQuery(select));
    // With no matching row the check gives false, which is the expected result for the rows where
    // found is false.
    QCOMPARE(m_Connection->checkRowCount(select, CDBConnection::eExactlyOneRow), found);
    // Only in this case is there a row whose value can be read.
    if (found) {
        CDBFileEntry back;
        back.setVariantName(select.value(0));
        QCOMPARE(back.getName(), stored);
    }
}

// ---- records the catalogue's reads fill --------------------------------------------------

void TestDBRecords::downloadReadBack()
{
    // The text columns are kept as their UTF-8 bytes.
    CDBDownloadEntry full;
    // Above the signed 32-bit range, as the size below is above the unsigned one of 4294967295.
    full.setSpaceID(4000000001u);
    full.setGlobalID(QString::fromUtf8("g \xF0\x9F\x98\x80 '\\ \xC3\xA4").toUtf8());
    full.setPriority(1);
    full.setFileName(QString::fromUtf8("/d\xC3\xA4/\xF0\x9D\x84\x9E '\\.bin").toUtf8());
    full.setSize(5000000000ll);
    // NULL columns read back as null arrays and 0.
    CDBDownloadEntry nulls;
    nulls.setSpaceID(4000000001u);
    // The higher priority number puts this record second in the read, and the comparisons at the
    // end rely on that order.
    nulls.setPriority(2);

    const QString table = QStringLiteral("tbl_transferload");
    const QStringList columns {QStringLiteral("SpaceID"), QStringLiteral("GlobalID"),
        QStringLiteral("Priority"), QStringLiteral("FileName"), QStringLiteral("Size")};
    QList<unsigned int> ids;
    // The texts are bound as strings and not as the bytes the record keeps. The missing ones are
    // typed null variants, as the plain getters would give 0 for the size.
    insertRows(table, columns,
        {{full.getSpaceID(), QString::fromUtf8(full.getGlobalID()), full.getPriority(),
             QString::fromUtf8(full.getFileName()), full.getSize()},
            {nulls.getSpaceID(), QVariant(QVariant::String), nulls.getPriority(), QVariant(QVariant::String),
                QVariant(QVariant::LongLong)}},
        ids);
    QCOMPARE(ids.size(), 2);
    full.setID(ids.at(0));
    nulls.setID(ids.at(1));

    // The queue's read, in the order of Priority and ID.
    CDBAPI db(QStringLiteral("tst_records_downloads"), m_DataBase);
    // The API object has a connection name of its own and reads from the same database what
    // m_Connection wrote.
    QSqlQuery &all = db.getPreparedGetAllDownloads();
    QVERIFY(runStatement(db, all));
    QList<CDBDownloadEntry> back;
    while (all.next()) {
        CDBDownloadEntry download;
        download.setSpaceID(all.value(0).toUInt());
        // Goes through textOf so that a NULL column ends as a null array, which compareBytes tells
        // apart from an empty one.
        download.setGlobalID(textOf(all.value(1)).toUtf8());
        download.setFileName(textOf(all.value(2)).toUtf8());
        download.setSize(all.value(3).toLongLong());
        back << download;
    }
    QCOMPARE(back.size(), 2);
    // That read orders by Priority and ID without reporting them.
    CDBQuery order(
        *m_Connection, QStringLiteral("SELECT ID, Priority FROM %1 ORDER BY Priority, ID").arg(table));
    QVERIFY(m_Connection->executeQuery(order));
    // Both reads are walked in step, matching rows by position. This needs the same order in both
    // statements and no foreign rows in the table.
    for (CDBDownloadEntry &download : back) {
        QVERIFY(order.next());
        download.setID(order.value(0).toUInt());
        download.setPriority(order.value(1).toUInt());
    }
    compareDownload(back.at(0), full);
    compareDownload(back.at(1), nulls);
}

void TestDBRecords::transferDeleteReadBack()
{
    // Created is kept in UTC; DATETIME keeps whole seconds.
    CDBTransferDeleteEntry full;
    full.setSpaceID(4000000002u);
    full.setCreated(QDateTime(QDate(2021, 3, 4), QTime(6, 7, 8), Qt::OffsetFromUTC, 3600));
    full.setGlobalID(QByteArray("\x00\xff'\\", 4) + QString::fromUtf8(" \xF0\x9F\x98\x80").toUtf8());
    full.setStatus(4000000003u);
    full.setFlags(1);
    // The setter has already moved 06:07:08 at one hour east to 05:07:08 UTC, so the expected
    // record holds the time in the form the read gives back.
    QCOMPARE(full.getCreated(), QDateTime(QDate(2021, 3, 4), QTime(5, 7, 8), Qt::UTC));
    CDBTransferDeleteEntry nulls;
    nulls.setSpaceID(4000000002u);

    const QString table = QStringLiteral("tbl_transferdelete");
    const QStringList columns {QStringLiteral("SpaceID"), QStringLiteral("Created"),
        QStringLiteral("GlobalID"), QStringLiteral("Status"), QStringLiteral("Flags")};
    QList<unsigned int> ids;
    // For the second row typed null variants are bound instead of the getters' results, which
    // would store zeros where NULL is wanted.
    insertRows(table, columns,
        {{full.getSpaceID(), CQDateTimeConverter::toDataBaseDateTime(full.getCreated()), full.getGlobalID(),
             full.getStatus(), full.getFlags()},
            {nulls.getSpaceID(), QVariant(QVariant::DateTime), QVariant(QVariant::ByteArray),
                QVariant(QVariant::UInt), QVariant(QVariant::UInt)}},
        ids);
    QCOMPARE(ids.size(), 2);
    full.setID(ids.at(0));
    nulls.setID(ids.at(1));
    // The program's own insert leaves Created to the column's default.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    unsigned int id = 0;
    // mid(2) leaves out SpaceID and Created, so the three values belong to GlobalID, Status and
    // Flags.
    insertRow(table, columns.mid(2), {QByteArray("dflt"), 0u, 0u}, id);
    QVERIFY(id > 0);
    const unsigned int defaulted = id;

    CDBAPI db(QStringLiteral("tst_records_deletes"), m_DataBase);
    QSqlQuery &all = db.getPreparedTransferDeleteTable();
    QVERIFY(runStatement(db, all));
    // Keyed by ID, so the test does not depend on the order of the rows. value() returns a fresh
    // record for a missing key, and its ID of 0 then fails the comparison.
    QMap<unsigned int, CDBTransferDeleteEntry> back;
    while (all.next()) {
        CDBTransferDeleteEntry entry;
        entry.setID(all.value(0).toUInt());
        entry.setSpaceID(all.value(1).toUInt());
        entry.setCreated(CQDateTimeConverter::fromDataBaseDateTime(all.value(2)));
        entry.setGlobalID(all.value(3).toByteArray());
        entry.setStatus(all.value(4).toUInt());
        entry.setFlags(all.value(5).toUInt());
        back.insert(entry.getID(), entry);
    }
    // The two records written above and the one whose Created came from the default.
    QCOMPARE(back.size(), 3);
    compareTransferDelete(back.value(full.getID()), full);
    compareTransferDelete(back.value(nulls.getID()), nulls);
    const QDateTime created = back.value(defaulted).getCreated();
    QCOMPARE(created.timeSpec(), Qt::UTC);
    QVERIFY2(created >= before && created <= QDateTime::currentDateTimeUtc().addSecs(60),
        qPrintable(created.toString(Qt::ISODate)));
}

void TestDBRecords::historyReadBack()
{
    // The rows the history list joins: the space's local name and the member
    // owning the creator device.
    const QString creator = QString::fromUtf8("dev \xF0\x9F\x98\x80 '\\");
    // The rows build on each other: the device needs the user's ID, and the history entry names
    // the device by its global id.
    unsigned int spaceID = 0, userID = 0, deviceID = 0;
    insertRow(QStringLiteral("tbl_space"), {QStringLiteral("LocalName")},
        {QString::fromUtf8("Raum \xF0\x9D\x84\x9E \xC3\xA4")}, spaceID);
    insertRow(QStringLiteral("tbl_user"), {QStringLiteral("UserName")},
        {QString::fromUtf8("J\xC3\xBCrgen \xF0\x9F\x98\x80")}, userID);
    insertRow(QStringLiteral("tbl_device"), {QStringLiteral("UserID"), QStringLiteral("GlobalID")},
        {userID, creator.toUtf8()}, deviceID);
    QVERIFY(spaceID > 0 && userID > 0 && deviceID > 0);

    CDBHistoryEntry full;
    full.setSpaceID(spaceID);
    // LocalName and UserName are not written with the history row. They repeat the texts stored
    // for the space and the user, which the list has to find through its joins.
    full.setLocalName(QString::fromUtf8("Raum \xF0\x9D\x84\x9E \xC3\xA4"));
    full.setCreatorID(creator);
    full.setUserName(QString::fromUtf8("J\xC3\xBCrgen \xF0\x9F\x98\x80"));
    full.setType(4000000004u);
    // The 89 milliseconds can be expected back because the time is stored as a number of
    // milliseconds, not as a DATETIME.
    full.setCreationTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
    full.setFlags(9);
    full.setFileID(4000000005u);
    full.setVersionID(4000000006u);
    full.setMsgTxt(QString::fromUtf8("Text \xF0\x9F\x98\x80 '\\ \xC3\xA4"));
    full.appendMetaEntry(CDBHistoryMetaEntry(
        QString::fromUtf8("Name \xF0\x9F\x98\x80"), QString::fromUtf8("Wert \xF0\x9D\x84\x9E '\\")));
    // An empty value and a missing one are stored side by side, so the read has to keep the two
    // apart.
    full.appendMetaEntry(CDBHistoryMetaEntry(QStringLiteral("Empty"), QStringLiteral("")));
    full.appendMetaEntry(CDBHistoryMetaEntry(QStringLiteral("Null"), QString()));
    // Without a file, a space row, a known creator or a text: the NULL
    // columns read back as 0 and null strings.
    CDBHistoryEntry bare;
    bare.setSpaceID(4000000007u);
    bare.setType(1);
    // Less than a second later than the other entry, which is what makes this one come first in a
    // list with the newest at the top.
    bare.setCreationTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::UTC));
    bare.setFlags(8);

    // The getters report an unset id as 0. Binding that would store a 0, so it is turned back into
    // a NULL of the right kind.
    const auto idOrNull = [](uint id) { return id != 0 ? QVariant(id) : QVariant(QVariant::UInt); };
    // Pointers, so that setID below changes the expected records themselves and not copies.
    for (CDBHistoryEntry *entry : {&full, &bare}) {
        unsigned int id = 0;
        insertRow(QStringLiteral("tbl_history"),
            {QStringLiteral("SpaceID"), QStringLiteral("CreatorID"), QStringLiteral("Type"),
                QStringLiteral("CreationTime"), QStringLiteral("Flags"), QStringLiteral("FileID"),
                QStringLiteral("VersionID")},
            {entry->getSpaceID(),
                entry->getCreatorID().isNull() ? QVariant(QVariant::ByteArray)
                                               : QVariant(entry->getCreatorID().toUtf8()),
                entry->getType(), CQDateTimeConverter::convertQDateTimeToDouble(entry->getCreationTime()),
                entry->getFlags(), idOrNull(entry->getFileID()), idOrNull(entry->getVersionID())},
            id);
        QVERIFY(id > 0);
        entry->setID(id);
        // The message text is a meta row of its own.
        const QList<CDBHistoryMetaEntry> metas
            = QList<CDBHistoryMetaEntry> {CDBHistoryMetaEntry(QStringLiteral("MsgTxt"), entry->getMsgTxt())}
            + entry->getMetaEntries();
        // The full entry writes 1 + 3 = 4 meta rows. The bare one writes a single row whose Value
        // is NULL, as it has no text.
        for (const CDBHistoryMetaEntry &meta : metas) {
            unsigned int metaID = 0;
            insertRow(QStringLiteral("tbl_historymeta"),
                {QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("HistoryID"),
                    QStringLiteral("SpaceID")},
                {meta.getName(),
                    meta.getValue().isNull() ? QVariant(QVariant::String) : QVariant(meta.getValue()), id,
                    entry->getSpaceID()},
                metaID);
            QVERIFY(metaID > 0);
        }
    }

    // The history's list, newest first, then each entry's other meta rows.
    CDBHistoryAPI history(QStringLiteral("tst_records_history"), m_DataBase);
    QSqlQuery &list = history.getPreparedSelectHistory(100);
    QVERIFY(runStatement(history, list));
    QList<CDBHistoryEntry> back;
    // Read by name, with the names the list gives: the flags are called hFlags, and the message
    // text arrives as Value from its meta row.
    while (list.next()) {
        CDBHistoryEntry entry;
        entry.setID(list.value(QStringLiteral("ID")).toUInt());
        entry.setSpaceID(list.value(QStringLiteral("SpaceID")).toUInt());
        entry.setLocalName(textOf(list.value(QStringLiteral("LocalName"))));
        entry.setCreatorID(textOf(list.value(QStringLiteral("CreatorID"))));
        entry.setUserName(textOf(list.value(QStringLiteral("UserName"))));
        entry.setType(list.value(QStringLiteral("Type")).toUInt());
        entry.setCreationTime(CQDateTimeConverter::convertDoubleToQDateTime(
            list.value(QStringLiteral("CreationTime")).toDouble()));
        entry.setFlags(list.value(QStringLiteral("hFlags")).toUInt());
        entry.setFileID(list.value(QStringLiteral("FileID")).toUInt());
        entry.setVersionID(list.value(QStringLiteral("VersionID")).toUInt());
        entry.setMsgTxt(textOf(list.value(QStringLiteral("Value"))));
        back << entry;
    }
    QCOMPARE(back.size(), 2);
    QSqlQuery &metas = history.getPreparedSelectHistoryMeta();
    // One prepared statement is bound again for each entry. The loop works on references, so the
    // meta entries land in the records compared below.
    for (CDBHistoryEntry &entry : back) {
        metas.bindValue(QStringLiteral(":hID"), entry.getID());
        QVERIFY(runStatement(history, metas));
        // MsgTxt must not turn up here: the expected records hold three meta entries and none, so
        // an extra row fails the size check in compareHistory.
        while (metas.next())
            entry.appendMetaEntry(CDBHistoryMetaEntry(textOf(metas.value(0)), textOf(metas.value(1))));
    }
    // Newest first, so the bare entry, created at 05:06:08, precedes the full one of 05:06:07.089.
    compareHistory(back.at(0), bare);
    compareHistory(back.at(1), full);
}

// A space with one file of three versions: the second shows the first as its
// parent, the third (a merge, numbered negative) both. The records come back as
// the socket-API reads should report them, joined global ids included.
void TestDBRecords::writeApiRows(CDBApiFileEntry &file, QList<CDBApiVersionEntry> &versions)
{
    const QByteArray spaceGlobalID("api space \xF0\x9F\x98\x80");
    unsigned int spaceID = 0;
    insertRow(QStringLiteral("tbl_space"), {QStringLiteral("GlobalID")}, {spaceGlobalID}, spaceID);
    QVERIFY(spaceID > 0);

    // Samples fill the columns this test does not care about. Ids that refer to other rows are
    // replaced by real ones below, since the reads join on them.
    file = sampleRecord<CDBApiFileEntry>();
    file.setSpaceID(spaceID);
    file.setGlobalID(QByteArrayLiteral("api file \xF0\x9F\x98\x80"));
    file.setFlags(4);
    file.setVariantTrashTime(QVariant());
    // Set once the versions exist.
    file.setVariantCurrentVersionID(QVariant());
    // The version ids cannot be known yet: a version row needs the file's ID, and the file row
    // names its versions. The UPDATE at the end closes the circle.
    file.setVariantCurrentVersionInFSID(QVariant());
    unsigned int fileID = 0;
    // Naming CDBFileEntry limits the insert to the columns of the plain record. The API record
    // also has joined ids, which tbl_file does not store under those names.
    insertRecord<CDBFileEntry>(QStringLiteral("tbl_file"), file, fileID);
    QVERIFY(fileID > 0);
    file.setID(fileID);
    file.setGlobalSpaceID(spaceGlobalID);

    versions.clear();
    for (int n = 1; n <= 3; ++n) {
        CDBApiVersionEntry version = sampleRecord<CDBApiVersionEntry>();
        version.setSpaceID(spaceID);
        version.setFileID(fileID);
        // The ids have to differ, because compareApiVersionsRead starts a new version when the
        // global id of the row changes.
        version.setGlobalID("api version " + QByteArray::number(n) + " \xF0\x9F\x98\x80");
        // Gives the numbers 1, 2 and -3. The flags on the next line are 4, 4 and 20, so the third
        // version is also marked corrupted.
        version.setVersionNo(n == 3 ? -n : n);
        version.setFlags(n == 3 ? 20 : 4);
        version.setSize(5000000000ll + n);
        // Only the first version has no trash time; the others keep a sample, so the read is
        // checked with NULL and with a value.
        if (n == 1)
            version.setVariantTrashTime(QVariant());
        unsigned int versionID = 0;
        insertRecord<CDBVersionEntry>(QStringLiteral("tbl_version"), version, versionID);
        QVERIFY(versionID > 0);
        version.setID(versionID);
        version.setGlobalSpaceID(spaceGlobalID);
        version.setGlobalFileID(file.getGlobalID());
        versions << version;
    }
    // Pairs of list positions counted from 0, child first: {2, 1} makes the second version a
    // parent of the third.
    const QPair<int, int> edges[] = {{1, 0}, {2, 0}, {2, 1}};
    for (const auto &edge : edges) {
        // A copy, so it stays usable when versions is changed through the non-const index below.
        const CDBApiVersionEntry parent = versions.at(edge.second);
        unsigned int edgeID = 0;
        insertRow(QStringLiteral("tbl_parentversion"),
            {QStringLiteral("SpaceID"), QStringLiteral("FileID"), QStringLiteral("VersionID"),
                QStringLiteral("ParentID"), QStringLiteral("Flags"), QStringLiteral("DisplayParentID")},
            {spaceID, fileID, versions.at(edge.first).getID(), parent.getID(), 0u, parent.getID()}, edgeID);
        QVERIFY(edgeID > 0);
        // Keeps the expected record in step with the edge just stored. The order of the parents
        // does not matter, as displayParents sorts them.
        versions[edge.first].appendDisplayParent(parent.getGlobalID(), parent.getVersionNo());
    }

    // The third version is the current one, the second is in the space folder.
    file.setCurrentVersionID(versions.at(2).getID());
    file.setCurrentVersionGlobalID(versions.at(2).getGlobalID());
    file.setCurrentVersionInFSID(versions.at(1).getID());
    file.setCurrentVersionInFSGlobalID(versions.at(1).getGlobalID());
    CDBQuery update(*m_Connection,
        QStringLiteral("UPDATE tbl_file SET CurrentVersionID = :fCurrentVersionID, "
                       "CurrentVersionInFSID = :fCurrentVersionInFSID WHERE ID = :fID"));
    update.bindValue(QStringLiteral(":fCurrentVersionID"), *file.getVariantCurrentVersionID());
    update.bindValue(QStringLiteral(":fCurrentVersionInFSID"), *file.getVariantCurrentVersionInFSID());
    update.bindValue(QStringLiteral(":fID"), fileID);
    QVERIFY(m_Connection->executeQuery(update));
    // An UPDATE that matches no row is no error in SQL, so the number of changed rows is checked
    // as well.
    QVERIFY(m_Connection->checkRowsAffected(update, CDBConnection::eExactlyOneRow));
}

void TestDBRecords::apiRecordsReadBack()
{
    CDBApiFileEntry file;
    QList<CDBApiVersionEntry> versions;
    writeApiRows(file, versions);
    // A failed check inside writeApiRows returns only from there. Going on would compare against a
    // list of versions that may be incomplete.
    if (QTest::currentTestFailed())
        return;
    // Handed to the comparison helpers as a CDBAPI, which is where the two prepared reads are
    // declared for them.
    CDBSpaceModelAPI model(QStringLiteral("tst_records_api"), m_DataBase);
    compareApiFileRead(model, file);
    compareApiVersionsRead(model, file, versions);
}

// Provides main() without a GUI application, as the test needs none. The include after it brings
// in the moc output that a Q_OBJECT class defined in a source file requires.
QTEST_GUILESS_MAIN(TestDBRecords)
#include "tst_dbrecords.moc"
