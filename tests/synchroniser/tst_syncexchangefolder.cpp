// The exchange folders a handler makes before it parks or prepares an item: a folder that cannot
// be made (a full disk, a place not writable) is told as one Warning for the spell, not one line
// per event, and never as a fault; the next spell is told anew.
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

void TstSyncExchangeFolder::aSpellIsToldOnce()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A file where a folder of the path must be: no folder can be made below it, whoever runs.
    const QString blocker = root.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString refused = blocker + QStringLiteral("/.quorvex/.xchgOut/");
    const QString usable = root.filePath(QStringLiteral(".quorvex/.xchgIn/"));

    // The first success ends any spell an earlier test of this program left.
    QVERIFY(SyncHandler::makeExchangeFolder("test", usable));
    QVERIFY(QDir(usable).exists());

    QVERIFY(!SyncHandler::makeExchangeFolder("test", refused));
    QVERIFY(!SyncHandler::makeExchangeFolder("test", refused));
    QVERIFY(!SyncHandler::makeExchangeFolder("test", refused));
    QCOMPARE(m_Count.warnings, 1);
    QCOMPARE(m_Count.criticals, 0);
    QVERIFY2(m_Count.texts.value(0).contains(refused), qPrintable(m_Count.texts.join(QLatin1Char('|'))));

    // A folder made again ends the spell: the next failure is told.
    QVERIFY(SyncHandler::makeExchangeFolder("test", usable));
    QVERIFY(!SyncHandler::makeExchangeFolder("test", refused));
    QCOMPARE(m_Count.warnings, 2);
    QCOMPARE(m_Count.criticals, 0);
}

QTEST_GUILESS_MAIN(TstSyncExchangeFolder)
#include "tst_syncexchangefolder.moc"
