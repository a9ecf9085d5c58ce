// The exchange folders a handler makes before it parks or prepares an item: a folder that cannot
// be made (a full disk, a place not writable) is told as one Warning for the spell of its space and
// cause, not one line per event, and never as a fault; the next spell is told anew, and another
// space's failure or another cause is not hidden by it.
#include "synchronizer/SyncHandlerSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the handler logs, by level; the default handler gets everything as before.
struct SLogCount
{
    int warnings = 0;
    int criticals = 0;
    QStringList texts;
};

SLogCount *s_Count = nullptr;
QtMessageHandler s_Previous = nullptr;

void countMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_Count && message.contains(QLatin1String("could not create"))) {
        if (type == QtWarningMsg)
            ++s_Count->warnings;
        else if (type == QtCriticalMsg)
            ++s_Count->criticals;
        s_Count->texts.append(message);
    }
    if (s_Previous)
        s_Previous(type, context, message);
}

} // namespace

class TstSyncExchangeFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aSpellIsToldOnce_data();
    void aSpellIsToldOnce();

private:
    SLogCount m_Count;
};

void TstSyncExchangeFolder::init()
{
    m_Count = SLogCount();
    s_Count = &m_Count;
    s_Previous = qInstallMessageHandler(countMessage);
}

void TstSyncExchangeFolder::cleanup()
{
    qInstallMessageHandler(s_Previous);
    s_Count = nullptr;
}

void TstSyncExchangeFolder::aSpellIsToldOnce_data()
{
    // Steps "<space>:<folder>", the folder "usable", "blocked" (a file stands where a folder of
    // its path must be) or "long" (a name longer than any file system takes); and the Warnings.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("warnings");
    QTest::newRow("one space, the same cause: told once")
        << QStringList({"1:blocked", "1:blocked", "1:blocked"}) << 1;
    QTest::newRow("a folder of the space made again ends the spell")
        << QStringList({"1:blocked", "1:usable", "1:blocked"}) << 2;
    QTest::newRow("another space's folder made does not end the spell")
        << QStringList({"1:blocked", "2:usable", "1:blocked"}) << 1;
    QTest::newRow("another space's failure is told")
        << QStringList({"1:blocked", "2:blocked", "2:blocked"}) << 2;
    QTest::newRow("another cause in the same space is told")
        << QStringList({"1:blocked", "1:long", "1:long", "1:blocked"}) << 3;
}

void TstSyncExchangeFolder::aSpellIsToldOnce()
{
    QFETCH(QStringList, steps);
    QFETCH(int, warnings);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A file where a folder of the path must be: no folder can be made below it, whoever runs.
    const QString blocker = root.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString blocked = blocker + QStringLiteral("/.quorvex/.xchgOut/");
    const QString tooLong
        = root.filePath(QString(300, QLatin1Char('n')) + QStringLiteral("/.quorvex/.xchgOut/"));
    const QString usable = root.filePath(QStringLiteral(".quorvex/.xchgIn/"));

    // Each row starts without a spell: a folder made ends any an earlier row left.
    QVERIFY(SyncHandler::makeExchangeFolder("test", 1, usable));
    QVERIFY(SyncHandler::makeExchangeFolder("test", 2, usable));
    QVERIFY(QDir(usable).exists());
    m_Count = SLogCount();

    for (const QString &step : qAsConst(steps)) {
        const quint32 space = step.section(QLatin1Char(':'), 0, 0).toUInt();
        const QString kind = step.section(QLatin1Char(':'), 1);
        const QString folder
            = kind == QLatin1String("usable") ? usable : (kind == QLatin1String("long") ? tooLong : blocked);
        QCOMPARE(SyncHandler::makeExchangeFolder("test", space, folder), folder == usable);
    }
    QVERIFY2(m_Count.warnings == warnings, qPrintable(m_Count.texts.join(QLatin1Char('|'))));
    QCOMPARE(m_Count.criticals, 0);
    QVERIFY2(m_Count.texts.value(0).contains(blocked), qPrintable(m_Count.texts.join(QLatin1Char('|'))));
}

QTEST_GUILESS_MAIN(TstSyncExchangeFolder)
#include "tst_syncexchangefolder.moc"
