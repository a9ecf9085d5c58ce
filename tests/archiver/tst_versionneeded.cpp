// Whether a changed file gets a new version, decided on the whole archiver road: a ModifyFile job as
// the watcher sends it, through the create step (and the presentation step for presentation files)
// to the file step. Size, modification time to the second, the content's digest, the 2-second
// tolerance of spaces on FAT-like file systems, and files stored without compression.
#include "CreateSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "archiveManager/CArchiveManager.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace CreateTest;

namespace {

// The first version's modification time; a part of a second rides along, which the decision drops.
const QDateTime cTime = QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10, 300), Qt::UTC);
const QByteArray cFirst("0123456789");

} // namespace

class TstVersionNeeded : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void versionNeeded_data();
    void versionNeeded();
    void compressionFilter_data();
    void compressionFilter();

private:
    // A new space on a volume of the given file-system name ("" for none recorded) and a road.
    bool newSpace(const QString &fileSystemName);
    unsigned int archiveNewFile(const QString &name, const QByteArray &data, const QDateTime &modified);

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CRoad> m_Road;
    quint32 m_Space = 0;
    int m_SpaceCount = 0;
};

void TstVersionNeeded::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("versionneeded");
    QVERIFY(m_Fixture->isValid());
}

void TstVersionNeeded::cleanup()
{
    m_Road.reset();
    CIniFileSettings::instance()->setHashCompareBlobs(2);
}

void TstVersionNeeded::cleanupTestCase()
{
    m_Fixture.reset();
}

bool TstVersionNeeded::newSpace(const QString &fileSystemName)
{
    m_Road
        = freshSpaceWithRoad(*m_Fixture, QStringLiteral("version"), ++m_SpaceCount, m_Space, fileSystemName);
    return m_Road && m_Road->isValid();
}

unsigned int TstVersionNeeded::archiveNewFile(
    const QString &name, const QByteArray &data, const QDateTime &modified)
{
    if (!m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, data, modified))
        return 0;
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), name));
    if (!m_Road->runNormal() || !m_Road->runDelayed())
        return 0;
    return liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
}

void TstVersionNeeded::versionNeeded_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<bool>("hashCompare");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("newVersion");
    // Presentation files only: whether the file looked opened and not saved.
    QTest::addColumn<bool>("openedNotSaved");

    const QString ext4 = QStringLiteral("ext4");
    const QString text = QStringLiteral("notes.txt");
    const QByteArray same = cFirst;
    const QByteArray sameSize("abcdefghij");
    const QByteArray longer("0123456789 and more");

    QTest::newRow("same size, same second") << ext4 << false << text << same << 0 << false << false;
    QTest::newRow("same size, a second later") << ext4 << false << text << same << 1 << true << false;
    QTest::newRow("other size, same second") << ext4 << false << text << longer << 0 << true << false;
    QTest::newRow("no space file system recorded")
        << QString() << false << text << same << 2 << true << false;
    // Size and second prove nothing: a change of content that keeps both is seen by its content,
    // with digests or without them; with digests a file touched without a change keeps its version.
    QTest::newRow("no hash: new content, same size and second")
        << ext4 << false << text << sameSize << 0 << true << false;
    QTest::newRow("no hash: new content, same size, within 2 s on vfat")
        << QStringLiteral("vfat") << false << text << sameSize << 1 << true << false;
    QTest::newRow("hash: new content, same size and second")
        << ext4 << true << text << sameSize << 0 << true << false;
    QTest::newRow("hash: touched only") << ext4 << true << text << same << 30 << false << false;
    // FAT-like volumes keep times to 2 seconds.
    QTest::newRow("ext4: 2 s apart") << ext4 << false << text << same << 2 << true << false;
    QTest::newRow("vfat: 2 s apart") << QStringLiteral("vfat") << false << text << same << 2 << false
                                     << false;
    QTest::newRow("vfat: 3 s apart") << QStringLiteral("vfat") << false << text << same << 3 << true << false;
    QTest::newRow("exfat: 2 s apart")
        << QStringLiteral("exfat") << false << text << same << 2 << false << false;
    QTest::newRow("msdos: 2 s apart")
        << QStringLiteral("msdos") << false << text << same << 2 << false << false;
    QTest::newRow("fuseblk: 2 s apart")
        << QStringLiteral("fuseblk") << false << text << same << 2 << false << false;
    // A presentation whose size changed while its time stayed looks opened and not saved; its content
    // is kept all the same and archived.
    const QString slides = QStringLiteral("Slides.PPT");
    QTest::newRow("presentation opened, same second")
        << ext4 << false << slides << longer << 0 << true << true;
    QTest::newRow("presentation saved, a second later")
        << ext4 << false << slides << longer << 1 << true << false;
    QTest::newRow("presentation unchanged") << ext4 << false << slides << same << 0 << false << false;
    QTest::newRow("presentation on vfat, 2 s apart")
        << QStringLiteral("vfat") << false << slides << longer << 2 << true << true;
    QTest::newRow("presentation on vfat, 3 s apart")
        << QStringLiteral("vfat") << false << slides << longer << 3 << true << false;
    QTest::newRow("pptx is no presentation of that kind")
        << ext4 << false << QStringLiteral("slides.pptx") << longer << 0 << true << false;
}

void TstVersionNeeded::versionNeeded()
{
    QFETCH(QString, fileSystem);
    QFETCH(bool, hashCompare);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, secondsLater);
    QFETCH(bool, newVersion);
    QFETCH(bool, openedNotSaved);

    QVERIFY(newSpace(fileSystem));
    // Read afresh by each run of a worker.
    CIniFileSettings::instance()->setHashCompareBlobs(hashCompare ? 2 : 0);
    const unsigned int id = archiveNewFile(name, cFirst, cTime);
    QVERIFY(id);
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), 1);

    const QDateTime modified = cTime.addMSecs(qint64(secondsLater) * 1000 + 400);
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, content, modified));
    TestSupport::LogCapture log;
    m_Road->recorder().clear();
    m_Road->submit(modifyFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    QVERIFY(m_Road->runDelayed());

    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), id);
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), newVersion ? 2 : 1);
    QCOMPARE(m_Road->recorder().events().size(), newVersion ? 1 : 0);
    QCOMPARE(log.contains(QStringLiteral("found opened and not saved ppt file")), openedNotSaved);
    const bool presentation = name.endsWith(QLatin1String(".ppt"), Qt::CaseInsensitive);
    QCOMPARE(log.contains(QStringLiteral("processing CreateFileVersionPresentation ...")), presentation);
    // The file on disk is never put back to an older content.
    QCOMPARE(TestSupport::readFile(m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name)), content);
}

void TstVersionNeeded::compressionFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("listed type stored as it is") << QStringLiteral("movie.qvraw") << false;
    QTest::newRow("other type compressed") << QStringLiteral("movie.txt") << true;
}

void TstVersionNeeded::compressionFilter()
{
    QFETCH(QString, name);
    QFETCH(bool, compressed);
    QVERIFY(newSpace(QStringLiteral("ext4")));
    const QString filter = m_Fixture->tempPath(QStringLiteral("compFilters.txt"));
    QVERIFY(TestSupport::writeFile(filter, "zip\nqvraw\n"));
    QVERIFY(m_Road->loadCompressionFilter(filter));

    const unsigned int id = archiveNewFile(name, QByteArray(100000, 'a'), cTime);
    QVERIFY(id);
    // A new version of the same kind of file is stored the same way.
    QVERIFY(
        m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, QByteArray(100001, 'b'), cTime.addSecs(10)));
    m_Road->submit(modifyFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    QVERIFY(m_Road->runDelayed());

    // The compressed mark of each version, and whether its blob is much smaller than the file.
    const QStringList versions = m_Fixture->db().rows(
        QStringLiteral("SELECT ID, Flags & 4 FROM tbl_version WHERE FileID = %1 ORDER BY ID").arg(id));
    QCOMPARE(versions.size(), 2);
    const QString preArchive = CArchiveManager::getLocalPreArchive(m_Space, true, false);
    for (const QString &version : versions) {
        const QFileInfo blob(preArchive + version.section(QLatin1Char('|'), 0, 0));
        QVERIFY2(blob.isFile(), qPrintable(blob.filePath()));
        QCOMPARE(version.section(QLatin1Char('|'), 1, 1) == QLatin1String("4"), compressed);
        QCOMPARE(blob.size() < 50000, compressed);
    }
}

QTEST_GUILESS_MAIN(TstVersionNeeded)
#include "tst_versionneeded.moc"
