/*
 * Tests CXmlBounds::check(), which goes over the raw bytes of a frame before an XML reader gets
 * them and refuses what exceeds a set of limits. The helpers build frames with a known number of
 * attributes or levels, in ASCII or EBCDIC, and limits() runs them through the rules for before or
 * after login. Each refusal is compared by its full text, so a frame refused for the wrong reason
 * fails too. The last two slots take a very large frame, and show with Qt's own reader why
 * declared encodings matter.
 */
#include "threading/CXmlBounds.h"

#include <QtTest>

namespace {

// attributes(2) gives ' a0="v" a1="v"'. The leading space lets the result follow "<e" directly,
// and the numbers keep the names distinct, as XML requires within one element.
QByteArray attributes(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"v\"";
    return out;
}

// nested(2) gives <e><e></e></e>, so the argument is both the depth and the number of elements.
QByteArray nested(int depth)
{
    return QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth);
}

// Markup in EBCDIC (code page 037): '<' 0x4C, '>' 0x6E, '/' 0x61, 'e' 0x85, '=' 0x7E, '"' 0x7F.
QByteArray ebcdicNested(int depth)
{
    // Read as ASCII, 0x4C is 'L' and 0x6E is 'n'. A search for '<' and '>' therefore finds no
    // markup here, however deep the nesting is.
    return QByteArray("\x4C\x85\x6E").repeated(depth) + QByteArray("\x4C\x61\x85\x6E").repeated(depth);
}

QByteArray declared(const QByteArray &declaration, const QByteArray &body)
{
    return declaration + body;
}

// A whole login request, which has to fit the strict limits: 7 elements of 32, 4 levels of 8 and 9
// attributes of 64. Its DOCTYPE names only an outside location and has no internal subset.
const QByteArray cLogin
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE quorvex SYSTEM \"http://api.quorvex.com/dtd/qv_authentication.dtd\">\n"
      "<quorvex><authentication><auth-request>"
      "<client name=\"tool\" version=\"1.0\" identifier=\"org.example.tool\"/>"
      "<protocol version=\"1.0\"/>"
      "<connection charMode=\"true\" connectionServerSideOpenMode=\"ReadWrite\" identifier=\"work\"/>"
      "<login username=\"alice\" password=\"0123456789abcdef0123456789abcdef\"/>"
      "</auth-request></authentication></quorvex>\n";

} // namespace

// The count before a frame's XML is read: what passes, what is refused and why.
class TestXmlBounds : public QObject
{
    Q_OBJECT

private slots:
    void limits_data();
    void limits();
    void tensOfThousandsOfAttributesAreCheap();
    void theReaderFollowsADeclaredEncoding();
};

void TestXmlBounds::limits_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("beforeLogin");
    // Empty means that the frame passes; otherwise it is the exact reason expected.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("login request") << cLogin << true << QString();
    QTest::newRow("keep-alive word") << QByteArray("ping") << true << QString();
    // The limits are inclusive: 16 attributes pass and the 17th is refused.
    QTest::newRow("16 attributes") << "<q><e" + attributes(16) + "/></q>" << true << QString();
    QTest::newRow("17 attributes in one element") << "<q><e" + attributes(17) + "/></q>" << true
                                                  << "XML refused: more than 16 attributes in one element";
    // Five elements with 13 attributes each make 65. None comes near the 16 for one element, so
    // only the total can refuse the frame.
    QTest::newRow("65 attributes over 5 elements") << "<q>" + ("<e" + attributes(13) + "/>").repeated(5)
            + "</q>" << true << "XML refused: more than 64 attributes";
    // Counts as two attributes: the '=' signs between quotes belong to the values, whichever quote
    // is used.
    QTest::newRow("'=' inside values")
        << "<q><e a=\"" + QByteArray("=").repeated(100) + "\" b='=='/></q>" << true << QString();
    // The outer q counts too: 1 + 31 is 32, and one more inner element makes 33.
    QTest::newRow("32 elements") << "<q>" + QByteArray("<e/>").repeated(31) + "</q>" << true << QString();
    QTest::newRow("33 elements") << "<q>" + QByteArray("<e/>").repeated(32) + "</q>" << true
                                 << "XML refused: more than 32 elements";
    QTest::newRow("depth 8") << nested(8) << true << QString();
    QTest::newRow("depth 9") << nested(9) << true << "XML refused: nested deeper than 8";
    // Four open elements and the five of nested(5), whose innermost pair becomes <e/>. That one
    // sits at level 9, so an empty element counts as a level although it opens and closes at once.
    QTest::newRow("an empty element 9 deep") << "<e><e><e><e>" + nested(5).replace("<e></e>", "<e/>")
            + "</e></e></e></e>" << true << "XML refused: nested deeper than 8";
    // 21 elements, but no deeper than 2, because each end tag takes its level back.
    QTest::newRow("siblings are no depth")
        << "<q>" + QByteArray("<e></e>").repeated(20) + "</q>" << true << QString();
    // Counted as markup, the tags in here would be open elements without an end. A reader makes no
    // elements of them, so the count passes over them.
    QTest::newRow("markup in comments, CDATA, instructions")
        << QByteArray("<q><!-- <a><a><a b=\"1\" c=\"2\"> --><![CDATA[<a><a><a>]]><?pi <a><a>?></q>") << true
        << QString();
    // Refused even under the rules for after login. What an entity expands to shows only in the
    // reader, where a count over the bytes cannot follow.
    QTest::newRow("internal DTD subset") << QByteArray("<!DOCTYPE quorvex [<!ENTITY x \"y\">]><quorvex/>")
                                         << false << "XML refused: a DOCTYPE with an internal subset";
    QTest::newRow("'[' in a quoted DTD location")
        << QByteArray("<!DOCTYPE quorvex SYSTEM \"a[b\"><quorvex/>") << true << QString();
    // After login the limit for one element is 64 instead of 16.
    QTest::newRow("after login: 64 attributes") << "<q><e" + attributes(64) + "/></q>" << false << QString();
    QTest::newRow("after login: 65 attributes") << "<q><e" + attributes(65) + "/></q>" << false
                                                << "XML refused: more than 64 attributes in one element";
    // 20001 elements, 20000 attributes and about 200 KB: the totals and the size that apply before
    // login do not apply here.
    QTest::newRow("after login: many elements")
        << "<q>" + QByteArray("<e a=\"1\"/>").repeated(20000) + "</q>" << false << QString();
    QTest::newRow("after login: depth 65") << nested(65) << false << "XML refused: nested deeper than 64";
    // The length is given because the text contains zero bytes; without it the array would end at
    // the first one. It is 2 bytes of mark and 4 characters of 2 bytes.
    QTest::newRow("UTF-16 with a byte-order mark")
        << QByteArray("\xFF\xFE<\0q\0/\0>\0", 10) << true << "XML refused: not an ASCII-compatible encoding";
    QTest::newRow("UTF-16 without one")
        << QByteArray("<\0q\0/\0>\0", 8) << false << "XML refused: not an ASCII-compatible encoding";
    QTest::newRow("end tags before any start") << "</e></e></e>" + nested(8) << true << QString();
    // If the three stray end tags took the depth to -3, nested(9) would reach only 6 and pass. The
    // depth must not fall below zero.
    QTest::newRow("end tags do not buy depth")
        << "</e></e></e>" + nested(9) << true << "XML refused: nested deeper than 8";
    // Passes, because the check bounds a frame and does not judge whether it is well formed; that
    // is left to the reader.
    QTest::newRow("unterminated tag") << QByteArray("<q a=\"1") << true << QString();
    // A declared encoding the reader follows, whose markup the count cannot see.
    QTest::newRow("declared IBM037") << declared("<?xml version=\"1.0\" encoding=\"IBM037\"?>",
        ebcdicNested(100)) << false << "XML refused: declares the encoding \"IBM037\"";
    // In UTF-7 "+ADw-" stands for '<' and "+AD4-" for '>', so the body holds no angle bracket that
    // the count could find.
    QTest::newRow("declared UTF-7") << declared("<?xml version=\"1.0\" encoding=\"UTF-7\"?>", "+ADw-q+AD4-")
                                    << false << "XML refused: declares the encoding \"UTF-7\"";
    QTest::newRow("declared UTF-16 in ASCII") << declared("<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        "<q/>") << false << "XML refused: declares the encoding \"UTF-16\"";
    // Its markup bytes are those of ASCII, and it is refused all the same: the declared name
    // decides, and of the names in this table only UTF-8 and US-ASCII pass, in either case.
    QTest::newRow("declared ISO-8859-1") << declared("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
        "<q/>") << false << "XML refused: declares the encoding \"ISO-8859-1\"";
    // The name is reported as it was written, in lower case here.
    QTest::newRow("single quotes, spaces, lower case")
        << declared("<?xml version='1.0' encoding = 'ibm037' ?>", ebcdicNested(3)) << true
        << "XML refused: declares the encoding \"ibm037\"";
    QTest::newRow("no '=' (the older reader takes it)")
        << declared("<?xml version=\"1.0\" encoding'IBM037'?>", ebcdicNested(3)) << false
        << "XML refused: declares the encoding \"IBM037\"";
    // Without quotes the name ends at the space.
    QTest::newRow("no quotes") << declared("<?xml version=1.0 encoding=IBM037 ?>", ebcdicNested(3)) << false
                               << "XML refused: declares the encoding \"IBM037\"";
    QTest::newRow("an instruction named xml-something") << declared("<?xml-stylesheet encoding=\"UTF-7\"?>",
        "<q/>") << false << "XML refused: declares the encoding \"UTF-7\"";
    // The closing "?>" is missing, and the name must be found nevertheless.
    QTest::newRow("unterminated declaration") << declared("<?xml version=\"1.0\" encoding=\"IBM037\" ",
        ebcdicNested(100) + ">") << false << "XML refused: declares the encoding \"IBM037\"";
    // An empty name is not treated like a missing declaration, which passes.
    QTest::newRow("an empty encoding name") << declared("<?xml version=\"1.0\" encoding=\"\"?>", "<q/>")
                                            << false << "XML refused: declares the encoding \"\"";
    QTest::newRow("declared UTF-8") << declared("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", nested(8))
                                    << true << QString();
    QTest::newRow("declared utf-8, unquoted as the poller writes it")
        << declared("<?xml version=1.0 encoding=UTF-8 ?>", "<quorvex/>") << true << QString();
    QTest::newRow("declared US-ASCII")
        << declared("<?xml version='1.0' encoding='us-ascii'?>", "<q/>") << true << QString();
    // The mark stands before the declaration and must not be taken for the sign of a foreign
    // encoding.
    QTest::newRow("UTF-8 byte-order mark")
        << declared("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<q/>") << true << QString();
    // Only a declaration at the start of the frame counts, not the same word in an element or in a
    // later instruction.
    QTest::newRow("an attribute named encoding is no declaration")
        << QByteArray("<q encoding=\"IBM037\"><?pi encoding=\"IBM037\"?></q>") << true << QString();
    // 4 bytes of mark and 4 characters of 4 bytes. The frame begins with zero bytes, so the given
    // length matters here as well.
    QTest::newRow("UTF-32 with a byte-order mark") << QByteArray("\0\0\xFE\xFF\0\0\0<\0\0\0q\0\0\0/\0\0\0>",
        20) << false << "XML refused: not an ASCII-compatible encoding";
    QTest::newRow("UTF-32 without one") << QByteArray("<\0\0\0q\0\0\0/\0\0\0>\0\0\0", 16) << false
                                        << "XML refused: not an ASCII-compatible encoding";
    QTest::newRow("UTF-16 big-endian with a byte-order mark")
        << QByteArray("\xFE\xFF\0<\0q\0/\0>", 10) << false << "XML refused: not an ASCII-compatible encoding";
    // The size: the channels bound their frames as well, a file or an answer only here.
    QTest::newRow("before login: 64 KiB")
        << "<q>" + QByteArray(64 * 1024 - 7, ' ') + "</q>" << true << QString();
    // The two tags take 7 bytes. With 65536 - 7 spaces the frame above is exactly 65536 bytes long
    // and passes; with one more space it has 65537.
    QTest::newRow("before login: one byte more")
        << "<q>" + QByteArray(64 * 1024 - 6, ' ') + "</q>" << true << "XML refused: more than 65536 bytes";
}

void TestXmlBounds::limits()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, beforeLogin);
    QFETCH(QString, refusal);
    QString reason;
    const bool passes = CXmlBounds::check(
        frame, beforeLogin ? TXmlLimits::beforeLogin() : TXmlLimits::afterLogin(), &reason);
    QCOMPARE(passes, refusal.isEmpty());
    // Also checks that the reason stays empty when a frame passes.
    QCOMPARE(reason, refusal);
}

void TestXmlBounds::tensOfThousandsOfAttributesAreCheap()
{
    // The frame that kept the reader busy for minutes: refused at the 65th attribute.
    const QByteArray frame = "<quorvex><query><q" + attributes(200000) + "/></query></quorvex>";
    QString reason;
    // The frame is over 2 MB long, yet the reason given is the number of attributes and not the
    // size.
    QVERIFY(!CXmlBounds::check(frame, TXmlLimits::afterLogin(), &reason));
    QCOMPARE(reason, QStringLiteral("XML refused: more than 64 attributes in one element"));
}

void TestXmlBounds::theReaderFollowsADeclaredEncoding()
{
    // Why a declaration is refused: Qt's reader decodes the markup the count cannot see.
    const QByteArray frame = declared("<?xml version=\"1.0\" encoding=\"IBM037\"?>", ebcdicNested(100));
    QXmlStreamReader reader(frame);
    int depth = 0;
    int deepest = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            deepest = qMax(deepest, ++depth);
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // The reader must get to the end without an error; otherwise the depth would come from a frame
    // read only in part.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Qt's reader finds all 100 levels, far beyond the 64 allowed after login, in bytes where the
    // count sees none.
    QCOMPARE(deepest, 100);
    QString reason;
    QVERIFY(!CXmlBounds::check(frame, TXmlLimits::afterLogin(), &reason));
    // The limits for documents refuse the declaration too, so the rule is not tied to the login
    // state.
    QVERIFY(!CXmlBounds::check(frame, TXmlLimits::document(), &reason));
}

QTEST_GUILESS_MAIN(TestXmlBounds)
#include "tst_xmlbounds.moc"
