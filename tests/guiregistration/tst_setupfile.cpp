// The setup files: the distribution file and the registration-state file as written, read back
// value by value, and the readers' behaviour on missing and broken files.

#include "TestSupport.h"

#include "RegistrationWizard/CSetupWriter.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QtTest>

class TstSetupFile : public QObject
{
    Q_OBJECT

private slots:
    void distributionFile();
    void regStateFile_data();
    void regStateFile();
    void secondDocumentReplacesTheFirst();
    void values_data();
    void values();
    void attributes_data();
    void attributes();
    void loadedOnce();
    void failedLoads_data();
    void failedLoads();
    void unwritableFile();

private:
    TestSupport::TempDir m_Dir;
};

void TstSetupFile::distributionFile()
{
    const QString path = m_Dir.path() + QStringLiteral("/setup.ini");
    CSetupWriter().createDistrFile(path);
    const QByteArray text = TestSupport::readFile(path);
    QVERIFY(!text.startsWith("<?xml"));
    QDomDocument document;
    QVERIFY(document.setContent(text));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("document"));
    QCOMPARE(root.attribute(QStringLiteral("name")), QStringLiteral("SetupIniFile"));
    QCOMPARE(root.attribute(QStringLiteral("distributor")), QStringLiteral("ZEK"));
    QCOMPARE(root.attribute(QStringLiteral("version")), QStringLiteral("1.0"));
    QStringList children;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children << e.tagName() + QLatin1Char('=') + e.text();
    QCOMPARE(children,
        (QStringList {QStringLiteral("regserverName=regServer1"),
            QStringLiteral("regserverURL=") + CSetupWriter::defaultRegServerURL(),
            QStringLiteral("internetServer=") + CSetupWriter::defaultInternetServerURL()}));
    QVERIFY(CSetupWriter::defaultInternetServerURL().endsWith(QLatin1String("/scheck")));
    // One element per line, indented by one space per level.
    QVERIFY(text.contains("\n <regserverName>regServer1</regserverName>\n"));

    CSetupWriter reader(path);
    QCOMPARE(reader.getValue(QStringLiteral("regserverName")), QStringLiteral("regServer1"));
    QCOMPARE(reader.getAttribute(QStringLiteral("distributor"), QString()), QStringLiteral("ZEK"));
}

void TstSetupFile::regStateFile_data()
{
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("publish");
    QTest::newRow("complete, not published") << true << "alice"
                                             << "alice@example.org" << false;
    QTest::newRow("incomplete, published") << false << "bob"
                                           << "bob@example.org" << true;
    QTest::newRow("texts that need escaping")
        << true << QStringLiteral("a<b>&\"c\u00e4") << "x&y@example.org" << true;
    QTest::newRow("empty texts") << false << ""
                                 << "" << false;
}

void TstSetupFile::regStateFile()
{
    QFETCH(bool, complete);
    QFETCH(QString, user);
    QFETCH(QString, email);
    QFETCH(bool, publish);
    const QString path = m_Dir.path() + QStringLiteral("/regstate.xml");
    CSetupWriter().createRegStateFile(path, complete, user, email, publish);
    CSetupWriter reader(path);
    QCOMPARE(reader.getValue(QStringLiteral("username")), user);
    QCOMPARE(reader.getValue(QStringLiteral("email")), email);
    QCOMPARE(reader.getValue(QStringLiteral("userComplete")),
        complete ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(reader.getValue(QStringLiteral("publishEmail")),
        publish ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(reader.getAttribute(QStringLiteral("regstate"), QString()), QStringLiteral("SetupIniFile"));
    QCOMPARE(reader.getAttribute(QStringLiteral("version"), QString()), QStringLiteral("1.0"));

    QDomDocument document;
    QVERIFY(document.setContent(TestSupport::readFile(path)));
    QStringList order;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        order << e.tagName();
    QCOMPARE(order,
        (QStringList {QStringLiteral("username"), QStringLiteral("email"), QStringLiteral("userComplete"),
            QStringLiteral("publishEmail")}));
}

void TstSetupFile::secondDocumentReplacesTheFirst()
{
    const QString path = m_Dir.path() + QStringLiteral("/twice.xml");
    CSetupWriter writer(path);
    writer.createRegStateFile(path, true, QStringLiteral("first"), QStringLiteral("f@example.org"), true);
    writer.createRegStateFile(path, false, QStringLiteral("second"), QStringLiteral("s@example.org"), false);
    const QByteArray text = TestSupport::readFile(path);
    QVERIFY(!text.contains("first"));
    QCOMPARE(text.count("<document"), 1);
    // The lookup loads the file, which holds the second document only.
    QCOMPARE(writer.getValue(QStringLiteral("username")), QStringLiteral("second"));
}

void TstSetupFile::values_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::newRow("first in document order, also when nested deeper") << QByteArray(
        "<document><a><b><regserverURL>deep</regserverURL></b></a><regserverURL>top</"
        "regserverURL></document>") << "regserverURL"
                                                                      << "deep";
    QTest::newRow("nested elements give their whole text")
        << QByteArray("<document><regserverName>re<x>g</x><y>1</y></regserverName></document>")
        << "regserverName"
        << "reg1";
    QTest::newRow("missing element") << QByteArray("<document/>") << "internetServer"
                                     << "";
    QTest::newRow("escaped text") << QByteArray("<document><username>a&amp;b&lt;</username></document>")
                                  << "username"
                                  << "a&b<";
    QTest::newRow("extra elements and attribute order do not matter")
        << QByteArray("<document version=\"1.0\" "
                      "name=\"SetupIniFile\"><extra/><internetServer>i</internetServer></document>")
        << "internetServer"
        << "i";
}

void TstSetupFile::values()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, tag);
    QFETCH(QString, value);
    const QString path = m_Dir.path() + QStringLiteral("/values.xml");
    QVERIFY(TestSupport::writeFile(path, content));
    CSetupWriter reader(path);
    QCOMPARE(reader.getValue(tag), value);
}

void TstSetupFile::attributes_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("value");
    QTest::newRow("root version") << "version"
                                  << ""
                                  << "1.0";
    QTest::newRow("missing attribute") << "none"
                                       << ""
                                       << "";
    // The DOM's id lookup knows no id attributes: an element id finds nothing.
    QTest::newRow("element id") << "version"
                                << "e1"
                                << "";
}

void TstSetupFile::attributes()
{
    QFETCH(QString, attribute);
    QFETCH(QString, id);
    QFETCH(QString, value);
    const QString path = m_Dir.path() + QStringLiteral("/attributes.xml");
    QVERIFY(
        TestSupport::writeFile(path, "<document version=\"1.0\"><e id=\"e1\" version=\"2\"/></document>"));
    CSetupWriter reader(path);
    QCOMPARE(reader.getAttribute(attribute, id), value);
}

void TstSetupFile::loadedOnce()
{
    const QString path = m_Dir.path() + QStringLiteral("/once.xml");
    QVERIFY(TestSupport::writeFile(path, "<document><username>before</username></document>"));
    CSetupWriter reader(path);
    QCOMPARE(reader.getValue(QStringLiteral("username")), QStringLiteral("before"));
    QVERIFY(TestSupport::writeFile(path, "<document><username>after</username></document>"));
    QCOMPARE(reader.getValue(QStringLiteral("username")), QStringLiteral("before"));
}

void TstSetupFile::failedLoads_data()
{
    QTest::addColumn<QString>("name"); // empty: no path at all
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no path") << "" << QByteArray() << "m_FilePath.length() > 0";
    QTest::newRow("missing file") << "missing.xml" << QByteArray() << "Failed to open file for reading.";
    QTest::newRow("malformed") << "broken.xml" << QByteArray("<document><a></document>")
                               << "Failed to parse the file into a DOM tree.";
}

void TstSetupFile::failedLoads()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);
    const QString path = name.isEmpty() ? QString() : m_Dir.path() + QLatin1Char('/') + name;
    if (!content.isNull())
        QVERIFY(TestSupport::writeFile(path, content));
    CSetupWriter reader(path);
    // No path is the caller's fault (Critical); a missing or broken file is the disk's (Warning).
    const QtMsgType level = name.isEmpty() ? QtCriticalMsg : QtWarningMsg;
    // Every lookup tries the load again and logs again.
    for (int i = 0; i < 2; ++i) {
        QTest::ignoreMessage(level, QRegularExpression(QRegularExpression::escape(logged)));
        QVERIFY(reader.getValue(QStringLiteral("username")).isEmpty());
    }
    QTest::ignoreMessage(level, QRegularExpression(QRegularExpression::escape(logged)));
    QVERIFY(reader.getAttribute(QStringLiteral("version"), QString()).isEmpty());
    // Once the file is there, the next lookup reads it.
    if (!path.isEmpty()) {
        QVERIFY(
            TestSupport::writeFile(path, "<document version=\"1.0\"><username>late</username></document>"));
        QCOMPARE(reader.getValue(QStringLiteral("username")), QStringLiteral("late"));
    }
}

void TstSetupFile::unwritableFile()
{
    const QString path = m_Dir.path() + QStringLiteral("/no/such/folder/setup.ini");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Failed to open file for writing.")));
    CSetupWriter().createDistrFile(path);
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_MAIN(TstSetupFile)
#include "tst_setupfile.moc"
