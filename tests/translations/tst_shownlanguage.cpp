// What a person reads follows the chosen catalogue, while what is stored stays as it is: the
// standard roles show their names in the catalogue's language and are still looked up by their
// stored names; shown dates follow the catalogue's language, keeping the system's region where it
// speaks that language. Over the build's real catalogues.
#include "QV2DataModules/CGuiHelper.h"
#include "spaceFacts/types/CRightMap.h"
#include "QV2DataModules/CTreeItemUser.h"

#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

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
};

namespace {

// The catalogue of the language installed for the scope of one test row.
class Catalogue
{
public:
    explicit Catalogue(const QString &language)
    {
        m_Loaded = m_Translator.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR));
        if (m_Loaded)
            QCoreApplication::installTranslator(&m_Translator);
    }
    ~Catalogue() { QCoreApplication::removeTranslator(&m_Translator); }
    bool loaded() const { return m_Loaded; }

private:
    QTranslator m_Translator;
    bool m_Loaded = false;
};

} // namespace

void TstShownLanguage::roleNames_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("de read") << "de" << "Read" << "Lesen";
    QTest::newRow("de read and write") << "de" << "Read / Write" << "Lesen / Schreiben";
    QTest::newRow("de super user") << "de" << "SuperUser" << "Superuser";
    QTest::newRow("de administrator") << "de" << "Administrator" << "Administrator";
    QTest::newRow("en read and write") << "en" << "Read / Write" << "Read / Write";
    QTest::newRow("en super user") << "en" << "SuperUser" << "Superuser";
    // A role the user named shows as named, even when its name is a text of the catalogue.
    QTest::newRow("de own role") << "de" << "Reviewers" << "Reviewers";
    QTest::newRow("de own role named like a right") << "de" << "Mitglieder einladen" << "Mitglieder einladen";
    QTest::newRow("en own role named in German") << "en" << "Rechte aendern" << "Rechte aendern";
    QTest::newRow("de no role") << "de" << "" << "";
}

void TstShownLanguage::roleNames()
{
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const Catalogue catalogue(language);
    QVERIFY(catalogue.loaded());
    QCOMPARE(CRightMap::shownRoleName(stored), shown);
    // The rights are still found under the stored name, not under the shown one.
    CRightMap *map = CRightMap::instance();
    if (map->isStandardRight(stored)) {
        QVERIFY(map->getKey(stored) != 0);
        if (shown != stored)
            QCOMPARE(map->getKey(shown), 0u);
    }
}

// The members tree's rights row reads the shown name; its rights stay the stored role's flags.
void TstShownLanguage::membersTreeShowsTheRoleAndKeepsItsRights()
{
    const Catalogue catalogue(QStringLiteral("de"));
    QVERIFY(catalogue.loaded());
    const CRightMap::ERightFlags readWrite = CRightMap::instance()->getFlags(CRightMap::C_SCHREIBEN);
    QVERIFY(readWrite != CRightMap::ERightFlags());
    CTreeItemUserRights rights(7, 3, nullptr);
    rights.setData(readWrite);
    QCOMPARE(rights.data(0, Qt::DisplayRole).toString(), QStringLiteral("Lesen / Schreiben"));
    QCOMPARE(rights.data(0, CTreeItemUserBase::USER_RIGHTS).value<CRightMap::ERightFlags>(), readWrite);
}

void TstShownLanguage::shownLocale_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("shown");
    QTest::newRow("German catalogue, English system") << "de" << "en_US" << "de_DE";
    QTest::newRow("English catalogue, German system") << "en" << "de_DE" << "en_US";
    QTest::newRow("English catalogue, C locale") << "en" << "C" << "en_US";
    // Where the system speaks the catalogue's language, its region stays.
    QTest::newRow("English catalogue, British system") << "en" << "en_GB" << "en_GB";
    QTest::newRow("German catalogue, Austrian system") << "de" << "de_AT" << "de_AT";
    QTest::newRow("no language") << "" << "de_CH" << "de_CH";
}

void TstShownLanguage::shownLocale()
{
    QFETCH(QString, language);
    QFETCH(QString, system);
    QFETCH(QString, shown);
    QCOMPARE(CGuiHelper::shownLocale(language, QLocale(system)).name(), shown);
}

void TstShownLanguage::dates_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("full");        // dateTimeText without seconds
    QTest::addColumn<QString>("withSeconds"); // dateTimeText with seconds
    QTest::addColumn<QString>("row");         // shortDateTimeText of a day before today
    QTest::newRow("German on an English system") << "de" << "en_US" << "04.03.2021 14:07" << "04.03.2021 14:07:09"
                                                 << "04.03.21 14:07";
    QTest::newRow("English on a German system") << "en" << "de_DE" << "3/4/2021 2:07 PM" << "3/4/2021 2:07:09 PM"
                                                << "3/4/21 2:07 PM";
    QTest::newRow("English on a British system") << "en" << "en_GB" << "04/03/2021 14:07" << "04/03/2021 14:07:09"
                                                 << "04/03/2021 14:07";
    QTest::newRow("German on a German system") << "de" << "de_DE" << "04.03.2021 14:07" << "04.03.2021 14:07:09"
                                               << "04.03.21 14:07";
}

void TstShownLanguage::dates()
{
    QFETCH(QString, language);
    QFETCH(QString, system);
    QFETCH(QString, full);
    QFETCH(QString, withSeconds);
    QFETCH(QString, row);
    const QLocale before;
    QLocale::setDefault(CGuiHelper::shownLocale(language, QLocale(system)));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    // A day long past, so that the row never reads "today".
    const QDateTime made(QDate(2021, 3, 4), QTime(14, 7, 9), Qt::LocalTime);
    QCOMPARE(CGuiHelper::dateTimeText(made, false), full);
    QCOMPARE(CGuiHelper::dateTimeText(made, true), withSeconds);
    QCOMPARE(CGuiHelper::shortDateTimeText(made, "QObject"), row);
}

QTEST_GUILESS_MAIN(TstShownLanguage)
#include "tst_shownlanguage.moc"
