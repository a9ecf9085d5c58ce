// Two devices share a space, once through each depot (mod_dav behind the tests'
// proxy, our own hosting protocol), and the user works with the trash and the
// versions as the GUI lets him: a file or folder trashed on one device leaves
// the other's folder and is in its trash; brought back from the trash there, it
// is back on both (in its old place, or in another folder under a new name); an
// older version made current is the content on both, and the newer one stays a
// version; a save made the moment the version already current is chosen again
// is current on both within a save's usual time. The commands go through the
// program's own event generator.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using E2E::CDevice;

namespace {

const int cVersionsSyncBoundMs = 600000;
// Well within the devices' safety-net scan (600 s), well beyond a save's usual way to both devices.
const int cSaveBoundMs = 180000;
// Flag bits of the file and version rows.
const int cFileFolderFlag = 1;
const int cFileTrashedFlag = 2;
const int cVersionArchivedFlag = 8;

// The row of an item of the space as the file view knows it: "a/b.txt" is Path "/a/", Name "b.txt".
struct SItem
{
    quint32 id = 0;
    quint32 parentID = 0;
    int flags = 0;
};

// The "ID|Flags" of an item's newest row; the empty relative path is the space root.
QStringList itemRow(CDevice &device, quint32 spaceID, const QString &relative)
{
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? QString() : relative.left(slash);
    QString path = parent.isEmpty() ? QStringLiteral("/") : QStringLiteral("/%1/").arg(parent);
    QString name = relative.mid(slash + 1);
    if (relative.isEmpty()) {
        path.clear();
        name = QStringLiteral("/");
    }
    return device
        .rows(QStringLiteral(
            "SELECT ID, Flags FROM tbl_file WHERE SpaceID = %1 AND Path = '%2' AND Name = '%3' "
            "ORDER BY ID DESC LIMIT 1")
                  .arg(spaceID)
                  .arg(path, name))
        .value(0)
        .split(QLatin1Char('|'));
}

SItem findItem(CDevice &device, quint32 spaceID, const QString &relative)
{
    SItem item;
    const QStringList row = itemRow(device, spaceID, relative);
    if (row.size() != 2)
        return item;
    item.id = row.at(0).toUInt();
    item.flags = row.at(1).toInt();
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    item.parentID = itemRow(device, spaceID, slash < 0 ? QString() : relative.left(slash)).value(0).toUInt();
    return item;
}

} // namespace

class TstE2EVersions : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EVersions(E2E::ADepot &depot)
        : m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void trashFileAndUndelete();
    void trashFolderAndUndelete();
    void undeleteIntoAnotherFolder();
    void makeOlderVersionCurrent();
    void saveAtTheTouchOfTheCurrentVersion();

private:
    // Both folders agree (bounded), and are the tree `expected` when it is given.
    void waitForBoth(const E2E::TTree *expected = nullptr);
    void syncFrom(CDevice &device, quint32 spaceID);
    // One user command on the control channel of `device`.
    void userCommand(CDevice &device, QJsonObject request);
    // The space's id on `device`.
    quint32 space(CDevice &device) const { return &device == m_A.get() ? m_SpaceA : m_SpaceB; }

    E2E::STwoDeviceSpace m_Two;
    std::unique_ptr<CDevice> &m_A = m_Two.a;
    std::unique_ptr<CDevice> &m_B = m_Two.b;
    const quint32 &m_SpaceA = m_Two.spaceA;
    const quint32 &m_SpaceB = m_Two.spaceB;
    const QString &m_RootA = m_Two.rootA;
    const QString &m_RootB = m_Two.rootB;
};

void TstE2EVersions::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annalaptop"), error), qPrintable(error));
}

void TstE2EVersions::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

void TstE2EVersions::waitForBoth(const E2E::TTree *expected)
{
    QString why;
    QVERIFY2(m_Two.waitForBoth(cVersionsSyncBoundMs, why, expected), qPrintable(m_Two.failureText(why)));
}

void TstE2EVersions::syncFrom(CDevice &device, quint32 spaceID)
{
    const E2E::TTree expected = E2E::spaceTree(device.spaceRoot(spaceID));
    waitForBoth(&expected);
}

void TstE2EVersions::userCommand(CDevice &device, QJsonObject request)
{
    request.insert(QStringLiteral("spaceID"), qint64(space(device)));
    const QJsonObject reply = device.command(request);
    QVERIFY2(reply.value(QStringLiteral("ok")).toBool(),
        qPrintable(QJsonDocument(reply).toJson(QJsonDocument::Compact) + device.diagnostics()));
}

void TstE2EVersions::createAndJoin()
{
    QString why;
    QVERIFY2(m_Two.createAndJoin(QStringLiteral("Versions"), cVersionsSyncBoundMs, why),
        qPrintable(m_Two.failureText(why)));

    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/notes.txt"), "notes of anna\n"));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/box/inner.txt"), "inside the box\n"));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/box/deeper/deep.txt"), "deeper in the box\n"));
    syncFrom(*m_A, m_SpaceA);
}

// Trashed on A through the GUI's command: gone from both folders, in B's trash; brought back
// from the trash on B: back on both with its content.
void TstE2EVersions::trashFileAndUndelete()
{
    const E2E::TTree before = E2E::spaceTree(m_RootA);
    const SItem onA = findItem(*m_A, m_SpaceA, QStringLiteral("notes.txt"));
    QVERIFY(onA.id != 0 && onA.parentID != 0);
    userCommand(
        *m_A, {{"command", "trashFile"}, {"fileID", qint64(onA.id)}, {"parentID", qint64(onA.parentID)}});
    E2E::TTree trashed = before;
    trashed.remove(QStringLiteral("notes.txt"));
    waitForBoth(&trashed);
    const SItem onB = findItem(*m_B, m_SpaceB, QStringLiteral("notes.txt"));
    QVERIFY2(onB.id != 0 && (onB.flags & cFileTrashedFlag), qPrintable(QString::number(onB.flags)));

    userCommand(*m_B, {{"command", "recoverFromTrash"}, {"fileID", qint64(onB.id)}});
    waitForBoth(&before);
    QCOMPARE(TestSupport::readFile(m_RootA + QStringLiteral("/notes.txt")), QByteArray("notes of anna\n"));
    QCOMPARE(findItem(*m_A, m_SpaceA, QStringLiteral("notes.txt")).flags & cFileTrashedFlag, 0);
    QCOMPARE(findItem(*m_B, m_SpaceB, QStringLiteral("notes.txt")).flags & cFileTrashedFlag, 0);
}

// A folder trashed on A leaves B with everything in it; a file of it brought back on B brings
// back the folders above it, on both devices.
void TstE2EVersions::trashFolderAndUndelete()
{
    const E2E::TTree before = E2E::spaceTree(m_RootA);
    const SItem onA = findItem(*m_A, m_SpaceA, QStringLiteral("box"));
    QVERIFY(onA.id != 0 && (onA.flags & cFileFolderFlag));
    userCommand(
        *m_A, {{"command", "trashFolder"}, {"fileID", qint64(onA.id)}, {"parentID", qint64(onA.parentID)}});
    E2E::TTree trashed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!it.key().startsWith(QLatin1String("box")))
            trashed.insert(it.key(), it.value());
    waitForBoth(&trashed);
    const SItem deepOnB = findItem(*m_B, m_SpaceB, QStringLiteral("box/deeper/deep.txt"));
    QVERIFY(deepOnB.id != 0);
    QVERIFY(findItem(*m_B, m_SpaceB, QStringLiteral("box")).flags & cFileTrashedFlag);

    userCommand(*m_B, {{"command", "recoverFromTrash"}, {"fileID", qint64(deepOnB.id)}});
    E2E::TTree recovered = trashed;
    for (const QString &key :
        {QStringLiteral("box"), QStringLiteral("box/deeper"), QStringLiteral("box/deeper/deep.txt")})
        recovered.insert(key, before.value(key));
    waitForBoth(&recovered);
    QCOMPARE(TestSupport::readFile(m_RootA + QStringLiteral("/box/deeper/deep.txt")),
        QByteArray("deeper in the box\n"));
}

// Trashed on B; brought back on A into another folder under a new name: there on both.
void TstE2EVersions::undeleteIntoAnotherFolder()
{
    const E2E::TTree before = E2E::spaceTree(m_RootB);
    const SItem onB = findItem(*m_B, m_SpaceB, QStringLiteral("notes.txt"));
    QVERIFY(onB.id != 0);
    userCommand(
        *m_B, {{"command", "trashFile"}, {"fileID", qint64(onB.id)}, {"parentID", qint64(onB.parentID)}});
    E2E::TTree expected = before;
    expected.remove(QStringLiteral("notes.txt"));
    waitForBoth(&expected);

    const SItem onA = findItem(*m_A, m_SpaceA, QStringLiteral("notes.txt"));
    const SItem box = findItem(*m_A, m_SpaceA, QStringLiteral("box"));
    QVERIFY(onA.id != 0 && (onA.flags & cFileTrashedFlag) && box.id != 0);
    userCommand(*m_A,
        {{"command", "untrashFile"}, {"fileID", qint64(onA.id)}, {"parentID", qint64(onA.parentID)},
            {"targetParentID", qint64(box.id)}, {"name", "notes-back.txt"}});
    expected.insert(QStringLiteral("box/notes-back.txt"), before.value(QStringLiteral("notes.txt")));
    waitForBoth(&expected);
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/box/notes-back.txt")),
        QByteArray("notes of anna\n"));
}

// Two versions written on A; the older one made current on A is the content on both devices,
// and the newer one is still a version on both.
void TstE2EVersions::makeOlderVersionCurrent()
{
    const QString path = QStringLiteral("/story.txt");
    const QByteArray older("the first telling\n");
    const QByteArray newer("the second, longer telling of the story\n");
    QVERIFY(TestSupport::writeFile(m_RootA + path, older));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(TestSupport::writeFile(m_RootA + path, newer));
    syncFrom(*m_A, m_SpaceA);

    const SItem onA = findItem(*m_A, m_SpaceA, QStringLiteral("story.txt"));
    QVERIFY(onA.id != 0);
    const QString olderVersion = QStringLiteral(
        "SELECT ID FROM tbl_version WHERE SpaceID = %1 AND FileID = %2 AND Size = %3 ORDER BY ID LIMIT 1");
    // The older version's content is in A's archive once it is on the depot.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return m_A->count(
                                QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND "
                                               "FileID = %2 AND Size = %3 AND (Flags & %4) <> 0")
                                    .arg(m_SpaceA)
                                    .arg(onA.id)
                                    .arg(older.size())
                                    .arg(cVersionArchivedFlag))
                         == 1;
                 },
                 cVersionsSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(
            m_A->rows(QStringLiteral("SELECT ID, Flags, Size FROM tbl_version WHERE FileID = %1").arg(onA.id))
                .join(';')));
    const quint32 versionID = quint32(m_A->count(olderVersion.arg(m_SpaceA).arg(onA.id).arg(older.size())));
    QVERIFY(versionID != 0);
    userCommand(
        *m_A, {{"command", "makeCurrent"}, {"fileID", qint64(onA.id)}, {"versionID", qint64(versionID)}});

    E2E::TTree expected = E2E::spaceTree(m_RootB);
    expected.insert(QStringLiteral("story.txt"),
        QStringLiteral("F %1 %2")
            .arg(older.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(older, QCryptographicHash::Md5).toHex())));
    waitForBoth(&expected);
    QCOMPARE(TestSupport::readFile(m_RootB + path), older);
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        const quint32 fileID = findItem(*device, space(*device), QStringLiteral("story.txt")).id;
        const QString sizes
            = QStringLiteral("SELECT Size FROM tbl_version WHERE SpaceID = %1 AND FileID = %2 "
                             "AND (Flags & %3) = 0 ORDER BY ID")
                  .arg(space(*device))
                  .arg(fileID)
                  .arg(cFileTrashedFlag);
        const QStringList all = device->rows(sizes);
        QVERIFY2(all.contains(QString::number(newer.size())) && all.count(QString::number(older.size())) >= 1,
            qPrintable(all.join(',')));
        // The current version is the older content.
        QCOMPARE(device
                     ->rows(QStringLiteral("SELECT v.Size FROM tbl_file f, tbl_version v WHERE f.ID = %1 AND "
                                           "v.ID = f.CurrentVersionID")
                                .arg(fileID))
                     .value(0),
            QString::number(older.size()));
    }
}

// The version already current chosen again on A: A sets the file's time. The person saves an edit
// in place the moment that is done (as a quick person saves right after the click): the edit is a
// version, current on both devices and in B's folder within a save's usual time, not only once the
// safety-net scan finds it.
void TstE2EVersions::saveAtTheTouchOfTheCurrentVersion()
{
    const QString file = m_RootA + QStringLiteral("/quick.txt");
    const QByteArray first("twelve bytes");
    const QByteArray edit("the edit saved the moment its time was set, fifty.");
    QVERIFY(TestSupport::writeFile(file, first));
    syncFrom(*m_A, m_SpaceA);
    const SItem onA = findItem(*m_A, m_SpaceA, QStringLiteral("quick.txt"));
    QVERIFY(onA.id != 0);
    const QString current = QStringLiteral("SELECT CurrentVersionID FROM tbl_file WHERE ID = %1").arg(onA.id);
    const quint32 versionID = quint32(m_A->count(current));
    QVERIFY(versionID != 0);
    // Only an archived version's time is set in the folder.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return m_A->count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE ID = %1 AND "
                                                      "(Flags & %2) <> 0")
                                           .arg(versionID)
                                           .arg(cVersionArchivedFlag))
                         == 1;
                 },
                 cVersionsSyncBoundMs, {m_A.get(), m_B.get()}),
        "the current version was never archived");

    struct stat before;
    QVERIFY(::lstat(QFile::encodeName(file).constData(), &before) == 0);
    // Saves once the file stands at its name again with a new change time.
    std::atomic<bool> stop {false};
    std::atomic<bool> saved {false};
    std::thread saver([&]() {
        const QByteArray name = QFile::encodeName(file);
        while (!stop.load()) {
            struct stat now;
            if (::lstat(name.constData(), &now) != 0 || now.st_ino != before.st_ino
                || (now.st_ctim.tv_sec == before.st_ctim.tv_sec
                    && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec))
                continue;
            const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                continue;
            const bool whole = ::write(fd, edit.constData(), size_t(edit.size())) == edit.size();
            ::close(fd);
            saved.store(whole);
            return;
        }
    });
    const auto joinSaver = qScopeGuard([&]() {
        stop.store(true);
        saver.join();
    });
    userCommand(
        *m_A, {{"command", "makeCurrent"}, {"fileID", qint64(onA.id)}, {"versionID", qint64(versionID)}});
    QTRY_VERIFY_WITH_TIMEOUT(saved.load(), 60000);
    QElapsedTimer sinceSave;
    sinceSave.start();

    const auto currentSize = [&](CDevice &device) {
        const quint32 fileID = findItem(device, space(device), QStringLiteral("quick.txt")).id;
        return device
            .rows(QStringLiteral(
                "SELECT v.Size FROM tbl_file f, tbl_version v WHERE f.ID = %1 AND v.ID = f.CurrentVersionID")
                      .arg(fileID))
            .value(0);
    };
    const QString editSize = QString::number(edit.size());
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return currentSize(*m_A) == editSize && currentSize(*m_B) == editSize
                         && TestSupport::readFile(m_RootB + QStringLiteral("/quick.txt")) == edit;
                 },
                 cSaveBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(m_Two.failureText(
            QStringLiteral("the edit was not current on both devices %1 ms after it was saved: A %2, B %3")
                .arg(sinceSave.elapsed())
                .arg(currentSize(*m_A), currentSize(*m_B)))));
    QCOMPARE(TestSupport::readFile(file), edit);
}

// The same scenarios through each depot, one after the other.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    E2E::CDavDepot dav;
    E2E::COwnProtocolDepot own;
    int failed = 0;
    for (E2E::ADepot *depot : {static_cast<E2E::ADepot *>(&dav), static_cast<E2E::ADepot *>(&own)}) {
        QElapsedTimer clock;
        clock.start();
        TstE2EVersions test(*depot);
        failed += E2E::runTwoDeviceTest(test, argc, argv);
        qInfo("%s: trash and version scenarios took %lld ms", qPrintable(depot->name()), clock.elapsed());
    }
    return failed;
}

#include "tst_e2eversions.moc"
