// The small XML value reader: look-ups by tag, the named getters, loading
// from text and files, and forgetting a document after a failed load.
#include "IniFile/CGlobalData.h"
#include "IniFile/CXMLReader.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <memory>

// The getters are not const: a look-up may first load the file, as failedFileLoadForgets() shows.
typedef QString (CXMLReader::*Getter)();
Q_DECLARE_METATYPE(Getter)

class TestXMLReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void namedGetters_data();
    void namedGetters();
    void firstOccurrenceAnyDepth();
    void missingTagIsEmptyAndSilent();
    void toStringIndentsOneSpace();
    void fileLoad();
    void failedStringLoadForgets();
    void failedFileLoadForgets();
    void hostileDocuments_data();
    void hostileDocuments();

private:
    // Shared by all tests. Those that write files use different names in it, except that
    // hostile.xml is written again for each row.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestXMLReader::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
}

// Pairs each getter with the exact tag it must read; the row is named after the tag.
// getGlobalDeviceID and getDeviceID both read DEVICEID, so two rows share that name. Tags are
// case-sensitive: getDistributor reads "distributor", not the DISTRIBUTOR of the start-up file.
void TestXMLReader::namedGetters_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QString>("tag");
    const QList<QPair<Getter, const char *>> rows = {{&CXMLReader::getLogPageSize, "LogPageSize"},
        {&CXMLReader::getAuthentication, "Authentication"}, {&CXMLReader::getVersionCount, "VersionCount"},
        {&CXMLReader::getClientVersion, "version"}, {&CXMLReader::getDistributor, "distributor"},
        {&CXMLReader::getInvitorClientVersion, "InvitorClientVersion"},
        {&CXMLReader::getOwnerName, "GlobalOwnerName"}, {&CXMLReader::getSpaceOrigName, "OriginalName"},
        {&CXMLReader::getSpaceRights, "SpaceRights"}, {&CXMLReader::getSpaceType, "SpaceType"},
        {&CXMLReader::getSpaceRegVersion, "SpaceVersionRegular"},
        {&CXMLReader::getSpaceVersion, "SpaceVersion"}, {&CXMLReader::getSpacePassword, "SpacePassword"},
        {&CXMLReader::getUpdateAvailable, "UPDATEAVAILABLE"},
        {&CXMLReader::getRegServerPath, "REGSERVERPATH"}, {&CXMLReader::getRegServerUrl, "REGSERVERURL"},
        {&CXMLReader::getRegServerName, "REGSERVERNAME"}, {&CXMLReader::getGlobalDeviceID, "DEVICEID"},
        {&CXMLReader::getOwnerID, "GlobalOwnerID"}, {&CXMLReader::getKey, "SpaceKey"},
        {&CXMLReader::getCreatorID, "CREATORID"}, {&CXMLReader::getGlobalID, "GlobalSpaceID"},
        {&CXMLReader::getRequiredBuildNumber, "RequiredBuildNumber"}, {&CXMLReader::getURL, "SpaceURL"},
        {&CXMLReader::getSpaceName, "SpaceName"}, {&CXMLReader::getSHA256Passwd, "SHA256PASSWD"},
        {&CXMLReader::getMD5Passwd, "MD5PASSWD"}, {&CXMLReader::getDeviceID, "DEVICEID"},
        {&CXMLReader::getDeviceName, "DEVICENAME"}, {&CXMLReader::getUserID, "USERID"},
        {&CXMLReader::getUserEmail, "USEREMAIL"}, {&CXMLReader::getUserName, "USERNAME"}};
    for (const auto &row : rows)
        QTest::addRow("%s", row.second) << row.first << QString::fromLatin1(row.second);
}

// Two decoys stand before the real element, so a reader that matched part of a name or ignored
// case would meet them first. For USERID the document holds XUSERID with "wrong", userid with
// "upper" and then USERID with "value of USERID".
void TestXMLReader::namedGetters()
{
    QFETCH(Getter, getter);
    QFETCH(QString, tag);
    // Each tag holds a value of its own; a capitalised twin must not be read.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\"?><root><X%1>wrong</X%1><%2>upper</%2><%1>value of %1</%1></root>")
                            .arg(tag, tag.toUpper() == tag ? tag.toLower() : tag.toUpper());
    CXMLReader reader;
    QVERIFY(reader.loadInXMLByString(xml));
    QCOMPARE((reader.*getter)(), QStringLiteral("value of %1").arg(tag));
}

void TestXMLReader::firstOccurrenceAnyDepth()
{
    CXMLReader reader;
    QVERIFY(reader.loadInXMLByString(QStringLiteral(
        "<root><a><b><Tag>first<i>inner</i>tail</Tag></b></a><Tag>second</Tag><distributor>d</distributor>"
        "<DISTRIBUTOR>D</DISTRIBUTOR></root>")));
    // The first match in document order wins, even though the second Tag is nearer to the root.
    // Its text includes that of nested elements: "first", "inner" and "tail" are joined without
    // anything between them.
    QCOMPARE(reader.getValue(QStringLiteral("Tag")), QStringLiteral("firstinnertail"));
    QCOMPARE(reader.getValueByTag(QStringLiteral("Tag")), QStringLiteral("firstinnertail"));
    QCOMPARE(reader.getDistributor(), QStringLiteral("d"));
    QCOMPARE(reader.getValue(QStringLiteral("DISTRIBUTOR")), QStringLiteral("D"));
    // Gives the element itself and not its text, so its children can be reached from it.
    const QDomNode node = reader.getNodeByTagName(QStringLiteral("b"));
    QVERIFY(!node.isNull());
    QCOMPARE(node.firstChildElement().tagName(), QStringLiteral("Tag"));
}

void TestXMLReader::missingTagIsEmptyAndSilent()
{
    CXMLReader reader;
    QVERIFY(reader.loadInXMLByString(QStringLiteral("<root><a>1</a></root>")));
    // The message handler is a plain function pointer, so the lambda cannot capture anything and
    // the counter has to be static. It is set to 0 here because a static keeps its value between
    // runs.
    static int messages = 0;
    messages = 0;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { ++messages; });
    // Both answers are kept in variables and checked after the old handler is back. A failing
    // QCOMPARE returns at once and would otherwise leave the counting handler installed.
    const QString value = reader.getValue(QStringLiteral("b"));
    const bool isNull = reader.getNodeByTagName(QStringLiteral("b")).isNull();
    qInstallMessageHandler(previous);
    QCOMPARE(value, QString());
    QVERIFY(isNull);
    QCOMPARE(messages, 0);
}

void TestXMLReader::toStringIndentsOneSpace()
{
    CXMLReader reader;
    QVERIFY(reader.loadInXMLByString(QStringLiteral("<root><a><b>x</b></a></root>")));
    // Each level is indented by one space, an element with just text stays on one line, and the
    // output ends with a line break.
    QCOMPARE(reader.toString(), QStringLiteral("<root>\n <a>\n  <b>x</b>\n </a>\n</root>\n"));
}

void TestXMLReader::fileLoad()
{
    const QString file = m_Dir->filePath(QStringLiteral("reply.xml"));
    QVERIFY(TestSupport::writeFile(
        file, QByteArray("<?xml version=\"1.0\"?>\n<reply><USERID>42</USERID></reply>\n")));
    CXMLReader reader;
    QVERIFY(reader.loadInXML(file));
    QCOMPARE(reader.getUserID(), QStringLiteral("42"));

    // A reader bound to a file loads it on first use.
    CXMLReader lazy;
    // This reader was given neither a text nor a file. The look-up logs the failed assertion as a
    // critical message, carries on and answers with an empty string.
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("ASSERT: .*m_FilePath.length\\(\\) > 0")));
    QCOMPARE(lazy.getUserID(), QString());
}

// A failed load must not leave the earlier document in place, or a caller would read old values as
// if they came from the new text.
void TestXMLReader::failedStringLoadForgets()
{
    CXMLReader reader;
    QVERIFY(reader.loadInXMLByString(QStringLiteral("<root><USERNAME>old</USERNAME></root>")));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("Failed to parse the file into a DOM tree.")));
    // The closing root tag is missing, so the text is not well formed. Afterwards there is no
    // document and no file path to load from, which is why the look-up below reports the empty
    // path.
    QVERIFY(!reader.loadInXMLByString(QStringLiteral("<root><USERNAME>new</USERNAME>")));
    QVERIFY(!reader.isLoaded());
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("ASSERT: .*m_FilePath.length\\(\\) > 0")));
    QCOMPARE(reader.getUserName(), QString());
}

// Covers two ways to fail, a file that cannot be opened and one that cannot be parsed. Each starts
// from a reader that holds a good document.
void TestXMLReader::failedFileLoadForgets()
{
    const QString good = m_Dir->filePath(QStringLiteral("good.xml"));
    const QString bad = m_Dir->filePath(QStringLiteral("bad.xml"));
    QVERIFY(TestSupport::writeFile(good, QByteArray("<root><USERNAME>old</USERNAME></root>")));
    QVERIFY(TestSupport::writeFile(bad, QByteArray("<root><USERNAME>")));
    CXMLReader reader;
    QVERIFY(reader.loadInXML(good));
    QCOMPARE(reader.getUserName(), QStringLiteral("old"));

    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("Failed to open file for reading.")));
    QVERIFY(!reader.loadInXML(m_Dir->filePath(QStringLiteral("missing.xml"))));
    QVERIFY(!reader.isLoaded());

    // Loads the good file again so that the second failure also has something to forget.
    QVERIFY(reader.loadInXML(good));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("Failed to parse the file into a DOM tree.")));
    QVERIFY(!reader.loadInXML(bad));
    QVERIFY(!reader.isLoaded());
    // The next look-up tries the (bad) file again; the old value is gone.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("Failed to parse the file into a DOM tree.")));
    // The path of the bad file was kept, so the look-up loads it again and gives the same warning
    // a second time. That is why the message is announced once more.
    QCOMPARE(reader.getUserName(), QString());
}

// Each row holds a document and a part of the warning expected for it, so a refusal for some other
// reason does not pass.
void TestXMLReader::hostileDocuments_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("refusal");
    // Every opened element is closed again, so the document is well formed and its depth is the
    // reason for refusing it.
    QTest::newRow("30,000 levels") << "<root>" + QByteArray("<e>").repeated(30000)
            + QByteArray("</e>").repeated(30000) + "</root>"
                                   << "nested deeper than 32";
    QByteArray flood = "<root><USERID";
    // The attribute names a0 to a29999 are all different. Repeated names would make the document
    // malformed, and it could be refused for that instead.
    for (int i = 0; i < 30000; ++i)
        flood += " a" + QByteArray::number(i) + "=\"v\"";
    QTest::newRow("30,000 attributes") << flood + ">1</USERID></root>"
                                       << "more than 64 attributes in one element";
    QTest::newRow("EBCDIC markup") << "<?xml version=\"1.0\" encoding=\"IBM037\"?>"
            + QByteArray("\x4C\x85\x6E").repeated(30000) + QByteArray("\x4C\x61\x85\x6E").repeated(30000)
                                   << "declares the encoding";
}

void TestXMLReader::hostileDocuments()
{
    // A settings file or a server's answer: refused before the document reader sees it.
    QFETCH(QByteArray, xml);
    QFETCH(QString, refusal);
    const QString file = m_Dir->filePath(QStringLiteral("hostile.xml"));
    QVERIFY(TestSupport::writeFile(file, xml));
    CXMLReader reader;
    // The text is escaped so that it is matched literally. An announcement covers one message, so
    // it is repeated before the second load.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(refusal)));
    QVERIFY(!reader.loadInXML(file));
    QVERIFY(!reader.isLoaded());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(refusal)));
    // The same content must be refused when it comes as a string. Latin-1 turns each byte into one
    // character, so nothing is lost on the way.
    QVERIFY(!reader.loadInXMLByString(QString::fromLatin1(xml)));
}

QTEST_GUILESS_MAIN(TestXMLReader)
#include "tst_xmlreader.moc"
