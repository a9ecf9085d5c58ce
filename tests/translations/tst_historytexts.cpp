// The history's entries are stored in their source language and shown in the catalogue's: a stored
// text is matched against the history's patterns and shown translated, filled with the same
// names; a text no pattern builds shows as stored. Over the build's real catalogues.
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"

#include <QTranslator>
#include <QtTest>

class TstHistoryTexts : public QObject
{
    Q_OBJECT

private slots:
    void shown_data();
    void shown();
    void withoutCatalogueAsStored();
};

void TstHistoryTexts::shown_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("de rename") << "de"
                               << "a.txt renamed to b.txt."
                               << "a.txt in b.txt umbenannt.";
    QTest::newRow("de move") << "de"
                             << "a.txt moved to docs/."
                             << "a.txt nach docs/ verschoben.";
    // The longer pattern wins: not "moved to" with "docs/ and renamed to b.txt" as its target.
    QTest::newRow("de move and rename") << "de"
                                        << "a.txt moved to docs/ and renamed to b.txt."
                                        << "a.txt nach docs/ verschoben und in b.txt umbenannt.";
    QTest::newRow("de undelete") << "de"
                                 << "a.txt undeleted to docs/a.txt."
                                 << "a.txt nach docs/a.txt wiederhergestellt.";
    QTest::newRow("de member left") << "de"
                                    << "anna leaves."
                                    << "anna hat den Space verlassen.";
    QTest::newRow("de comment over lines") << "de"
                                           << "a.txt\nNew Comment:\nfirst line\nsecond line"
                                           << "a.txt\nNeuer Kommentar:\nfirst line\nsecond line";
    QTest::newRow("de file error") << "de"
                                   << "File Error: disk full"
                                   << "Dateifehler: disk full";
    QTest::newRow("de space error") << "de"
                                    << "Space Error: gone"
                                    << "Space-Fehler: gone";
    // Without file information the pattern was stored unfilled.
    QTest::newRow("de unfilled pattern") << "de"
                                         << "%2 created."
                                         << "%2 angelegt.";
    // A name holding a placeholder is put in as it is.
    QTest::newRow("de name with a placeholder") << "de"
                                                << "%1.txt deleted."
                                                << "%1.txt gelöscht.";
    QTest::newRow("de member's message") << "de"
                                         << "Bitte bis Freitag lesen."
                                         << "Bitte bis Freitag lesen.";
    QTest::newRow("de empty") << "de"
                              << ""
                              << "";
    QTest::newRow("en kicked") << "en"
                               << "bert kicked."
                               << "bert removed.";
    QTest::newRow("en deleted finally") << "en"
                                        << "a.txt deleted finally."
                                        << "a.txt deleted for good.";
    QTest::newRow("en data changed") << "en"
                                     << "anna : Data changed."
                                     << "anna: details changed.";
}

void TstHistoryTexts::shown()
{
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR)));
    QVERIFY(QCoreApplication::installTranslator(&catalogue));
    QCOMPARE(CHistoryText::translated(stored), shown);
    // The history window's column shows it so.
    CHistoryItem item;
    item.setData(stored, Qt::DisplayRole, 0);
    QCOMPARE(item.data(1, Qt::DisplayRole).toString(), shown);
    QCoreApplication::removeTranslator(&catalogue);
}

void TstHistoryTexts::withoutCatalogueAsStored()
{
    for (const QString &stored :
        {QStringLiteral("a.txt moved to docs/ and renamed to b.txt."), QStringLiteral("anna leaves.")})
        QCOMPARE(CHistoryText::translated(stored), stored);
}

QTEST_GUILESS_MAIN(TstHistoryTexts)
#include "tst_historytexts.moc"
