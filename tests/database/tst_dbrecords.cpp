// Row records: defaults, copies, clones, descriptions, flag tests, the time
// conversions, and every record written to its table and read back.
#include "DBConnTestSupport.h"
#include "dbapi/CDBApiConfigEntry.h"
#include "dbapi/CDBApiFileEntry.h"
#include "dbapi/CDBApiVersionEntry.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBDeviceEntry.h"
#include "dbapi/CDBDownloadEntry.h"
#include "dbapi/CDBEventInEntry.h"
#include "dbapi/CDBEventOutEntry.h"
#include "dbapi/CDBHistoryEntry.h"
#include "dbapi/CDBNotificationMessageEntry.h"
#include "dbapi/CDBParentVersionEntry.h"
#include "dbapi/CDBQuery.h"
#include "dbapi/CDBSpaceEntry.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "dbapi/CDBTransferDeleteEntry.h"
#include "dbapi/CDBUploadEntry.h"
#include "dbapi/CDBUserEntry.h"
#include "dbapi/CDBUserMetaEntry.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "dbapi/CInvitationEntry.h"
#include "dbapi/CQDateTimeConverter.h"

#include <QtTest>

#include <memory>

namespace {

// Test values of a kind: distinct per value number, including characters
// outside the Basic Multilingual Plane.
QVariant sampleOf(const QVariant &stored, int n)
{
    switch (stored.userType()) {
    case QMetaType::UInt:
        return QVariant(uint(4000000000u + n));
    case QMetaType::Int:
        return QVariant(-1000 - n);
    case QMetaType::ULongLong:
        return QVariant(qulonglong(18000000000000000000ull + n));
    case QMetaType::LongLong:
        return QVariant(qlonglong(-9000000000000ll - n));
    case QMetaType::QString:
        return QVariant(QString::fromUtf8("v%1 \xF0\x9F\x98\x80 '\\ \xC3\xA4").arg(n));
    case QMetaType::QByteArray:
        return QVariant(QByteArray("\x00\xff'\\", 4) + QByteArray::number(n));
    case QMetaType::Double:
        return QVariant(1600000000123.0 + n);
    case QMetaType::QDateTime:
        return QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6, n % 60), Qt::UTC));
    default:
        return QVariant();
    }
}

template <typename Record>
QStringList columnsOf(const QStringList &skip)
{
    QStringList names = Record::valueNames();
    for (const QString &name : skip)
        names.removeAll(name);
    return names;
}

} // namespace

class TestDBRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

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

    void writeAndReadBack_data();
    void writeAndReadBack();
    void namesCompareExactly_data();
    void namesCompareExactly();

private:
    template <typename Record>
    void roundTrip(const QString &table, const QStringList &skip, const QStringList &textBytes = QStringList());

    QString m_DataBase;
    CDBConnection *m_Connection = nullptr;
};

void TestDBRecords::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_DataBase = DBConnTest::dataBaseName("records");
    QVERIFY(DBConnTest::createDataBase(m_DataBase));
    m_Connection = new CDBConnection(QStringLiteral("tst_records"), m_DataBase);
    QVERIFY(m_Connection->aquireConnection());
}

void TestDBRecords::cleanupTestCase()
{
    delete m_Connection;
    DBConnTest::dropDataBase(m_DataBase);
}

void TestDBRecords::defaultsAreNull()
{
    const CDBSpaceEntry space;
    for (const QVariant &value : space.values())
        QVERIFY(value.isNull());
    QCOMPARE(space.getID(), 0u);
    QCOMPARE(space.getSpaceName(), QString());
    QCOMPARE(space.getSpaceKey(), QByteArray());
    QVERIFY(!space.getLastSuccess().isValid());
    QCOMPARE(space.debug(), QStringLiteral("CDBEntry"));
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

    const std::unique_ptr<CDBUserEntry> clone(user.clone());
    QVERIFY(clone);
    QCOMPARE(clone->values(), user.values());
    QVERIFY(clone->getVariantRegServerName()->isNull());
    clone->setUserName(QStringLiteral("bob"));
    QCOMPARE(user.getUserName(), QStringLiteral("alice"));

    // Through the base: the dynamic class is kept.
    const CDBEntry &base = user;
    const std::unique_ptr<CDBEntry> viaBase(base.doClone());
    QVERIFY(dynamic_cast<CDBUserEntry *>(viaBase.get()));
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
    QCOMPARE(fresh.getArchiveSize(), -1);
    QCOMPARE(fresh.debug(), QStringLiteral("Version: ID=0 GlobalID= File=0 Flags= Size=0 Number=0 Created=%1 "
                                           "Creator= AddedToSpace=%1 Hash=")
                                .arg(CQDateTimeConverter::minDateTime().toString(Qt::TextDate)));

    const struct {
        uint flags;
        bool deleted, compressed, archived, corrupted;
    } flags[] = {{4, false, true, false, false}, {20, false, true, false, true}, {12, false, true, true, false},
                 {2, true, false, false, false}};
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
    version.setGlobalID(QByteArray("%1%2"));
    version.setFileID(9);
    version.setFlags(20);
    version.setSize(1234);
    version.setVersionNo(-2);
    version.setCreated(1000.0);
    version.setCreatorID(QByteArray("dev"));
    version.setAddedToSpace(2000.0);
    version.setFingerprint(QByteArray("\xAB\x01", 2));
    QCOMPARE(version.debug(),
             QStringLiteral("Version: ID=3 GlobalID=%1%2 File=9 Flags=CompressedCorrupted Size=1234 Number=-2 "
                            "Created=%3 Creator=dev AddedToSpace=%4 Hash=ab01")
                 .replace(QLatin1String("%3"), CQDateTimeConverter::convertDoubleToQDateTime(1000).toString(Qt::TextDate))
                 .replace(QLatin1String("%4"), CQDateTimeConverter::convertDoubleToQDateTime(2000).toString(Qt::TextDate)));
    QCOMPARE(version.getCreated(), QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::UTC));
    QCOMPARE(version.getCreated().timeSpec(), Qt::UTC);
}

void TestDBRecords::fileRecord()
{
    const CDBFileEntry fresh;
    QCOMPARE(fresh.getFSID(), 0ull);
    QCOMPARE(fresh.getCurrentVersionInFSID(), 0u);
    QCOMPARE(fresh.getCreated(), CQDateTimeConverter::minDateTime());
    const CDBFileEntry copy(fresh);
    QCOMPARE(copy.getVariantFSID()->type(), QVariant::ULongLong);
    QCOMPARE(copy.getVariantPermissions()->type(), QVariant::UInt);

    CDBFileEntry file;
    file.setFlags(3);
    QVERIFY(file.isDirectory());
    QVERIFY(file.isDeleted());
    file.setFlags(4);
    QVERIFY(!file.isDirectory());
    QVERIFY(!file.isDeleted());

    CDBApiFileEntry api;
    api.setName(QStringLiteral("n"));
    api.setGlobalSpaceID(QByteArray("s"));
    QCOMPARE(CDBApiFileEntry::valueNames().size(), CDBFileEntry::valueNames().size() + 3);
    const CDBApiFileEntry apiCopy(api);
    QCOMPARE(apiCopy.values(), api.values());
}

void TestDBRecords::versionMetaRecord()
{
    CDBVersionMetaEntry meta;
    meta.setValue(QString());
    QCOMPARE(*meta.getVariantValue(), QVariant(QStringLiteral("")));
    QVERIFY(!meta.getVariantValue()->isNull());
    meta.setVariantValue(QVariant(QVariant::String));
    QVERIFY(!meta.getVariantValue()->isNull());
    meta.setCreated(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 250), Qt::UTC));
    QCOMPARE(meta.getCreatedMilliseconds(), 1250.0);
}

void TestDBRecords::apiVersionRecord()
{
    CDBApiVersionEntry version;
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
    QCOMPARE(clone->getDisplayParentNumbers().value(1).toInt(), 2);
    QVERIFY(clone->isConflicted());
    // Cloned as a version through the version base as well.
    const CDBVersionEntry &base = version;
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
    download.setSize(-5);
    const std::unique_ptr<CDBDownloadEntry> clone(download.clone());
    QCOMPARE(clone->getSize(), qint64(-5));
    QCOMPARE(clone->getFileName(), QByteArray("f"));
    QVERIFY(clone->getTimeStamp().isNull());
    const std::unique_ptr<CDBDownloadEntry> empty(download.newInstance());
    QCOMPARE(empty->getSpaceID(), 0u);

    CDBTransferDeleteEntry remove;
    remove.setFlags(1);
    remove.setGlobalID(QByteArray("x"));
    const std::unique_ptr<CDBTransferDeleteEntry> removeClone(remove.clone());
    QCOMPARE(removeClone->getFlags(), 1u);
    QCOMPARE(removeClone->getGlobalID(), QByteArray("x"));

    const CDBUploadEntry upload(1, 2, 3, 42, 5, 1, 7, QByteArray("p"), QByteArray("f"));
    QCOMPARE(upload.getStatus(), 42u);
    QCOMPARE(upload.getPosition(), 5ull);
    QVERIFY(upload.getVariantTimeStamp()->isNull());
}

void TestDBRecords::invitationType()
{
    CInvitationEntry invitation;
    QVERIFY(invitation.getVariantType()->isNull());
    invitation.setVariantType(QVariant(15u));
    QCOMPARE(invitation.getType(), INV_TYPE_INVITE_ENCRYPTED);
    QCOMPARE(QString::fromLatin1(invitation.getVariantType()->typeName()), QStringLiteral("EInvitationType"));
    QCOMPARE(invitation.getTypeNumber(), QVariant(15u));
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
    QTest::newRow("fraction dropped") << 1234.9 << epoch.addMSecs(1234);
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
    if (milliseconds >= 0 && milliseconds < 1e12)
        QCOMPARE(CQDateTimeConverter::convertQDateTimeToDouble(result), double(qint64(milliseconds)));
    QCOMPARE(CQDateTimeConverter::convertInt64ToQDateTime(quint64(1234)), expected.isValid() ? QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 234), Qt::UTC) : expected);
    QCOMPARE(CQDateTimeConverter::convertQDateTimeToDouble(QDateTime()), 0.0);
}

// ---- through the server ------------------------------------------------------------------

template <typename Record>
void TestDBRecords::roundTrip(const QString &table, const QStringList &skip, const QStringList &textBytes)
{
    Record record;
    const QStringList names = Record::valueNames();
    QVariantList values = record.values();
    for (int i = 0; i < values.size(); ++i) {
        const QString &name = names.at(i);
        if (name == QLatin1String("ID"))
            continue;
        if (textBytes.contains(name))
            values[i] = QVariant(QString::fromUtf8("t%1 \xC3\xA4").arg(i).toUtf8());
        else if (name == QLatin1String("Type") && !values.at(i).isValid())
            values[i] = CInvitationEntry::variantOf(INV_TYPE_DEPOT_CHANGED);
        else
            values[i] = sampleOf(values.at(i), i);
    }
    // One value left NULL: a NULL column reads back null.
    const QStringList columns = columnsOf<Record>(skip);
    const QString nullColumn = columns.last();
    values[names.indexOf(nullColumn)] = QVariant();
    record.setValues(values);

    QStringList placeholders;
    for (const QString &column : columns)
        placeholders << QLatin1Char(':') + column;
    CDBQuery insert(*m_Connection, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))));
    QVERIFY2(insert.isPrepared(), qPrintable(insert.lastError().text()));
    const QVariantList stored = record.values();
    for (const QString &column : columns) {
        QVariant value = stored.at(names.indexOf(column));
        if (column == QLatin1String("Type") && value.userType() == CInvitationEntry::invitationTypeMetaTypeId())
            value = CInvitationEntry::numberOf(value);
        insert.bindValue(QLatin1Char(':') + column, value);
    }
    QVERIFY(m_Connection->executeQuery(insert));
    unsigned int id = 0;
    QVERIFY(m_Connection->getLastInsertID(insert, id));
    QVERIFY(id > 0);

    QStringList readColumns = QStringList{QStringLiteral("ID")} + columns;
    CDBQuery read(*m_Connection, QStringLiteral("SELECT %1 FROM %2 WHERE ID = :id").arg(readColumns.join(QLatin1Char(',')), table));
    QVERIFY2(read.isPrepared(), qPrintable(read.lastError().text()));
    read.bindValue(QStringLiteral(":id"), id);
    QVERIFY(m_Connection->executeQuery(read));
    QVERIFY(m_Connection->checkRowCount(read, CDBConnection::eExactlyOneRow));

    QVariantList row = Record().values();
    for (int c = 0; c < readColumns.size(); ++c)
        row[names.indexOf(readColumns.at(c))] = read.value(c);
    Record back;
    back.setValues(row);
    const QVariantList expected = record.values();
    const QVariantList actual = back.values();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name == QLatin1String("ID")) {
            QCOMPARE(actual.at(i).toUInt(), id);
            continue;
        }
        if (skip.contains(name))
            continue;
        QVERIFY2(actual.at(i).isNull() == expected.at(i).isNull(), qPrintable(name));
        QVERIFY2(actual.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(name, actual.at(i).toString(), expected.at(i).toString())));
        QCOMPARE(actual.at(i).userType(), expected.at(i).userType());
    }
}

void TestDBRecords::writeAndReadBack_data()
{
    QTest::addColumn<QString>("record");
    for (const char *name : {"space", "spacemeta", "user", "usermeta", "device", "invitation", "notificationmessage",
                             "eventin", "eventout", "upload", "apiconfig", "file", "version", "parentversion",
                             "versionmeta"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestDBRecords::writeAndReadBack()
{
    QFETCH(QString, record);
    const QStringList none;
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
        roundTrip<CDBUploadEntry>(QStringLiteral("tbl_transferout"), QStringList{QStringLiteral("TimeStamp")},
                                  QStringList{QStringLiteral("ParentGlobalID"), QStringLiteral("File")});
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
    QTest::newRow("other emoji") << emoji + QStringLiteral(".txt") << QString::fromUtf8("\xF0\x9F\x98\x81.txt") << false;
    QTest::newRow("case") << QStringLiteral("Name") << QStringLiteral("name") << false;
    QTest::newRow("trailing blank") << QStringLiteral("a") << QStringLiteral("a ") << false;
    QTest::newRow("accent") << QString::fromUtf8("\xC3\xA4") << QStringLiteral("a") << false;
    QTest::newRow("musical symbol") << QString::fromUtf8("\xF0\x9D\x84\x9E") << QString::fromUtf8("\xF0\x9D\x84\x9E") << true;
}

void TestDBRecords::namesCompareExactly()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, found);
    static uint space = 1000;
    ++space;
    CDBFileEntry file;
    file.setSpaceID(space);
    file.setName(stored);
    file.setPath(QStringLiteral("/") + stored + QStringLiteral("/"));
    CDBQuery insert(*m_Connection, QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path) VALUES (:fSpaceID, :fName, :fPath)"));
    insert.bindValue(QStringLiteral(":fSpaceID"), *file.getVariantSpaceID());
    insert.bindValue(QStringLiteral(":fName"), *file.getVariantName());
    insert.bindValue(QStringLiteral(":fPath"), *file.getVariantPath());
    QVERIFY(m_Connection->executeQuery(insert));

    CDBQuery select(*m_Connection, QStringLiteral("SELECT Name, Path FROM tbl_file WHERE SpaceID = :fSpaceID AND Name = :fName AND Path = :fPath"));
    select.bindValue(QStringLiteral(":fSpaceID"), space);
    select.bindValue(QStringLiteral(":fName"), asked);
    select.bindValue(QStringLiteral(":fPath"), QStringLiteral("/") + asked + QStringLiteral("/"));
    QVERIFY(m_Connection->executeQuery(select));
    QCOMPARE(m_Connection->checkRowCount(select, CDBConnection::eExactlyOneRow), found);
    if (found) {
        CDBFileEntry back;
        back.setVariantName(select.value(0));
        QCOMPARE(back.getName(), stored);
    }
}

QTEST_GUILESS_MAIN(TestDBRecords)
#include "tst_dbrecords.moc"
