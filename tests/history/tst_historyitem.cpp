// A history row in memory: raw fields by column, the display texts, the icon by history type,
// the font of unread rows and the time text.
#include "QV2DataModules/CHistoryItemLook.h"
#include "dbapi/CHistoryItem.h"

#include <QFont>
#include <QIcon>
#include <QtTest>

class TestHistoryItem : public QObject
{
    Q_OBJECT

private slots:
    // The look (icon, font) is the GUI models'; the rows here show it as the models do.
    void initTestCase() { CHistoryItemLook::install(); }

    void noLookWithoutTheModels()
    {
        CHistoryItem item;
        item.setData(0u, 63, 2);
        CHistoryItem::setLookSource(nullptr);
        QVERIFY(!item.data(0, Qt::DecorationRole).isValid());
        QVERIFY(!item.data(2, Qt::FontRole).isValid());
        CHistoryItemLook::install();
        QVERIFY(!item.data(0, Qt::DecorationRole).value<QIcon>().isNull());
    }

    void newItemIsEmpty()
    {
        const CHistoryItem item;
        QCOMPARE(item.data(CHistoryItem::eRawHistoryID, 63).toUInt(), 0u);
        QVERIFY(!item.data(CHistoryItem::eRawCreatorID, 63).toString().isNull());
        QVERIFY(item.data(1, 0).toString().isEmpty());
        QVERIFY(!item.data(CHistoryItem::eRawCreationTime, 63).toDateTime().isValid());
        QVERIFY(item.getMetaItems().isEmpty());
        // The history list's five columns.
        QCOMPARE(item.columnCount(), 5);
    }

    void rawFields_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("readBack");
        QTest::newRow("space") << 0 << QVariant(7u) << QVariant(7u);
        QTest::newRow("creator") << 1 << QVariant("DEV1") << QVariant("DEV1");
        QTest::newRow("type") << 2 << QVariant(43u) << QVariant(43u);
        QTest::newRow("flags -1 read unsigned") << 4 << QVariant(-1) << QVariant(4294967295u);
        QTest::newRow("file") << 5 << QVariant(11u) << QVariant(11u);
        QTest::newRow("version") << 6 << QVariant(12u) << QVariant(12u);
        QTest::newRow("history id") << 7 << QVariant(99u) << QVariant(99u);
        QTest::newRow("space name write-only") << 8 << QVariant("S") << QVariant();
        QTest::newRow("creator name write-only") << 9 << QVariant("U") << QVariant();
        QTest::newRow("column 10 holds nothing") << 10 << QVariant(5) << QVariant();
        QTest::newRow("transfer state") << 11 << QVariant(3u) << QVariant(3u);
        QTest::newRow("global id not settable") << 12 << QVariant("G") << QVariant(QString(""));
        QTest::newRow("size not settable") << 13 << QVariant(5) << QVariant(qint64(0));
        QTest::newRow("other column") << 40 << QVariant(5) << QVariant();
    }

    void rawFields()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(QVariant, readBack);
        CHistoryItem item;
        item.setData(value, 63, column);
        const QVariant got = item.data(column, 63);
        QCOMPARE(got.isValid(), readBack.isValid());
        if (readBack.isValid())
            QCOMPARE(got.toString(), readBack.toString());
    }

    void rolesAndNames()
    {
        CHistoryItem item;
        item.setData(QStringLiteral("Space A"), 63, 8);
        item.setData(QStringLiteral("Alice"), 63, 9);
        item.setData(QStringLiteral("hello"), 0, 3);
        // Another role changes nothing.
        item.setData(QStringLiteral("ignored"), 5, 0);
        QCOMPARE(item.data(1, 0).toString(), QStringLiteral("hello"));
        QCOMPARE(item.data(2, 0).toString(), QStringLiteral("Space A"));
        QCOMPARE(item.data(3, 0).toString(), QStringLiteral("Alice"));
        QVERIFY(!item.data(0, 0).isValid());
        QVERIFY(!item.data(5, 0).isValid());
        QVERIFY(!item.data(1, 7).isValid());
    }

    void icons_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<bool>("hasIcon");
        for (quint32 t :
            {0u, 1u, 41u, 42u, 43u, 50u, 54u, 55u, 58u, 71u, 72u, 73u, 96u, 97u, 98u, 99u, 100u, 120u, 121u})
            QTest::newRow(qPrintable(QStringLiteral("type %1").arg(t))) << t << true;
        for (quint32 t : {2u, 40u, 59u, 70u, 95u, 122u, 4000000000u})
            QTest::newRow(qPrintable(QStringLiteral("no icon %1").arg(t))) << t << false;
    }

    void icons()
    {
        QFETCH(quint32, type);
        QFETCH(bool, hasIcon);
        CHistoryItem item;
        item.setData(type, 63, 2);
        const QVariant icon = item.data(0, 1);
        QVERIFY(icon.canConvert<QIcon>());
        QCOMPARE(!icon.value<QIcon>().isNull(), hasIcon);
        // Other columns: a null icon, never an invalid value.
        const QVariant other = item.data(3, 1);
        QVERIFY(other.isValid());
        QVERIFY(other.value<QIcon>().isNull());
    }

    void unreadRowsAreBold()
    {
        CHistoryItem item;
        item.setData(8, 63, 4);
        QCOMPARE(item.data(2, 6).value<QFont>().weight(), int(QFont::Bold));
        item.setData(10, 63, 4);
        QCOMPARE(item.data(2, 6).value<QFont>().weight(), int(QFont::Normal));
    }

    void timeText()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime today(now.date(), QTime(0, 0, 30), Qt::LocalTime);
        QVERIFY(CHistoryItem::timeText(today.toUTC(), now).startsWith(QStringLiteral("heute ")));
        // The first minute of today in local time is today, whatever the UTC date says.
        QVERIFY(CHistoryItem::timeText(today, now).startsWith(QStringLiteral("heute ")));
        const QDateTime yesterday = today.addDays(-1);
        const QString text = CHistoryItem::timeText(yesterday.toUTC(), now);
        QVERIFY(!text.startsWith(QStringLiteral("heute ")));
        QCOMPARE(text, QLocale::system().toString(yesterday, QLocale::ShortFormat));
        QVERIFY(CHistoryItem::timeText(QDateTime(), now).isEmpty());
    }

    void metaItemsAreCopies()
    {
        CHistoryItem item;
        CHistoryMetaItem meta(QStringLiteral("newName"), QStringLiteral("a"));
        item.addMetaItem(meta);
        meta.setValue(QStringLiteral("b"));
        QCOMPARE(item.getMetaItems().size(), 1);
        QCOMPARE(item.getMetaItems().first().getValue(), QStringLiteral("a"));
    }
};

QTEST_MAIN(TestHistoryItem)
#include "tst_historyitem.moc"
