/*
 * Runs four static checks for file names and paths against tables of examples, without touching
 * the file system. Each _data function lists inputs with the expected answer, and the function of
 * the same name runs once per row. The checks follow different rules, so an answer from one does
 * not carry over to another: Com1.txt counts as a reserved device name, yet CON.txt is not an
 * invalid file name.
 */
#include "IniFile/CFSFileNameValidation.h"

#include <QtTest>

class TestFileNameValidation : public QObject
{
    Q_OBJECT

private slots:
    void reservedDeviceName_data();
    void reservedDeviceName();
    void invalidFileName_data();
    void invalidFileName();
    void invalidPath_data();
    void invalidPath();
    void validFileName_data();
    void validFileName();
};

// The part before the first dot decides, in any letter case: LPT9.a.b is judged by LPT9. Numbers
// run from 1 to 9, so COM0 and COM10 are ordinary names.
void TestFileNameValidation::reservedDeviceName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("con") << "con" << true;
    QTest::newRow("Com1.txt") << "Com1.txt" << true;
    QTest::newRow("LPT9.a.b") << "LPT9.a.b" << true;
    QTest::newRow("CON.") << "CON." << true;
    QTest::newRow("clock$") << "clock$" << true;
    QTest::newRow("CONX") << "CONX" << false;
    QTest::newRow("COM0") << "COM0" << false;
    QTest::newRow("COM10") << "COM10" << false;
    // The blank belongs to the name, so this is no longer CON.
    QTest::newRow("CON blank") << "CON " << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("prefix") << "xCON" << false;
}

void TestFileNameValidation::reservedDeviceName()
{
    QFETCH(QString, name);
    QFETCH(bool, reserved);
    QCOMPARE(CFSFileNameValidation::isReservedDeviceName(name), reserved);
}

// Device names fail here only when bare. A dot or blank is refused at the end of a name but not a
// blank at its start.
void TestFileNameValidation::invalidFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("CON") << "CON" << true;
    QTest::newRow("nul") << "nul" << true;
    QTest::newRow("CON.txt") << "CON.txt" << false;
    QTest::newRow("trailing dot") << "name." << true;
    QTest::newRow("trailing blank") << "name " << true;
    QTest::newRow("leading blank") << " name" << false;
    QTest::newRow("slash") << "a/b" << true;
    QTest::newRow("backslash") << "a\\b" << true;
    QTest::newRow("colon") << "a:b" << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("star") << "a*" << true;
    QTest::newRow("question") << "a?b" << true;
    QTest::newRow("quote") << "a\"b" << true;
    QTest::newRow("pipe") << "a|b" << true;
    QTest::newRow("angle") << "<a>" << true;
    QTest::newRow("control") << QString(QChar(0x1F)) + QStringLiteral("a") << true;
    // U+2003 is the em space: the rule for the last character covers Unicode blanks, not just the
    // ASCII one.
    QTest::newRow("unicode space end") << QStringLiteral("a") + QChar(0x2003) << true;
    QTest::newRow("plain") << "report 2024.pdf" << false;
    QTest::newRow("umlaut") << QString::fromUtf8("\xc3\xa4rger") << false;
    // Not invalid here, although isValidFileName() refuses the empty name; callers have to treat
    // it separately.
    QTest::newRow("empty") << "" << false;
}

void TestFileNameValidation::invalidFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, invalid);
    QCOMPARE(CFSFileNameValidation::isInvalidPlatformIndependendFileName(name), invalid);
}

// Slashes separate folders and are allowed. The rule on a closing dot or blank looks at the end of
// the whole path, not of each folder.
void TestFileNameValidation::invalidPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("a/b/c") << "a/b/c" << false;
    QTest::newRow("trailing dot") << "a/b/c." << true;
    QTest::newRow("trailing blank") << "a/b/c " << true;
    QTest::newRow("backslash") << "a\\b" << true;
    // Passes because the blank ends a folder name and not the path; "a/b/c " fails.
    QTest::newRow("blank before slash") << "a /b" << false;
    QTest::newRow("colon") << "a/b:c" << true;
    QTest::newRow("control") << QStringLiteral("a/") + QChar(0x01) << true;
    QTest::newRow("device names allowed") << "CON/NUL" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFileNameValidation::invalidPath()
{
    QFETCH(QString, path);
    QFETCH(bool, invalid);
    QCOMPARE(CFSFileNameValidation::isInvalidPlatformIndependendPath(path), invalid);
}

// Stricter about dots than the check for invalid names: a dot at the start or two in a row is
// refused, while a single one inside, even before a blank, is accepted.
void TestFileNameValidation::validFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a") << "a" << true;
    QTest::newRow("a.b") << "a.b" << true;
    QTest::newRow("a b") << "a b" << true;
    QTest::newRow("a.b.c") << "a.b.c" << true;
    QTest::newRow("a. b") << "a. b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow(".hidden") << ".hidden" << false;
    QTest::newRow("a.") << "a." << false;
    QTest::newRow("a blank") << "a " << false;
    QTest::newRow("blank a") << " a" << false;
    QTest::newRow("a..b") << "a..b" << false;
    QTest::newRow("a:b") << "a:b" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("control first") << QString(QChar(0x01)) + QStringLiteral("a") << true;
    QTest::newRow("control later") << QStringLiteral("a") + QChar(0x01) << false;
    QTest::newRow("device names pass") << "CON" << true;
}

void TestFileNameValidation::validFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(CFSFileNameValidation::isValidFileName(name), valid);
}

// No display is needed, since the checks work on strings alone.
QTEST_GUILESS_MAIN(TestFileNameValidation)
#include "tst_filenamevalidation.moc"
