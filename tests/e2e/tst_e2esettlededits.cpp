// The person's newest edit stays at the file's name on both devices, whenever it is saved while a
// settled conflict is placed. Both devices edit one file while the depot is away; when it is back,
// the device whose edit lost shows the other's as current and places it in its folder. Right then
// the person saves an edit there: once the choice shows (the edit's time now, a minute back, or the
// other device's file times ten minutes ahead, as a clock that runs ahead leaves them), and through
// the file an open writer holds while the settled version waits for it (the save's time older
// than both edits, between them, or later). Each ends with the edit current on both devices and at
// the file's name in both folders, nothing moved aside, and both edits of the conflict kept as
// versions. Through mod_dav behind the tests' proxy and through the own protocol (QV_E2E_DEPOT=dav
// or own runs one of them; both when unset).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <memory>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
const qint64 cMinuteMs = 60000;
// The size of the edit that wins where it must reach the other device's folder after the choice
// shows there: content that does not compress, a blob of its own to fetch and decode, as a
// person's large file is.
const int cLargeEditBytes = 32 * 1024 * 1024;

// `header`, then bytes that do not compress up to `size`.
QByteArray largeContent(const QByteArray &header, int size)
{
    QByteArray content = header;
    QRandomGenerator random(quint32(qHash(header)));
    content.reserve(size);
    while (content.size() < size) {
        const quint32 word = random.generate();
        content.append(reinterpret_cast<const char *>(&word), int(sizeof(word)));
    }
    content.truncate(size);
    return content;
}

QString md5Of(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

// How many versions of the space have this content (numbered only: back from the depot's log).
qlonglong versionsWith(CDevice &device, quint32 spaceID, const QByteArray &content, bool numberedOnly)
{
    return device.count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND "
                                       "(LOWER(Fingerprint) = '%2' OR LOWER(HEX(Fingerprint)) = '%2')%3")
                            .arg(spaceID)
                            .arg(md5Of(content))
                            .arg(numberedOnly ? QStringLiteral(" AND VersionNo > 0") : QString()));
}

// Whether the file's current version on the device has this content (numbered, when asked).
bool currentHolds(
    CDevice &device, quint32 spaceID, const QString &name, const QByteArray &content, bool numbered)
{
    return device.count(QStringLiteral(
               "SELECT COUNT(*) FROM tbl_file f JOIN tbl_version v ON v.ID = f.CurrentVersionID "
               "WHERE f.SpaceID = %1 AND f.Path = '/' AND f.Name = '%2' AND (LOWER(v.Fingerprint) "
               "= '%3' OR LOWER(HEX(v.Fingerprint)) = '%3')%4")
                            .arg(spaceID)
                            .arg(name, md5Of(content))
                            .arg(numbered ? QStringLiteral(" AND v.VersionNo > 0") : QString()))
        == 1;
}

// The SQL test that the version column `column` holds `content`.
QString holds(const QString &column, const QByteArray &content)
{
    return QStringLiteral("(LOWER(%1) = '%2' OR LOWER(HEX(%1)) = '%2')").arg(column, md5Of(content));
}

// Whether the version with `content` is an open leaf of the conflicted file `name`: a side of the
// conflict, no version made over it.
bool isSideOfTheConflict(CDevice &device, quint32 spaceID, const QString &name, const QByteArray &content)
{
    return device.count(QStringLiteral(
               "SELECT COUNT(*) FROM tbl_version v JOIN tbl_file f ON f.ID = v.FileID WHERE v.SpaceID = "
               "%1 AND f.Path = '/' AND f.Name = '%2' AND (f.Flags & 4) <> 0 AND %3 AND v.VersionNo > 0 "
               "AND EXISTS (SELECT 1 FROM tbl_parentversion e WHERE e.VersionID = v.ID AND e.Flags = 0) "
               "AND NOT EXISTS (SELECT 1 FROM tbl_parentversion c WHERE c.SpaceID = v.SpaceID AND "
               "c.FileID = v.FileID AND c.ParentID = v.ID)")
                            .arg(spaceID)
                            .arg(name, holds(QStringLiteral("v.Fingerprint"), content)))
        == 1;
}

// Whether the version with `edit` was made over the version with `over`.
bool madeOver(CDevice &device, quint32 spaceID, const QByteArray &edit, const QByteArray &over)
{
    return device.count(QStringLiteral(
               "SELECT COUNT(*) FROM tbl_version v JOIN tbl_parentversion e ON e.VersionID = v.ID "
               "JOIN tbl_version p ON p.ID = e.ParentID WHERE v.SpaceID = %1 AND %2 AND %3")
                            .arg(spaceID)
                            .arg(holds(QStringLiteral("v.Fingerprint"), edit),
                                holds(QStringLiteral("p.Fingerprint"), over)))
        >= 1;
}

// Whether a line of the device's log says `what` of the file `name`.
bool logged(const CDevice &device, const QString &what, const QString &name)
{
    const QStringList lines = device.logText().split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(),
        [&](const QString &line) { return line.contains(what) && line.contains(QLatin1Char('/') + name); });
}

const QString cBeingWritten = QStringLiteral("file is being written, its exchange waits");

// The moments a save's time is set to, against the two edits of the conflict.
enum ESaveTime
{
    eOlderThanBoth,
    eBetweenThem,
    eLaterThanBoth
};

} // namespace

class TstE2ESettledEdits : public QObject
{
    Q_OBJECT

public:
    explicit TstE2ESettledEdits(E2E::ADepot &depot)
        : m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void editOnceTheChoiceShows_data();
    void editOnceTheChoiceShows();
    void saveWhileTheSettledVersionWaitsForAnOpenFile_data();
    void saveWhileTheSettledVersionWaitsForAnOpenFile();

private:
    // A file of a row: its name, its path in each folder, and the tree both folders hold once it is
    // there on both devices.
    struct SRowFile
    {
        QString name;
        QString onA;
        QString onB;
        E2E::TTree before;
    };
    // A new file named after the row (`stem`) on both devices (its content the row's own: the waits
    // count versions by content); its `before` is empty when it did not arrive.
    SRowFile shareNewFile(const QString &stem);
    // Both folders end as `before` with the file holding `edit`, its current version on both devices
    // (numbered), and both edits of the conflict are versions on both. Where the folder held `lost`
    // when the edit was saved (`editedLost`), the edit is made over it and `won`, which it does not
    // hold, stays a side of the conflict on both devices.
    void endsWithTheEdit(const E2E::TTree &before, const QString &name, const QByteArray &edit,
        const QByteArray &lost, const QByteArray &won, bool editedLost);

    E2E::STwoDeviceSpace m_Two;
    int m_Row = 0;
};

void TstE2ESettledEdits::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
}

void TstE2ESettledEdits::cleanupTestCase()
{
    m_Two.depot.endOutage();
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

TstE2ESettledEdits::SRowFile TstE2ESettledEdits::shareNewFile(const QString &stem)
{
    SRowFile file;
    file.name = QStringLiteral("%1-%2.txt").arg(stem).arg(++m_Row);
    file.onA = m_Two.rootA + QLatin1Char('/') + file.name;
    file.onB = m_Two.rootB + QLatin1Char('/') + file.name;
    const QByteArray base = "the file as both devices had it: " + file.name.toUtf8() + "\n";
    QString why;
    if (!TestSupport::writeFile(file.onA, base) || !m_Two.waitForBoth(cSyncBoundMs, why))
        qWarning("%s", qPrintable(m_Two.failureText(why)));
    else
        file.before = E2E::spaceTree(m_Two.rootA);
    return file;
}

void TstE2ESettledEdits::endsWithTheEdit(const E2E::TTree &before, const QString &name,
    const QByteArray &edit, const QByteArray &lost, const QByteArray &won, bool editedLost)
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    E2E::TTree expected = before;
    expected.insert(name, QStringLiteral("F %1 %2").arg(edit.size()).arg(md5Of(edit)));
    // The edit at the file's name, nothing moved aside under another.
    for (const QString &root : {m_Two.rootA, m_Two.rootB}) {
        const E2E::TTree tree = E2E::spaceTree(root);
        QVERIFY2(tree == expected,
            qPrintable(QStringLiteral("%1: %2").arg(root, E2E::treeDifference(tree, expected))));
    }
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return currentHolds(a, m_Two.spaceA, name, edit, true)
                         && currentHolds(b, m_Two.spaceB, name, edit, true);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the edit is not current on both devices"))));
    // Nothing of the conflict lost: both of its edits stay versions on both devices.
    for (const QByteArray &content : {lost, won}) {
        QVERIFY2(E2E::waitUntil(
                     [&]() {
                         return versionsWith(a, m_Two.spaceA, content, true) >= 1
                             && versionsWith(b, m_Two.spaceB, content, true) >= 1;
                     },
                     cSyncBoundMs, {&a, &b}),
            qPrintable(m_Two.failureText(QStringLiteral("an edit of the conflict is no version: ")
                + QString::fromUtf8(content.left(80)))));
    }
    if (!editedLost)
        return;
    // Never buried under an edit that does not hold it.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return madeOver(a, m_Two.spaceA, edit, lost) && madeOver(b, m_Two.spaceB, edit, lost)
                         && isSideOfTheConflict(a, m_Two.spaceA, name, won)
                         && isSideOfTheConflict(b, m_Two.spaceB, name, won);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(
            QStringLiteral("the chosen version is no side of the conflict beside the edit of the other"))));
}

void TstE2ESettledEdits::editOnceTheChoiceShows_data()
{
    QTest::addColumn<qint64>("editShiftMs");
    QTest::addColumn<qint64>("otherAheadMs");
    QTest::newRow("the edit's time now") << qint64(0) << qint64(0);
    // Behind both edits of the conflict.
    QTest::newRow("the edit's time a minute back") << -cMinuteMs << qint64(0);
    QTest::newRow("the other device's file times ten minutes ahead") << qint64(0) << 10 * cMinuteMs;
}

// A's edit loses to B's later one (or to B's, its time ten minutes ahead), a large one that A has to
// fetch and decode before it stands in A's folder. Once A shows B's edit as the file's current
// version, the person edits the file on A at once, whatever A's exchange of B's edit is doing
// then: the person's edit is the file's, on both devices.
void TstE2ESettledEdits::editOnceTheChoiceShows()
{
    QFETCH(qint64, editShiftMs);
    QFETCH(qint64, otherAheadMs);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const SRowFile file = shareNewFile(QStringLiteral("choice"));
    QVERIFY(!file.before.isEmpty());
    const QString &name = file.name;

    const QByteArray lost = "the desk's edit, the earlier one: " + name.toUtf8() + "\n";
    const QByteArray won
        = largeContent("the book's edit, the later one: " + name.toUtf8() + "\n", cLargeEditBytes);
    m_Two.depot.beginOutage(E2E::ADepot::e503);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(E2E::saveWithTime(a, file.onA, lost, now.addSecs(-30)));
    QVERIFY(E2E::saveWithTime(b, file.onB, won, now.addMSecs(otherAheadMs)));
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return versionsWith(a, m_Two.spaceA, lost, false) == 1
                         && versionsWith(b, m_Two.spaceB, won, false) == 1;
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the edits were not recorded"))));
    m_Two.depot.endOutage();

    // The choice shows on A: B's edit is the file's current version there.
    QVERIFY2(E2E::waitUntil(
                 [&]() { return currentHolds(a, m_Two.spaceA, name, won, false); }, cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("A never showed B's edit as current"))));
    const QByteArray edit = "the desk's edit once the choice shows: " + name.toUtf8() + "\n";
    // What the person sees and edits: A's own edit, unless B's was placed meanwhile.
    QFile shown(file.onA);
    const bool editedLost = shown.open(QIODevice::ReadOnly) && shown.readAll() == lost;
    shown.close();
    QVERIFY(E2E::saveWithTime(a, file.onA, edit, QDateTime::currentDateTimeUtc().addMSecs(editShiftMs)));

    endsWithTheEdit(file.before, name, edit, lost, won, editedLost);
    // A file time ahead is no file being written for longer than a few seconds: B's exchange of
    // the edit never waited for its file of B's own edit.
    QVERIFY2(!logged(b, cBeingWritten, name),
        qPrintable(m_Two.failureText(QStringLiteral("B's exchange took its file for one being written"))));
}

void TstE2ESettledEdits::saveWhileTheSettledVersionWaitsForAnOpenFile_data()
{
    QTest::addColumn<int>("saveTime");
    QTest::newRow("the save's time older than both edits") << int(eOlderThanBoth);
    QTest::newRow("the save's time between the two edits") << int(eBetweenThem);
    QTest::newRow("the save's time later than both edits") << int(eLaterThanBoth);
}

// B's edit loses to A's later one. B is stopped while A's edit reaches the depot, and when B starts
// again a writer holds B's file open: B settles the conflict for A's edit, and its exchange waits
// for the writer. Then the person saves through that writer: the save is the file's, on both
// devices, whatever its time.
void TstE2ESettledEdits::saveWhileTheSettledVersionWaitsForAnOpenFile()
{
    QFETCH(int, saveTime);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const SRowFile file = shareNewFile(QStringLiteral("held"));
    QVERIFY(!file.before.isEmpty());
    const QString &name = file.name;

    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QDateTime lostTime = start.addSecs(-20 * 60);
    const QDateTime wonTime = start.addSecs(-10 * 60);
    const QByteArray lost = "the book's edit, the earlier one: " + name.toUtf8() + "\n";
    const QByteArray won = "the desk's edit, the later one, a little longer: " + name.toUtf8() + "\n";
    m_Two.depot.beginOutage(E2E::ADepot::e503);
    QVERIFY(E2E::saveWithTime(b, file.onB, lost, lostTime));
    QVERIFY(E2E::waitUntil(
        [&]() { return versionsWith(b, m_Two.spaceB, lost, false) == 1; }, cSyncBoundMs, {&a, &b}));
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    QVERIFY(E2E::saveWithTime(a, file.onA, won, wonTime));
    QVERIFY(
        E2E::waitUntil([&]() { return versionsWith(a, m_Two.spaceA, won, false) == 1; }, cSyncBoundMs, {&a}));
    m_Two.depot.endOutage();
    QVERIFY2(
        E2E::waitUntil([&]() { return versionsWith(a, m_Two.spaceA, won, true) == 1; }, cSyncBoundMs, {&a}),
        qPrintable(m_Two.failureText(QStringLiteral("A's edit never came back numbered"))));

    QFile writer(file.onB);
    QVERIFY(writer.open(QIODevice::ReadWrite));
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    // B settled the conflict for A's edit, and its exchange met the writer.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return currentHolds(b, m_Two.spaceB, name, won, true) && logged(b, cBeingWritten, name);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("B's exchange never waited for the writer"))));

    // The person saves through the open file.
    const QByteArray save
        = "the book's save while the desk's edit waited for the file: " + name.toUtf8() + "\n";
    const QDateTime saved = saveTime == eOlderThanBoth ? start.addSecs(-30 * 60)
        : saveTime == eBetweenThem                     ? start.addSecs(-15 * 60)
                                                       : QDateTime::currentDateTimeUtc();
    QVERIFY(writer.resize(0));
    QVERIFY(writer.seek(0));
    QCOMPARE(writer.write(save), qint64(save.size()));
    QVERIFY(writer.flush());
    QVERIFY(writer.setFileTime(saved, QFileDevice::FileModificationTime));
    writer.close();

    // The folder held B's own edit all the while: the exchange waited for the writer.
    endsWithTheEdit(file.before, name, save, lost, won, true);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2ESettledEdits>(argc, argv);
}

#include "tst_e2esettlededits.moc"
