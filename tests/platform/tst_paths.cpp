// Path strings, segment paths and the retry counter.

#include "misc/CPath.h"
#include "misc/CPathOperations.h"
#include "misc/CRetryCounter.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// Checks three helpers of the program: functions that build and take apart path strings, a path
// class that holds segments, and a counter for retries. Qt Test calls each slot in the order
// declared, and where a slot has a partner ending in _data, that partner fills a table first and
// the slot then runs once per row, reading the columns by name. The slots share no fields, so each
// builds its own values; the one thing set for the whole run is the log level. Several slots
// announce a log message before the call that must cause it, and that order matters, because a
// message announced but not logged fails the slot.
class TestPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void forceSeparators_data();
    void forceSeparators();
    void separatorConversion();
    void concatPath_data();
    void concatPath();
    void makeAbsolutePath_data();
    void makeAbsolutePath();
    void makeSpaceRelativePath_data();
    void makeSpaceRelativePath();
    void makeSpaceRelativePathLogsEmptySpace();
    void scatteredHierarchy_data();
    void scatteredHierarchy();
    void splitPath_data();
    void splitPath();
    void splitPathOfEmptyPathFails();
    void nameClashNames_data();
    void nameClashNames();
    void comparePathNameLength_data();
    void comparePathNameLength();
    void isPathTooLong_data();
    void isPathTooLong();
    void placeholderNames_data();
    void placeholderNames();
    void placeholdersOfLongNamesStayApart();

    void cpathFromString_data();
    void cpathFromString();
    void cpathFromFileObjects();
    void cpathWritableSegments();
    void cpathAssignNormalisesDirtySource();
    void cpathParent();
    void cpathAppendAndConcat_data();
    void cpathAppendAndConcat();
    void cpathRelativeTo_data();
    void cpathRelativeTo();
    void cpathPrepend();
    void cpathHashAndOrder();

    void retryCounter();
};

// Qt Test runs this slot once, before the first test. The level is set for the whole process and
// must let through the warnings and critical messages that later slots wait for.
void TestPaths::initTestCase()
{
    QVLogGate::setLevel(3);
}

// Forcing adds a separator only where one is lacking, so "//a//" stays as it is, while stripping
// takes away the whole run at each end and leaves "a". An empty text becomes a single "/", not
// two.
void TestPaths::forceSeparators_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("forced");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("empty") << ""
                           << "/"
                           << "";
    QTest::newRow("name") << "a"
                          << "/a/"
                          << "a";
    QTest::newRow("root") << "/"
                          << "/"
                          << "";
    QTest::newRow("many separators") << "//a//"
                                     << "//a//"
                                     << "a";
    QTest::newRow("inner kept") << "a/b"
                                << "/a/b/"
                                << "a/b";
    QTest::newRow("only separators") << "///"
                                     << "///"
                                     << "";
}

// Both functions change their argument in place, so each gets its own copy of the input; one copy
// for both would make the second check depend on the first result.
void TestPaths::forceSeparators()
{
    QFETCH(QString, input);
    QFETCH(QString, forced);
    QFETCH(QString, stripped);
    QString a = input;
    CPathOperations::forceLeadingAndTrailingPathSeperators(a, false);
    QCOMPARE(a, forced);
    QString b = input;
    CPathOperations::forceNoLeadingAndTrailingPathSeperators(b, false);
    QCOMPARE(b, stripped);
}

// The flag asks for a separator at both ends in addition to the conversion. Without it an empty
// text stays empty, where forcing would give "/".
void TestPaths::separatorConversion()
{
    QCOMPARE(
        CPathOperations::toNativeSeparators(QStringLiteral("a/b"), false), QDir::toNativeSeparators("a/b"));
    QCOMPARE(CPathOperations::toNativeSeparators(QStringLiteral("a/b"), true), QStringLiteral("/a/b/"));
    QCOMPARE(CPathOperations::fromNativeSeparators(QStringLiteral("a/b"), true), QStringLiteral("/a/b/"));
    QCOMPARE(CPathOperations::fromNativeSeparators(QString(), false), QString());
}

void TestPaths::concatPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("expected");
    // The separator that is the name and the one that forcing asks for fall together: the result
    // is one "/", not "//".
    QTest::newRow("empty path, root name") << ""
                                           << "/"
                                           << "" << true << "/";
    // The name loses its closing separator before the dot is set, or the result would be
    // "/a/b/c/.txt".
    QTest::newRow("name and extension") << "/a/"
                                        << "b/c/"
                                        << "txt" << false << "/a/b/c.txt";
    // Forcing comes last, so the closing separator stands after the extension and not between name
    // and extension.
    QTest::newRow("forced after extension") << "/a/"
                                            << "b/c/"
                                            << "txt" << true << "/a/b/c.txt/";
    // An empty path counts as the root here: the name gets a leading separator though nothing is
    // forced.
    QTest::newRow("empty path gets separator") << ""
                                               << "b"
                                               << "" << false << "/b";
    // With no name and no extension the path comes back unchanged, without a separator or a dot
    // added at its end.
    QTest::newRow("no name") << "/a"
                             << ""
                             << "" << false << "/a";
    QTest::newRow("extension stripped") << "/a"
                                        << "f"
                                        << "/quorvex/" << false << "/a/f.quorvex";
    QTest::newRow("relative forced") << "a"
                                     << "b"
                                     << "" << true << "/a/b/";
    QTest::newRow("umlaut name") << "/r" << QString::fromUtf8("Grüße") << "" << false
                                 << QString::fromUtf8("/r/Grüße");
}

// Each row runs twice, with the native flag off and on. The second result is compared with Qt's
// own conversion of the expected text, so the table needs only the form with "/" and holds on a
// platform with another separator.
void TestPaths::concatPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(bool, force);
    QFETCH(QString, expected);
    QCOMPARE(CPathOperations::concatPath(path, name, extension, false, force), expected);
    QCOMPARE(
        CPathOperations::concatPath(path, name, extension, true, force), QDir::toNativeSeparators(expected));
}

// The result ends in a separator even when neither part does, and the two parts meet at exactly
// one separator whether the base ends in one, the relative part starts with one, or neither does.
// An empty relative part gives the base as a folder: "/s" becomes "/s/".
void TestPaths::makeAbsolutePath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("space and relative") << "/Users/u/Space"
                                        << "/a/b"
                                        << "/Users/u/Space/a/b/";
    QTest::newRow("bare relative") << "/s/"
                                   << "a"
                                   << "/s/a/";
    QTest::newRow("empty relative") << "/s"
                                    << ""
                                    << "/s/";
}

void TestPaths::makeAbsolutePath()
{
    QFETCH(QString, base);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QCOMPARE(CPathOperations::makeAbsolutePath(base, relative, false), expected);
}

// Each row gives the same path in two forms: plain has no separators at its ends, forced has one
// at each. For space "/s" and path "/s/d/f.txt" the part "/s" is cut, which leaves "d/f.txt" or
// "/d/f.txt/".
void TestPaths::makeSpaceRelativePath_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("forced");
    QTest::newRow("file") << "/s"
                          << "/s/d/f.txt"
                          << "d/f.txt"
                          << "/d/f.txt/";
    QTest::newRow("space itself") << "/s"
                                  << "/s"
                                  << ""
                                  << "/";
    QTest::newRow("space itself, both slashed") << "/s/"
                                                << "/s/"
                                                << ""
                                                << "/";
    // An empty path is not the same as the space itself: in the plain form it gives "/", while the
    // space itself gives an empty text. Code that tests the plain result for emptiness must know
    // the difference.
    QTest::newRow("empty path") << "/s"
                                << ""
                                << "/"
                                << "/";
    QTest::newRow("folder with slash") << "/s/"
                                       << "/s/a/b/"
                                       << "a/b"
                                       << "/a/b/";
    // The prefix must end at a name boundary.
    QTest::newRow("sibling with longer name") << "/a/b"
                                              << "/a/bc/d"
                                              << "a/bc/d"
                                              << "/a/bc/d/";
    // A path outside the space is not refused: nothing is cut and only the separators at its ends
    // change. The result "t/x" looks just like that of "/s/t/x", so a caller who needs to know
    // whether the path lies inside must check that separately.
    QTest::newRow("outside") << "/s"
                             << "/t/x"
                             << "t/x"
                             << "/t/x/";
    // Here the prefix is nothing but the separator, so the whole path remains after the cut.
    QTest::newRow("root space") << "/"
                                << "/x/y"
                                << "x/y"
                                << "/x/y/";
}

void TestPaths::makeSpaceRelativePath()
{
    QFETCH(QString, space);
    QFETCH(QString, path);
    QFETCH(QString, plain);
    QFETCH(QString, forced);
    QCOMPARE(CPathOperations::makeSpaceRelativePath(space, path, false, false), plain);
    QCOMPARE(CPathOperations::makeSpaceRelativePath(space, path, false, true), forced);
}

// An empty space is reported as a critical message, yet the call still returns a usable value: the
// path with separators forced on, as if no prefix had matched.
void TestPaths::makeSpaceRelativePathLogsEmptySpace()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("spacePath is empty !!!")));
    QCOMPARE(CPathOperations::makeSpaceRelativePath(QString(), QStringLiteral("/x/y"), false, true),
        QStringLiteral("/x/y"));
}

// Parents and names run in step: entry i of names lies in the folder at entry i of parents.
// "/a/b/c" gives four pairs, from the root "/" with an empty parent down to "c" in "/a/b/".
void TestPaths::scatteredHierarchy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("forced") << "/a/b/c" << true << QStringList {"", "/", "/a/", "/a/b/"}
                            << QStringList {"/", "a", "b", "c"};
    // Without forcing, the root's own parent and the parent of "a" are both an empty text, so only
    // the name at the same index tells the two entries apart.
    QTest::newRow("plain") << "/a/b/c" << false << QStringList {"", "", "a", "a/b"}
                           << QStringList {"/", "a", "b", "c"};
    // A path of separators alone has no names below the root, so the root entry is the only one,
    // however many separators there are.
    QTest::newRow("separators only") << "//" << true << QStringList {""} << QStringList {"/"};
    QTest::newRow("single name") << "x" << true << QStringList {"", "/"} << QStringList {"/", "x"};
}

void TestPaths::scatteredHierarchy()
{
    QFETCH(QString, path);
    QFETCH(bool, force);
    QFETCH(QStringList, parents);
    QFETCH(QStringList, names);
    QStringList gotParents;
    // The names list starts with an entry of its own to show that the call throws old content
    // away; the parents list starts empty, as the call needs for its success.
    QStringList gotNames {QStringLiteral("replaced")};
    QVERIFY(CPathOperations::generateScatteredPathHierarchy(path, gotParents, gotNames, false, force));
    QCOMPARE(gotParents, parents);
    QCOMPARE(gotNames, names);

    // An empty path touches nothing; a non-empty parents list makes the counts differ.
    QStringList untouched {QStringLiteral("keep")};
    // The same list is passed for both outputs, so one comparison shows that neither was changed.
    QVERIFY(!CPathOperations::generateScatteredPathHierarchy(QString(), untouched, untouched, false, force));
    QCOMPARE(untouched, QStringList {QStringLiteral("keep")});
    // Rows whose only entry is the root are left out of this check.
    if (names.size() > 1) {
        QStringList extra {QStringLiteral("x")};
        QStringList n;
        QVERIFY(!CPathOperations::generateScatteredPathHierarchy(path, extra, n, false, force));
    }
}

// The extension starts at the first dot that has at least two characters before it, and keeps that
// dot. So "archive.tar.gz" splits into "archive" and ".tar.gz", "ab.txt" into "ab" and ".txt", but
// "a.txt" and ".profile" count as names without an extension. Forcing puts separators around the
// folder part only, never around the name.
void TestPaths::splitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("parent");
    QTest::newRow("forced") << "/a/b/c" << true << "/a/b/"
                            << "c"
                            << "c"
                            << ""
                            << "/a/b/";
    QTest::newRow("plain") << "/a/b/c" << false << "a/b"
                           << "c"
                           << "c"
                           << ""
                           << "a/b";
    QTest::newRow("extension") << "/d/report.txt" << true << "/d/"
                               << "report.txt"
                               << "report"
                               << ".txt"
                               << "/d/";
    QTest::newRow("double extension") << "/archive.tar.gz" << true << "/"
                                      << "archive.tar.gz"
                                      << "archive"
                                      << ".tar.gz"
                                      << "/";
    // The dot has just one character before it, so the whole name is the base. Base and extension
    // put together still give the name back, here as in the other rows.
    QTest::newRow("dot at index 1") << "a.txt" << false << ""
                                    << "a.txt"
                                    << "a.txt"
                                    << ""
                                    << "";
    QTest::newRow("two-letter base") << "ab.txt" << false << ""
                                     << "ab.txt"
                                     << "ab"
                                     << ".txt"
                                     << "";
    QTest::newRow("hidden file") << "/h/.profile" << true << "/h/"
                                 << ".profile"
                                 << ".profile"
                                 << ""
                                 << "/h/";
}

// The overload with three outputs, the one with four parts and parentPath must agree on the folder
// for the same force flag, so the dir and parent columns hold the same text in each row.
void TestPaths::splitPath()
{
    QFETCH(QString, path);
    QFETCH(bool, force);
    QFETCH(QString, dir);
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, extension);
    QFETCH(QString, parent);
    QString gotDir, gotName, gotDir4, gotBase, gotExtension;
    QVERIFY(CPathOperations::splitPath(path, gotDir, gotName, false, force));
    QCOMPARE(gotDir, dir);
    QCOMPARE(gotName, name);
    QVERIFY(CPathOperations::splitPath(path, gotDir4, gotBase, gotExtension, false, force));
    QCOMPARE(gotDir4, dir);
    QCOMPARE(gotBase, base);
    QCOMPARE(gotExtension, extension);
    QCOMPARE(CPathOperations::parentPath(path, false, force), parent);
}

// On an empty path the outputs keep what they held, so a caller must look at the returned value
// before using them.
void TestPaths::splitPathOfEmptyPathFails()
{
    QString dir = QStringLiteral("d");
    QString name = QStringLiteral("n");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("path is empty !!!")));
    QVERIFY(!CPathOperations::splitPath(QString(), dir, name, false, true));
    QCOMPARE(dir, QStringLiteral("d"));
    QCOMPARE(name, QStringLiteral("n"));
    // An announced message is used up by one occurrence, so the second call needs its own
    // announcement.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("path is empty !!!")));
    QVERIFY(CPathOperations::splitPathComponents(QString(), false).isEmpty());
}

// The two name forms differ in their order: the synchronizer puts the member before the time, the
// archiver the time before the member. Both insert the bracket before the extension, or at the end
// when there is none, so that a copy still opens as the same type of file.
void TestPaths::nameClashNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("synchronizer");
    QTest::addColumn<QString>("archiver");
    QTest::newRow("extension") << "report.txt"
                               << "member"
                               << "report(member-240102030405).txt"
                               << "report(240102030405-member).txt";
    QTest::newRow("no extension") << "Makefile"
                                  << "member"
                                  << "Makefile(member-240102030405)"
                                  << "Makefile(240102030405-member)";
    // A file name may itself contain "%1". It must come through as plain text; filling names in
    // one after another with QString::arg would put the member or the time in its place.
    QTest::newRow("percent in name") << "%1.txt"
                                     << "member"
                                     << "%1(member-240102030405).txt"
                                     << "%1(240102030405-member).txt";
    // A member name from another device never adds a folder level.
    QTest::newRow("separators in member name") << "report.txt"
                                               << "../../x/y\\z"
                                               << "report(.._.._x_y_z-240102030405).txt"
                                               << "report(240102030405-.._.._x_y_z).txt";
}

// The time is written as two digits each for year, month, day, hour, minute and second: 2024-01-02
// 03:04:05 becomes 240102030405. Using UTC gives devices in different zones the same name for the
// same moment.
void TestPaths::nameClashNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, user);
    QFETCH(QString, synchronizer);
    QFETCH(QString, archiver);
    // 03:04:05 UTC, given in another zone: the name carries UTC.
    const QDateTime time(QDate(2024, 1, 2), QTime(5, 4, 5), Qt::OffsetFromUTC, 2 * 3600);
    QCOMPARE(CPathOperations::mkSynchronizerNameClashFileName(fileName, time, user), synchronizer);
    QCOMPARE(CPathOperations::mkArchiverNameClashFileName(fileName, time, user), archiver);
}

// The result is -1, 0 or 1 for a first name that is shorter, equally long or longer. Only length
// counts, so "abc" and "xyz" compare as equal; it is no test for equal names.
void TestPaths::comparePathNameLength_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal bytes") << "abc"
                                 << "xyz" << 0;
    QTest::newRow("shorter") << "ab"
                             << "abc" << -1;
    QTest::newRow("longer") << "abcd"
                            << "abc" << 1;
    // One character, but two bytes in UTF-8, so it is as long as "ab". Counting characters would
    // give -1.
    QTest::newRow("bytes not characters") << QString::fromUtf8("ü") << "ab" << 0;
}

void TestPaths::comparePathNameLength()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, expected);
    QCOMPARE(CPathOperations::comparePathNameLength(first, second), expected);
}

// The limit is 255 bytes for a single name, and 255 itself is still allowed. With characters of
// three bytes, 85 make exactly 255 and fit, while 100 make 300 and do not, though a count of
// characters would pass both.
void TestPaths::isPathTooLong_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tooLong");
    const QString euro = QString::fromUtf8("€"); // three bytes
    QTest::newRow("255 bytes") << "/a/" << QString(255, QLatin1Char('n')) << false;
    QTest::newRow("256 bytes") << "/a/" << QString(256, QLatin1Char('n')) << true;
    QTest::newRow("100 three-byte characters") << "/a/" << euro.repeated(100) << true;
    QTest::newRow("85 three-byte characters") << "/a/" << euro.repeated(85) << false;
    // The folders in the relative path are measured too, not just the name: the 256-byte folder
    // makes the path too long although the name has five bytes.
    QTest::newRow("long folder in the path") << "/a/" + QString(256, QLatin1Char('d')) + "/b/"
                                             << "short" << true;
    // Three folders of 200 bytes with their separators make 603 bytes in all. That passes, because
    // the limit applies to each name and not to the whole path.
    QTest::newRow("long whole path, short names")
        << QString("/" + QString(200, QLatin1Char('d'))).repeated(3) << "short" << false;
}

void TestPaths::isPathTooLong()
{
    QFETCH(QString, relative);
    QFETCH(QString, name);
    QFETCH(bool, tooLong);
    // The warning is announced only for rows that must cause it; announced for the others too, it
    // would fail them by not coming.
    if (tooLong)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("path too long")));
    QCOMPARE(CPathOperations::isPathTooLong(QStringLiteral("/space"), relative, name, false), tooLong);
}

// Names that leave room for the suffix keep their placeholder form; longer ones keep their front
// (whole characters), a tag of their digest and the suffix, within the longest name a disk takes.
void TestPaths::placeholderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("placeholder");
    const QString e = QString(QChar(0xE9));
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // The tag is "~" and the first four bytes of the SHA-256 digest as eight hex digits, nine
    // bytes in all. With the eight bytes of the suffix that leaves 255 - 9 - 8 = 238 bytes for the
    // front of the name. The digest is taken over the full name, so the part cut away still
    // counts.
    const auto tag = [](const QString &name) {
        return QLatin1Char('~')
            + QString::fromLatin1(
                QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).left(4).toHex());
    };
    QTest::newRow("short") << QStringLiteral("a.txt") << QStringLiteral("a.txt.quorvex");
    // 247 bytes and the 8 of the suffix make exactly 255, the last length at which the name is
    // kept whole.
    QTest::newRow("247 bytes: the suffix still fits")
        << QString(247, QLatin1Char('a')) << QString(247, QLatin1Char('a')) + ".quorvex";
    const QString ascii248(248, QLatin1Char('b'));
    QTest::newRow("248 bytes") << ascii248 << ascii248.left(238) + tag(ascii248) + ".quorvex";
    const QString ascii255 = QString(250, QLatin1Char('c')) + QStringLiteral(".data");
    const QString ascii256(256, QLatin1Char('d'));
    // A name over 255 bytes cannot exist on the disk itself, so it is not shortened: it just gets
    // the suffix and comes to 264 bytes.
    QTest::newRow("256 bytes: no placeholder can stand") << ascii256 << ascii256 + ".quorvex";
    QTest::newRow("255 bytes") << ascii255 << ascii255.left(238) + tag(ascii255) + ".quorvex";
    // 127 two-byte characters and one byte: the front ends on a whole character (119 of them).
    const QString twoByte = e.repeated(127) + QLatin1Char('x');
    QTest::newRow("255 bytes, two-byte characters") << twoByte << e.repeated(119) + tag(twoByte) + ".quorvex";
    // Four-byte characters are two UTF-16 units: never cut between them (59 fit in 238 bytes).
    const QString fourByte = clef.repeated(63) + QStringLiteral("abc");
    // The name has 63 * 4 + 3 = 255 bytes. 59 characters take 236 bytes and a 60th would need 240,
    // so two of the 238 bytes stay unused.
    QTest::newRow("255 bytes, four-byte characters")
        << fourByte << clef.repeated(59) + tag(fourByte) + ".quorvex";
}

void TestPaths::placeholderNames()
{
    QFETCH(QString, name);
    QFETCH(QString, placeholder);
    const QString made = CPathOperations::placeholderName(name);
    QCOMPARE(made, placeholder);
    // The limit is measured in the bytes of the local encoding. The second half of the condition
    // lets through the row whose name is itself over the limit.
    QVERIFY(made.toLocal8Bit().size() <= 255 || name.toLocal8Bit().size() > 255);
    QVERIFY(made.endsWith(QLatin1String(CPathOperations::cPlaceholderSuffix)));
    QVERIFY(CPathOperations::isPlaceholderOf(made, name));
    // With a folder in front, only the last name is changed and only that name counts towards the
    // limit; the folder comes back as it was.
    QCOMPARE(CPathOperations::placeholderPath(QStringLiteral("/space/docs/") + name),
        QStringLiteral("/space/docs/") + made);
    QCOMPARE(CPathOperations::placeholderPath(name), made);
    // Read back, a placeholder names the file before its suffix; a shortened one names its front
    // that way too, which only the folder's files tell apart.
    QCOMPARE(CPathOperations::fileNameOfPlaceholder(made), made.left(made.size() - 8));
    // A user's name is never taken for the placeholder of another file.
    QVERIFY(!CPathOperations::isPlaceholderOf(name, name));
    // An empty result is the answer for a name that does not end in the suffix, so callers can use
    // it as the test for "not a placeholder".
    QCOMPARE(CPathOperations::fileNameOfPlaceholder(name), QString());
}

// Both names have 255 bytes and are cut to 238, which lies inside their common front. The digest
// tag is then the only thing that differs; without it both files would share one placeholder.
void TestPaths::placeholdersOfLongNamesStayApart()
{
    // Two names alike in their first 240 bytes get placeholders of their own.
    const QString front(240, QLatin1Char('n'));
    const QString first = front + QString(15, QLatin1Char('1'));
    const QString second = front + QString(15, QLatin1Char('2'));
    QVERIFY(CPathOperations::placeholderName(first) != CPathOperations::placeholderName(second));
    QVERIFY(!CPathOperations::isPlaceholderOf(CPathOperations::placeholderName(first), second));
    // The bare suffix has no file name before it, so it is not read as a placeholder.
    QCOMPARE(CPathOperations::fileNameOfPlaceholder(QStringLiteral(".quorvex")), QString());
}

// ---------------------------------------------------------------------------

void TestPaths::cpathFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<bool>("isAbsolute");
    QTest::addColumn<QString>("string");
    QTest::addColumn<bool>("isEmpty");
    QTest::newRow("empty") << "" << QStringList() << false << false << "" << true;
    QTest::newRow("root") << "/" << QStringList() << true << true << "/" << false;
    QTest::newRow("doubled separators")
        << "a//b/" << QStringList {"a", "b"} << true << false << "a/b/" << false;
    QTest::newRow("absolute file") << "/log/12L/7M" << QStringList {"log", "12L", "7M"} << false << true
                                   << "/log/12L/7M" << false;
}

void TestPaths::cpathFromString()
{
    QFETCH(QString, text);
    QFETCH(QStringList, segments);
    QFETCH(bool, isDir);
    QFETCH(bool, isAbsolute);
    QFETCH(QString, string);
    QFETCH(bool, isEmpty);
    // Both constructors, from a QString and from UTF-8 bytes, must give the same path for the same
    // text.
    for (const CPath &path : {CPath(text), CPath(text.toUtf8().constData())}) {
        QCOMPARE(path.segments(), segments);
        QCOMPARE(path.isDir(), isDir);
        QCOMPARE(path.isAbsolute(), isAbsolute);
        QCOMPARE(path.toString(), string);
        QCOMPARE(path.isEmpty(), isEmpty);
        QCOMPARE(path.toNativeSeperators(), QDir::toNativeSeparators(string));
    }
}

// The path takes the text of the Qt object as it is. QDir gives "/tmp" without a closing
// separator, so isDir is false even for a folder, and a relative QFile name is not made absolute.
void TestPaths::cpathFromFileObjects()
{
    const CPath fromDir {QDir(QStringLiteral("/tmp"))};
    QCOMPARE(fromDir.toString(), QStringLiteral("/tmp"));
    QVERIFY(!fromDir.isDir());
    QCOMPARE(CPath(QFileInfo(QStringLiteral("/tmp/x.txt"))).toString(), QStringLiteral("/tmp/x.txt"));
    QCOMPARE(CPath(QFile(QStringLiteral("rel/f"))).toString(), QStringLiteral("rel/f"));
}

// The last segment and those reached by index can be written to, and any text may be put there,
// even with separators or empty. The path has to put itself in order before it is read again:
// "c/d" written into one segment must count as two.
void TestPaths::cpathWritableSegments()
{
    CPath path(QStringLiteral("/a/b"));
    path.last() = QStringLiteral("c/d");
    QCOMPARE(path.toString(), QStringLiteral("/a/c/d"));
    QVERIFY(path == CPath(QStringLiteral("/a/c/d")));
    QCOMPARE(path.segments().size(), 3);

    CPath emptied(QStringLiteral("/a/b/c"));
    // A segment set to an empty text drops out, so the indexes of those after it move down by one:
    // "c" goes from 2 to 1.
    emptied[1] = QString();
    // The outer parentheses keep the preprocessor from taking the comma inside the braces as a
    // border between macro arguments.
    QCOMPARE(emptied.segments(), (QStringList {"a", "c"}));

    CPath none;
    // An empty path has no last segment to hand out, so one is made for the write. The path stays
    // relative.
    none.last() = QStringLiteral("x");
    QCOMPARE(none.toString(), QStringLiteral("x"));

    // A copy of a dirty path is normalised as it is made.
    CPath dirty(QStringLiteral("/p/q"));
    dirty.last() = QStringLiteral("r/s");
    const CPath copy(dirty);
    QCOMPARE(copy.segments(), (QStringList {"p", "r", "s"}));
}

// Assignment has to put a changed source in order just as copying does. If "c/d" stayed one
// segment in the target, its parent would come out as "/a/" instead of "/a/c/".
void TestPaths::cpathAssignNormalisesDirtySource()
{
    CPath source(QStringLiteral("/a/b"));
    source.last() = QStringLiteral("c/d");
    CPath target;
    target = source;
    QCOMPARE(target.segments(), (QStringList {"a", "c", "d"}));
    QVERIFY(target == CPath(QStringLiteral("/a/c/d")));
    QCOMPARE(target.parent().toString(), QStringLiteral("/a/c/"));
}

// A parent is a folder, so its text ends in a separator, and it stays absolute or relative as the
// path was. The closing separator of "a/b/" does not count as a level: the parent is "a/", not
// "a/b/".
void TestPaths::cpathParent()
{
    QCOMPARE(CPath(QStringLiteral("/a/b")).parent().toString(), QStringLiteral("/a/"));
    QCOMPARE(CPath(QStringLiteral("a/b/")).parent().toString(), QStringLiteral("a/"));
    QCOMPARE(CPath(QStringLiteral("/a")).parent().toString(), QStringLiteral("/"));
}

// The closing separator of the left side decides how the two meet. After "/d/" the right side
// starts a new segment; after "/d/f" its text is joined to the last name, which is how ".txt" can
// be appended to a file.
void TestPaths::cpathAppendAndConcat_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder and name") << "/d/"
                                     << "f"
                                     << ""
                                     << "/d/f";
    QTest::newRow("file and extension text") << "/d/f"
                                             << ".txt"
                                             << ""
                                             << "/d/f.txt";
    // Only the first segment of the right side is joined to "f", giving "fg"; "h" follows as a
    // segment of its own.
    QTest::newRow("file joined inside name") << "/d/f"
                                             << "g/h"
                                             << ""
                                             << "/d/fg/h";
    // A leading separator on the right side starts a new segment even though the left side does
    // not end in one. It does not replace the left side.
    QTest::newRow("absolute right side") << "/x"
                                         << "/y"
                                         << ""
                                         << "/x/y";
    QTest::newRow("concat with extension") << "/a/"
                                           << "b"
                                           << "txt"
                                           << "/a/b.txt";
    QTest::newRow("extension slashes stripped") << "/a/"
                                                << "b"
                                                << "/txt/"
                                                << "/a/b.txt";
    QTest::newRow("directory flag from right") << "/a/"
                                               << "b/"
                                               << ""
                                               << "/a/b/";
    // Whether the result is absolute depends on the left side alone.
    QTest::newRow("relative left keeps relative") << "a/"
                                                  << "/b"
                                                  << ""
                                                  << "a/b";
}

void TestPaths::cpathAppendAndConcat()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    // The dot is added by concat, and separators around the extension are removed, so callers pass
    // "txt" and not ".txt".
    QCOMPARE(CPath(left).concat(CPath(right), extension).toString(), expected);
    // Without an extension, concat, the plus operator and append must give the same path. Append
    // changes the object it is called on, so it works on a fresh copy of the left side.
    if (extension.isEmpty()) {
        QCOMPARE((CPath(left) + CPath(right)).toString(), expected);
        CPath appended(left);
        appended.append(CPath(right));
        QCOMPARE(appended.toString(), expected);
    }
}

// The base is the object and the argument is the path to shorten: the result is what remains of
// the argument once the leading segments found in the base are gone.
void TestPaths::cpathRelativeTo_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading part") << "/log/12L/"
                                  << "/log/12L/7M"
                                  << "7M";
    QTest::newRow("folder result") << "/a/"
                                   << "/a/b/c/"
                                   << "b/c/";
    // "x" matches nothing in the other path and is passed over, then "a" takes away "a", which
    // leaves "b". A result shorter than the argument therefore does not prove that the base is its
    // leading part.
    QTest::newRow("mismatch skipped") << "/x/a/"
                                      << "/a/b"
                                      << "b";
    // "A" and "a" do not match, so nothing is taken away but the leading separator.
    QTest::newRow("case-sensitive") << "/A/"
                                    << "/a/b"
                                    << "a/b";
}

void TestPaths::cpathRelativeTo()
{
    QFETCH(QString, base);
    QFETCH(QString, other);
    QFETCH(QString, expected);
    const CPath result = CPath(base).relativeTo(CPath(other));
    QCOMPARE(result.toString(), expected);
    QVERIFY(!result.isAbsolute());
}

// The path becomes absolute through what is put in front of it, and keeps its own end: "d" is
// still a file.
void TestPaths::cpathPrepend()
{
    CPath path(QStringLiteral("c/d"));
    path.prepend(CPath(QStringLiteral("/a/b/")));
    QCOMPARE(path.toString(), QStringLiteral("/a/b/c/d"));
}

// Equality heeds case but the hash does not. That is allowed, since equal paths still have equal
// hashes; the two spellings merely share a hash and the set tells them apart by comparing.
void TestPaths::cpathHashAndOrder()
{
    const CPath upper(QStringLiteral("/A/b"));
    const CPath lower(QStringLiteral("/a/b"));
    QVERIFY(!(upper == lower));
    QCOMPARE(qHash(upper), qHash(lower));
    QSet<CPath> set {upper, lower, CPath(QStringLiteral("/a/b"))};
    // Three paths go in and two stay: the second "/a/b" equals the first, while "/A/b" is kept
    // beside it.
    QCOMPARE(set.size(), 2);
    // Capital letters have lower code values than small ones ("A" is 65, "a" is 97), which puts
    // "/A/b" first. Checking both directions shows that the order is strict.
    QVERIFY(upper < lower);
    QVERIFY(!(lower < upper));

    QString text;
    QDebug(&text) << lower;
    QCOMPARE(text, QStringLiteral("\"/a/b\" "));

    // Hashing an empty path is reported as a critical message; only the message is checked, not
    // the value. The brackets are escaped because the pattern is a regular expression.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("rhs.toString\\(\\).isEmpty")));
    qHash(CPath());
}

// The counter is true only while a retry is asked for and tries are left. It starts with no retry
// asked for, hence the do loop: a while loop would not run even once.
void TestPaths::retryCounter()
{
    CRetryCounter counter(2, 1, false);
    QVERIFY(!counter);
    QCOMPARE(counter.getStep(), 1);
    int passes = 0;
    do {
        ++passes;
        // With two tries the first request leaves one and the loop goes on; the second leaves none
        // and the loop ends.
        counter.requestRetry();
    } while (counter);
    // A first pass and one retry: the second request uses up the last try.
    QCOMPARE(passes, 2);
    QCOMPARE(counter.getRemaining(), 0);
    // The request itself is still noted after the loop, so isRetry does not tell whether another
    // pass will come; the counter's own truth value does.
    QVERIFY(counter.isRetry());
    // A request with no tries left must stay at 0. Counting on to -1 would reach the value that
    // the next counter starts with, which does not run out.
    counter.requestRetry();
    QCOMPARE(counter.getRemaining(), 0);

    // The third argument notes a retry from the start, so this counter is true before any request.
    // Clearing the retry makes it false even though its tries are not bounded, which is how such a
    // loop ends.
    CRetryCounter unlimited(-1, 1, true);
    QVERIFY(bool(unlimited));
    unlimited.clearRetry();
    QVERIFY(!unlimited);
}

// Makes a main function with a QCoreApplication, so the tests need no display. The moc file
// included after it holds the code for the class's slots, needed here because the class is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
