// Copying a tree from outside into a space: the copy list, every answer to a clash (given through
// the modal seam), the name of a new file beside a clash, cancelling in the middle of a file, and
// the space's lock against a received event that wants the space at the same time.
#include "DBAPITestSupport.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "adminPanel/CConflictDialog.h"
#include "adminPanel/CCopyDialog.h"
#include "app/CControllerFileCopy.h"
#include "app/CCopyImpl.h"
#include "app/CEntryNameLookup.h"
#include "core/CWatchDog.h"
#include "gui/dialogs/CModalPrompt.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Keys are paths relative to the root. A folder's key ends in "/" and has an empty value, so an
// empty folder still counts in a comparison. A file maps to its content. QMap keeps the keys
// sorted, so two trees compare equal whatever order the disk lists them in.
typedef QMap<QString, QByteArray> TTree;

// Files below a folder (links as "->target"), the space's hidden folder left out.
TTree treeOf(const QString &root)
{
    TTree tree;
    // System is needed to list links whose target is gone. FollowSymlinks is left out, so a linked
    // folder appears as one entry and its contents are never walked.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Works with or without a final slash on the root: "/t/s/" cuts 5 characters and "/t/s"
        // cuts 4 + 1, so "/t/s/a.txt" gives "a.txt" both times.
        const QString key = path.mid(root.size() + (root.endsWith(QLatin1Char('/')) ? 0 : 1));
        if (key.startsWith(QLatin1String(".quorvex")))
            continue;
        const QFileInfo info = it.fileInfo();
        // The link test has to come first, because isDir() looks through a link and would report a
        // link to a folder as a plain folder.
        if (info.isSymLink())
            tree.insert(key, "->" + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            tree.insert(key + QLatin1Char('/'), QByteArray());
        else
            tree.insert(key, TestSupport::readFile(path));
    }
    return tree;
}

// lockSpace() and unlock() of the watch dog are called with the module as a plain number, and this
// gives that number.
int moduleValue(CModuleTypes::_ModuleType_ module)
{
    return IStatusInfoProducer::moduleToInt(module);
}

// One prepared reply to the conflict dialog: the dialog's result code (a C_ERROR_ value, or 0 for
// a dialog closed without a button) and the state of its "for all" box.
struct SAnswer
{
    int code;
    bool forAll;
};

} // namespace

// QtTest carries the answers through QVariant in addColumn() and QFETCH, which needs the type
// registered. The macro has to stand at global scope, so it comes after the unnamed namespace has
// closed.
Q_DECLARE_METATYPE(QList<SAnswer>)

class TstCopyFiles : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before everything else and cleanupTestCase() once at the end. init()
    // and cleanup() run around every test function and, where a _data slot supplies rows, around
    // every single row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsAndCopiesATree();
    void answersToClashes_data();
    void answersToClashes();
    void earlyWakeUpIsKept();
    void newNameBesideAClash_data();
    void newNameBesideAClash();
    void neverCopiesAFileOntoItself();
    void neverWritesOutsideTheSpace();
    void cancelInTheMiddleOfAFile();
    void copyHoldsTheSpaceAgainstAReceivedEvent();
    void receivedEventHoldsTheSpaceFirst();
    void twoRequestsRunSideBySide();

private:
    // Runs one copy through the controller as the core would ask for it; true when it ended.
    bool runCopy(CControllerFileCopy &controller, const QStringList &added, const QString &targetFolder);

    // Declared before the fixture and the controller, so the folder is the last of the three to be
    // destroyed.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Spaces;
    // Both folder paths end in "/", and the tests append relative names directly. Without that
    // slash the names would run together.
    QString m_Root;
    QString m_Source;
    quint32 m_Space = 0;
    // Replies are taken from the front and the last one stays, so a list with one entry answers
    // any number of questions.
    QList<SAnswer> m_Answers;
    // The name shown by each conflict question, in the order asked. Its size is the number of
    // questions, and its first entry tells which clash came first.
    QStringList m_Asked;
};

void TstCopyFiles::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    m_Dir = std::make_unique<TestSupport::TempDir>();
    m_Fixture = std::make_unique<DBAPITest::CFixture>("guicopy");
    QVERIFY(m_Dir->isValid());
    QVERIFY(m_Fixture->isValid());
    QVERIFY(m_Fixture->clear());
    // Set before the external space controller is first used below, so that whatever is looked up
    // under the XDG configuration folder lands in the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir->filePath(QStringLiteral("config"))));
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());

    m_Root = m_Dir->filePath(QStringLiteral("space/"));
    // mkpath() creates the missing parents too, so this one call makes both the space's root and
    // its hidden folder.
    QVERIFY(QDir().mkpath(m_Root + QStringLiteral(".quorvex")));
    WatchDogTest::SSpace space;
    space.name = QStringLiteral("copy");
    space.globalId = "GCOPYSPACE";
    space.root = m_Root;
    m_Space = WatchDogTest::addSpace(*m_Fixture, space);
    QVERIFY(m_Space);
    // A name held by a file of the space's table though not on disk.
    using namespace DBAPITest;
    // The row "held in the database" of newNameBesideAClash() depends on this entry: "held
    // (2).txt" is taken here without any file, so the next free name is "held (3).txt".
    m_Fixture->seed({file("/clash/", "held (2).txt", "GHELD")}, m_Space);
    CWatchDog::instance()->onTryJoinSpace(m_Space);
    m_Spaces = std::make_unique<CSpaceController>();
    m_Spaces->onInitModel();
    QString root;
    // Only checks that the space can be resolved to a path before any test relies on it. The path
    // itself is not used.
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(m_Space, root));

    // Every conflict question is answered from m_Answers, the last answer repeated.
    CModalPrompt::setDialogAnswerer([this](const CModalPrompt::Request &request) {
        CConflictDialog *conflict = qobject_cast<CConflictDialog *>(request.dialog);
        // A dialog of another kind is rejected without using up an answer or being counted as a
        // question.
        if (!conflict)
            return int(QDialog::Rejected);
        m_Asked << conflict->form().lblReplaceFileText->toolTip();
        // With {new version, skip} the first question takes "new version" out of the list. One
        // entry is then left, so the second and any later question gets "skip". An empty list acts
        // like a dialog closed without a button.
        const SAnswer answer = m_Answers.isEmpty()
            ? SAnswer {0, false}
            : (m_Answers.size() > 1 ? m_Answers.takeFirst() : m_Answers.first());
        // The box has to be set before the code is returned, since whoever opened the dialog can
        // read its state only after that.
        conflict->form().chkBoxForAll->setChecked(answer.forAll);
        return answer.code;
    });
}

// The folder is named after the test function, and all rows of one function share that name. It is
// therefore emptied first, or a row would copy files left by the row before it.
void TstCopyFiles::init()
{
    m_Source = m_Dir->filePath(
        QStringLiteral("source-%1/").arg(QString::fromLatin1(QTest::currentTestFunction())));
    QDir(m_Source).removeRecursively();
    QVERIFY(QDir().mkpath(m_Source));
    m_Answers.clear();
    m_Asked.clear();
}

// Empties the space but keeps its root and the hidden folder, because the space is registered only
// once, in initTestCase(), and serves all tests.
void TstCopyFiles::cleanup()
{
    for (const QString &entry :
        QDir(m_Root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry == QLatin1String(".quorvex"))
            continue;
        QFileInfo info(m_Root + entry);
        // A link to a folder also answers isDir(). It must be removed as a link:
        // removeRecursively() on it would empty the folder it points to, such as "outside" in
        // neverWritesOutsideTheSpace().
        if (info.isDir() && !info.isSymLink())
            QDir(m_Root + entry).removeRecursively();
        else
            QFile::remove(m_Root + entry);
    }
}

void TstCopyFiles::cleanupTestCase()
{
    // The answerer holds a pointer to this object, so it is taken out before the object goes away.
    // The space controller is then dropped before the fixture whose database it was set up with.
    CModalPrompt::clearAnswerers();
    m_Spaces.reset();
    m_Fixture.reset();
}

bool TstCopyFiles::runCopy(
    CControllerFileCopy &controller, const QStringList &added, const QString &targetFolder)
{
    // wait() returns true only for a signal emitted while it is waiting, so this relies on
    // onCopyFiles() returning before the copy has ended. The result also demands that the finished
    // unit has left the controller's list.
    QSignalSpy finished(&controller, &CControllerFileCopy::copyUnitFinished);
    QList<QString> paths;
    for (const QString &name : added)
        paths << QLatin1Char('/') + name;
    // Each entry is given with a leading slash, relative to the source folder: "tree" becomes
    // "/tree". An empty targetFolder copies into the root of the space.
    controller.onCopyFiles(paths, m_Space, m_Source, m_Root + targetFolder, m_Root);
    return finished.wait(TestSupport::cLoadedMachineMs) && controller.units().isEmpty();
}

// Drives the worker directly, without controller or dialog. startCopy() runs in the test's own
// thread, so the list, the signals and the files can be checked as soon as it returns.
void TstCopyFiles::listsAndCopiesATree()
{
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("photos/a.jpg"), "a"));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("photos/2010/b.jpg"), "b"));
    CCopyImpl worker;
    worker.init({QStringLiteral("/photos")}, m_Space, m_Source, m_Root, m_Root);
    QSignalSpy copied(&worker, &CCopyImpl::doCopy);
    worker.startCopy();
    // The order matters: a folder stands before its contents, so it exists by the time they are
    // written. Folders carry their own code, and names have no leading slash.
    TCopyList expected {{QStringLiteral("photos"), C_ERROR_NO_ERROR_FOLDER},
        {QStringLiteral("photos/a.jpg"), C_ERROR_NO_ERROR},
        {QStringLiteral("photos/2010"), C_ERROR_NO_ERROR_FOLDER},
        {QStringLiteral("photos/2010/b.jpg"), C_ERROR_NO_ERROR}};
    QCOMPARE(worker.fileList(), expected);
    // doCopy is emitted for files only: the list has four entries, two of them folders, which
    // leaves two signals.
    QCOMPARE(copied.count(), 2);
    QStringList sources;
    for (const QList<QVariant> &args : copied) {
        sources << args.at(0).toString();
        // The second argument is the length of the whole list, folders included, so it is 4 for
        // both files.
        QCOMPARE(args.at(1).toUInt(), 4u);
    }
    // Sorting makes the check independent of the order of copying. "photos/2010/b.jpg" comes first
    // because "2" sorts before "a".
    sources.sort();
    QCOMPARE(sources,
        QStringList() << m_Source + QStringLiteral("photos/2010/b.jpg")
                      << m_Source + QStringLiteral("photos/a.jpg"));
    QCOMPARE(treeOf(m_Root), treeOf(m_Source));
    // Nothing stays behind in the hidden folder the files were written in.
    QVERIFY(
        QDir(m_Root + QStringLiteral(".quorvex/.copyIn")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TstCopyFiles::answersToClashes_data()
{
    QTest::addColumn<QList<SAnswer>>("answers");
    QTest::addColumn<TTree>("expected");
    QTest::addColumn<int>("questions");
    const QByteArray fresh("fresh");
    const QByteArray old("old");
    // The source holds tree/one.txt, tree/two.txt (both clash), tree/new.txt, tree/sub/ (a folder
    // where the space holds a folder too), a hidden file and a link (never listed).
    // tree/dirclash is a file in the source and a folder in the space: never asked about, never
    // replaced.
    TTree base {{QStringLiteral("tree/"), {}}, {QStringLiteral("tree/sub/"), {}},
        {QStringLiteral("tree/dirclash/"), {}}, {QStringLiteral("tree/sub/deep.txt"), "deep"},
        {QStringLiteral("tree/.hidden"), "hidden"}, {QStringLiteral("tree/new.txt"), "new"}};
    TTree replaced = base;
    replaced.insert(QStringLiteral("tree/one.txt"), fresh);
    replaced.insert(QStringLiteral("tree/two.txt"), fresh);
    // The ticked box makes one question cover both clashes.
    QTest::newRow("new version for all") << QList<SAnswer> {{C_ERROR_NEW_VERSION, true}} << replaced << 1;
    TTree renamed = base;
    renamed.insert(QStringLiteral("tree/one.txt"), old);
    renamed.insert(QStringLiteral("tree/two.txt"), old);
    renamed.insert(QStringLiteral("tree/one (2).txt"), fresh);
    renamed.insert(QStringLiteral("tree/two (2).txt"), fresh);
    // The box is not ticked, so the single answer is given twice, once for each clash. Both old
    // files stay and each gets a "(2)" file beside it.
    QTest::newRow("new file, asked twice") << QList<SAnswer> {{C_ERROR_RENAME, false}} << renamed << 2;
    TTree skipped = base;
    skipped.insert(QStringLiteral("tree/one.txt"), old);
    skipped.insert(QStringLiteral("tree/two.txt"), old);
    QTest::newRow("skip for all") << QList<SAnswer> {{C_ERROR_SKIP, true}} << skipped << 1;
    // Closing the dialog leaves both files alone, like a skip, but the ticked box does not count:
    // the second clash is still asked about.
    QTest::newRow("closed without a button") << QList<SAnswer> {{0, true}} << skipped << 2;
    // The two values here are only placeholders. The test overwrites both once it knows which file
    // was asked about first.
    TTree mixed = base;
    mixed.insert(QStringLiteral("tree/one.txt"), fresh);
    mixed.insert(QStringLiteral("tree/two.txt"), old);
    // Which clash is asked first follows the list's order: one of them is replaced, one kept.
    QTest::newRow("new version, then skip")
        << QList<SAnswer> {{C_ERROR_NEW_VERSION, false}, {C_ERROR_SKIP, false}} << mixed << 2;
    // Exactly what the test put into the space beforehand. Files without a clash, such as
    // tree/new.txt, are missing too, so a cancel at the question stops the whole copy and not just
    // the file in question.
    TTree cancelled {{QStringLiteral("tree/"), {}}, {QStringLiteral("tree/sub/"), {}},
        {QStringLiteral("tree/dirclash/"), {}}, {QStringLiteral("tree/one.txt"), old},
        {QStringLiteral("tree/two.txt"), old}};
    QTest::newRow("cancel: nothing copied") << QList<SAnswer> {{C_ERROR_CANCEL, false}} << cancelled << 1;
}

void TstCopyFiles::answersToClashes()
{
    QFETCH(QList<SAnswer>, answers);
    QFETCH(TTree, expected);
    QFETCH(int, questions);
    for (const QString &name : {QStringLiteral("one.txt"), QStringLiteral("two.txt")}) {
        QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("tree/") + name, "fresh"));
        QVERIFY(TestSupport::writeFile(m_Root + QStringLiteral("tree/") + name, "old"));
    }
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("tree/new.txt"), "new"));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("tree/.hidden"), "hidden"));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("tree/sub/deep.txt"), "deep"));
    // No expected tree has a key "tree/link", so a copied link would make the comparison fail.
    QVERIFY(QFile::link(m_Source + QStringLiteral("tree/new.txt"), m_Source + QStringLiteral("tree/link")));
    QVERIFY(QDir().mkpath(m_Root + QStringLiteral("tree/sub")));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("tree/dirclash"), "file"));
    QVERIFY(QDir().mkpath(m_Root + QStringLiteral("tree/dirclash")));
    // Set here because init() has already cleared the list for this row.
    m_Answers = answers;
    // "new version, then skip": the replaced one is the one asked first.
    CControllerFileCopy controller(nullptr);
    controller.setDataBaseName(m_Fixture->dataBaseName());
    QVERIFY(runCopy(controller, {QStringLiteral("tree")}, QString()));
    QCOMPARE(m_Asked.size(), questions);
    // One side being a QByteArray makes this a comparison of text and not of pointers.
    if (QTest::currentDataTag() == QByteArray("new version, then skip")) {
        const QString first = m_Asked.first();
        // If "two.txt" was asked about first, it took "new version" and is now fresh, while
        // "one.txt" took "skip" and stays old. In the other order the two are swapped.
        expected.insert(QStringLiteral("tree/one.txt"), first == QLatin1String("one.txt") ? "fresh" : "old");
        expected.insert(QStringLiteral("tree/two.txt"), first == QLatin1String("two.txt") ? "fresh" : "old");
    }
    QCOMPARE(treeOf(m_Root), expected);
    QVERIFY(
        QDir(m_Root + QStringLiteral(".quorvex/.copyIn")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TstCopyFiles::earlyWakeUpIsKept()
{
    // The answers come before the worker waits (a direct connection): it must not wait for ever.
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("x.txt"), "new"));
    QVERIFY(TestSupport::writeFile(m_Root + QStringLiteral("x.txt"), "old"));
    CCopyImpl worker;
    worker.init({QStringLiteral("/x.txt")}, m_Space, m_Source, m_Root, m_Root);
    // With a direct connection the slot runs inside the emit, in the worker's own thread.
    // wakeThread() has therefore returned before the worker can start to wait, and the wake-up has
    // to be remembered or startCopy() would never return. The answer is written through the
    // pointer into the worker's own list, under the name without a leading slash.
    connect(
        &worker, &CCopyImpl::doConflicts, this,
        [&worker](QHash<QString, qint32> *list, QString, quint32) {
            (*list)[QStringLiteral("x.txt")] = C_ERROR_NEW_VERSION;
            worker.wakeThread();
        },
        Qt::DirectConnection);
    worker.startCopy();
    QCOMPARE(TestSupport::readFile(m_Root + QStringLiteral("x.txt")), QByteArray("new"));
}

// The number starts at 2 and goes before the first dot, so "archive.tar.gz" keeps both endings. A
// base of one letter, or a name without a dot, gets the number at the very end. A name in "taken"
// that ends in "/" is created as a folder.
void TstCopyFiles::newNameBesideAClash_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("report (2) on disk") << "clash/"
                                        << "report.txt" << QStringList {"report (2).txt"} << "report (3).txt";
    QTest::newRow("two dots") << "clash/"
                              << "archive.tar.gz" << QStringList() << "archive (2).tar.gz";
    QTest::newRow("short base") << "clash/"
                                << "a.txt" << QStringList() << "a.txt (2)";
    QTest::newRow("no extension") << "clash/"
                                  << "notes" << QStringList() << "notes (2)";
    // Nothing is created on disk here. The taken name comes from the entry seeded in
    // initTestCase().
    QTest::newRow("held in the database") << "clash/"
                                          << "held.txt" << QStringList() << "held (3).txt";
    QTest::newRow("a folder takes the name") << "clash/"
                                             << "file.txt" << QStringList {"file (2).txt/"} << "file (3).txt";
}

void TstCopyFiles::newNameBesideAClash()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QVERIFY(TestSupport::writeFile(m_Source + name, "fresh"));
    QVERIFY(TestSupport::writeFile(m_Root + folder + name, "old"));
    for (const QString &other : taken) {
        if (other.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(m_Root + folder + other));
        else
            QVERIFY(TestSupport::writeFile(m_Root + folder + other, "other"));
    }
    CEntryNameLookup names(m_Fixture->dataBaseName());
    CConflictDialog dialog(names, nullptr);
    // Has to be asked before the copy: afterwards the expected name is itself in use and the
    // dialog would offer another one.
    QCOMPARE(dialog.getAlternativPath(m_Space, m_Root + folder + name), expected);
    // The copy makes the file under the name the dialog showed.
    m_Answers = {{C_ERROR_RENAME, false}};
    CControllerFileCopy controller(nullptr);
    controller.setDataBaseName(m_Fixture->dataBaseName());
    m_Source += QString();
    const QString source = m_Source;
    QSignalSpy finished(&controller, &CControllerFileCopy::copyUnitFinished);
    controller.onCopyFiles({QLatin1Char('/') + name}, m_Space, source, m_Root + folder, m_Root);
    QVERIFY(finished.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(TestSupport::readFile(m_Root + folder + expected), QByteArray("fresh"));
    // The file that caused the clash must keep its old content, as the new one goes beside it.
    QCOMPARE(TestSupport::readFile(m_Root + folder + name), QByteArray("old"));
}

void TstCopyFiles::neverCopiesAFileOntoItself()
{
    // A source inside the space, added into its own folder, and a link in the space that points
    // at the source: neither is truncated, whatever the answer.
    QVERIFY(TestSupport::writeFile(m_Root + QStringLiteral("self/file.txt"), "mine"));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("linked.txt"), "outside"));
    QVERIFY(QFile::link(m_Source + QStringLiteral("linked.txt"), m_Root + QStringLiteral("self/linked.txt")));
    // Every clash answered with a new version, the answers in before the worker waits.
    const auto copyReplacing = [this](const QString &entry, const QString &sourceFolder) {
        CCopyImpl worker;
        worker.init({entry}, m_Space, sourceFolder, m_Root + QStringLiteral("self/"), m_Root);
        connect(
            &worker, &CCopyImpl::doConflicts, this,
            [&worker](QHash<QString, qint32> *list, QString, quint32) {
                // Each entry is answered whatever its key, so the same helper serves both cases
                // below.
                for (auto it = list->begin(); it != list->end(); ++it)
                    it.value() = C_ERROR_NEW_VERSION;
                worker.wakeThread();
            },
            Qt::DirectConnection);
        worker.startCopy();
    };
    // Source and target folder are the same, so the file's target is the file itself. Opening it
    // for writing would empty it before it could be read.
    copyReplacing(QStringLiteral("/file.txt"), m_Root + QStringLiteral("self/"));
    // Here the paths differ, but the target is a link to the source, so writing through it would
    // destroy the source. Comparing path names alone would not notice this.
    copyReplacing(QStringLiteral("/linked.txt"), m_Source);
    QCOMPARE(TestSupport::readFile(m_Root + QStringLiteral("self/file.txt")), QByteArray("mine"));
    QCOMPARE(TestSupport::readFile(m_Source + QStringLiteral("linked.txt")), QByteArray("outside"));
    // The link must also survive as a link and not be replaced by a regular file.
    QVERIFY(QFileInfo(m_Root + QStringLiteral("self/linked.txt")).isSymLink());
}

void TstCopyFiles::neverWritesOutsideTheSpace()
{
    // A folder of the space that is a link to a folder outside it: nothing goes through it.
    const QString outside = m_Dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    // The link has the same name as the source folder, so "out" seems to exist already in the
    // space, while everything below it would land in the outside folder.
    QVERIFY(QFile::link(outside, m_Root + QStringLiteral("out")));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("out/top.txt"), "top"));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("out/deeper/low.txt"), "low"));
    CCopyImpl worker;
    worker.init({QStringLiteral("/out")}, m_Space, m_Source, m_Root, m_Root);
    // Must exist before startCopy(), as the refusal is logged during the copy.
    TestSupport::LogCapture log;
    worker.startCopy();
    QVERIFY(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(log.contains(QStringLiteral("outside the space")));
    QVERIFY(worker.writtenTargets().isEmpty());
    // Into a target folder that is itself such a link: refused too.
    CCopyImpl direct;
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("single.txt"), "single"));
    // This time the link is the target folder itself and not an entry of the copy list, so
    // checking only the listed folders would miss it.
    direct.init({QStringLiteral("/single.txt")}, m_Space, m_Source, m_Root + QStringLiteral("out/"), m_Root);
    direct.startCopy();
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/single.txt")));
}

void TstCopyFiles::cancelInTheMiddleOfAFile()
{
    // 40 << 20 is 41,943,040 bytes, or 40 MiB.
    const QByteArray big(40 << 20, 'b');
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("batch/big.bin"), big));
    for (int i = 0; i < 5; ++i)
        QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("batch/small%1.txt").arg(i), "small"));
    // The space is held (as by a received event) until the observer is in place: the copy waits.
    const int synchronizer = moduleValue(CModuleTypes::eSynchronizer);
    QCOMPARE(CWatchDog::instance()->lockSpace(synchronizer, m_Space, 0), CWatchDog::eLocked);
    CControllerFileCopy controller(nullptr);
    QSignalSpy finished(&controller, &CControllerFileCopy::copyUnitFinished);
    controller.onCopyFiles({QStringLiteral("/batch")}, m_Space, m_Source, m_Root, m_Root);
    QCOMPARE(controller.units().size(), 1);
    // The unit is sure to be there still, because its copy cannot go on while the space is held.
    // The worker and the button are reached through the unit and must not be used once the copy
    // has finished.
    CCopyUnit *unit = controller.units().value(controller.lastID());
    QVERIFY(unit);
    CCopyImpl *worker = unit->copyImpl();
    QPushButton *cancel = unit->copyDialog()->form().pshBtnDecline;
    QAtomicInt cancelled;
    // The observer must be set before the unlock below, or the big file could be copied
    // unobserved. fetchAndStoreOrdered(1) returns the old value: 0 at the first report for
    // big.bin, which goes on to cancel, and 1 at later ones, which return at once. Small files
    // fail the name test first and never touch the flag.
    worker->setBlockObserver([worker, cancel, &cancelled](const QString &source, qint64) {
        if (!source.endsWith(QLatin1String("big.bin")) || cancelled.fetchAndStoreOrdered(1))
            return;
        // The person presses "Abbrechen" while the big file is half written.
        QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
        worker->waitForStopRequest(60000);
    });
    CWatchDog::instance()->unlock(synchronizer, m_Space);
    QVERIFY(finished.wait(TestSupport::cLoadedMachineMs));
    QVERIFY(controller.units().isEmpty());
    QCOMPARE(finished.count(), 1);
    // Shows that the cancel really was triggered from within the big file. Without this the checks
    // below could pass for another reason.
    QVERIFY(cancelled.loadAcquire());
    // Nothing half written anywhere: the big file is not there, every file that is there is whole.
    QVERIFY(!QFileInfo::exists(m_Root + QStringLiteral("batch/big.bin")));
    // How many small files were copied before the cancel is left open. Only their content is
    // checked, and folders are skipped as they have none.
    const TTree tree = treeOf(m_Root);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (!it.key().endsWith(QLatin1Char('/')))
            QCOMPARE(it.value(), TestSupport::readFile(m_Source + it.key()));
    }
    QVERIFY(
        QDir(m_Root + QStringLiteral(".quorvex/.copyIn")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(QDir(m_Root + QStringLiteral("batch"))
                .entryList(QStringList() << QStringLiteral("*.part"), QDir::Files | QDir::Hidden)
                .isEmpty());
}

void TstCopyFiles::copyHoldsTheSpaceAgainstAReceivedEvent()
{
    for (int i = 0; i < 20; ++i)
        QVERIFY(
            TestSupport::writeFile(m_Source + QStringLiteral("many/f%1.txt").arg(i), QByteArray(1000, 'x')));
    CCopyImpl worker;
    worker.init({QStringLiteral("/many")}, m_Space, m_Source, m_Root, m_Root);
    QList<CWatchDog::TLockOutcome> outcomes;
    // After every file written, a received event asks for the space as the synchroniser does.
    connect(
        &worker, &CCopyImpl::doCopy, this,
        [this, &outcomes](QString, quint32, quint32) {
            const int synchronizer = moduleValue(CModuleTypes::eSynchronizer);
            const CWatchDog::TLockOutcome outcome
                = CWatchDog::instance()->lockSpace(synchronizer, m_Space, 0);
            // A lock that was granted after all is given back at once, so that a failure here does
            // not leave the space held for the tests that follow.
            if (outcome == CWatchDog::eLocked)
                CWatchDog::instance()->unlock(synchronizer, m_Space);
            outcomes << outcome;
        },
        Qt::DirectConnection);
    worker.startCopy();
    // One attempt for each of the 20 files. This also keeps the loop below from passing on an
    // empty list.
    QCOMPARE(outcomes.size(), 20);
    for (CWatchDog::TLockOutcome outcome : qAsConst(outcomes))
        QVERIFY(outcome != CWatchDog::eLocked);
    // Released after the copy.
    const int synchronizer = moduleValue(CModuleTypes::eSynchronizer);
    QCOMPARE(CWatchDog::instance()->lockSpace(synchronizer, m_Space, 0), CWatchDog::eLocked);
    CWatchDog::instance()->unlock(synchronizer, m_Space);
}

void TstCopyFiles::receivedEventHoldsTheSpaceFirst()
{
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("late.txt"), "late"));
    const int synchronizer = moduleValue(CModuleTypes::eSynchronizer);
    QCOMPARE(CWatchDog::instance()->lockSpace(synchronizer, m_Space, 0), CWatchDog::eLocked);
    CControllerFileCopy controller(nullptr);
    QSignalSpy finished(&controller, &CControllerFileCopy::copyUnitFinished);
    TestSupport::LogCapture log;
    controller.onCopyFiles({QStringLiteral("/late.txt")}, m_Space, m_Source, m_Root, m_Root);
    // The copy is refused while the synchroniser holds the space, and writes nothing meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("locking denied")), 30000);
    QVERIFY(!QFileInfo::exists(m_Root + QStringLiteral("late.txt")));
    QVERIFY(finished.isEmpty());
    // onCopyFiles() is not called again: the waiting copy must notice by itself that the space is
    // free and then finish.
    CWatchDog::instance()->unlock(synchronizer, m_Space);
    QVERIFY(finished.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(TestSupport::readFile(m_Root + QStringLiteral("late.txt")), QByteArray("late"));
}

void TstCopyFiles::twoRequestsRunSideBySide()
{
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("first.txt"), "1"));
    QVERIFY(TestSupport::writeFile(m_Source + QStringLiteral("second.txt"), "2"));
    CControllerFileCopy controller(nullptr);
    QSignalSpy finished(&controller, &CControllerFileCopy::copyUnitFinished);
    controller.onCopyFiles({QStringLiteral("/first.txt")}, m_Space, m_Source, m_Root, m_Root);
    controller.onCopyFiles({QStringLiteral("/second.txt")}, m_Space, m_Source, m_Root, m_Root);
    // Both units are listed before the event loop has run, so neither can have been removed yet. A
    // new controller numbers its requests from 1, which gives the keys 1 and 2.
    QCOMPARE(controller.units().keys().size(), 2);
    QVERIFY(controller.units().contains(1));
    QVERIFY(controller.units().contains(2));
    // Compares the count instead of calling wait() twice: both signals may arrive during one wait,
    // and a second one would then run into its timeout.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QVERIFY(controller.units().isEmpty());
    QCOMPARE(TestSupport::readFile(m_Root + QStringLiteral("first.txt")), QByteArray("1"));
    QCOMPARE(TestSupport::readFile(m_Root + QStringLiteral("second.txt")), QByteArray("2"));
}

// The macro supplies main() with the application object that the dialogs need. The .moc file is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstCopyFiles)
#include "tst_copyfiles.moc"
