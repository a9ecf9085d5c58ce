// The local account tool, run as a subprocess on private user folders: its help, the arguments it
// refuses (an option is never taken for a name), and the account it writes, which has no
// registration host unless the settings name one.

#include "StartUpSupport.h"

#include "IniFile/CXMLStartupReaderWriter.h"

#include <QtTest>

using StartUpSupport::Installation;

namespace {

// The user folder path ends in a slash, so the file name is appended as it is.
QString startupFile(const Installation &inst)
{
    return inst.userFolder() + QStringLiteral("startUp.xml");
}

// The values of the start-up file the tool wrote (empty when there is none).
QHash<QString, QString> startupValues(const Installation &inst)
{
    CXMLStartupReaderWriter reader;
    // A missing file is told apart from the rest before the reader is asked. A file that does not
    // load gives the same empty hash, so an empty result does not prove that no file exists.
    if (!QFileInfo::exists(startupFile(inst)) || !reader.loadDataFile(startupFile(inst)))
        return {};
    return reader.getSettings();
}

QString output(const Installation &inst)
{
    QFile file(inst.outputFile());
    // An output file that cannot be opened reads as empty, so the search for the expected words
    // fails in the calling test.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Each row makes its own Installation, so an account written in one row cannot be found by the
// next.
class TestLocalAccountTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // When this check fails, Qt Test skips the test functions, and a program that was not
        // built shows as one plain message instead of a wrong exit code in each row.
        const QString program = StartUpSupport::programFolder() + QStringLiteral("/QuorvexLocalAccount");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        // An empty user means that no account may be written; otherwise it is the USERNAME
        // expected in the start-up file.
        QTest::addColumn<QString>("user");
        QTest::newRow("--help") << QStringList {"--help"} << 0 << "usage: QuorvexLocalAccount"
                                << "";
        QTest::newRow("-h") << QStringList {"-h"} << 0 << "usage: QuorvexLocalAccount"
                            << "";
        // Help wins over the name before it: "anna" alone would be a valid user, yet the exit code
        // is 0 and no account is made.
        QTest::newRow("help after a name")
            << QStringList {"anna", "--help"} << 0 << "usage: QuorvexLocalAccount"
            << "";
        QTest::newRow("an option it does not know") << QStringList {"--user"} << 2 << "not a name: --user"
                                                    << "";
        QTest::newRow("a user name starting with -") << QStringList {"-anna"} << 2 << "not a name: -anna"
                                                     << "";
        // The first name is good and the second is not. No account for "anna" may be left behind,
        // so the arguments have to be judged before anything is written.
        QTest::newRow("a device name starting with -")
            << QStringList {"anna", "-laptop"} << 2 << "not a name: -laptop"
            << "";
        QTest::newRow("a lone -") << QStringList {"-"} << 2 << "not a name: -"
                                  << "";
        QTest::newRow("three names") << QStringList {"anna", "laptop", "more"} << 2 << "too many arguments"
                                     << "";
        QTest::newRow("user and device") << QStringList {"anna", "laptop"} << 0 << "local user: anna"
                                         << "anna";
        // A dash counts at the start of an argument; inside a name it is part of the name.
        QTest::newRow("a name with a dash inside")
            << QStringList {"anna-lena"} << 0 << "local user: anna-lena"
            << "anna-lena";
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QString, user);
        Installation inst;
        QVERIFY(inst.isValid());
        QCOMPARE(inst.run(QStringLiteral("QuorvexLocalAccount"), arguments), exitCode);
        // The tool's words are searched for a part, not compared whole, and a failure prints
        // everything it said.
        QVERIFY2(output(inst).contains(said), qPrintable(output(inst)));
        // Help and refused arguments leave the user folder without an account.
        QCOMPARE(startupValues(inst).value(QStringLiteral("USERNAME")), user);
        // The empty USERNAME compared above would also come from a file that has no such value or
        // does not load, so the file itself must be absent.
        if (user.isEmpty())
            QVERIFY(!QFileInfo::exists(startupFile(inst)));
    }

    // A new local account has no registration host, unless the settings name one of the user's own.
    void registrationHostOfANewAccount_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::newRow("no settings") << QByteArray() << ""
                                     << "";
        // A [communication] group without a host key has to give the same account as no settings
        // at all.
        QTest::newRow("other settings") << QByteArray("[communication]\npollIntervall=30\n") << ""
                                        << "";
        // With a host but no path, the account gets the built-in path. The rows above expect an
        // empty path, so that default applies together with a host and not by itself.
        QTest::newRow("a host of the user's own")
            << QByteArray("[communication]\ndefaultRegServerUrl=https://reg.example.org\n")
            << "https://reg.example.org"
            << "/kvas/qv2as/reg/";
        // The host is taken over as written, here with a port and no scheme, and the given path
        // replaces the built-in one.
        QTest::newRow("host and path of the user's own") << QByteArray(
            "[communication]\ndefaultRegServerUrl=reg.example.org:8443\ndefaultRegServerPath=/r/\n")
                                                         << "reg.example.org:8443"
                                                         << "/r/";
    }
    void registrationHostOfANewAccount()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, host);
        QFETCH(QString, path);
        Installation inst;
        QVERIFY(inst.isValid());
        if (!settings.isEmpty()) {
            // QFile does not make missing folders when it opens a file for writing, so the folder
            // comes first.
            QVERIFY(QDir().mkpath(QFileInfo(inst.settingsFile()).absolutePath()));
            // The file object ends with this block, which flushes and closes it before the tool
            // starts and reads the settings.
            QFile file(inst.settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        // Both names are given, so the device name checked below does not depend on the machine.
        QCOMPARE(inst.run(QStringLiteral("QuorvexLocalAccount"),
                     {QStringLiteral("anna"), QStringLiteral("laptop")}),
            0);
        const QHash<QString, QString> values = startupValues(inst);
        QCOMPARE(values.value(QStringLiteral("USERNAME")), QStringLiteral("anna"));
        QCOMPARE(values.value(QStringLiteral("DEVICENAME")), QStringLiteral("laptop"));
        // The name qualifies the user's name in the spaces' member rows: it is there either way.
        QCOMPARE(values.value(QStringLiteral("REGSERVERNAME")), QStringLiteral("QuorvexMaster"));
        // A key that is missing from the hash reads as an empty string. The rows without a host
        // therefore accept an absent entry as well as an empty one.
        QCOMPARE(values.value(QStringLiteral("REGSERVERURL")), host);
        QCOMPARE(values.value(QStringLiteral("REGSERVERPATH")), path);
    }
};

QTEST_GUILESS_MAIN(TestLocalAccountTool)
#include "tst_localaccounttool.moc"
