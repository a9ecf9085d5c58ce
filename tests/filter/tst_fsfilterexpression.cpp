// Exclude expressions: the pieces of text every match must hold, and that looking for them first
// never changes a decision.
#include "fsFilter/CFSFilterExpression.h"

#include <QRandomGenerator>
#include <QRegExp>
#include <QtTest>

namespace {

const QString cShortName
    = QStringLiteral("((^(.*)/([A-Z_0-9]{6})((~[0-9]){1})(((\\.{1})([A-Z_0-9]{0,3})){0,1})/(.*)$)"
                     "|(^(.*)/[A-Z_0-9]{6})((~[0-9]){1})(((\\.{1})([A-Z_0-9]{0,3})){0,1})$)");
const QString cNamedFork = QStringLiteral("((^(.*)/..namedfork/(.*)$)|(^(.*)/..namedfork$))");
const QString cQtTemp = QStringLiteral("^qt_temp\\.(.+)$");
const QString cIcon = QStringLiteral("^Icon") + QChar(13) + QStringLiteral("$");
const QString cLock = QStringLiteral("^\\.~lock\\..*#$");

// The expression alone, without looking for any piece first.
QRegularExpression plain(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

class TestFSFilterExpression : public QObject
{
    Q_OBJECT

private slots:
    void requiredLiterals_data();
    void requiredLiterals();
    void matching_data();
    void matching();
    void lookingFirstNeverChangesTheResult();
    void builtInExpressionsDecideAsBefore();
};

void TestFSFilterExpression::requiredLiterals_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<QStringList>("required");

    QTest::newRow("short name") << cShortName << true << QStringList({"/", "~"});
    QTest::newRow("named fork") << cNamedFork << true << QStringList({"/", "namedfork"});
    QTest::newRow("qt temp") << cQtTemp << true << QStringList({"qt_temp."});
    QTest::newRow("icon") << cIcon << true << QStringList({QStringLiteral("icon") + QChar(13)});
    QTest::newRow("lock file") << cLock << true << QStringList({".~lock.", "#"});
    QTest::newRow("optional piece") << "ab?c" << true << QStringList({"a", "c"});
    QTest::newRow("repeated piece") << "ab+c" << true << QStringList({"ab", "c"});
    QTest::newRow("counted piece") << "xa{2,3}y" << true << QStringList({"xa", "y"});
    QTest::newRow("optional group") << "(abc)?d" << true << QStringList({"d"});
    QTest::newRow("alternatives share") << "foo\\.bak|bar\\.bak" << true << QStringList({".bak"});
    QTest::newRow("alternatives share nothing") << "abc|xyz" << true << QStringList();
    QTest::newRow("empty alternative") << "abc|" << true << QStringList();
    QTest::newRow("classes and dots") << "[a-z]+\\.lo.g" << true << QStringList({".lo", "g"});
    QTest::newRow("class with bracket") << "[]x]end" << true << QStringList({"end"});
    QTest::newRow("posix class") << "[[:digit:]]+\\.tmp" << true << QStringList({".tmp"});
    QTest::newRow("non-capturing group") << "(?:abc)+d" << true << QStringList({"abc", "d"});
    QTest::newRow("class escapes") << "\\d+-\\w*x\\s" << true << QStringList({"-", "x"});
    QTest::newRow("escaped punctuation") << "a\\$b\\\\c" << true << QStringList({"a$b\\c"});
    QTest::newRow("upper case folded") << "README" << true << QStringList({"readme"});
    QTest::newRow("non-ASCII left out") << "Größe" << true << QStringList({"gr", "e"});
    QTest::newRow("lazy quantifier") << "a.*?b" << true << QStringList({"a", "b"});
    QTest::newRow("lookahead unknown") << "(?=a)abc" << false << QStringList();
    QTest::newRow("inline option unknown") << "(?-i)abc" << false << QStringList();
    QTest::newRow("back reference unknown") << "(a)\\1" << false << QStringList();
    QTest::newRow("hex escape unknown") << "\\x41bc" << false << QStringList();
    QTest::newRow("quoting unknown") << "\\Qa.b\\E" << false << QStringList();
    QTest::newRow("broken") << "([" << false << QStringList();
    QTest::newRow("dangling quantifier") << "*a" << false << QStringList();
}

void TestFSFilterExpression::requiredLiterals()
{
    QFETCH(QString, pattern);
    QFETCH(bool, understood);
    QFETCH(QStringList, required);
    QStringList got;
    QCOMPARE(CFSFilterExpression::requiredLiteralsOf(pattern, got), understood);
    QCOMPARE(got, required);
    const CFSFilterExpression expression(pattern);
    if (expression.isValid())
        QCOMPARE(expression.requiredLiterals(), required);
    else
        QVERIFY(expression.requiredLiterals().isEmpty());
}

void TestFSFilterExpression::matching_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("matches");

    QTest::newRow("short name in the middle") << cShortName << "/docs/PROGRA~1/readme.txt" << true;
    QTest::newRow("short name at the end") << cShortName << "/docs/ab12cd~3.txt" << true;
    QTest::newRow("short name, five characters") << cShortName << "/docs/ABCDE~1.TXT" << false;
    QTest::newRow("named fork") << cNamedFork << "/docs/report.txt/..namedfork" << true;
    QTest::newRow("named fork, upper case") << cNamedFork << "/docs/report.txt/..NAMEDFORK/rsrc" << true;
    QTest::newRow("any two characters") << cNamedFork << "/docs/xxnamedfork" << true;
    QTest::newRow("no named fork") << cNamedFork << "/docs/namedfork" << false;
    QTest::newRow("qt temp") << cQtTemp << "QT_TEMP.x1" << true;
    QTest::newRow("icon") << cIcon << QStringLiteral("icon") + QChar(13) << true;
    QTest::newRow("icon without return") << cIcon << "Icon" << false;
    QTest::newRow("lock file") << cLock << ".~lock.report.odt#" << true;
    QTest::newRow("lock file with line break")
        << cLock << QStringLiteral(".~lock.a") + QChar(10) + QStringLiteral("b#") << true;
    QTest::newRow("broken never matches") << "(["
                                          << "([" << false;
    QTest::newRow("unknown syntax still matches") << "(?=a)abc"
                                                  << "ABC" << true;
}

void TestFSFilterExpression::matching()
{
    QFETCH(QString, pattern);
    QFETCH(QString, subject);
    QFETCH(bool, matches);
    const CFSFilterExpression expression(pattern);
    QCOMPARE(expression.matches(subject), matches);
    QCOMPARE(expression.matches(subject, subject.toCaseFolded()), matches);
}

void TestFSFilterExpression::lookingFirstNeverChangesTheResult()
{
    // Subjects built from the expressions' own text, mutated at random, so that many come close
    // to matching; the decision must be that of the expression alone.
    const QStringList patterns = {cShortName, cNamedFork, cQtTemp, cIcon, cLock, "ab?c", "ab+c", "xa{2,3}y",
        "(abc)?d", "foo\\.bak|bar\\.bak", "[a-z]+\\.lo.g", "(?:abc)+d", "\\d+-\\w*x\\s", "a\\$b\\\\c",
        "README", "Größe", "a.*?b", ".*\\.tar\\.gz", "(report|summary)-[0-9]{4}\\.(pdf|odt)", "~\\$.*",
        ".*/build/.*"};
    const QStringList seeds = {"/docs/PROGRA~1/readme.txt", "/docs/ab12cd~3.txt", "/a/..namedfork",
        "qt_temp.x", QStringLiteral("Icon") + QChar(13), ".~lock.x#", "abc", "abbbc", "xaay", "abcabcd",
        "foo.bak", "bar.BAK", "abc.lodg", "12-wordx ", "a$b\\c", "readme", "GRÖSSE", "größe", "a__b",
        "x.tar.gz", "report-2023.pdf", "~$doc.docx", "/src/build/x.o",
        QStringLiteral("/K") + QChar(0x212A) + QStringLiteral("~1")};
    const QString alphabet = QStringLiteral("aAbBcCkK~/.#$\\_-09 ") + QChar(13) + QChar(0x212A) + QChar(0x17F)
        + QChar(0xDF) + QChar(0xF6);
    QRandomGenerator random(99);
    int matched = 0;
    for (const QString &pattern : patterns) {
        const CFSFilterExpression expression(pattern);
        const QRegularExpression reference = plain(pattern);
        QVERIFY(expression.isValid());
        for (int i = 0; i < 400; ++i) {
            QString subject = seeds.at(random.bounded(seeds.size()));
            const int edits = random.bounded(4);
            for (int e = 0; e < edits && !subject.isEmpty(); ++e) {
                const int pos = random.bounded(subject.size());
                switch (random.bounded(3)) {
                case 0:
                    subject.remove(pos, 1);
                    break;
                case 1:
                    subject.insert(pos, alphabet.at(random.bounded(alphabet.size())));
                    break;
                default:
                    subject[pos] = alphabet.at(random.bounded(alphabet.size()));
                    break;
                }
            }
            if (random.bounded(4) == 0)
                subject = subject.toUpper();
            const bool expected = reference.match(subject).hasMatch();
            matched += expected ? 1 : 0;
            QVERIFY2(expression.matches(subject) == expected,
                qPrintable(pattern + QStringLiteral(" on ") + subject));
        }
    }
    QVERIFY(matched > 100);
}

void TestFSFilterExpression::builtInExpressionsDecideAsBefore()
{
    // The built-in expressions were written for QRegExp; on the names and paths a space holds
    // they decide as QRegExp does (whole match, ignoring case).
    const QStringList patterns = {cShortName, cNamedFork, cQtTemp, cIcon, cLock};
    const QStringList subjects = {"/docs/PROGRA~1/readme.txt", "/docs/ab12cd~3.txt", "/docs/ABCDE~1.TXT",
        "/x/MICROS~2.DOC", "/x/abcdef~12", "/a/..namedfork", "/a/..namedfork/rsrc", "/xxnamedfork",
        "namedfork", "qt_temp.AB12", "qt_temp.", "Qt_Temp.x.y", QStringLiteral("Icon") + QChar(13), "Icon",
        ".~lock.a.odt#", ".~lock.#", ".~lock.a", "/docs/report.txt", "", "/", "/Größe/ÄBCDEF~1",
        QStringLiteral("/a/b") + QChar(10) + QStringLiteral("c/..namedfork")};
    for (const QString &pattern : patterns) {
        const CFSFilterExpression expression(pattern);
        QRegExp old(pattern, Qt::CaseInsensitive, QRegExp::RegExp);
        QVERIFY(old.isValid());
        for (const QString &subject : subjects)
            QVERIFY2(expression.matches(subject) == old.exactMatch(subject),
                qPrintable(pattern + QStringLiteral(" on ") + subject));
    }
}

QTEST_GUILESS_MAIN(TestFSFilterExpression)
#include "tst_fsfilterexpression.moc"
