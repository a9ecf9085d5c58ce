// Keeping outside paths inside their space, and telling a lost space root from an emptied space.

#include "misc/CSpacePathGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Table-driven tests of CSpacePathGuard: each _data() function fills the rows for the function of
// the same name, which runs once per row. Those that need files build their tree in new temporary
// folders on each run, so no row sees what another one left. spaceAvailability() has no table,
// since its checks follow one folder through its states.
class TestSpacePathGuard : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void relativePaths_data();
    void relativePaths();
    void insideSpace_data();
    void insideSpace();
    void insideSpaceByRootSpelling_data();
    void insideSpaceByRootSpelling();
    void spaceAvailability();
    void spaceAvailabilityBySpelling_data();
    void spaceAvailabilityBySpelling();
    void globalIDs_data();
    void globalIDs();
};

// A name is exactly one part of a path: it may hold blanks, a leading dot or wildcard characters,
// but not be empty, be "." or "..", or hold a separator or a NUL.
void TestSpacePathGuard::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "a.txt" << true;
    QTest::newRow("brackets are literal") << "x[1]*.txt" << true;
    QTest::newRow("leading dot") << ".hidden" << true;
    QTest::newRow("blank") << " " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("separator") << "a/b" << false;
    // The length is passed because the conversion would otherwise stop at the NUL and test the
    // harmless name "a".
    QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << false;
}

void TestSpacePathGuard::names()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(CSpacePathGuard::isSafeName(name), safe);
}

// Unlike a name, a relative path may be empty: "" and "/" both stand for the root. Slashes at
// either end are optional.
void TestSpacePathGuard::relativePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("root empty") << "" << true;
    QTest::newRow("root slash") << "/" << true;
    QTest::newRow("nested") << "/a/b c/" << true;
    QTest::newRow("no separators") << "a/b" << true;
    // Refused although it would resolve to "/b/", inside the root: a ".." part is not worked out,
    // its presence is enough.
    QTest::newRow("dotdot inside") << "/a/../b/" << false;
    QTest::newRow("dotdot only") << ".." << false;
    QTest::newRow("dot") << "/./" << false;
    QTest::newRow("nul") << QString::fromUtf8("/a\0/", 4) << false;
}

void TestSpacePathGuard::relativePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(CSpacePathGuard::isSafeRelativePath(path), safe);
}

// The paths refer to the tree that insideSpace() builds, so a folder or link renamed there must be
// renamed here too.
void TestSpacePathGuard::insideSpace_data()
{
    QTest::addColumn<QString>("relPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");
    QTest::newRow("file at root") << "/"
                                  << "f.txt" << true;
    QTest::newRow("existing folder") << "/docs/"
                                     << "f.txt" << true;
    // The target need not exist yet: "/docs" does, "new/deeper" does not, and the answer is still
    // yes.
    QTest::newRow("missing folder below existing") << "/docs/new/deeper/"
                                                   << "f.txt" << true;
    // With an empty name the question is about the folder itself, though isSafeName() refuses an
    // empty name.
    QTest::newRow("folder path alone") << "/docs/"
                                       << "" << true;
    QTest::newRow("symlinked parent leads out") << "/out/"
                                                << "f.txt" << false;
    QTest::newRow("missing folder below symlinked parent") << "/out/missing/"
                                                           << "f.txt" << false;
    QTest::newRow("symlink inside the space") << "/in/"
                                              << "f.txt" << true;
    // Links are followed in the folder part only. As the last name, "out" is an entry of the root
    // itself; as a folder, in "/out/", it leads outside.
    QTest::newRow("the link itself is not followed") << "/"
                                                     << "out" << true;
    // The answer tells where a path leads, not whether it can be used: nothing can be made below a
    // plain file, but "afile" lies in the space. The link in the next row leads to a file outside,
    // hence the opposite answer.
    QTest::newRow("a file where a folder is named") << "/afile/deeper/"
                                                    << "f.txt" << true;
    QTest::newRow("a link to a file where a folder is named") << "/filelink/deeper/"
                                                              << "f.txt" << false;
    QTest::newRow("a name beyond ASCII") << QString::fromUtf8("/d\xc3\xb6k\xc3\xbcman/") << "f.txt" << true;
    QTest::newRow("a link beyond ASCII leads out")
        << QString::fromUtf8("/\xc3\xa4u\xc3\x9fen/new/") << "f.txt" << false;
    // The first ".." leads from "docs" back to the root, the second one above it.
    QTest::newRow("dotdot") << "/docs/../../"
                            << "f.txt" << false;
    QTest::newRow("bad name") << "/docs/"
                              << ".." << false;
}

void TestSpacePathGuard::insideSpace()
{
    QFETCH(QString, relPath);
    QFETCH(QString, name);
    QFETCH(bool, inside);

    // A temporary folder of its own, not one below the root, so that links to it really leave the
    // space.
    QTemporaryDir outside;
    QTemporaryDir dir;
    QVERIFY(outside.isValid() && dir.isValid());
    const QString root = dir.filePath(QStringLiteral("space"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/docs")));
    QVERIFY(QFile::link(outside.path(), root + QStringLiteral("/out")));
    QVERIFY(QFile::link(root + QStringLiteral("/docs"), root + QStringLiteral("/in")));
    QFile file(root + QStringLiteral("/afile"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A symbolic link only stores a path, so it can be made before its target. The target must
    // exist by the time of the check, or the row would test a dangling link instead.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("target")), root + QStringLiteral("/filelink")));
    QFile target(outside.filePath(QStringLiteral("target")));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.close();
    QVERIFY(QDir().mkpath(root + QString::fromUtf8("/d\xc3\xb6k\xc3\xbcman")));
    QVERIFY(QFile::link(outside.path(), root + QString::fromUtf8("/\xc3\xa4u\xc3\x9fen")));

    QCOMPARE(CSpacePathGuard::isInsideSpace(root, relPath, name), inside);
}

// The root as callers may spell it: with a trailing slash or a "." part, through a link (the
// space's folder itself or one of its parents), or with a ".." that leads somewhere else once
// links are followed than it does as written.
void TestSpacePathGuard::insideSpaceByRootSpelling_data()
{
    // The temporary folders have no names yet when the rows are made, so "<base>" and "<relative>"
    // are placeholders that the test function fills in.
    QTest::addColumn<QString>("rootSpelling");
    QTest::addColumn<QString>("relPath");
    QTest::addColumn<bool>("inside");
    QTest::newRow("plain") << "<base>/space"
                           << "/docs/" << true;
    QTest::newRow("plain, link out") << "<base>/space"
                                     << "/out/" << false;
    QTest::newRow("trailing slash") << "<base>/space/"
                                    << "/docs/new/" << true;
    QTest::newRow("trailing slash, link out") << "<base>/space/"
                                              << "/out/missing/" << false;
    QTest::newRow("dot part") << "<base>/./space"
                              << "/docs/" << true;
    QTest::newRow("double slash") << "<base>//space"
                                  << "/" << true;
    // Root and target have to be compared after links are followed on both sides; compared as
    // text, a root spelled through a link would not match the folder it leads to.
    QTest::newRow("the root is a link") << "<base>/spacelink"
                                        << "/docs/" << true;
    QTest::newRow("the root is a link, link out") << "<base>/spacelink"
                                                  << "/out/" << false;
    QTest::newRow("a parent is a link") << "<base>/parentlink/space"
                                        << "/docs/new/" << true;
    QTest::newRow("a parent is a link, link out") << "<base>/parentlink/space"
                                                  << "/out/" << false;
    // Written, "<base>/hop/../space" is the space; followed, it is "<other>/space", which does
    // not exist: no root, nothing inside it.
    QTest::newRow("dotdot through a link") << "<base>/hop/../space"
                                           << "/docs/" << false;
    // The counterpart of the row before: "plain" is a real folder, so its ".." is the base folder
    // both as written and as followed.
    QTest::newRow("dotdot, plain folders") << "<base>/plain/../space"
                                           << "/docs/" << true;
    QTest::newRow("relative root") << "<relative>"
                                   << "/docs/" << true;
}

void TestSpacePathGuard::insideSpaceByRootSpelling()
{
    QFETCH(QString, rootSpelling);
    QFETCH(QString, relPath);
    QFETCH(bool, inside);

    QTemporaryDir outside;
    QTemporaryDir other;
    QTemporaryDir dir;
    QVERIFY(outside.isValid() && other.isValid() && dir.isValid());
    // Made canonical so that the links in a spelled root are just those the row names, and not one
    // in the path of the system's temporary folder.
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    const QString root = base + QStringLiteral("/space");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/docs")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/plain")));
    QVERIFY(QFile::link(outside.path(), root + QStringLiteral("/out")));
    QVERIFY(QFile::link(root, base + QStringLiteral("/spacelink")));
    // "parentlink" reaches the base folder by two links: parentlink to up, up to base. So
    // "<base>/parentlink/space" ends at the real space.
    QVERIFY(QFile::link(base, other.filePath(QStringLiteral("up"))));
    QVERIFY(QFile::link(other.filePath(QStringLiteral("up")), base + QStringLiteral("/parentlink")));
    // "hop" leads to "deeper" in the other folder, so "hop/.." is that other folder, which has no
    // "space" in it.
    QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("deeper"))));
    QVERIFY(QFile::link(other.filePath(QStringLiteral("deeper")), base + QStringLiteral("/hop")));

    QString spelled = rootSpelling;
    spelled.replace(QStringLiteral("<base>"), base);
    // Worked out from the test's current folder, so this row holds only while that folder stays
    // the same until the check.
    if (spelled == QLatin1String("<relative>"))
        spelled = QDir::current().relativeFilePath(root);
    QCOMPARE(CSpacePathGuard::isInsideSpace(spelled, relPath, QStringLiteral("f.txt")), inside);
}

// The steps build on each other: the same root is missing, then empty, then holds a file as
// marker, and at last the marker folder. Only this last state counts as available.
void TestSpacePathGuard::spaceAvailability()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("space"));
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(QString()));
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(root)); // missing
    QVERIFY(QDir().mkpath(root));
    QVERIFY(
        !CSpacePathGuard::isSpaceAvailable(root)); // an empty folder, e.g. an unmounted disk's mount point
    QFile marker(root + QStringLiteral("/.quorvex"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(root)); // the marker must be a folder
    // The file has to go first, since mkdir() fails while its name is taken.
    QVERIFY(marker.remove());
    QVERIFY(QDir(root).mkdir(QStringLiteral(".quorvex")));
    QVERIFY(CSpacePathGuard::isSpaceAvailable(root));
    QFile plain(dir.filePath(QStringLiteral("file")));
    // Opening for writing creates the file. A root that is a file cannot hold the marker folder.
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(plain.fileName()));
}

// The root as a link or spelled with a trailing slash: available exactly when what it leads to
// is a folder holding the hidden folder.
void TestSpacePathGuard::spaceAvailabilityBySpelling_data()
{
    // The roots are relative to the temporary folder that the test function makes for each row.
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("available");
    QTest::newRow("the space") << "space" << true;
    QTest::newRow("trailing slash") << "space/" << true;
    QTest::newRow("a link to the space") << "spacelink" << true;
    QTest::newRow("a link to the space, trailing slash") << "spacelink/" << true;
    QTest::newRow("a dangling link") << "dangling" << false;
    QTest::newRow("a link to a file") << "filelink" << false;
    QTest::newRow("a file") << "file" << false;
    // The marker may itself be a link, as long as a folder is at its end; the dangling one in the
    // next row is like no marker.
    QTest::newRow("a folder whose marker is a link to a folder") << "linkedmarker" << true;
    QTest::newRow("a folder whose marker is a dangling link") << "danglingmarker" << false;
    // A ".." is accepted in the root, unlike in a relative path. This one leads back to "space",
    // where the marker is found.
    QTest::newRow("the hidden folder's parent, spelled through it") << "space/.quorvex/.." << true;
}

void TestSpacePathGuard::spaceAvailabilityBySpelling()
{
    QFETCH(QString, root);
    QFETCH(bool, available);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("space/.quorvex"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("space")), dir.filePath(QStringLiteral("spacelink"))));
    // "gone" is never created, which leaves this link and the one in "danglingmarker" without a
    // target.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));
    QFile plain(dir.filePath(QStringLiteral("file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QFile::link(plain.fileName(), dir.filePath(QStringLiteral("filelink"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("linkedmarker"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("space/.quorvex")),
        dir.filePath(QStringLiteral("linkedmarker/.quorvex"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("danglingmarker"))));
    QVERIFY(QFile::link(
        dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("danglingmarker/.quorvex"))));
    // filePath() only joins the two parts, so a trailing slash or ".." reaches the guard as the
    // row spells it.
    QCOMPARE(CSpacePathGuard::isSpaceAvailable(dir.filePath(root)), available);
}

// An ID has 1 to 64 characters; the rows at 64 and 65 mark the bound. ASCII letters, digits, dash
// and underscore pass.
void TestSpacePathGuard::globalIDs_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("safe");
    QTest::newRow("generated") << "0A1B2C3D4E5F60718293A4B5C6D7E8F" << true;
    QTest::newRow("dash underscore") << "a-b_c" << true;
    QTest::newRow("64 chars") << QString(64, QLatin1Char('A')) << true;
    QTest::newRow("65 chars") << QString(65, QLatin1Char('A')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("separator") << "ab/cd" << false;
    QTest::newRow("dotdot") << ".." << false;
    // The last character is a letter by Unicode, so a test for letters that is not limited to
    // ASCII would wrongly let it pass.
    QTest::newRow("non ascii") << QString::fromUtf8("ab\xc3\xa9") << false;
}

void TestSpacePathGuard::globalIDs()
{
    QFETCH(QString, id);
    QFETCH(bool, safe);
    QCOMPARE(CSpacePathGuard::isSafeGlobalID(id), safe);
}

// The guard needs files but no display, so the main() made here sets up a QCoreApplication only.
QTEST_GUILESS_MAIN(TestSpacePathGuard)
#include "tst_spacepathguard.moc"
