// The history's entries are stored in their source language and shown in the catalogue's: a stored
// text is matched against the history's patterns and shown translated, filled with the same
// names; a text no pattern builds shows as stored. Over the build's real catalogues.
#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"

#include <QTranslator>
#include <QtTest>

// Checks that CHistoryText turns a stored history entry into the installed catalogue's wording
// while names and free text inside it stay untouched. The table rows pair a stored text with the
// text to show, and each row is checked twice, directly and through a CHistoryItem. A separate
// loop covers the hosting server conditions, taking its expected texts from the catalogue itself.
// The last test runs with no catalogue and expects the entries back unchanged, so the tests before
// it must have removed theirs.
class TstHistoryTexts : public QObject
{
    Q_OBJECT

private slots:
    void shown_data();
    void shown();
    void hostConditions();
    void withoutCatalogueAsStored();
};

void TstHistoryTexts::shown_data()
{
    // Qt Test fills this table before shown() and runs that slot once for each row, so every row
    // installs its own catalogue.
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
    // The name and the comment both go through unchanged, line break included: only the heading
    // between them is translated, and "first line\nsecond line" must not be cut at its first line.
    QTest::newRow("de comment over lines") << "de"
                                           << "a.txt\nNew Comment:\nfirst line\nsecond line"
                                           << "a.txt\nNeuer Kommentar:\nfirst line\nsecond line";
    // The prefix is translated although the rest, "disk full", is no known message; that rest is
    // put in as stored.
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
    // Free text written by a member matches no pattern and has to come back word for word.
    QTest::newRow("de member's message") << "de"
                                         << "Bitte bis Freitag lesen."
                                         << "Bitte bis Freitag lesen.";
    // An empty entry gives an empty text, not a pattern filled with empty names.
    QTest::newRow("de empty") << "de"
                              << ""
                              << "";
    // The English catalogue is no mere copy of the source texts: "kicked" is shown as "removed".
    // English entries therefore need the matching as much as German ones.
    QTest::newRow("en kicked") << "en"
                               << "bert kicked."
                               << "bert removed.";
    QTest::newRow("en deleted finally") << "en"
                                        << "a.txt deleted finally."
                                        << "a.txt deleted for good.";
    // The stored text has a space before the colon and the shown one does not, so the match has to
    // follow the stored spelling exactly.
    QTest::newRow("en data changed") << "en"
                                     << "anna : Data changed."
                                     << "anna: details changed.";
    // A module's message inside the entry is translated with it, whatever spaces the name holds.
    QTest::newRow("de conflict") << "de"
                                 << "File Error: my notes.txt conflicted."
                                 << "Dateifehler: my notes.txt in Konflikt.";
    QTest::newRow("en conflict") << "en"
                                 << "File Error: my notes.txt conflicted."
                                 << "File error: my notes.txt in conflict.";
    QTest::newRow("en damaged") << "en"
                                << "File Error: a.txt corrupted."
                                << "File error: a.txt damaged.";
    // Good news reads as such, in either language.
    QTest::newRow("en arrived after all") << "en"
                                          << "plover.bin came from the depot undamaged after all."
                                          << "plover.bin came from the depot undamaged after all.";
    QTest::newRow("de arrived after all") << "de"
                                          << "heron.bin came from the depot undamaged after all."
                                          << "heron.bin kam nun doch unbeschädigt vom Depot.";
    QTest::newRow("de change taken in after all")
        << "de"
        << "late.txt: a change given up before is taken in: the earlier change it needs arrived after all."
        << "late.txt: eine zurückgestellte Änderung wird übernommen: die frühere Änderung, die sie braucht, "
           "kam "
           "doch noch an.";
    // Two layers change here: the "File Error: " prefix and the message after it, while big.bin
    // between them stays.
    QTest::newRow("de not uploaded") << "de"
                                     << "File Error: big.bin Fatal Upload-Error."
                                     << "Dateifehler: big.bin Hochladen endgültig fehlgeschlagen.";
    QTest::newRow("en not on the server") << "en"
                                          << "File Error: big.bin File not found on Server."
                                          << "File error: big.bin not found on the server.";
    // An entry stored translated by an older version keeps showing as it was stored.
    QTest::newRow("en stored in German before") << "en"
                                                << "File Error: notes.txt in Konflikt."
                                                << "File error: notes.txt in Konflikt.";
    // Three names sit in a message that is itself inside an entry: a.txt, docs/ and b.txt have to
    // come out in their own places after both layers are translated.
    QTest::newRow("de skipped move and rename")
        << "de"
        << "Synchronization Error: Move a.txt to docs/ and rename to b.txt skipped."
        << "Synchronisationsfehler: a.txt nach docs/ verschieben und in b.txt umbenennen übersprungen.";
    // The name "a b.txt" holds a space, so the nested message cannot be split at spaces;
    // "conclusive" belongs to the pattern and becomes "for good".
    QTest::newRow("en skipped final delete") << "en"
                                             << "Synchronization Error: Delete a b.txt conclusive skipped."
                                             << "Synchronization error: Delete a b.txt for good skipped.";
    // Some source texts are German, so under the English catalogue the message after the prefix
    // has to change language too.
    QTest::newRow("en space error") << "en"
                                    << "Space Error: Logindaten falsch"
                                    << "Space error: Wrong login details";
    QTest::newRow("en file system error") << "en"
                                          << "File Error: Filesys"
                                          << "File error: File system";
    // The space's name, Sigma, is taken out of a German sentence and put into the English one.
    QTest::newRow("en space error with a name")
        << "en"
        << "Space Error: Der Space Sigma kann nicht synchronisiert werden! Bitte fuehren Sie ein Update von "
           "Quorvex "
           "durch."
        << "Space error: The Space Sigma cannot be synchronized. Please update Quorvex.";
    // An unfilled %2 survives inside a nested message as well: it is carried into the German text
    // like any name.
    QTest::newRow("de last administrator") << "de"
                                           << "Space Error: Aendern der Rechte fuer User %2 fehlgeschlagen! "
                                              "Der letzte Admin darf nicht entfernt werden."
                                           << "Space-Fehler: Das Ändern der Rechte für den Benutzer %2 ist "
                                              "fehlgeschlagen: Der letzte Administrator darf "
                                              "nicht entfernt werden.";
    // Two names in one message: /a:b and S are told apart by the fixed words between them, and the
    // colon in the path does not end the match.
    QTest::newRow("en invalid path")
        << "en"
        << "File Error: Pfad bzw. Datei-/Verzeichnisname /a:b im Space S enthaelt "
           "ungueltige Zeichen."
        << "File error: The path or file or folder name /a:b in the Space S contains "
           "invalid characters.";
    // A space error's ending stores the message alone.
    QTest::newRow("en message alone") << "en"
                                      << "Logindaten werden wieder akzeptiert!"
                                      << "The login details are accepted again.";
}

void TstHistoryTexts::shown()
{
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR)));
    // Installed before any text is asked for. If a later check fails and returns early, the
    // QTranslator's destructor takes the catalogue out of the application.
    QVERIFY(QCoreApplication::installTranslator(&catalogue));
    QCOMPARE(CHistoryText::translated(stored), shown);
    // The history window's column shows it so.
    CHistoryItem item;
    // The item is handed the stored text, not the translated one, so the translation has to come
    // from the item itself. The catalogue must still be installed when the text is read back.
    item.setData(stored, Qt::DisplayRole, 0);
    QCOMPARE(item.data(1, Qt::DisplayRole).toString(), shown);
    QCoreApplication::removeTranslator(&catalogue);
}

// Every condition of a hosting server the space error event names is read in the catalogue's
// language, inside its entry and on its own.
void TstHistoryTexts::hostConditions()
{
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral("QuorvexVel_en"), QStringLiteral(QV_TRANSLATIONS_DIR)));
    QVERIFY(QCoreApplication::installTranslator(&catalogue));
    // The conditions come as pairs ending in _0 and _1, for the numbers 1 to 1024 in powers of two
    // and for the login. The list is kept by hand: a condition added to the event is checked here
    // once it is entered.
    for (const QString &condition :
        {CEventSpaceErrorSpace::HOST_ERROR_1_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_1_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_2_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_2_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_4_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_4_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_8_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_8_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_16_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_16_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_32_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_32_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_64_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_64_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_128_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_128_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_256_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_256_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_512_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_512_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_1,
            CEventSpaceErrorSpace::HOST_ERROR_LOGIN_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_LOGIN_TEXT_1}) {
        // Looked up directly under the context "QObject", without CHistoryText, which gives an
        // independent expected text.
        const QString english = QCoreApplication::translate("QObject", condition.toUtf8().constData());
        // translate() hands back the source text when the catalogue has no entry, so equality
        // would mean an untranslated condition; without this check the comparisons below could
        // pass on it. The message names the condition that failed.
        QVERIFY2(english != condition, qPrintable(condition));
        // Comparing with the looked-up text rather than a literal lets the catalogue's wording
        // change without touching this test.
        QCOMPARE(CHistoryText::translated(condition), english);
        // The same condition inside an entry: "Space Error: " becomes "Space error: " and the
        // condition after it reads as it does alone.
        QCOMPARE(CHistoryText::translated(QStringLiteral("Space Error: ") + condition),
            QStringLiteral("Space error: ") + english);
    }
    QCoreApplication::removeTranslator(&catalogue);
}

void TstHistoryTexts::withoutCatalogueAsStored()
{
    // Three shapes are tried: a pattern with several names, one with a single name and a message
    // nested behind a prefix. With no translator installed, matching and refilling must rebuild
    // exactly the stored text.
    for (const QString &stored : {QStringLiteral("a.txt moved to docs/ and renamed to b.txt."),
             QStringLiteral("anna leaves."), QStringLiteral("File Error: my notes.txt conflicted.")})
        QCOMPARE(CHistoryText::translated(stored), stored);
}

// Runs the slots in the order they are declared, under a QCoreApplication without a window system,
// which is enough to install translators.
QTEST_GUILESS_MAIN(TstHistoryTexts)
#include "tst_historytexts.moc"
