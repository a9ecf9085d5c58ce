// The right map: standard roles, user roles from the settings form and back, flag texts.
#include "spaceTypes/CRightMap.h"

#include <QtTest>

// Every slot works on the singleton that init() has just replaced, so roles stored by one test
// cannot reach the next. Qt also runs init() before each row of a data-driven slot.
class TstRightMap : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void freshMap();
    void nameByFlags_data();
    void nameByFlags();
    void loading_data();
    void loading();
    void userRoleKeysAndDelete();
    void singleEntryReplacesRead();
    void flagTexts();
    void metatype();

private:
    CRightMap *fresh();
};

// A pointer taken before this call dangles afterwards, so the tests ask instance() for the map
// themselves.
CRightMap *TstRightMap::fresh()
{
    // Each test starts from a new map: destroying the instance clears the singleton.
    delete CRightMap::instance();
    return CRightMap::instance();
}

void TstRightMap::init()
{
    fresh();
}

void TstRightMap::freshMap()
{
    CRightMap *map = CRightMap::instance();
    QCOMPARE(map->getKey(QStringLiteral("Read")), 1u);
    // Key 0 is the answer for an unknown name; the four standard roles take 1 to 4.
    QCOMPARE(map->getKey(QStringLiteral("Nobody")), 0u);
    QVERIFY(map->getRight(99).isEmpty());
    QCOMPARE(map->getRightCount(), 4);
    // Despite the name, this is the flags value of Administrator as listed below, not its key,
    // which is 4.
    QCOMPARE(int(map->getAdminKey()), 2047);
    QCOMPARE(map->getLastKey(), 4u);
    QCOMPARE(map->getRights(),
        QStringList({QStringLiteral("Read"), QStringLiteral("Read / Write"), QStringLiteral("SuperUser"),
            QStringLiteral("Administrator")}));
    // The stored form is name, flags and a closing comma, the same form that
    // setUserRightsAndFlags() takes.
    QCOMPARE(map->getAllRightsAndFlags(),
        QStringList({QStringLiteral("Read,1,"), QStringLiteral("Read / Write,1345,"),
            QStringLiteral("SuperUser,1875,"), QStringLiteral("Administrator,2047,")}));
    QVERIFY(map->isStandardRight(QStringLiteral("SuperUser")));
    QVERIFY(!map->isStandardRight(QStringLiteral("superuser")));
    QCOMPARE(int(map->getFlags(QStringLiteral("Read / Write"))), 1345);
    // An unknown role gives 0, as does a known role without flags, so 0 alone does not prove that
    // a name is missing.
    QCOMPARE(int(map->getFlags(QStringLiteral("unknown"))), 0);
}

void TstRightMap::nameByFlags_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("name");
    const QStringList standard {"Read,1,", "Read / Write,1345,", "SuperUser,1875,", "Administrator,2047,"};
    QTest::newRow("administrator") << QStringList() << 2047 << "Administrator";
    QTest::newRow("no role has 3") << QStringList() << 3 << "";
    // 1345 is 1024 + 256 + 64 + 1, so it contains this bit, yet no name is found: the whole value
    // has to be equal.
    QTest::newRow("no partial match") << QStringList() << 1024 << "";
    // Editors is loaded last but sorts before "Read / Write", which has the same flags 1345.
    QTest::newRow("the first name in order wins")
        << (standard + QStringList {"Editors,1345,"}) << 1345 << "Editors";
    QTest::newRow("name only gives flags 0") << (standard + QStringList {"Blank"}) << 0 << "Blank";
}

void TstRightMap::nameByFlags()
{
    QFETCH(QStringList, stored);
    QFETCH(int, flags);
    QFETCH(QString, name);
    CRightMap *map = CRightMap::instance();
    map->setUserRightsAndFlags(stored);
    QCOMPARE(map->getRightNameByFlags(CRightMap::ERightFlags(flags)), name);
}

void TstRightMap::loading_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<int>("flags");
    // All numbers after the name are combined: 1 and 1024 give 1025.
    QTest::newRow("two parts") << "Mixed,1,1024," << true << 1025;
    // A part that is no number counts as 0, but the role still takes a key. The next row has no
    // comma at all and takes none.
    QTest::newRow("no number") << "Odd,abc," << true << 0;
    QTest::newRow("name only") << "Lonely" << false << 0;
}

void TstRightMap::loading()
{
    QFETCH(QString, entry);
    QFETCH(bool, keyed);
    QFETCH(int, flags);
    CRightMap *map = CRightMap::instance();
    const QStringList standard {"Read,1,", "Read / Write,1345,", "SuperUser,1875,", "Administrator,2047,"};
    // The tested entry stands fifth, the first place after the standard roles, where key 14 is
    // given. "After" stands sixth and shows whether the counter moved on.
    map->setUserRightsAndFlags(standard + QStringList {entry} + QStringList {"After,1,"});
    const QString name = entry.section(QLatin1Char(','), 0, 0);
    QCOMPARE(map->getKey(name), keyed ? 14u : 0u);
    // Odd and Lonely both give 0 here; just the key check above tells them apart.
    QCOMPARE(int(map->getFlags(name)), flags);
    // The counter advances also for an entry that took no key.
    QCOMPARE(map->getKey(QStringLiteral("After")), 15u);
}

void TstRightMap::userRoleKeysAndDelete()
{
    CRightMap *map = CRightMap::instance();
    map->setUserRightsAndFlags(
        {"Read,1,", "Read / Write,1345,", "SuperUser,1875,", "Administrator,2047,", "Fifth,1089,"});
    QCOMPARE(map->getKey(QStringLiteral("Fifth")), 14u);
    QCOMPARE(map->getLastKey(), 14u);
    QVERIFY(!map->deleteRight(QStringLiteral("Administrator")));
    QVERIFY(!map->deleteRight(QStringLiteral("unknown")));
    QVERIFY(map->deleteRight(QStringLiteral("Fifth")));
    QVERIFY(!map->getAllRightsAndFlags().contains(QStringLiteral("Fifth,1089,")));
    QCOMPARE(map->getAllRightsAndFlags().size(), 4);
    // Deleting takes the role out of the stored list, but its flags can still be asked for by
    // name.
    QCOMPARE(int(map->getFlags(QStringLiteral("Fifth"))), 1089);
    // Empty entries and commas only are skipped and take no key.
    map->setUserRightsAndFlags({"", ",,"});
    QCOMPARE(map->getRightCount(), 4);
}

// The first stored entry takes key 1 whatever its name, so Viewer displaces Read there. Looking up
// the key of Read then fails, while its flags are still known by name.
void TstRightMap::singleEntryReplacesRead()
{
    CRightMap *map = CRightMap::instance();
    map->setUserRightsAndFlags({"Viewer,1,"});
    QCOMPARE(map->getRight(1), QStringLiteral("Viewer"));
    QCOMPARE(int(map->getFlags(QStringLiteral("Read"))), 1);
    QCOMPARE(map->getKey(QStringLiteral("Read")), 0u);
}

void TstRightMap::flagTexts()
{
    CRightMap *map = CRightMap::instance();
    QCOMPARE(map->getFlagData(CRightMap::RIGHT_MODIFY_FILE), QStringLiteral("Datei veraendern"));
    QVERIFY(map->getFlagData(CRightMap::RIGHT_UNLABELLED).isEmpty());
    // 3 is two bits at once, and a text exists for single flags, not for a combination.
    QVERIFY(map->getFlagData(CRightMap::ERightFlags(3)).isEmpty());
    // Comparing string lists checks the order too, so reordering the flags in the map fails here
    // as well.
    QCOMPARE(map->getMemberFlagData(),
        QStringList({"andere Mitglieder sichtbar machen", "Mitglieder einladen", "Mitglieder loeschen",
            "Rechte aendern"}));
    QCOMPARE(map->getSpaceFlagData(), QStringList({"Space umbenennen", "Space entgueltig loeschen"}));
    QCOMPARE(map->getFileFlagData(),
        QStringList({"Version publizieren", "Datei entgueltig loeschen", "Datei veraendern",
            "Datei wiederherstellen"}));
    // The old spelling names the same bits.
    QCOMPARE(int(CRightMap::eFileChange), int(CRightMap::RIGHT_MODIFY_FILE));
    QCOMPARE(int(CRightMap::eSeeMembers), int(CRightMap::RIGHT_SEE_MEMBERS));
}

void TstRightMap::metatype()
{
    CRightMap::instance();
    // The lookup by name has to come before fromValue(), which registers the type itself and would
    // hide a missing registration.
    QVERIFY(QMetaType::type("CRightMap::ERightFlags") != QMetaType::UnknownType);
    const QVariant v = QVariant::fromValue(CRightMap::ERightFlags(1345));
    QCOMPARE(int(v.value<CRightMap::ERightFlags>()), 1345);
}

QTEST_GUILESS_MAIN(TstRightMap)
#include "tst_rightmap.moc"
