// A kill while a file was archived leaves its temporary blob, or the converter's temporary file of
// one (an encrypted 0-byte "incoming-<uuid>.part.qvtmp.<hex>"), in the space's pre-archive. A
// temporary that no write of this process holds is an earlier run's: it goes at the first
// archiving of the space, however soon after the kill the program started again. What is no
// temporary of ours stays (a version's blob, other names, a link and what it points at), and so
// does a write of this run that is still in progress.
#include "CreateSupport.h"

#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CAtomicTargetFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace CreateTest;

namespace {

const QDateTime cTime = QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9), Qt::UTC);

// "<uuid>" in a name becomes a fresh one, as the archiver makes them.
QString named(const QString &pattern)
{
    QString name = pattern;
    name.replace(QStringLiteral("<uuid>"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    return name;
}

bool isVersionBlob(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(name).hasMatch();
}

} // namespace

class TstArchiveLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void earlierRunsLeftoversGoAtTheFirstArchiving_data();
    void earlierRunsLeftoversGoAtTheFirstArchiving();
    void aWriteInProgressIsKept();

private:
    // Archives a new file in the space: the archiver's first look at its pre-archive.
    void archiveAFile(const QString &name);

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CRoad> m_Road;
    quint32 m_Space = 0;
    int m_SpaceCount = 0;
    QString m_PreArchive;
};

void TstArchiveLeftovers::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("archiveleftovers");
    QVERIFY(m_Fixture->isValid());
}

void TstArchiveLeftovers::init()
{
    // A space of its own per case: the pre-archive is looked at once per space and run.
    m_Road = freshSpaceWithRoad(*m_Fixture, QStringLiteral("left"), ++m_SpaceCount, m_Space);
    QVERIFY(m_Space);
    QVERIFY(m_Road->isValid());
    m_PreArchive = CArchiveManager::getLocalPreArchive(m_Space, true, true);
    QVERIFY(QFileInfo(m_PreArchive).isDir());
}

void TstArchiveLeftovers::cleanup()
{
    m_Road.reset();
}

void TstArchiveLeftovers::cleanupTestCase()
{
    m_Fixture.reset();
}

void TstArchiveLeftovers::archiveAFile(const QString &name)
{
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "content of " + name.toUtf8(), cTime));
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    QVERIFY(m_Road->runDelayed());
    const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
    QVERIFY(id);
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), 1);
}

void TstArchiveLeftovers::earlierRunsLeftoversGoAtTheFirstArchiving_data()
{
    // What the pre-archive holds before the first archiving of the run (written just now, or an
    // hour ago), and which of them must go; "link:" makes a symbolic link of that name to a file
    // outside the pre-archive.
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("ageSeconds");
    QTest::newRow("the converter's temporary of a blob, just now")
        << QStringList {"incoming-<uuid>.part.qvtmp.0a1b2c3d4e5f"} << QStringList() << 0;
    QTest::newRow("a temporary blob, just now") << QStringList {"incoming-<uuid>.part"} << QStringList() << 0;
    QTest::newRow("both, an hour ago")
        << QStringList {"incoming-<uuid>.part", "incoming-<uuid>.part.qvtmp.ffeeddccbbaa"} << QStringList()
        << 3600;
    QTest::newRow("what is not ours stays")
        << QStringList {"incoming-<uuid>.part.qvtmp.00112233aabb"}
        << QStringList {"17", "notes.txt", "incoming-<uuid>.partial", "incoming-<uuid>.part.qvtmp.nothex",
               "other-<uuid>.part", "link:incoming-<uuid>.part"}
        << 0;
}

void TstArchiveLeftovers::earlierRunsLeftoversGoAtTheFirstArchiving()
{
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    QFETCH(int, ageSeconds);
    const QString outside = m_Fixture->tempPath(QStringLiteral("outside-%1.txt").arg(m_Space));
    QVERIFY(TestSupport::writeFile(outside, "the user's"));
    QStringList goneNames;
    QStringList keptNames;
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    for (const QString &pattern : qAsConst(gone)) {
        goneNames << named(pattern);
        // An encrypted blob cut off by the kill: empty.
        QVERIFY(TestSupport::writeFile(m_PreArchive + goneNames.last(), QByteArray()));
        QVERIFY(setModified(m_PreArchive + goneNames.last(), when));
    }
    for (const QString &pattern : qAsConst(kept)) {
        if (pattern.startsWith(QLatin1String("link:"))) {
            keptNames << named(pattern.mid(5));
            QVERIFY(QFile::link(outside, m_PreArchive + keptNames.last()));
            continue;
        }
        keptNames << named(pattern);
        QVERIFY(TestSupport::writeFile(m_PreArchive + keptNames.last(), "kept " + keptNames.last().toUtf8()));
        QVERIFY(setModified(m_PreArchive + keptNames.last(), when));
    }

    archiveAFile(QStringLiteral("new.txt"));

    const QStringList after = namesOnDisk(m_PreArchive);
    for (const QString &name : qAsConst(goneNames))
        QVERIFY2(!after.contains(name), qPrintable(name + QStringLiteral(" is still there")));
    for (const QString &name : qAsConst(keptNames))
        QVERIFY2(after.contains(name), qPrintable(name + QStringLiteral(" went")));
    // Beside what stayed, only the new version's blob.
    QStringList rest = after;
    for (const QString &name : qAsConst(keptNames))
        rest.removeAll(name);
    QCOMPARE(rest.size(), 1);
    QVERIFY2(isVersionBlob(rest.first()), qPrintable(rest.first()));
    QCOMPARE(TestSupport::readFile(outside), QByteArray("the user's"));
    for (const QString &name : qAsConst(keptNames)) {
        if (!QFileInfo(m_PreArchive + name).isSymLink())
            QCOMPARE(TestSupport::readFile(m_PreArchive + name), "kept " + name.toUtf8());
    }
}

void TstArchiveLeftovers::aWriteInProgressIsKept()
{
    // A conversion of this run writes a blob in the space's pre-archive while the first archiving
    // of the space looks for leftovers: its temporary file is not touched.
    const QString blob = m_PreArchive + CArchiveManager::newTemporaryBlobName();
    CAtomicTargetFile writing(blob);
    QVERIFY(writing.open());
    QVERIFY(writing.write(QByteArray("being written")));
    QVERIFY(writing.flush());
    const QString temporary = writing.temporaryName();
    QVERIFY(QFileInfo::exists(temporary));
    QVERIFY(CArchiveManager::isTemporaryBlobName(QFileInfo(temporary).fileName()));

    archiveAFile(QStringLiteral("while.txt"));

    QVERIFY(QFileInfo::exists(temporary));
    QVERIFY(writing.commit());
    QCOMPARE(TestSupport::readFile(blob), QByteArray("being written"));
}

QTEST_GUILESS_MAIN(TstArchiveLeftovers)
#include "tst_archiveleftovers.moc"
