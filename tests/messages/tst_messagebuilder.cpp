// The message builder's runs on a real database: package ids, package budgets,
// small blobs, a package that cannot be written, a crash at every step of a run
// followed by a restart, and what each step of a package leaves after a crash.

#include "BuilderSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilderDeamon.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBVersionEntry.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QtTest>

using namespace BuilderTest;

namespace {

// A builder run in the test's thread, with the commands going to `jobs`.
class CTestBuilder : public CMessageBuilder
{
public:
    CTestBuilder(CRecordingJobs &jobs, const QString &dataBase, long maxPackage = 100)
        : CMessageBuilder(25, maxPackage, &jobs, nullptr, dataBase)
    {
        setStartDelay(0);
    }
    // The next run's statements that begin with `statement` fail with `code` the first `times`
    // times; how often they ran is counted in `calls`.
    void failStatements(const QString &statement, const QString &code, int times, std::shared_ptr<int> calls)
    {
        dataBase()->dbConnection().setFaultHook([=](const QString &text, int) {
            if (!text.trimmed().startsWith(statement))
                return QSqlError();
            if ((*calls)++ >= times)
                return QSqlError();
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected conflict"),
                QSqlError::TransactionError, code);
        });
    }
};

struct SStageCount
{
    QList<int> sizes;
    QStringList ids;
};

SStageCount packageSizes(const QList<SPackage> &packages)
{
    SStageCount out;
    for (const SPackage &package : packages) {
        out.sizes.append(package.messages.size());
        out.ids.append(package.id);
    }
    return out;
}

// A restart of the program: a new pool (which clears what a crash left and
// offers every claimed event again), at once ended.
void restartBuilders(const QString &dataBase)
{
    CMessageBuilderDeamon pool(100, 25, nullptr, 0, nullptr, dataBase);
    pool.onTermination();
}

// The crash sweep's crash points, taken in parts of this many; a run that a crash at the last
// point still interrupts never completes.
const int cCrashPart = 10;
const int cCrashPoints = 200;

} // namespace

class TestMessageBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void packageIDs_data();
    void packageIDs();
    void generatedIDsHaveTheForm();
    void sizeInKB_data();
    void sizeInKB();
    void budgets_data();
    void budgets();
    void smallBlobs_data();
    void smallBlobs();
    void unwritablePackageKeepsItsEvents();
    void stopIsHonouredBeforeEveryEvent();
    void crashResumeSweep_data();
    void crashResumeSweep();
    void crashBetweenThePackageSteps_data();
    void crashBetweenThePackageSteps();
    void packagedOwnChangesAreMarked_data();
    void packagedOwnChangesAreMarked();
    void recordRepeatedAfterALockConflict_data();
    void recordRepeatedAfterALockConflict();

private:
    // An own change of the space's entry `name`, stamped `at` (ms), waiting for its package.
    bool addOwnChange(unsigned int space, const QString &name, qint64 at);
    std::unique_ptr<CBuilderFixture> m_Fixture;
    CRecordingJobs m_Jobs;
};

void TestMessageBuilder::initTestCase()
{
    m_Fixture = std::make_unique<CBuilderFixture>("messagebuilder");
    if (!m_Fixture->isValid())
        QSKIP("no database server");
}

void TestMessageBuilder::init()
{
    QVERIFY(m_Fixture->clear());
    m_Jobs.clear();
}

bool TestMessageBuilder::addOwnChange(unsigned int space, const QString &name, qint64 at)
{
    const qlonglong file = m_Fixture->count(
        QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Name = '%2'").arg(space).arg(name));
    return file > 0
        && m_Fixture->queue().db().exec(
            QStringLiteral("INSERT INTO tbl_ownchange (SpaceID, FileID, EventTime) VALUES (%1, %2, %3)")
                .arg(space)
                .arg(file)
                .arg(at));
}

void TestMessageBuilder::packageIDs_data()
{
    QTest::addColumn<quint32>("t");
    QTest::addColumn<quint32>("d");
    QTest::addColumn<quint32>("c");
    QTest::addColumn<QString>("id");
    QTest::newRow("worked example") << 0x12345678u << 1234567u << 0xABCDu
                                    << QStringLiteral("78675645342312017021810CDBCAB0A");
    QTest::newRow("largest random value") << 0u << 10000000u << 1u
                                          << QStringLiteral("00000000000000000021290"
                                                            "01000000");
}

void TestMessageBuilder::packageIDs()
{
    QFETCH(quint32, t);
    QFETCH(quint32, d);
    QFETCH(quint32, c);
    QFETCH(QString, id);
    QCOMPARE(CMessageBuilder::composePackageID(t, d, c), id);
    QCOMPARE(id.size(), 31);
}

void TestMessageBuilder::generatedIDsHaveTheForm()
{
    // 250 events make three packages of one run: their counters follow each other.
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("ids"));
    for (int i = 0; i < 250; ++i)
        QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("p%1").arg(i)));
    CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
    builder.start(space);
    const QStringList ids = m_Jobs.packages();
    QCOMPARE(ids.size(), 3);
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{16}[0-9]{7}[0-9A-F]{8}$"));
    quint32 previous = 0;
    for (const QString &id : ids) {
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        // Pass i of the counter part writes nibble i+1, then nibble i: nibbles 0 to 4 can be read back.
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= quint32(id.mid(23 + 2 * i, 1).toUInt(nullptr, 16)) << (4 * (i + 1));
            value |= quint32(id.mid(24 + 2 * i, 1).toUInt(nullptr, 16)) << (4 * i);
        }
        if (previous != 0)
            QCOMPARE(value, (previous + 1) & 0xFFFFFu);
        previous = value;
    }
}

void TestMessageBuilder::sizeInKB_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("kb");
    QTest::newRow("none") << qint64(0) << qint64(0);
    QTest::newRow("one byte") << qint64(1) << qint64(1);
    QTest::newRow("1023") << qint64(1023) << qint64(1);
    QTest::newRow("1024") << qint64(1024) << qint64(1);
    QTest::newRow("26623") << qint64(26623) << qint64(25);
    QTest::newRow("26624") << qint64(26624) << qint64(26);
}

void TestMessageBuilder::sizeInKB()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, kb);
    QCOMPARE(CMessageBuilder::sizeInKB(bytes), kb);
}

void TestMessageBuilder::budgets_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("250") << 250 << QList<int>({100, 100, 50});
    QTest::newRow("100") << 100 << QList<int>({100});
    QTest::newRow("101") << 101 << QList<int>({100, 1});
    QTest::newRow("1") << 1 << QList<int>({1});
}

void TestMessageBuilder::budgets()
{
    QFETCH(int, events);
    QFETCH(QList<int>, sizes);
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("budget"));
    for (int i = 0; i < events; ++i)
        QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("plain%1").arg(i, 3, 10, QLatin1Char('0'))));
    CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
    builder.start(space);

    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packageSizes(packages).sizes, sizes);
    QCOMPARE(m_Jobs.packages(), packageSizes(packages).ids);
    // The events in their order, numbered from 1 in every package.
    int n = 0;
    for (const SPackage &package : packages) {
        for (int i = 0; i < package.messages.size(); ++i, ++n) {
            QCOMPARE(package.messages.at(i).name, QStringLiteral("plain%1").arg(n, 3, 10, QLatin1Char('0')));
            QCOMPARE(
                package.messages.at(i).extendedID, package.id + QLatin1Char('_') + QString::number(i + 1));
        }
    }
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
    QVERIFY(!builder.lastRunFailed());
}

void TestMessageBuilder::smallBlobs_data()
{
    QTest::addColumn<QList<int>>("blobBytes");
    QTest::addColumn<QList<qint64>>("eventKB");
    QTest::addColumn<QString>("flags"); // per message: I included, E external
    QTest::newRow("four of 25 KB, then 20 KB")
        << QList<int>({25600, 25600, 25600, 25600, 20480}) << QList<qint64>({-1, -1, -1, -1, -1})
        << QStringLiteral("IIIEI");
    QTest::newRow("26 KB alone") << QList<int>({26624}) << QList<qint64>({-1}) << QStringLiteral("E");
    QTest::newRow("size from the archive: 26623 and 26624 bytes")
        << QList<int>({26623, 26624}) << QList<qint64>({0, 0}) << QStringLiteral("IE");
    QTest::newRow("600 bytes count 1 KB") << QList<int>({600}) << QList<qint64>({0}) << QStringLiteral("I");
}

void TestMessageBuilder::smallBlobs()
{
    QFETCH(QList<int>, blobBytes);
    QFETCH(QList<qint64>, eventKB);
    QFETCH(QString, flags);
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("blobs"));
    for (int i = 0; i < blobBytes.size(); ++i)
        QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("f%1").arg(i), blobBytes.at(i), eventKB.at(i)));
    CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
    builder.start(space);

    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    const SPackage &package = packages.first();
    QString seen;
    QStringList external;
    for (int i = 0; i < package.messages.size(); ++i) {
        const SPackedMessage &message = package.messages.at(i);
        const QString plainID = package.id + QLatin1Char('_') + QString::number(i + 1);
        const bool included = message.blobFlag == C_FLAG_BLOB_INCLUDED;
        seen += included ? QLatin1Char('I') : QLatin1Char('E');
        QCOMPARE(message.extendedID, included ? plainID + QLatin1Char('M') : plainID);
        // The version row, the blob file and the message agree on the name.
        QCOMPARE(m_Fixture->versionGlobalID(space, message.name), message.extendedID);
        QVERIFY2(
            QFile::exists(m_Fixture->archivePath(space, message.extendedID)), qPrintable(message.extendedID));
        if (!included)
            external.append(message.extendedID);
    }
    QCOMPARE(seen, flags);
    QCOMPARE(package.embedded.size(), flags.count(QLatin1Char('I')));
    // Separate blobs are recorded with the package as parent and handed on before it.
    QCOMPARE(m_Jobs.blobs(), external);
    QCOMPARE(m_Jobs.order().last(), QStringLiteral("P:") + package.id);
    for (const QString &blob : external)
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout WHERE File = '%1' AND "
                                                 "ParentGlobalID = '%2'")
                                      .arg(blob, package.id)),
            1);
}

void TestMessageBuilder::unwritablePackageKeepsItsEvents()
{
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("nokey"), 0, false);
    QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("small"), 1000));
    QVERIFY(m_Fixture->addFirstFile(space, QStringLiteral("large"), 40000));
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("plain")));
    CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
    builder.start(space);
    QVERIFY(builder.lastRunFailed());
    QVERIFY(m_Jobs.order().isEmpty());
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE EventStatus = 2")), 3);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")), 0);
    const QString smallID = m_Fixture->versionGlobalID(space, QStringLiteral("small"));
    const QString largeID = m_Fixture->versionGlobalID(space, QStringLiteral("large"));
    QVERIFY(smallID.endsWith(QLatin1Char('M')));

    // With a key the next run sends them, under the ids they had; the small blob,
    // whose package never went, now travels on its own.
    QVERIFY(m_Fixture->setSpaceKey(space, builderKey()));
    restartBuilders(m_Fixture->dataBaseName());
    builder.start(space);
    QVERIFY(!builder.lastRunFailed());
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.first().messages.size(), 3);
    QString kept = smallID;
    kept.chop(1);
    QCOMPARE(packages.first().messages.at(0).extendedID, kept);
    QCOMPARE(packages.first().messages.at(0).blobFlag, C_FLAG_BLOB_EXTERNAL);
    QCOMPARE(packages.first().messages.at(1).extendedID, largeID);
    QCOMPARE(m_Fixture->versionGlobalID(space, QStringLiteral("small")), kept);
    QVERIFY(QFile::exists(m_Fixture->archivePath(space, kept)));
    QCOMPARE(m_Jobs.blobs(), QStringList({kept, largeID}));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
}

void TestMessageBuilder::stopIsHonouredBeforeEveryEvent()
{
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("stop"));
    for (int i = 0; i < 6; ++i)
        QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("s%1").arg(i)));
    CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
    int messages = 0;
    builder.setFaultHook([&](int point) {
        if (point == CMessageBuilder::eFaultAfterGlobalIDs && ++messages == 3)
            builder.setStopped();
    });
    builder.start(space);
    // The open package is given up whole: nothing was sent or deleted.
    QVERIFY(m_Jobs.order().isEmpty());
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 6);
    builder.setFaultHook({});
    restartBuilders(m_Fixture->dataBaseName());
    builder.clearStopped();
    builder.start(space);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.first().messages.size(), 6);
}

void TestMessageBuilder::crashResumeSweep_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // The crash points are taken in parts, a row each, so that one row makes a bounded number of
    // runs however many steps a run has.
    for (int first = 1; first <= cCrashPoints; first += cCrashPart) {
        const int last = qMin(first + cCrashPart - 1, cCrashPoints);
        QTest::addRow("steps %d-%d", first, last) << first << last;
    }
}

void TestMessageBuilder::crashResumeSweep()
{
    // A run ends at the N-th step that a crash could interrupt; the program starts
    // again and a second run finishes. For every N: every event is in exactly one
    // recorded package, no package file lies there unrecorded, every blob is where
    // its message says, and a version keeps the id it got first ("M" dropped when
    // its package never went).
    QFETCH(int, first);
    QFETCH(int, last);
    for (int crashAt = first; crashAt <= last; ++crashAt) {
        QVERIFY(m_Fixture->clear());
        m_Jobs.clear();
        const unsigned int space = m_Fixture->addSpace(QStringLiteral("sweep"));
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            names.append(QStringLiteral("small%1").arg(i));
            QVERIFY(m_Fixture->addFirstFile(space, names.last(), 2000 + i));
        }
        names.append(QStringLiteral("large"));
        QVERIFY(m_Fixture->addFirstFile(space, names.last(), 30000));
        for (int i = 0; i < 120; ++i) {
            names.append(QStringLiteral("plain%1").arg(i));
            QVERIFY(m_Fixture->addPlainEvent(space, names.last()));
        }

        bool crashed = false;
        {
            CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
            int steps = 0;
            builder.setFaultHook([&](int) {
                if (++steps == crashAt)
                    throw 7;
            });
            try {
                builder.start(space);
            } catch (int) {
                crashed = true;
            }
        }
        QHash<QString, QString> firstIDs;
        for (int i = 0; i < 4; ++i)
            firstIDs.insert(names.at(i), m_Fixture->versionGlobalID(space, names.at(i)));

        restartBuilders(m_Fixture->dataBaseName());
        CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
        builder.start(space);

        QStringList unrecorded;
        const QList<SPackage> packages = m_Fixture->recordedPackages(&unrecorded);
        QVERIFY2(unrecorded.isEmpty(), qPrintable(unrecorded.join(QLatin1Char(' '))));
        QStringList packed;
        for (const SPackage &package : packages) {
            for (const SPackedMessage &message : package.messages) {
                packed.append(message.name);
                if (!message.name.startsWith(QLatin1String("plain"))) {
                    QCOMPARE(m_Fixture->versionGlobalID(space, message.name), message.extendedID);
                    QVERIFY2(QFile::exists(m_Fixture->archivePath(space, message.extendedID)),
                        qPrintable(message.extendedID));
                    QString first = firstIDs.value(message.name);
                    if (!first.isEmpty() && first != message.extendedID) {
                        first.chop(1);
                        QCOMPARE(message.extendedID, first);
                    }
                    if (message.blobFlag == C_FLAG_BLOB_EXTERNAL)
                        QCOMPARE(m_Fixture->count(
                                     QStringLiteral("SELECT COUNT(*) FROM tbl_transferout WHERE File = '%1'")
                                         .arg(message.extendedID)),
                            1);
                }
            }
        }
        QStringList sortedPacked = packed;
        sortedPacked.sort();
        QStringList sortedNames = names;
        sortedNames.sort();
        QVERIFY2(sortedPacked == sortedNames,
            qPrintable(QStringLiteral("crash at %1: %2 packed of %3")
                           .arg(crashAt)
                           .arg(packed.size())
                           .arg(names.size())));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
        if (!crashed) {
            // The run got through: every crash point is swept (a part beyond them has none).
            if (crashAt == first && first > 1)
                QSKIP("a run has fewer steps");
            qInfo("crash points swept: %d", crashAt - 1);
            return;
        }
        QVERIFY2(crashAt < cCrashPoints, "the run never completes");
    }
}

void TestMessageBuilder::crashBetweenThePackageSteps_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("idsCommitted");
    QTest::addColumn<int>("blobsMoved");
    QTest::newRow("third message's ids written")
        << int(CMessageBuilder::eFaultAfterGlobalIDs) << 3 << false << 0;
    QTest::newRow("ids committed, no blob moved")
        << int(CMessageBuilder::eFaultAfterGlobalIDsCommitted) << 1 << true << 0;
    QTest::newRow("two blobs moved") << int(CMessageBuilder::eFaultAfterBlobMoved) << 2 << true << 2;
    QTest::newRow("package file named") << int(CMessageBuilder::eFaultAfterPackageFile) << 1 << true << 4;
}

void TestMessageBuilder::crashBetweenThePackageSteps()
{
    // A package's ids are written in one transaction, committed before any of its blobs moves.
    // A crash between the steps leaves either no id at all (every blob still in the pre-archive)
    // or every id with its blob in the pre-archive or in the archive under that id; the next run
    // sends each event once, its blob found.
    QFETCH(int, point);
    QFETCH(int, nth);
    QFETCH(bool, idsCommitted);
    QFETCH(int, blobsMoved);
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("steps"));
    const QStringList names {
        QStringLiteral("s0"), QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("large")};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(m_Fixture->addFirstFile(space, names.at(i), i < 3 ? 1000 + i : 30000));
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("plain")));
    {
        CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
        int seen = 0;
        builder.setFaultHook([&](int at) {
            if (at == point && ++seen == nth)
                throw 7;
        });
        bool crashed = false;
        try {
            builder.start(space);
        } catch (int) {
            crashed = true;
        }
        QVERIFY(crashed);
    }
    QVERIFY(m_Jobs.order().isEmpty());
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 5);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")), 0);
    const QString preArchive = CArchiveManager::getLocalPreArchive(space, true, true);
    int inPreArchive = 0;
    int inArchive = 0;
    QStringList firstIDs;
    for (const QString &name : names) {
        const QString id = m_Fixture->versionGlobalID(space, name);
        firstIDs.append(id);
        QCOMPARE(id.contains(QLatin1Char('_')), idsCommitted);
        if (QFile::exists(preArchive + QString::number(m_Fixture->versionIDOf(space, name))))
            ++inPreArchive;
        else if (idsCommitted && QFile::exists(m_Fixture->archivePath(space, id)))
            ++inArchive;
    }
    QCOMPARE(inArchive, blobsMoved);
    QCOMPARE(inPreArchive, names.size() - blobsMoved);

    restartBuilders(m_Fixture->dataBaseName());
    CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
    builder.start(space);
    QVERIFY(!builder.lastRunFailed());
    QStringList unrecorded;
    const QList<SPackage> packages = m_Fixture->recordedPackages(&unrecorded);
    QVERIFY2(unrecorded.isEmpty(), qPrintable(unrecorded.join(QLatin1Char(' '))));
    QCOMPARE(packages.size(), 1);
    QCOMPARE(packages.first().messages.size(), 5);
    for (int i = 0; i < names.size(); ++i) {
        const SPackedMessage &message = packages.first().messages.at(i);
        QCOMPARE(message.name, names.at(i));
        QCOMPARE(m_Fixture->versionGlobalID(space, message.name), message.extendedID);
        QVERIFY2(
            QFile::exists(m_Fixture->archivePath(space, message.extendedID)), qPrintable(message.extendedID));
        if (idsCommitted) {
            // The committed id stays; a small blob whose package never went travels on its own.
            QString first = firstIDs.at(i);
            if (first.endsWith(QLatin1Char('M')))
                first.chop(1);
            QCOMPARE(message.extendedID, first);
            QCOMPARE(message.blobFlag, C_FLAG_BLOB_EXTERNAL);
        }
    }
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
    // Each blob is marked archived, with the package's record.
    for (const QString &name : names)
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE ID = %1 AND Flags & %2 <> 0")
                         .arg(m_Fixture->versionIDOf(space, name))
                         .arg(CDBVersionEntry::cFlagArchived)),
            1);
}

void TestMessageBuilder::packagedOwnChangesAreMarked_data()
{
    QTest::addColumn<int>("maxPackage");
    // The step a first run stops at (-1: none), before a restart and a second run.
    QTest::addColumn<int>("crashAt");
    QTest::newRow("one package") << 100 << -1;
    QTest::newRow("two packages") << 2 << -1;
    QTest::newRow("stop after the package file, then a restart")
        << 100 << int(CMessageBuilder::eFaultAfterPackageFile);
    QTest::newRow("stop after the commit, then a restart") << 100 << int(CMessageBuilder::eFaultAfterCommit);
}

void TestMessageBuilder::packagedOwnChangesAreMarked()
{
    // The own changes of a package get its upload row as their mark in the transaction that
    // records it; a change of another package (or of none yet) keeps no mark or its own.
    QFETCH(int, maxPackage);
    QFETCH(int, crashAt);
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("marks"));
    const QStringList names {QStringLiteral("s0"), QStringLiteral("s1"), QStringLiteral("s2")};
    const qint64 at = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC).toMSecsSinceEpoch();
    for (const QString &name : names) {
        QVERIFY(m_Fixture->addFirstFile(space, name, 1000));
        QVERIFY(addOwnChange(space, name, at));
        // A later own change of the entry, not packaged yet.
        if (name == names.first())
            QVERIFY(addOwnChange(space, name, at + 1));
    }
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("plain")));
    const QString marks = QStringLiteral("SELECT COUNT(*) FROM tbl_ownchange WHERE Package IS NOT NULL");
    if (crashAt >= 0) {
        CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName(), maxPackage);
        builder.setFaultHook([&](int point) {
            if (point == crashAt)
                throw 7;
        });
        bool crashed = false;
        try {
            builder.start(space);
        } catch (int) {
            crashed = true;
        }
        QVERIFY(crashed);
        // Marked exactly when the package is recorded.
        QCOMPARE(m_Fixture->count(marks),
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")) ? 3 : 0);
        restartBuilders(m_Fixture->dataBaseName());
    }
    {
        CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName(), maxPackage);
        builder.start(space);
        QVERIFY(!builder.lastRunFailed());
    }
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    // A small budget spreads the events over several packages.
    QCOMPARE(packages.size() > 1, maxPackage == 2);
    QMap<QString, QString> packageOf;
    qlonglong previous = 0;
    for (const SPackage &package : packages) {
        const qlonglong row = m_Fixture->count(
            QStringLiteral("SELECT ID FROM tbl_transferout WHERE SpaceID = %1 AND File = '%2'")
                .arg(space)
                .arg(package.id));
        QVERIFY(row > previous);
        previous = row;
        for (const SPackedMessage &message : package.messages)
            packageOf.insert(message.name, QString::number(row));
    }
    QStringList expected;
    for (const QString &name : names)
        expected << QStringLiteral("%1|0|%2").arg(name, packageOf.value(name));
    expected.insert(1, QStringLiteral("s0|1|N"));
    QCOMPARE(m_Fixture->rows(QStringLiteral(
                 "SELECT f.Name, o.EventTime - %1, IFNULL(o.Package, 'N') FROM tbl_ownchange o "
                 "JOIN tbl_file f ON f.ID = o.FileID ORDER BY o.ID")
                                 .arg(at)),
        expected);
}

void TestMessageBuilder::recordRepeatedAfterALockConflict_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("conflicts");
    // How often the failing statement runs in all, and whether the package is recorded.
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("the upload row, a deadlock once")
        << QStringLiteral("INSERT INTO tbl_transferout") << QStringLiteral("1213") << 1 << 2 << true;
    QTest::newRow("the own changes' marks, a deadlock twice")
        << QStringLiteral("UPDATE tbl_ownchange") << QStringLiteral("1213") << 2 << 3 << true;
    QTest::newRow("the archive flags, a lock wait time-out once")
        << QStringLiteral("UPDATE tbl_version SET Flags") << QStringLiteral("1205") << 1 << 2 << true;
    QTest::newRow("the events' end, a deadlock every time")
        << QStringLiteral("DELETE FROM tbl_eventout") << QStringLiteral("1213") << 100 << 3 << false;
    QTest::newRow("the upload row, another error")
        << QStringLiteral("INSERT INTO tbl_transferout") << QStringLiteral("1064") << 1 << 1 << false;
}

void TestMessageBuilder::recordRepeatedAfterALockConflict()
{
    // Another connection's locks that roll the package's record back (a deadlock, a lock wait
    // time-out) are met by recording it again at once, a few times: the package goes, whole and
    // once. Any other failure, or conflicts that last, leave the events waiting as before.
    QFETCH(QString, statement);
    QFETCH(QString, code);
    QFETCH(int, conflicts);
    QFETCH(int, runs);
    QFETCH(bool, recorded);
    const unsigned int space = m_Fixture->addSpace(QStringLiteral("conflicts"));
    const qint64 at = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC).toMSecsSinceEpoch();
    for (const QString &name : {QStringLiteral("c0"), QStringLiteral("c1")}) {
        QVERIFY(m_Fixture->addFirstFile(space, name, 1000));
        QVERIFY(addOwnChange(space, name, at));
    }
    QVERIFY(m_Fixture->addPlainEvent(space, QStringLiteral("plain")));
    auto calls = std::make_shared<int>(0);
    {
        CTestBuilder builder(m_Jobs, m_Fixture->dataBaseName());
        builder.failStatements(statement, code, conflicts, calls);
        builder.start(space);
        QCOMPARE(builder.lastRunFailed(), !recorded);
    }
    QCOMPARE(*calls, runs);
    const QList<SPackage> packages = m_Fixture->recordedPackages();
    QCOMPARE(m_Jobs.packages().size(), recorded ? 1 : 0);
    QCOMPARE(packages.size(), recorded ? 1 : 0);
    // One upload row: the package with its small blobs in it, recorded once.
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")),
        qlonglong(recorded ? 1 : 0));
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), qlonglong(recorded ? 0 : 3));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_ownchange WHERE Package IS NOT NULL")),
        qlonglong(recorded ? 2 : 0));
    if (recorded)
        QCOMPARE(packages.first().messages.size(), 3);
}

QTEST_GUILESS_MAIN(TestMessageBuilder)
#include "tst_messagebuilder.moc"
