// What a person reads follows the chosen catalogue, while what is stored stays as it is: the
// standard roles show their names in the catalogue's language and are still looked up by their
// stored names; shown dates follow the catalogue's language, keeping the system's region where it
// speaks that language. Over the build's real catalogues.
#include "CatalogueScope.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "QV2DataModules/CTreeItemUser.h"
#include "ShownTextSupport.h"
#include "spaceTypes/CRightMap.h"

#include <QScopeGuard>
#include <QtTest>

// The tests set what decides a shown text, the catalogue and in some the default locale, for their
// own duration and compare with literal texts. Stored names, keys and flags are checked beside the
// shown names where both exist.
class TstShownLanguage : public QObject
{
    Q_OBJECT

private slots:
    void roleNames_data();
    void roleNames();
    void membersTreeShowsTheRoleAndKeepsItsRights();
    void shownLocale_data();
    void shownLocale();
    void dates_data();
    void dates();
    void counts_data();
    void counts();
    void shownForTheRoads_data();
    void shownForTheRoads();
};

void TstShownLanguage::roleNames_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("de read") << "de"
                             << "Read"
                             << "Lesen";
    QTest::newRow("de read and write") << "de"
                                       << "Read / Write"
                                       << "Lesen / Schreiben";
    // The English catalogue changes this name as well, as the row "en super user" shows, so stored
    // and shown names differ even without a change of language.
    QTest::newRow("de super user") << "de"
                                   << "SuperUser"
                                   << "Superuser";
    QTest::newRow("de administrator") << "de"
                                      << "Administrator"
                                      << "Administrator";
    QTest::newRow("en read and write") << "en"
                                       << "Read / Write"
                                       << "Read / Write";
    QTest::newRow("en super user") << "en"
                                   << "SuperUser"
                                   << "Superuser";
    // A role the user named shows as named, even when its name is a text of the catalogue.
    QTest::newRow("de own role") << "de"
                                 << "Reviewers"
                                 << "Reviewers";
    QTest::newRow("de own role named like a right") << "de"
                                                    << "Mitglieder einladen"
                                                    << "Mitglieder einladen";
    QTest::newRow("en own role named in German") << "en"
                                                 << "Rechte aendern"
                                                 << "Rechte aendern";
    QTest::newRow("de no role") << "de"
                                << ""
                                << "";
}

// Translates the stored name under the row's catalogue, then asks the map for its key while that
// catalogue is still loaded. A lookup that went by translated names would fail here.
void TstShownLanguage::roleNames()
{
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const CCatalogueScope catalogue(language);
    QVERIFY(catalogue.loaded());
    QCOMPARE(CRightMap::shownRoleName(stored), shown);
    // The rights are still found under the stored name, not under the shown one.
    CRightMap *map = CRightMap::instance();
    // Names the map does not count as standard end here, since they promise no key.
    if (map->isStandardRight(stored)) {
        QVERIFY(map->getKey(stored) != 0);
        // For "Read" in German, the key of "Read" must be non-zero and that of "Lesen" must be 0.
        // Where both names are the same, as with "Administrator", the second check would
        // contradict the first.
        if (shown != stored)
            QCOMPARE(map->getKey(shown), 0u);
    }
}

// The members tree's rights row reads the shown name; its rights stay the stored role's flags.
void TstShownLanguage::membersTreeShowsTheRoleAndKeepsItsRights()
{
    const CCatalogueScope catalogue(QStringLiteral("de"));
    QVERIFY(catalogue.loaded());
    // The flags are fetched with the German catalogue already loaded, so finding them must not
    // depend on the language.
    const CRightMap::ERightFlags readWrite = CRightMap::instance()->getFlags(CRightMap::C_SCHREIBEN);
    // Without this, a failed lookup that gave no flags would let the last comparison pass with two
    // empty values.
    QVERIFY(readWrite != CRightMap::ERightFlags());
    CTreeItemUserRights rights(7, 3, nullptr);
    rights.setData(readWrite);
    // One item answers two roles from the same flags: the display role gives the translated name,
    // USER_RIGHTS gives the flags back unchanged.
    QCOMPARE(rights.data(0, Qt::DisplayRole).toString(), QStringLiteral("Lesen / Schreiben"));
    QCOMPARE(rights.data(0, CTreeItemUserBase::USER_RIGHTS).value<CRightMap::ERightFlags>(), readWrite);
}

// The system's locale is a column handed to shownLocale, so the rows do not depend on the machine
// that runs them.
void TstShownLanguage::shownLocale_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("shown");
    QTest::newRow("German catalogue, English system") << "de"
                                                      << "en_US"
                                                      << "de_DE";
    QTest::newRow("English catalogue, German system") << "en"
                                                      << "de_DE"
                                                      << "en_US";
    // The C locale speaks no language of its own, so it counts as a system that does not speak
    // English and the result is en_US.
    QTest::newRow("English catalogue, C locale") << "en"
                                                 << "C"
                                                 << "en_US";
    // Where the system speaks the catalogue's language, its region stays.
    QTest::newRow("English catalogue, British system") << "en"
                                                       << "en_GB"
                                                       << "en_GB";
    QTest::newRow("German catalogue, Austrian system") << "de"
                                                       << "de_AT"
                                                       << "de_AT";
    QTest::newRow("no language") << ""
                                 << "de_CH"
                                 << "de_CH";
}

void TstShownLanguage::shownLocale()
{
    QFETCH(QString, language);
    QFETCH(QString, system);
    QFETCH(QString, shown);
    QCOMPARE(CGuiHelper::shownLocale(language, QLocale(system)).name(), shown);
}

// The expected texts follow the locale's own short formats, with the year widened to four digits
// in the full forms: de_DE has 04.03.21 in a row and 04.03.2021 in full. The first and the last
// row expect the same texts, because a German catalogue on an en_US system leads to de_DE just as
// a German system does.
void TstShownLanguage::dates_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("full"); // dateTimeText without seconds
    QTest::addColumn<QString>("withSeconds"); // dateTimeText with seconds
    QTest::addColumn<QString>("row"); // shortDateTimeText of a day before today
    QTest::addColumn<QString>("versionRow"); // the same with seconds, as the versions list shows it
    QTest::newRow("German on an English system") << "de"
                                                 << "en_US"
                                                 << "04.03.2021 14:07"
                                                 << "04.03.2021 14:07:09"
                                                 << "04.03.21 14:07"
                                                 << "04.03.21 14:07:09";
    QTest::newRow("English on a German system") << "en"
                                                << "de_DE"
                                                << "3/4/2021 2:07 PM"
                                                << "3/4/2021 2:07:09 PM"
                                                << "3/4/21 2:07 PM"
                                                << "3/4/21 2:07:09 PM";
    // The British short format already has a four-digit year, so the row's texts equal the full
    // ones here.
    QTest::newRow("English on a British system") << "en"
                                                 << "en_GB"
                                                 << "04/03/2021 14:07"
                                                 << "04/03/2021 14:07:09"
                                                 << "04/03/2021 14:07"
                                                 << "04/03/2021 14:07:09";
    QTest::newRow("German on a German system") << "de"
                                               << "de_DE"
                                               << "04.03.2021 14:07"
                                               << "04.03.2021 14:07:09"
                                               << "04.03.21 14:07"
                                               << "04.03.21 14:07:09";
}

// No catalogue is loaded in this test; the language serves to choose the locale, which becomes the
// default before the texts are asked for.
void TstShownLanguage::dates()
{
    QFETCH(QString, language);
    QFETCH(QString, system);
    QFETCH(QString, full);
    QFETCH(QString, withSeconds);
    QFETCH(QString, row);
    QFETCH(QString, versionRow);
    // A default-constructed QLocale copies the current default, so it must be taken before
    // setDefault replaces it.
    const QLocale before;
    QLocale::setDefault(CGuiHelper::shownLocale(language, QLocale(system)));
    // QCOMPARE leaves the function when it fails. The guard puts the old default back on that way
    // out too, so that a failed row does not change the locale for later tests.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    // A day long past, so that the row never reads "today".
    const QDateTime made(QDate(2021, 3, 4), QTime(14, 7, 9), Qt::LocalTime);
    QCOMPARE(CGuiHelper::dateTimeText(made, false), full);
    QCOMPARE(CGuiHelper::dateTimeText(made, true), withSeconds);
    QCOMPARE(CGuiHelper::shortDateTimeText(made, "QObject"), row);
    QCOMPARE(CGuiHelper::shortDateTimeText(made, "QObject", true), versionRow);
    // Today's rows keep the word and give the time alone, with its seconds when asked.
    const QDateTime now(QDate::currentDate(), QTime(14, 7, 9), Qt::LocalTime);
    // Minutes and seconds are enough to look for: "07:09" is part of both "14:07:09" and "2:07:09
    // PM", but not of "14:07" or "2:07 PM", so it proves the seconds are there whatever the
    // locale's clock.
    QVERIFY(CGuiHelper::shortDateTimeText(now, "QObject", true).contains(QStringLiteral("07:09")));
}

// 1023 is large enough to need a group separator, which tells the locales apart (1,023 and 1.023),
// and is still written in bytes. Zero takes the plural in English, as "0 bytes" and "0 versions"
// show.
void TstShownLanguage::counts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("versions");
    QTest::addColumn<QString>("versionLimit");
    QTest::newRow("en one") << "en" << qint64(1) << "1 byte" << 1 << "Keep 1 version on the server (maximum)";
    QTest::newRow("en none") << "en" << qint64(0) << "0 bytes" << 0
                             << "Keep 0 versions on the server (maximum)";
    QTest::newRow("en many") << "en" << qint64(1023) << "1,023 bytes" << 10
                             << "Keep 10 versions on the server (maximum)";
    QTest::newRow("de one") << "de" << qint64(1) << "1 Byte" << 1
                            << "1 Version auf dem Server behalten (Höchstwert)";
    QTest::newRow("de many") << "de" << qint64(1023) << "1.023 Bytes" << 2
                             << "2 Versionen auf dem Server behalten (Höchstwert)";
}

// A count picks its plural form in the catalogue's language; the number keeps the locale's digits.
void TstShownLanguage::counts()
{
    QFETCH(QString, language);
    QFETCH(qint64, bytes);
    QFETCH(QString, size);
    QFETCH(int, versions);
    QFETCH(QString, versionLimit);
    // The catalogue supplies the words and their plural form, the default locale below supplies
    // the digits. With only one of them set, the German row for 1023 could not read "1.023 Bytes".
    const CCatalogueScope catalogue(language);
    QVERIFY(catalogue.loaded());
    const QLocale before;
    // The C locale as the system speaks neither language, so the rows get en_US and de_DE and the
    // machine's own region stays out of the texts.
    QLocale::setDefault(CGuiHelper::shownLocale(language, QLocale::c()));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    // Two separate functions word a byte count; both are held to the same text so that they cannot
    // drift apart.
    QCOMPARE(CGuiHelper::bytesToTextRepresentation(bytes, 0, 'f', 1, QLatin1Char(' ')), size);
    QCOMPARE(CTransferProgressModel::sizeText(bytes), size);
    // The space wizard's version limit, as its choice translates it.
    QCOMPARE(QCoreApplication::translate(
                 "CSpaceDepotChoice", "Keep %1 versions on server (maximum)", nullptr, versions)
                 .arg(versions),
        versionLimit);
}

// A negative n means that no count is passed. Placeholders such as %1 and %L1 stay in the expected
// texts, as nothing fills them in here.
void TstShownLanguage::shownForTheRoads_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text") << "Surname:" << -1 << "Surname:";
    // A source text may itself be German, so even the English text has to be looked up.
    QTest::newRow("plain text translated") << "Neuer Eintrag" << -1 << "New entry";
    // A count given for a text without plural forms changes nothing.
    QTest::newRow("plain text with a count") << "Neuer Eintrag" << 3 << "New entry";
    QTest::newRow("plural, one") << "Keep %1 versions on server (maximum)" << 1
                                 << "Keep %1 version on the server (maximum)";
    QTest::newRow("plural, ten") << "Keep %1 versions on server (maximum)" << 10
                                 << "Keep %1 versions on the server (maximum)";
    // A text with plural forms that is asked for without a count gives the plural one.
    QTest::newRow("plural, no count") << "%L1 Bytes" << -1 << "%L1 bytes";
    // A text the catalogue does not have comes back as it was given, even with a count.
    QTest::newRow("unknown text") << "no such text anywhere" << 2 << "no such text anywhere";
}

// The window roads read what a person sees from the English catalogue, plural forms included.
void TstShownLanguage::shownForTheRoads()
{
    QFETCH(QString, source);
    QFETCH(int, n);
    QFETCH(QString, shown);
    // Keeps the UTF-8 bytes alive, since constData only points into this array and would dangle
    // after a temporary was gone.
    const QByteArray text = source.toUtf8();
    // The sign of n chooses between the call without a count and the one with it: -1 takes the
    // first, 1, 2, 3 and 10 take the second.
    QCOMPARE(n < 0 ? E2E::shown(text.constData()) : E2E::shown(text.constData(), n), shown);
}

QTEST_GUILESS_MAIN(TstShownLanguage)
#include "tst_shownlanguage.moc"
