// Keeping outside paths inside their space, and telling a lost space root from an emptied space.

#include "misc/CSpacePathGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
    void spaceAvailability();
    void globalIDs_data();
    void globalIDs();
};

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
    QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << false;
}

void TestSpacePathGuard::names()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(CSpacePathGuard::isSafeName(name), safe);
}

void TestSpacePathGuard::relativePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("root empty") << "" << true;
    QTest::newRow("root slash") << "/" << true;
    QTest::newRow("nested") << "/a/b c/" << true;
    QTest::newRow("no separators") << "a/b" << true;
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

void TestSpacePathGuard::insideSpace_data()
{
    QTest::addColumn<QString>("relPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");
    QTest::newRow("file at root") << "/" << "f.txt" << true;
    QTest::newRow("existing folder") << "/docs/" << "f.txt" << true;
    QTest::newRow("missing folder below existing") << "/docs/new/deeper/" << "f.txt" << true;
    QTest::newRow("folder path alone") << "/docs/" << "" << true;
    QTest::newRow("symlinked parent leads out") << "/out/" << "f.txt" << false;
    QTest::newRow("missing folder below symlinked parent") << "/out/missing/" << "f.txt" << false;
    QTest::newRow("symlink inside the space") << "/in/" << "f.txt" << true;
    QTest::newRow("the link itself is not followed") << "/" << "out" << true;
    QTest::newRow("dotdot") << "/docs/../../" << "f.txt" << false;
    QTest::newRow("bad name") << "/docs/" << ".." << false;
}

void TestSpacePathGuard::insideSpace()
{
    QFETCH(QString, relPath);
    QFETCH(QString, name);
    QFETCH(bool, inside);

    QTemporaryDir outside;
    QTemporaryDir dir;
    QVERIFY(outside.isValid() && dir.isValid());
    const QString root = dir.filePath(QStringLiteral("space"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/docs")));
    QVERIFY(QFile::link(outside.path(), root + QStringLiteral("/out")));
    QVERIFY(QFile::link(root + QStringLiteral("/docs"), root + QStringLiteral("/in")));

    QCOMPARE(CSpacePathGuard::isInsideSpace(root, relPath, name), inside);
}

void TestSpacePathGuard::spaceAvailability()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("space"));
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(QString()));
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(root)); // missing
    QVERIFY(QDir().mkpath(root));
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(root)); // an empty folder, e.g. an unmounted disk's mount point
    QFile marker(root + QStringLiteral("/.quorvex"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(root)); // the marker must be a folder
    QVERIFY(marker.remove());
    QVERIFY(QDir(root).mkdir(QStringLiteral(".quorvex")));
    QVERIFY(CSpacePathGuard::isSpaceAvailable(root));
    QFile plain(dir.filePath(QStringLiteral("file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QVERIFY(!CSpacePathGuard::isSpaceAvailable(plain.fileName()));
}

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
    QTest::newRow("non ascii") << QString::fromUtf8("ab\xc3\xa9") << false;
}

void TestSpacePathGuard::globalIDs()
{
    QFETCH(QString, id);
    QFETCH(bool, safe);
    QCOMPARE(CSpacePathGuard::isSafeGlobalID(id), safe);
}

QTEST_GUILESS_MAIN(TestSpacePathGuard)
#include "tst_spacepathguard.moc"
