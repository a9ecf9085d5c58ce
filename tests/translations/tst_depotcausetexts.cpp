// A depot's failure in words reads in the catalogue's language wherever it is told: the causes
// alone, the depot's line ("Depot <address>: <cause>") and the depot dialogs' status line for a
// proxy that asks for its own login. Over the build's real catalogues.
#include "CatalogueScope.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "gui/dialogs/CDepotDialogCommon.h"

#include <QUrl>
#include <QtTest>

// Checks how CDepotFailure and DepotDialog word a depot failure once a German or English catalogue
// is installed. The data slots supply language and expected text for each row, and the test slots
// install that language through CCatalogueScope before asking for any text. The cause is compared
// by its beginning, the depot's line is then built from that same cause, and the dialogs' proxy
// line is compared whole.
class TstDepotCauseTexts : public QObject
{
    Q_OBJECT

private slots:
    void causeInTheCataloguesWords_data();
    void causeInTheCataloguesWords();
    void dialogsProxyLine_data();
    void dialogsProxyLine();
};

void TstDepotCauseTexts::causeInTheCataloguesWords_data()
{
    QTest::addColumn<QString>("language");
    // The enum value travels as a plain int, which needs no metatype declaration; the test casts
    // it back to EKind.
    QTest::addColumn<int>("kind");
    // The beginning of the cause in that language.
    QTest::addColumn<QString>("begins");
    const struct
    {
        const char *name;
        CDepotFailure::EKind kind;
        const char *de;
        const char *en;
    } causes[] = {
        {"unknown host", CDepotFailure::eHostNotFound, "der Servername konnte nicht aufgelöst werden",
            "the server name could not be resolved"},
        {"uploads elsewhere", CDepotFailure::eUploadsElsewhere,
            "das Depot schickt seine Dateien an einen anderen Server",
            "the depot sends its files to another server"},
        {"storage login", CDepotFailure::eStorageAsksLogin,
            "das Depot schickt seine Dateien an einen anderen Server",
            "the depot sends its files to another server"},
        {"proxy login", CDepotFailure::eProxyAsksLogin, "ein Proxy auf dem Weg zum Server verlangt",
            "a proxy on the way to the server asks"},
        {"realm changes", CDepotFailure::eRealmChanges, "der Server verlangt bei jeder Antwort",
            "the server asks for a login in another realm"},
    };
    // Each cause gives two rows with the same kind, such as "de, proxy login" and "en, proxy
    // login", so a new cause needs its beginning in both languages.
    for (const auto &cause : causes) {
        QTest::addRow("de, %s", cause.name) << "de" << int(cause.kind) << QString::fromUtf8(cause.de);
        QTest::addRow("en, %s", cause.name) << "en" << int(cause.kind) << QString::fromUtf8(cause.en);
    }
}

void TstDepotCauseTexts::causeInTheCataloguesWords()
{
    QFETCH(QString, language);
    QFETCH(int, kind);
    QFETCH(QString, begins);
    // Must stand before the texts are asked for. Its destructor takes the catalogue out again even
    // when a failed check returns early, so the next row starts without it.
    CCatalogueScope catalogue(language);
    QVERIFY(catalogue.loaded());
    // The two kinds about another server are built from that server's address; the other kinds
    // here take the status 407 instead, even the unknown host, which has no use for it in its
    // expected beginning.
    const CDepotFailure failure = CDepotFailure::EKind(kind) == CDepotFailure::eUploadsElsewhere
            || CDepotFailure::EKind(kind) == CDepotFailure::eStorageAsksLogin
        ? CDepotFailure::otherServer(
            CDepotFailure::EKind(kind), QUrl(QStringLiteral("http://storage.example:81")))
        : CDepotFailure(CDepotFailure::EKind(kind), 407);
    const QString cause = failure.causeText();
    QVERIFY2(cause.startsWith(begins), qPrintable(cause));
    const QString line = failure.describe(QUrl(QStringLiteral("https://dav.example/depot/")));
    // An exact comparison: "Depot ", the address with its closing slash, a colon and the cause,
    // with nothing after it. The frame reads the same in both languages.
    QVERIFY2(line == QStringLiteral("Depot https://dav.example/depot/: ") + cause, qPrintable(line));
}

void TstDepotCauseTexts::dialogsProxyLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    // Both rows expect the address as given, the status 407 in brackets and the closing advice
    // about the network settings.
    QTest::newRow("de")
        << "de"
        << QStringLiteral("Depot http://nas.example:8080: ein Proxy auf dem Weg zum Server verlangt eine "
                          "eigene Anmeldung (HTTP-Status 407): tragen Sie den Proxy und seine Anmeldedaten "
                          "in den Netzwerkeinstellungen ein");
    QTest::newRow("en")
        << "en"
        << QStringLiteral("Depot http://nas.example:8080: a proxy on the way to the server asks for a login "
                          "of its own (HTTP status 407): enter the proxy and its login in the network "
                          "settings");
}

// Never the depot's password refused: the proxy and where its login is entered.
void TstDepotCauseTexts::dialogsProxyLine()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    CCatalogueScope catalogue(language);
    QVERIFY(catalogue.loaded());
    QCOMPARE(DepotDialog::proxyLoginText(QStringLiteral("http://nas.example:8080")), shown);
}

QTEST_GUILESS_MAIN(TstDepotCauseTexts)
#include "tst_depotcausetexts.moc"
