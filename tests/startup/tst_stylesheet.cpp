// The application style sheet at start: it is optional (the installation ships none), so a file
// that is not there is only noted; one that is there but does not open is warned about; neither
// is a critical fault, and a readable one becomes the application's style sheet.
#include "TestSupport.h"
#include "app/QVProgram.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void styleSheetFile_data();
    void styleSheetFile();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestStyleSheet::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
}

void TestStyleSheet::cleanup()
{
    qApp->setStyleSheet(QString());
}

void TestStyleSheet::styleSheetFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("styleSheet");
    // -1: nothing logged.
    QTest::newRow("not there") << QStringLiteral("missing") << int(QtDebugMsg) << QString();
    QTest::newRow("there but not readable") << QStringLiteral("folder") << int(QtWarningMsg) << QString();
    QTest::newRow("readable") << QStringLiteral("file") << -1 << QStringLiteral("QLabel { color: #123456; }");
}

void TestStyleSheet::styleSheetFile()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QString, styleSheet);
    const QString path = m_Dir->path() + QStringLiteral("/") + kind + QStringLiteral("/mac_ZEKR.css");
    QVERIFY(QDir().mkpath(m_Dir->path() + QStringLiteral("/") + kind));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(styleSheet.toLatin1()) == styleSheet.size());
    }

    TestSupport::LogCapture capture;
    QVERIFY(loadStyleSheetFile(qApp, path));
    QCOMPARE(qApp->styleSheet(), styleSheet);
    QVERIFY2(capture.lines(QtCriticalMsg).isEmpty(), qPrintable(capture.text()));
    for (const QtMsgType type : {QtDebugMsg, QtWarningMsg}) {
        const bool logged
            = capture.lines(type).join(QLatin1Char('\n')).contains(QLatin1String("unable to open sylesheet"));
        QVERIFY2(logged == (int(type) == level), qPrintable(capture.text()));
    }
}

QTEST_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"
