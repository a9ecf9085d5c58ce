// The platform filter: names and parent paths invalid on some platform, the reports of filtered
// and invalid items (log lines and signals), the overloads' reported paths.
#include "FilterTestHelpers.h"

#include "IniFile/CFSFileNameValidation.h"
#include "fsFilter/CFSPlatformFilter.h"
#include "threading/LogMessageTemplate.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace FilterTest;

namespace {

// The root has no trailing slash, so the tests can append "/docs" and expect the part after the
// root, with its leading slash, back in the signals.
const QString cSpace = QStringLiteral("/home/u/Space");

// Takes the middle character as a number because a hex escape inside a literal would swallow
// following hex digits: "a\x01b" is two characters, the second being 0x1b, while withChar("a", 1,
// "b") gives three.
QString withChar(const char *before, ushort c, const char *after)
{
    return QString::fromLatin1(before) + QChar(c) + QString::fromLatin1(after);
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot ending in _data before the
// test of the same name to fill its table. Filters and spies are local to each function, so no
// signal count carries over from one test to the next; only the log level is shared.
class TestFSPlatformFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void invalidNames_data();
    void invalidNames();
    void invalidParentPath();
    void reports_data();
    void reports();
    void oneSignalPerTest();
    void reportedPathPerOverload();
    void copyConstructor();
    void quickCheckAgreesWithValidation_data();
    void quickCheckAgreesWithValidation();
    void quickCheckRandomSweep();
};

void TestFSPlatformFilter::initTestCase()
{
    // Runs once before all tests. reports() counts debug lines as well as warnings, so the level
    // set here has to let debug output through.
    QVLogGate::setLevel(4);
}

void TestFSPlatformFilter::invalidNames_data()
{
    // A char literal streamed into a row is stored as a QString decoded from UTF-8, which is why
    // the plain literals below fit this column.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("invalid");

    QTest::newRow("ends in a dot") << "report." << true;
    QTest::newRow("ends in a blank") << "report " << true;
    QTest::newRow("ends in a tab") << "report\t" << true;
    QTest::newRow("less-than") << "a<b" << true;
    QTest::newRow("greater-than") << "a>b" << true;
    QTest::newRow("colon") << "a:b" << true;
    QTest::newRow("double quote") << "a\"b" << true;
    QTest::newRow("slash") << "a/b" << true;
    QTest::newRow("backslash") << "a\\b" << true;
    QTest::newRow("bar") << "a|b" << true;
    QTest::newRow("asterisk") << "a*b" << true;
    QTest::newRow("question mark") << "a?b" << true;
    QTest::newRow("control character") << withChar("a", 1, "b") << true;
    // The device names appear in upper and lower case, so the comparison has to ignore case.
    QTest::newRow("CON") << "CON" << true;
    QTest::newRow("nul") << "nul" << true;
    QTest::newRow("LPT1") << "LPT1" << true;
    QTest::newRow("clock$") << "clock$" << true;
    // The near misses: a device name counts only when it is the whole name, so an extension
    // (CON.txt) or a further digit (COM10) makes it acceptable.
    QTest::newRow("CON.txt") << "CON.txt" << false;
    QTest::newRow("COM10") << "COM10" << false;
    QTest::newRow("ordinary") << "report.txt" << false;
    QTest::newRow("non-ASCII") << "Größenübersicht — 日本語.odt" << false;
}

// Runs each name through two modules and expects the same verdict from both. An invalid name makes
// filter() return true, but it is announced through pathInvalid and not through pathFiltered, and
// it leaves the type at TypeNone.
void TestFSPlatformFilter::invalidNames()
{
    QFETCH(QString, name);
    QFETCH(bool, invalid);

    CFSPlatformFilter filter;
    filter.setSpaceID(9);
    QSignalSpy invalidSpy(&filter, &CFSPlatformFilter::pathInvalid);
    QSignalSpy filteredSpy(&filter, &CFSPlatformFilter::pathFiltered);

    // Every module, also one without options (which the lists never filter).
    for (T::_FSFilterModule_ module : {T::ModuleWatcher, T::ModuleSynchronizer}) {
        // One ignoreMessage covers one message, and the test fails if that message never comes. It
        // is therefore armed again for each module, and only for names that must produce a
        // warning.
        if (invalid)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("found invalid path or name")));
        // Starts from a value the call must not leave behind; the comparison with TypeNone below
        // then proves that filter() writes the type even when no exclusion matches.
        CFSFilterTypes::_FSFilterType_ type = T::TypeUserDefined;
        QCOMPARE(filter.filter(module, cSpace, cSpace + QStringLiteral("/docs"), name, type), invalid);
        QCOMPARE(type, T::TypeNone);
    }
    QCOMPARE(filteredSpy.count(), 0);
    // One signal for each of the two modules, none for a valid name.
    QCOMPARE(invalidSpy.count(), invalid ? 2 : 0);
    if (invalid) {
        // The arguments are space ID, parent path and name. The parent went in as
        // "/home/u/Space/docs" and comes out without the root and with a closing slash; the name
        // is reported unchanged, even one that contains a slash.
        const QList<QVariant> args = invalidSpy.at(0);
        QCOMPARE(args.at(0).toUInt(), 9u);
        QCOMPARE(args.at(1).toString(), QStringLiteral("/docs/"));
        QCOMPARE(args.at(2).toString(), name);
    }
}

// The name a.txt is valid throughout, so a rejection can come only from the parent path.
void TestFSPlatformFilter::invalidParentPath()
{
    CFSPlatformFilter filter;
    QSignalSpy invalidSpy(&filter, &CFSPlatformFilter::pathInvalid);
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    // A slash is fine in a path, device names are not looked for there.
    QVERIFY(!filter.filter(T::ModuleScanner, QStringLiteral("/CON/nul/"), QStringLiteral("a.txt"), type));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("found invalid path or name")));
    QVERIFY(filter.filter(T::ModuleScanner, QStringLiteral("/a:b/"), QStringLiteral("a.txt"), type));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("found invalid path or name")));
    // A folder ending in a dot is rejected here without a closing slash on the path, so the last
    // part is checked as well.
    QVERIFY(filter.filter(T::ModuleScanner, QStringLiteral("/dir."), QStringLiteral("a.txt"), type));
    // Two signals for three calls: the valid first call emitted none. No space root was passed, so
    // the path arrives as it was given.
    QCOMPARE(invalidSpy.count(), 2);
    QCOMPARE(invalidSpy.at(0).at(1).toString(), QStringLiteral("/a:b/"));
}

// Each row gives one call and everything it may cause: the type, the log text and its level, and
// the number of pathFiltered and pathInvalid signals. An empty log text means that no line may be
// written, and the level -1 beside it is never used.
void TestFSPlatformFilter::reports_data()
{
    QTest::addColumn<T::_FSFilterModule_>("module");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // An int column, because the expected types include negative values; reports() converts the
    // enum to int before comparing.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("logType");
    QTest::addColumn<int>("filtered");
    QTest::addColumn<int>("invalid");

    QTest::newRow(".DS_Store, watcher") << T::ModuleWatcher << "/docs"
                                        << ".DS_Store" << 2 << "filtering:" << int(QtDebugMsg) << 1 << 0;
    QTest::newRow(".directory, scanner") << T::ModuleScanner << "/docs"
                                         << ".directory" << 1 << "filtering:" << int(QtDebugMsg) << 1 << 0;
    // An empty path stands for the space root itself: reports() appends a slash, so the expected
    // reported path is "/".
    QTest::newRow("desktop.ini, copy") << T::ModuleCopyController << ""
                                       << "desktop.ini" << 3 << "filtering:" << int(QtDebugMsg) << 1 << 0;
    // Filtered but silent: the type is 4 and filter() returns true, yet neither a log line nor a
    // signal is expected.
    QTest::newRow("own folder, scanner") << T::ModuleScanner << "/.quorvex"
                                         << "x" << 4 << "" << -1 << 0 << 0;
    // Negative types are logged as warnings with "found:" instead of debug lines with
    // "filtering:", but they still emit pathFiltered. Here the match lies in the parent path, not
    // in the name.
    QTest::newRow("short name, archiver") << T::ModuleArchiver << "/PROGRA~1"
                                          << "readme.txt" << -1 << "found:" << int(QtWarningMsg) << 1 << 0;
    QTest::newRow("named fork, watcher") << T::ModuleWatcher << "/docs/report.txt"
                                         << "..namedfork" << -2 << "found:" << int(QtWarningMsg) << 1 << 0;
    // The same name is judged differently by module. For the watcher no exclusion applies, so the
    // carriage return makes it invalid; for the scanner the next row expects exclusion type 2, and
    // then no invalid report follows.
    QTest::newRow("icon, watcher") << T::ModuleWatcher << "/docs" << QStringLiteral("Icon") + QChar(13) << 0
                                   << "found invalid path or name" << int(QtWarningMsg) << 0 << 1;
    QTest::newRow("icon, scanner") << T::ModuleScanner << "/docs" << QStringLiteral("Icon") + QChar(13) << 2
                                   << "filtering:" << int(QtDebugMsg) << 1 << 0;
    QTest::newRow("ordinary file") << T::ModuleWatcher << "/docs"
                                   << "report.txt" << 0 << "" << -1 << 0 << 0;
}

void TestFSPlatformFilter::reports()
{
    QFETCH(T::_FSFilterModule_, module);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, log);
    QFETCH(int, logType);
    QFETCH(int, filtered);
    QFETCH(int, invalid);

    CFSPlatformFilter filter;
    filter.setSpaceID(42);
    QSignalSpy filteredSpy(&filter, &CFSPlatformFilter::pathFiltered);
    QSignalSpy invalidSpy(&filter, &CFSPlatformFilter::pathInvalid);
    // Preset to a type that no row expects, so a call that failed to set it would be noticed.
    CFSFilterTypes::_FSFilterType_ got = T::TypeUserDefined;
    bool result = false;
    {
        // The block limits the capture to this one call and its checks; result and got live
        // outside it because they are compared afterwards.
        LogCapture capture;
        result = filter.filter(module, cSpace, cSpace + path, name, false, got);
        if (log.isEmpty()) {
            QCOMPARE(capture.total(), 0);
        } else {
            // The total is checked besides the matching count, so an additional line of another
            // level or text fails the test too.
            QCOMPARE(capture.total(), 1);
            QCOMPARE(capture.count(QtMsgType(logType), log), 1);
            // The space ID and the strings, quoted.
            QVERIFY(capture.lines(QtMsgType(logType)).at(0).contains(QStringLiteral("42")));
            // The path must stand in quotes, relative and closed by a slash: for "/docs" the line
            // has to contain "/docs/" with the quotes around it.
            QVERIFY(capture.lines(QtMsgType(logType))
                        .at(0)
                        .contains(QLatin1Char('"') + path + QStringLiteral("/\"")));
        }
    }
    // Either reason is enough for true: type 4 without any signal (own folder), or type 0 with an
    // invalid report (icon, watcher). Only the ordinary file has neither.
    QCOMPARE(result, type != 0 || invalid != 0);
    QCOMPARE(int(got), type);
    QCOMPARE(filteredSpy.count(), filtered);
    QCOMPARE(invalidSpy.count(), invalid);
    if (filtered) {
        const QList<QVariant> args = filteredSpy.at(0);
        QCOMPARE(args.at(0).toUInt(), 42u);
        QCOMPARE(args.at(1).toString(), path + QStringLiteral("/"));
        QCOMPARE(args.at(2).toString(), name);
        // -1 and -2 travel as 4294967295 and 4294967294.
        QCOMPARE(args.at(3).toUInt(), quint32(qint32(type)));
    }
}

void TestFSPlatformFilter::oneSignalPerTest()
{
    // A name both excluded and invalid: the exclusion is reported, once.
    CFSPlatformFilter filter;
    // The entry is lower case and the tested name upper case, so the match also shows that user
    // entries ignore case. The colon makes the same name invalid, which would lead to pathInvalid
    // if the exclusion did not come first.
    filter.addFilesFilter(T::ModuleWatcher, T::TypeUserDefined, QStringLiteral("bad:name"));
    QSignalSpy filteredSpy(&filter, &CFSPlatformFilter::pathFiltered);
    QSignalSpy invalidSpy(&filter, &CFSPlatformFilter::pathInvalid);
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    QVERIFY(filter.filter(T::ModuleWatcher, QStringLiteral("/"), QStringLiteral("BAD:NAME"), type));
    QCOMPARE(type, T::TypeUserDefined);
    QCOMPARE(filteredSpy.count(), 1);
    QCOMPARE(invalidSpy.count(), 0);
}

void TestFSPlatformFilter::reportedPathPerOverload()
{
    CFSPlatformFilter filter;
    filter.setSpaceID(5);
    QSignalSpy spy(&filter, &CFSPlatformFilter::pathFiltered);
    const QString absolute = cSpace + QStringLiteral("/docs/");
    const QString name = QStringLiteral(".DS_Store");
    // The typed constant makes the calls below choose the overloads that take options, not those
    // that take a bool.
    const CFSFilter::TOptions files = T::FilterFiles;
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;

    // Without a space root the path is reported as given, with one it is made relative.
    QVERIFY(filter.filter(T::ModuleWatcher, absolute, name, type));
    QVERIFY(filter.filter(T::ModuleWatcher, absolute, name, false, type));
    QVERIFY(filter.filter(T::ModuleScanner, absolute, name, files, type));
    QVERIFY(filter.filter(T::ModuleScanner, absolute, name, files, false, type));
    QVERIFY(filter.filter(T::ModuleWatcher, cSpace, absolute, name, type));
    QVERIFY(filter.filter(T::ModuleWatcher, cSpace, absolute, name, false, type));
    QVERIFY(filter.filter(T::ModuleScanner, cSpace, absolute, name, files, type));
    QVERIFY(filter.filter(T::ModuleScanner, cSpace, absolute, name, files, false, type));
    // Exactly one signal per call. An overload that forwarded to another one and reported as well
    // would push the count above eight.
    QCOMPARE(spy.count(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(spy.at(i).at(0).toUInt(), 5u);
        // Calls 0 to 3 pass no root and report "/home/u/Space/docs/"; calls 4 to 7 pass cSpace and
        // report "/docs/". The order of the calls above therefore matters to this check.
        QCOMPARE(spy.at(i).at(1).toString(), i < 4 ? absolute : QStringLiteral("/docs/"));
        QCOMPARE(spy.at(i).at(3).toUInt(), 2u);
    }

    // Through the base class, the override is entered once per test.
    CFSFilter &base = filter;
    // Drops the eight signals from above so that the last count covers only the two calls through
    // the base reference. The first returns false and the second true, which leaves one report.
    spy.clear();
    QVERIFY(base.filter(T::ModuleScanner, cSpace, absolute, name, true, type) == false);
    QVERIFY(base.filter(T::ModuleScanner, cSpace, absolute, name, false, type));
    QCOMPARE(spy.count(), 1);
}

void TestFSPlatformFilter::copyConstructor()
{
    CFSFilter plain;
    plain.setSpaceID(8);
    plain.setSpacePath(cSpace);
    // An entry added by hand, so the comparison of descriptions covers more than what a new filter
    // starts with.
    plain.addNamePrefixesFilter(T::ModuleWatcher, T::TypeTemporary, QStringLiteral("~$"));
    CFSPlatformFilter copy(plain);
    QCOMPARE(describeFilter(copy), describeFilter(plain));
    // The copy must name itself as the producer of the filter signals. The cast gives both sides
    // of QCOMPARE the same pointer type.
    QCOMPARE(copy.getIFSFilterInfoProducer(), static_cast<QObject *>(&copy));
    QVERIFY(copy.parent() == nullptr);

    // The events daemon's kind: no entries, the given options; names are still checked here.
    CFSPlatformFilter empty(T::FilterFiles, CFSFilterTypes::ContentEmpty);
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    // A default filter excludes .DS_Store for the watcher, as the first row of reports_data()
    // expects; with ContentEmpty that entry is absent and the name passes.
    QVERIFY(!empty.filter(T::ModuleWatcher, QStringLiteral("/"), QStringLiteral(".DS_Store"), type));
}

// Crosses 25 names with 8 paths, which gives 200 rows. No result is stored, because the test takes
// the expected value from CFSFileNameValidation.
void TestFSPlatformFilter::quickCheckAgreesWithValidation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    const QStringList names = {
        "a",
        "abcdefg",
        "CON",
        "con.txt",
        "CLOCK$",
        QStringLiteral("CLOC") + QChar(0x212A) + QStringLiteral("$"), // Kelvin sign folds to k
        QStringLiteral("COM") + QChar(0x00B9),
        "aux",
        "long name.",
        "long name ",
        QStringLiteral("long name") + QChar(0x00A0),
        QStringLiteral("long name") + QChar(0x3000),
        QStringLiteral("long name") + QChar(0x2028),
        QStringLiteral("long") + QChar(0x0085),
        QStringLiteral("trailing") + QChar(0x1680),
        withChar("control", 31, "x"),
        withChar("delete", 127, "x"),
        "with*star",
        "with/slash",
        QStringLiteral("日本語のファイル名"),
        QStringLiteral("emoji ") + QString::fromUtf8("\xF0\x9F\x98\x80"),
        "",
        ".",
        "..",
        " leading",
    };
    // Dots and blanks occur inside a path as well as at its end, and there is an empty path, so
    // both outcomes are met for the parent as well.
    const QStringList paths = {"/", "/docs/", "/a.b/c", "/x.", "/x ", "/a:b/", "", "/日本/"};
    for (const QString &path : paths) {
        for (const QString &name : names)
            QTest::newRow(qPrintable(path + QStringLiteral(" | ") + name)) << path << name;
    }
}

// isInvalidOnSomePlatform() is a second way to the verdict of the two validation functions and has
// to equal their combined result: one invalid part, name or path, is enough.
void TestFSPlatformFilter::quickCheckAgreesWithValidation()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    const bool expected = CFSFileNameValidation::isInvalidPlatformIndependendFileName(name)
        || CFSFileNameValidation::isInvalidPlatformIndependendPath(path);
    QCOMPARE(CFSPlatformFilter::isInvalidOnSomePlatform(path, name), expected);
}

void TestFSPlatformFilter::quickCheckRandomSweep()
{
    // Names and paths from an alphabet rich in the characters that matter.
    const QString alphabet = QStringLiteral("aZ09._-~ $/:<>\"\\|*?#") + QChar(0) + QChar(9) + QChar(31)
        + QChar(0xA0) + QChar(0x212A) + QChar(0x3000) + QChar(0xE9) + QChar(0x2028)
        + QStringLiteral("CONLPTAUX1");
    // The fixed seed yields the same sequence on every run, so a failing case comes back. A change
    // to the alphabet, the lengths or the order of the draws changes the cases.
    QRandomGenerator random(20240607);
    for (int i = 0; i < 3000; ++i) {
        QString name, path = QStringLiteral("/");
        // The upper bound is exclusive: names have 1 to 11 characters, and paths get 0 to 11 after
        // their leading slash.
        const int nameLength = random.bounded(1, 12);
        for (int j = 0; j < nameLength; ++j)
            name += alphabet.at(random.bounded(alphabet.size()));
        const int pathLength = random.bounded(0, 12);
        for (int j = 0; j < pathLength; ++j)
            path += alphabet.at(random.bounded(alphabet.size()));
        const bool expected = CFSFileNameValidation::isInvalidPlatformIndependendFileName(name)
            || CFSFileNameValidation::isInvalidPlatformIndependendPath(path);
        QVERIFY2(CFSPlatformFilter::isInvalidOnSomePlatform(path, name) == expected,
            qPrintable(path + QStringLiteral(" | ") + name));
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestFSPlatformFilter)
#include "tst_fsplatformfilter.moc"
