/*
 * Runs the Linux folder decoration against shell scripts in the place of gio and compares the
 * exact arguments they were called with. initTestCase redirects the home and writes the recording
 * script and four icon files; init removes the record before a row, so a record that exists
 * afterwards tells that gio ran in that row. Other tests give a script that answers with a chosen
 * exit code, a program that fails, or no program. Icons come from the map given to the constructor
 * or, when that map is empty, from the platform paths handed in for the whole process. Several
 * tests end by listing the folder, since a decoration must leave no file in it.
 */
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "system/CFolderDecoration.h"
#include "system/IPlatformPaths.h"
#include "system/linux/CFolderDecorationLinux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

// Folder icons through a stand-in "gio" that records its arguments, the real
// one where installed, and no gio at all.
class tst_FolderDecoration : public QObject
{
    Q_OBJECT

private:
    // Holds the files of all tests together, so each test works in a subfolder with a name of its
    // own; a shared one would upset the checks that a folder is still empty.
    TestSupport::TempDir m_Dir;
    QString m_Recorder; // a gio that writes its arguments, one per line
    // Written anew by every run of the recorder, so it holds the last call only. That it does not
    // exist is the proof that gio was not called.
    QString m_Record;
    // Kind (1 to 4) to icon file, as the constructor of the decoration takes it.
    QMap<int, QString> m_Icons;

    // Fully encoded, so that a name full of special characters stays one plain argument: "büro #1
    // %20" ends as "b%C3%BCro%20%231%20%2520".
    static QString uri(const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

    // The arguments of the last call in their order, empty when nothing was recorded. An argument
    // with a line break in it would come back as two.
    QStringList recordedArguments() const
    {
        const QByteArray text = TestSupport::readFile(m_Record);
        if (text.isEmpty())
            return QStringList();
        // Each argument ends with a line break, so "set\nx\n" splits into "set", "x" and an empty
        // rest, which is dropped.
        QStringList args = QString::fromUtf8(text).split(QLatin1Char('\n'));
        args.removeLast();
        return args;
    }

    // Everything under a folder, to show that nothing was written into it.
    static QStringList listing(const QString &folder)
    {
        QStringList names;
        // Hidden and system entries count too: a dot file is just what a decoration might leave
        // behind, and it would go unseen without these filters.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        // The iterator promises no order, and two listings are compared as a whole.
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        // The global data's folders of this process, never the user's.
        TestSupport::redirectHome(m_Dir);
        m_Record = m_Dir.filePath(QStringLiteral("record.txt"));
        m_Recorder = m_Dir.filePath(QStringLiteral("fake-gio"));
        // The quoted "$@" keeps an argument with spaces in one piece, and the redirection around
        // the whole loop truncates the record once per call. The record's path stands in single
        // quotes in the script, so it must not contain one.
        QVERIFY(TestSupport::writeFile(m_Recorder,
            QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '")
                + QFile::encodeName(m_Record) + "'\n"));
        // Without the execute bit the script could not be started and every recording test would
        // fail.
        QVERIFY(QFile::setPermissions(m_Recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The names have a space in them, so the icon's address needs encoding as well as the
        // folder's.
        for (int kind = 1; kind <= 4; ++kind) {
            const QString icon = m_Dir.filePath(QStringLiteral("icons/icon %1.png").arg(kind));
            QVERIFY(TestSupport::writeFile(icon, "png"));
            m_Icons.insert(kind, icon);
        }
    }

    // Without this a refusal would seem to have called gio, or a row could pass on the arguments
    // of the row before.
    void init() { QFile::remove(m_Record); }

    // The names cover a space, a leading dash that could be taken for an option, and characters
    // with a meaning in an address: "#" would start a fragment and "%20" would decode to a space.
    void setAndReset_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<int>("kind");
        QTest::newRow("space") << QStringLiteral("space") << 1;
        QTest::newRow("read-only") << QStringLiteral("read only") << 2;
        QTest::newRow("meta") << QStringLiteral("-meta") << 3;
        QTest::newRow("application") << QStringLiteral("b\u00fcro #1 %20") << 4;
    }
    void setAndReset()
    {
        QFETCH(QString, folderName);
        QFETCH(int, kind);
        const QString folder = m_Dir.filePath(QStringLiteral("spaces/") + folderName);
        QVERIFY(QDir().mkpath(folder));
        // Taken before the first call and compared after the last one, so that neither setting nor
        // resetting may add an entry.
        const QStringList before = listing(folder);
        CFolderDecorationLinux decoration(m_Recorder, m_Icons);

        QVERIFY(decoration.setDecoration(folder, static_cast<CFolderDecoration::_DecorationType_>(kind)));
        QCOMPARE(recordedArguments(),
            QStringList() << QStringLiteral("set") << uri(folder) << QStringLiteral("metadata::custom-icon")
                          << uri(m_Icons.value(kind)));
        // Decoding must give the very same path again: "%2520" comes back as the literal "%20" of
        // the folder's name and not as a space.
        QCOMPARE(QUrl(recordedArguments().value(1)).toLocalFile(), folder);
        QCOMPARE(QUrl(recordedArguments().value(3)).toLocalFile(), m_Icons.value(kind));
        // The answer is no even straight after a successful set.
        QVERIFY(!decoration.isDecorated(folder));

        QVERIFY(decoration.resetDecoration(folder));
        // The recorder has overwritten the arguments of the set call, so these are the reset's
        // alone.
        QCOMPARE(recordedArguments(),
            QStringList() << QStringLiteral("set") << QStringLiteral("-t") << QStringLiteral("unset")
                          << uri(folder) << QStringLiteral("metadata::custom-icon"));
        QCOMPARE(listing(folder), before);
    }

    void refusedWithoutCallingGio_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("iconMissing");
        QTest::newRow("kind 0") << QStringLiteral("f") << 0 << false;
        QTest::newRow("kind 5") << QStringLiteral("f") << 5 << false;
        QTest::newRow("missing folder") << QStringLiteral("nope") << 1 << false;
        QTest::newRow("a file") << QStringLiteral("file.txt") << 1 << false;
        QTest::newRow("empty path") << QString() << 1 << false;
        QTest::newRow("missing icon") << QStringLiteral("f") << 1 << true;
    }
    // A refusal has to come before the program is started: setDecoration answers false and there
    // is no record. The rows differ in what is wrong, which is the kind, the folder or the icon
    // file.
    void refusedWithoutCallingGio()
    {
        QFETCH(QString, folder);
        QFETCH(int, kind);
        QFETCH(bool, iconMissing);
        QVERIFY(QDir().mkpath(m_Dir.filePath(QStringLiteral("f"))));
        QVERIFY(TestSupport::writeFile(m_Dir.filePath(QStringLiteral("file.txt")), "x"));
        // A copy, so that the broken entry of the last row does not reach other tests through the
        // shared map.
        QMap<int, QString> icons = m_Icons;
        if (iconMissing)
            icons.insert(kind, m_Dir.filePath(QStringLiteral("icons/none.png")));
        CFolderDecorationLinux decoration(m_Recorder, icons);
        // An empty name has to reach the decoration as an empty path and not as the temporary
        // folder.
        const QString path = folder.isEmpty() ? QString() : m_Dir.filePath(folder);
        QVERIFY(!decoration.setDecoration(path, static_cast<CFolderDecoration::_DecorationType_>(kind)));
        QVERIFY(!QFile::exists(m_Record));
        // Resetting takes neither kind nor icon, so it is refused only in the rows where the
        // folder itself is at fault. In the rows left out the folder "f" exists and a reset would
        // be a valid call.
        if (kind >= 1 && kind <= 4 && !iconMissing) {
            QVERIFY(!decoration.resetDecoration(path));
            QVERIFY(!QFile::exists(m_Record));
        }
    }

    void gioMissingOrFailing_data()
    {
        QTest::addColumn<QString>("gio");
        QTest::newRow("none") << QString();
        QTest::newRow("not there") << QStringLiteral("/no/such/gio");
        QTest::newRow("fails") << QStringLiteral("/bin/false");
        // The path is known here because initTestCase runs before the data functions; the file
        // itself is written by the test.
        QTest::newRow("not executable") << m_Record;
    }
    void gioMissingOrFailing()
    {
        QFETCH(QString, gio);
        const QString folder = m_Dir.filePath(QStringLiteral("quiet"));
        QVERIFY(QDir().mkpath(folder));
        // init has just removed the record, so the row that starts it as a program needs the file
        // put back, as plain text.
        TestSupport::writeFile(m_Record, "not a program");
        CFolderDecorationLinux decoration(gio, m_Icons);
        QVERIFY(!decoration.setDecoration(folder, CFolderDecoration::eSpaceFolder));
        QVERIFY(!decoration.resetDecoration(folder));
        QVERIFY(listing(folder).isEmpty());
    }

    // The real tool, when there: whatever it answers (it needs the desktop's
    // metadata service), nothing lands in the folder.
    void realGio()
    {
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("gio is not installed");
        const QString folder = m_Dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(folder));
        CFolderDecorationLinux decoration(gio, m_Icons);
        const bool set = decoration.setDecoration(folder, CFolderDecoration::eSpaceFolder);
        const bool reset = decoration.resetDecoration(folder);
        // Logged and not compared, as both answers depend on the desktop the test runs on.
        qDebug() << "gio set:" << set << "reset:" << reset;
        QVERIFY(listing(folder).isEmpty());
        QVERIFY(!decoration.isDecorated(folder));
    }

    // What gio answers tells whether this desktop keeps folder icons at all: "not supported"
    // (no metadata service) is no fault of ours; any other refusal is.
    void availability_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("availableAfter");
        QTest::newRow("no metadata store")
            << QByteArray("gio: Setting attribute metadata::custom-icon not supported") << 1 << false;
        QTest::newRow("other refusal") << QByteArray("gio: file:///x: Permission denied") << 1 << true;
        QTest::newRow("done") << QByteArray() << 0 << true;
    }
    // The script writes the row's answer to the error output and ends with the row's exit code.
    // Asked in another language than C it ends with 7 and says nothing, which would fail the
    // "done" row at its first call.
    void availability()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        QFETCH(bool, availableAfter);
        // Each row writes the same script again with its own answer, which stands in single quotes
        // there and so must not contain one.
        const QString gio = m_Dir.filePath(QStringLiteral("answering-gio"));
        // It also shows the language it was asked in: its answers are read in one.
        QVERIFY(TestSupport::writeFile(gio,
            "#!/bin/sh\n[ \"$LC_ALL\" = C ] || exit 7\nprintf '%s\\n' '" + answer + "' >&2\nexit "
                + QByteArray::number(exitCode) + "\n"));
        QVERIFY(QFile::setPermissions(gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString folder = m_Dir.filePath(QStringLiteral("asked"));
        QVERIFY(QDir().mkpath(folder));
        CFolderDecorationLinux decoration(gio, m_Icons);
        QVERIFY(decoration.isAvailable());
        QCOMPARE(decoration.setDecoration(folder, CFolderDecoration::eSpaceFolder), exitCode == 0);
        // With exit code 1 and "not supported" this turns false, while "Permission denied" with
        // the same code leaves it true: the text decides, not the code.
        QCOMPARE(decoration.isAvailable(), availableAfter);
        QCOMPARE(decoration.resetDecoration(folder), exitCode == 0);
        QCOMPARE(decoration.isAvailable(), availableAfter);
        QVERIFY(listing(folder).isEmpty());
    }

    // An empty path means there is no gio and is known at once. A path where nothing lies still
    // counts as available when the decoration is made; only the call fails.
    void unavailableWithoutGio()
    {
        CFolderDecorationLinux none(QString(), m_Icons);
        QVERIFY(!none.isAvailable());
        CFolderDecorationLinux missing(QStringLiteral("/no/such/gio"), m_Icons);
        QVERIFY(missing.isAvailable());
        QVERIFY(!missing.setDecoration(m_Dir.path(), CFolderDecoration::eSpaceFolder));
    }

    // The icons the file manager reads: PNG beside the names the global data gives, shipped in
    // the build tree's Resources folder.
    void shippedIcons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("space") << 1 << QStringLiteral("folderMac.png");
        QTest::newRow("read-only") << 2 << QStringLiteral("folderMacReadOnly.png");
        QTest::newRow("meta") << 3 << QStringLiteral("folderMacMeta.png");
        QTest::newRow("application") << 4 << QStringLiteral("quorvex.png");
    }
    void shippedIcons()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        // The global data hands its icons in when it is made.
        QV2GlobalData();
        // The empty map makes the decoration ask for the icons that were handed in.
        CFolderDecorationLinux decoration(m_Recorder, QMap<int, QString>());
        const QString icon = decoration.iconPath(kind);
        QCOMPARE(QFileInfo(icon).fileName(), file);
        QVERIFY2(QFileInfo(icon).isFile(), qPrintable(icon));
        // The signature every PNG file starts with, so an icon of another format under a PNG name
        // fails. The length is given so that exactly eight bytes are compared.
        QCOMPARE(TestSupport::readFile(icon).left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        const QString folder = m_Dir.filePath(QStringLiteral("shipped"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(decoration.setDecoration(folder, static_cast<CFolderDecoration::_DecorationType_>(kind)));
        QCOMPARE(recordedArguments().value(3), uri(icon));
    }

    // Without icon files of its own the decoration takes those handed in; with none it has no icon
    // and decorates nothing.
    void iconsHandedIn_data()
    {
        QTest::addColumn<bool>("handedIn");
        QTest::newRow("handed in") << true;
        QTest::newRow("none") << false;
    }
    void iconsHandedIn()
    {
        QFETCH(bool, handedIn);
        // Answers for icons alone; a kind that is not in its map gives an empty path.
        class CGivenIcons : public IPlatformPaths
        {
        public:
            QString pidFolder() const override { return QString(); }
            QString instanceChannelFolder() const override { return QString(); }
            QString folderIconFile(int kind) const override { return icons.value(kind); }
            QMap<int, QString> icons;
        } given;
        // As the global data names them: the desktop's PNG lies beside.
        given.icons.insert(
            CFolderDecoration::eMetaFolder, m_Dir.filePath(QStringLiteral("icons/icon 3.icns")));
        const IPlatformPaths *before = IPlatformPaths::current();
        IPlatformPaths::handIn(handedIn ? &given : nullptr);
        // Made before the decoration, so that a message from its constructor is caught as well.
        TestSupport::LogCapture log;
        CFolderDecorationLinux decoration(m_Recorder, QMap<int, QString>());
        const QString icon = decoration.iconPath(CFolderDecoration::eMetaFolder);
        const QString folder = m_Dir.filePath(QStringLiteral("handed"));
        QVERIFY(QDir().mkpath(folder));
        const bool decorated = decoration.setDecoration(folder, CFolderDecoration::eMetaFolder);
        // Put back before the comparisons: a failing one leaves the method at once, and the
        // process would keep a pointer to the local object.
        IPlatformPaths::handIn(before);
        // The handed-in "icon 3.icns" does not exist; the answer is "icon 3.png" beside it, which
        // initTestCase wrote.
        QCOMPARE(icon, handedIn ? m_Icons.value(3) : QString());
        QCOMPARE(decorated, handedIn);
        QCOMPARE(log.contains(QStringLiteral("no icon files handed in")), !handedIn);
        if (handedIn)
            QCOMPARE(recordedArguments().value(3), uri(m_Icons.value(3)));
    }

    void desktopIconFile_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("icns") << "/r/folderMac.icns"
                              << "/r/folderMac.png";
        QTest::newRow("other") << "/r/icon.svg"
                               << "/r/icon.svg";
        QTest::newRow("icns inside") << "/r/a.icns.d/x"
                                     << "/r/a.icns.d/x";
        QTest::newRow("empty") << QString() << QString();
    }
    // A change of the text alone, as none of these files need exist: a final ".icns" becomes
    // ".png", while ".icns" in a folder's name, another suffix and an empty path stay as they are.
    void desktopIconFile()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(CFolderDecorationLinux::desktopIconFile(given), expected);
    }

    // The level a caller logs a failed decoration at: info where the desktop keeps no icons.
    void failureLevel()
    {
        CFolderDecoration decoration;
        const QString folder = m_Dir.filePath(QStringLiteral("level"));
        QVERIFY(QDir().mkpath(folder));
        // Whether the call works depends on the desktop, so the level is compared only after a
        // failure, against what isAvailable says at that moment.
        if (!decoration.setDecoration(folder, CFolderDecoration::eSpaceFolder))
            QCOMPARE(decoration.failureLevel(), decoration.isAvailable() ? QtCriticalMsg : QtInfoMsg);
        // Once finalized the decoration is unavailable on any desktop, which makes the info level
        // certain here.
        decoration.finalize();
        QVERIFY(!decoration.isAvailable());
        QCOMPARE(decoration.failureLevel(), QtInfoMsg);
        QVERIFY(decoration.initialize());
    }

    void facade()
    {
        CFolderDecoration decoration;
        const QString folder = m_Dir.filePath(QStringLiteral("facade"));
        QVERIFY(QDir().mkpath(folder));
        // Kind 7 lies outside the four known ones, so the refusal does not depend on whether gio
        // is installed.
        QVERIFY(!decoration.setDecoration(folder, static_cast<CFolderDecoration::_DecorationType_>(7)));
        QVERIFY(!decoration.isDecorated(folder));
        decoration.finalize();
        // After finalize both calls must still be possible and answer false; initialize then
        // brings the decoration back.
        QVERIFY(!decoration.setDecoration(folder, CFolderDecoration::eSpaceFolder));
        QVERIFY(!decoration.resetDecoration(folder));
        QVERIFY(decoration.initialize());
        QVERIFY(listing(folder).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_FolderDecoration)
#include "tst_folderdecoration.moc"
