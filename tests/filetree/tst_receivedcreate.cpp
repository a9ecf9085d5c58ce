#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QtTest>

using namespace DBAPITest;
using TestSupport::thrown;

class TestReceivedCreate : public QObject
{
    Q_OBJECT

private slots:
    void acceptableNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("report.txt") << true;
        QTest::newRow("dots inside") << QStringLiteral("..a..") << true;
        QTest::newRow("three dots") << QStringLiteral("...") << true;
        QTest::newRow("blank") << QStringLiteral(" ") << true;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << true;
        QTest::newRow("non-latin") << QString::fromUtf8("\xc3\xa4\xe2\x82\xac") << true;
        QTest::newRow("null") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("separator") << QStringLiteral("a/b") << false;
        QTest::newRow("separator alone") << QStringLiteral("/") << false;
        QTest::newRow("NUL inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    }
    void acceptableNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(CDBFileSystemAPI::isAcceptableReceivedName(name), accepted);
    }

    void acceptablePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("top") << QStringLiteral("/") << true;
        QTest::newRow("one") << QStringLiteral("/a/") << true;
        QTest::newRow("two") << QStringLiteral("/a/b c/") << true;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("relative") << QStringLiteral("a/") << false;
        QTest::newRow("no trailing") << QStringLiteral("/a") << false;
        QTest::newRow("double separator") << QStringLiteral("/a//b/") << false;
        QTest::newRow("dot dot") << QStringLiteral("/a/../") << false;
        QTest::newRow("dot") << QStringLiteral("/./") << false;
        QTest::newRow("NUL") << QString(QStringLiteral("/a") + QChar(0) + QStringLiteral("/")) << false;
    }
    void acceptablePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(CDBFileSystemAPI::isAcceptableReceivedPath(path), accepted);
    }

    void refusalNamesTheText()
    {
        CDBFileSystemAPI api(QStringLiteral("refusal"));
        auto e = thrown<Exceptions::CDBFileSystemException>(
            [&] { api.requireAcceptableReceivedName("test", QString(QStringLiteral("a") + QChar(0))); });
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), -1);
        QCOMPARE(e->getSecondaryErrorCode(), -1);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("The received name is not acceptable"));
        QVERIFY(QByteArray(e->what()).contains("Error: Name \"a\\0\" is not acceptable. [refusal]"));
        QVERIFY(!thrown([&] { api.requireAcceptableReceivedName("test", QStringLiteral("ok")); }));
        QVERIFY(thrown<Exceptions::CDBFileSystemException>(
            [&] { api.requireAcceptableReceivedPath("test", QStringLiteral("/../")); }));
    }
};

QTEST_GUILESS_MAIN(TestReceivedCreate)
#include "tst_receivedcreate.moc"
