// The user's WebDAV host settings file as the compatibility test stores it:
// private, replaced whole through a temporary file, entries of other servers
// kept through crashes, damage and concurrent writers, and read back by the
// network settings; what a depot showed of ranged writes is kept beside the
// test's results, through a new result and a restart.
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CWebDAVSettings.h"
#include "ReaderWriter/HostServerCom/CWebDAVUserSettingsFile.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CStaticDataCrypter.h"

#include <QDir>
#include <QDomDocument>
#include <QThread>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A HOST element as the compatibility test writes one, with a PUT success code
// and an overwrite flag that tell entries apart.
QByteArray settingsHost(const QString &url, const QString &protocol, int putSuccess, bool overwrite)
{
    // The two strings go in through one arg() call, and the later calls fill the lowest marker
    // still open, so their order matters. Nothing is escaped: a URL or protocol with markup
    // characters would change the XML. No LOCKMODEL is written; tests that need one insert it
    // before </PROTOCOL>.
    return QStringLiteral("<HOST><URL>%1</URL><PROTOCOL name=\"%2\"><REQUEST><KEYWORD>PUT</KEYWORD>"
                          "<RESULTSUCCESS>%3</RESULTSUCCESS><RESULTFAIL>0</RESULTFAIL></REQUEST>"
                          "<UPLOADOVERWRITEENABLED>%4</UPLOADOVERWRITEENABLED></PROTOCOL></HOST>")
        .arg(url, protocol)
        .arg(putSuccess)
        .arg(overwrite ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
        .toUtf8();
}

// Joins the entries as raw bytes without parsing them, so a test can put a malformed or refused
// HOST between good ones. An empty list gives a root element without children.
QByteArray settingsDocumentOf(const QList<QByteArray> &hosts)
{
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EXPECTEDRESULTS>\n";
    for (const QByteArray &host : hosts)
        document += host + '\n';
    return document + "</EXPECTEDRESULTS>\n";
}

// "url/protocol" of every HOST of the file as the writer sees it.
QStringList storedEntries(const CWebDAVUserSettingsFile &file, bool *complete = nullptr)
{
    // Entries come in file order, so comparing this list also checks where the writer put a new
    // entry. A HOST without a PROTOCOL adds nothing here, which is why a test for emptied hosts
    // has to count <HOST> tags in the raw file instead.
    QStringList entries;
    // The flag goes straight to readHosts(); callers that pass none do not learn whether the file
    // was read whole.
    for (const QDomElement &host : file.readHosts(complete)) {
        const QString url = host.firstChildElement(QStringLiteral("URL")).text();
        for (QDomElement p = host.firstChildElement(QStringLiteral("PROTOCOL")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("PROTOCOL")))
            entries << url + QLatin1Char('/') + p.attribute(QStringLiteral("name"));
    }
    return entries;
}

// The table the reader fills from the file; false when it refuses the file.
bool readerTable(const QString &path, TWebDAVHostTable &table)
{
    // There are two ways to be refused: the text is not well-formed XML, or it parses but
    // mergeDocument() rejects its structure. Unlike storedEntries(), this takes the plain bytes,
    // so it does not work on an encrypted file.
    QDomDocument document;
    if (!document.setContent(TestSupport::readFile(path)))
        return false;
    return WebDAVHostTable::mergeDocument(document, table);
}

// Files beside the settings file other than the file itself and its lock.
QStringList besides(const QString &path)
{
    // QDir::Hidden is needed because entryList() otherwise leaves out names that start with a dot,
    // and a temporary file could have such a name. A damaged copy in the same folder would be
    // listed too.
    const QFileInfo info(path);
    QStringList names = QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(info.fileName());
    names.removeAll(info.fileName() + QStringLiteral(".lock"));
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, so moving a declaration changes
// the run order. A slot ending in _data supplies the rows for the slot of the same name, and
// init() runs again before each row. The tests share one redirected home folder and one
// CNetworkSettings instance; the files are cleared between tests, the instance is not.
class tst_WebDavUserSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // First: it forks, which is only safe before any other thread exists.
    void crashWhileWritingKeepsTheOldFile();
    void hostKey_data();
    void hostKey();
    void newFileIsPrivateAndReadable();
    void hostsWrittenInTurnAreAllKept();
    void newResultReplacesTheOldOneOfItsServer();
    void damagedFileLosesNoOtherEntry_data();
    void damagedFileLosesNoOtherEntry();
    void encryptedFileKeepsItsEntries();
    void concurrentWritersKeepEveryEntry();
    void networkSettingsReadTheStoredEntries();
    void lookupByServerUrl_data();
    void lookupByServerUrl();
    void noRangesKeptWithTheResults();

private:
    // Built anew at each call, so it follows the redirected home once initTestCase() has run.
    QString userFile() const
    {
        // Folder and file name are joined without a separator, so the application path has to end
        // in one.
        return QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName();
    }

    // Held by pointer so that the folder is created in initTestCase() and not with the test
    // object, and stays until that object is destroyed.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

// The home is redirected before the path is asked for. If the check fails, Qt Test runs none of
// the test functions, which matters because init() deletes whatever files it finds in that folder.
void tst_WebDavUserSettings::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    QVERIFY(QV2GlobalData()->getUserAppPath().startsWith(m_Dir->path()));
}

void tst_WebDavUserSettings::init()
{
    // Clears settings, lock, damaged copy and leftovers alike, so that no row sees the result of
    // the one before. Subfolders are left alone, and a folder that does not exist yet lists
    // nothing and passes.
    QDir folder(QV2GlobalData()->getUserAppPath());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        QVERIFY(folder.remove(name));
}

// The child process gets a file size limit below what it has to write, so the kernel kills it
// during the write. The parent then compares the file with the bytes saved before the fork and
// lets a normal writer carry on from what is left.
void tst_WebDavUserSettings::crashWhileWritingKeepsTheOldFile()
{
    CWebDAVUserSettingsFile file(userFile());
    QVERIFY(file.store({settingsHost(QStringLiteral("a.example"), QStringLiteral("https"), 201, true),
        settingsHost(QStringLiteral("b.example:8443"), QStringLiteral("https"), 204, false)}));
    const QByteArray before = TestSupport::readFile(userFile());
    QVERIFY(!before.isEmpty());

    // A writer that dies in the middle of its write (the file size limit kills
    // it once the new content passes half the old size).
    QList<QByteArray> many;
    // Forty entries against the two in the old file: the new content is far beyond half the old
    // size, so the child is sure to reach its limit.
    for (int i = 0; i < 40; ++i)
        many << settingsHost(QStringLiteral("c%1.example").arg(i), QStringLiteral("http"), 201, true);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With an
        // old file of 600 bytes, for example, the child could bring a file to 300 bytes and would
        // die on the next write. The limit is set in the child, so the parent can still write.
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = rlim_t(before.size() / 2);
        setrlimit(RLIMIT_FSIZE, &limit);
        CWebDAVUserSettingsFile(userFile()).store(many);
        // Reached only if the store came back without the signal; the parent then sees a normal
        // exit and fails. _exit() skips destructors and exit handlers, which would otherwise run a
        // second time in the copy of the test process.
        _exit(3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Checks the cause of death too, because a child that crashed for another reason, or before it
    // wrote, would leave the old file whole and prove nothing.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, qPrintable(QString::number(status)));

    // The old file is whole. The dead writer's temporary file has no name where
    // the file system offers unnamed ones; elsewhere it is left cut short.
    QCOMPARE(TestSupport::readFile(userFile()), before);
    const QString folder = QFileInfo(userFile()).absolutePath() + QLatin1Char('/');
    // The size limit applied to any file the child wrote, so a leftover larger than half the old
    // size could not have come from it.
    for (const QString &name : besides(userFile()))
        QVERIFY(TestSupport::readFile(folder + name).size() <= before.size() / 2);
    // A leftover of a writer that died before its rename is not read.
    QVERIFY(TestSupport::writeFile(folder + QStringLiteral("WebDAVUserSettings.xml.Qx7a2B"),
        settingsDocumentOf({settingsHost(QStringLiteral("stale.example"), QStringLiteral("http"), 201, true)})
            .left(90)));

    // The next writer takes over the dead one's lock and keeps both old entries.
    QVERIFY(file.store({settingsHost(QStringLiteral("d.example"), QStringLiteral("http"), 201, true)}));
    // The new entry follows the two old ones, and the leftover in the folder has no influence on
    // whether the file counts as complete.
    bool complete = false;
    QCOMPARE(storedEntries(file, &complete),
        QStringList({QStringLiteral("a.example/https"), QStringLiteral("b.example:8443/https"),
            QStringLiteral("d.example/http")}));
    QVERIFY(complete);
    TWebDAVHostTable table;
    QVERIFY(readerTable(userFile(), table));
    QCOMPARE(table.size(), 3);
    // The overwrite flag of one entry and the success code of the other are compared, so values
    // swapped or lost while the old entries were copied would show.
    QVERIFY(table.value(QStringLiteral("a.example")).isUploadOverwriteEnabled(QStringLiteral("https")));
    QCOMPARE(table.value(QStringLiteral("b.example:8443"))
                 .getSuccessResult(QStringLiteral("PUT"), QStringLiteral("https")),
        QList<quint16>({204}));
    // A dead writer is no damage: the settings file itself was read whole, so nothing had to be
    // set aside.
    QVERIFY(!QFile::exists(file.damagedCopyPath()));
    // The leftover is cut at 90 bytes, and its host name ends at byte 81, so the name is in the
    // leftover and would be found here if its content had been taken over.
    QVERIFY(!TestSupport::readFile(userFile()).contains("stale.example"));
}

// A key is the host, followed by the port when that is not the default of the URL's scheme. Path
// and account do not take part.
void tst_WebDavUserSettings::hostKey_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::newRow("no port") << "http://dav.example/a/"
                             << "dav.example";
    QTest::newRow("http default port") << "http://dav.example:80/"
                                       << "dav.example";
    QTest::newRow("https default port") << "https://dav.example:443/"
                                        << "dav.example";
    QTest::newRow("other port") << "http://dav.example:8080/"
                                << "dav.example:8080";
    // The default depends on the scheme: 80 is dropped for http but has to stay for https, where
    // leaving it out would mean 443.
    QTest::newRow("http port on https") << "https://dav.example:80/"
                                        << "dav.example:80";
    QTest::newRow("letter case") << "https://DAV.Example:8443/"
                                 << "dav.example:8443";
    QTest::newRow("user info left out") << "https://u:p@dav.example/"
                                        << "dav.example";
    // The brackets stay in the key, since without them the colon before the port could not be told
    // from those of the address.
    QTest::newRow("ipv6 with port") << "http://[::1]:8080/"
                                    << "[::1]:8080";
}

void tst_WebDavUserSettings::hostKey()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QCOMPARE(CWebDAVUserSettingsFile::hostKey(QUrl(url)), key);
}

void tst_WebDavUserSettings::newFileIsPrivateAndReadable()
{
    // The folder is made when it is missing.
    const QString path = m_Dir->filePath(QStringLiteral("new/folder/WebDAVUserSettings.xml"));
    // This path lies outside the folder that init() clears, and neither of its two folder levels
    // has been made yet.
    CWebDAVUserSettingsFile file(path);
    QVERIFY(file.store({settingsHost(QStringLiteral("a.example"), QStringLiteral("http"), 201, true)}));
    // Octal modes: 0600 lets the owner alone read and write the file, 0700 lets the owner alone
    // enter the folder.
    QCOMPARE(TestSupport::fileMode(path), 0600);
    QCOMPARE(TestSupport::fileMode(QFileInfo(path).absolutePath()), 0700);
    const QByteArray bytes = TestSupport::readFile(path);
    QVERIFY(bytes.startsWith("<?xml version="));
    // The entry was handed over as a single line. The line breaks, and one space of indent per
    // level, show that the writer lays the elements out anew instead of copying the bytes.
    QVERIFY(bytes.contains("\n <HOST>\n  <URL>a.example</URL>"));
    TWebDAVHostTable table;
    QVERIFY(readerTable(path, table));
    QVERIFY(table.value(QStringLiteral("a.example")).isUploadOverwriteEnabled(QStringLiteral("http")));
    // No lock or temporary file stays behind.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList({QStringLiteral("WebDAVUserSettings.xml")}));
}

void tst_WebDavUserSettings::hostsWrittenInTurnAreAllKept()
{
    CWebDAVUserSettingsFile file(userFile());
    QVERIFY(file.store({settingsHost(QStringLiteral("127.0.0.1:8080"), QStringLiteral("http"), 201, true)}));
    QVERIFY(file.store({settingsHost(QStringLiteral("127.0.0.1:8081"), QStringLiteral("http"), 204, false)}));
    // Same host, other scheme: a separate entry of that host.
    QVERIFY(
        file.store({settingsHost(QStringLiteral("127.0.0.1:8080"), QStringLiteral("https"), 200, false)}));
    // The third store appends a second HOST for port 8080 instead of adding a protocol to the
    // first, so the order of the stores is the order in the file.
    QCOMPARE(storedEntries(file),
        QStringList({QStringLiteral("127.0.0.1:8080/http"), QStringLiteral("127.0.0.1:8081/http"),
            QStringLiteral("127.0.0.1:8080/https")}));
    TWebDAVHostTable table;
    QVERIFY(readerTable(userFile(), table));
    // The reader joins both HOST elements of port 8080 under one table key and keeps their
    // protocols apart: http allows overwriting, https does not.
    QVERIFY(table.value(QStringLiteral("127.0.0.1:8080")).isUploadOverwriteEnabled(QStringLiteral("http")));
    QVERIFY(!table.value(QStringLiteral("127.0.0.1:8080")).isUploadOverwriteEnabled(QStringLiteral("https")));
    QCOMPARE(table.value(QStringLiteral("127.0.0.1:8081"))
                 .getSuccessResult(QStringLiteral("PUT"), QStringLiteral("http")),
        QList<quint16>({204}));
}

void tst_WebDavUserSettings::newResultReplacesTheOldOneOfItsServer()
{
    CWebDAVUserSettingsFile file(userFile());
    // One HOST with two protocols, with codes 201 and 202 to tell them apart. Replacing one of
    // them must leave the other in its place within the same HOST.
    const QByteArray both
        = "<HOST><URL>dav.example</URL>"
          "<PROTOCOL name=\"http\"><REQUEST><KEYWORD>PUT</KEYWORD><RESULTSUCCESS>201</RESULTSUCCESS>"
          "</REQUEST></PROTOCOL>"
          "<PROTOCOL name=\"https\"><REQUEST><KEYWORD>PUT</KEYWORD><RESULTSUCCESS>202</RESULTSUCCESS>"
          "</REQUEST></PROTOCOL></HOST>";
    QVERIFY(
        file.store({both, settingsHost(QStringLiteral("other.example"), QStringLiteral("http"), 201, true)}));
    // A new test of dav.example over http replaces only that protocol's entry.
    QVERIFY(file.store({settingsHost(QStringLiteral("dav.example"), QStringLiteral("http"), 204, true)}));
    // The old http entry is gone from the first HOST, where https remains, and the new one stands
    // at the end: a replaced entry moves behind other.example instead of keeping its place.
    QCOMPARE(storedEntries(file),
        QStringList({QStringLiteral("dav.example/https"), QStringLiteral("other.example/http"),
            QStringLiteral("dav.example/http")}));
    TWebDAVHostTable table;
    QVERIFY(readerTable(userFile(), table));
    const CWebDAVSettings dav = table.value(QStringLiteral("dav.example"));
    QCOMPARE(dav.getSuccessResult(QStringLiteral("PUT"), QStringLiteral("http")), QList<quint16>({204}));
    QCOMPARE(dav.getSuccessResult(QStringLiteral("PUT"), QStringLiteral("https")), QList<quint16>({202}));
    // Testing it over https too leaves no empty HOST behind.
    QVERIFY(file.store({settingsHost(QStringLiteral("dav.example"), QStringLiteral("https"), 200, true)}));
    QCOMPARE(storedEntries(file),
        QStringList({QStringLiteral("other.example/http"), QStringLiteral("dav.example/http"),
            QStringLiteral("dav.example/https")}));
    // Storing https takes the last protocol out of the first HOST. The three left are
    // other.example and one for each scheme of dav.example; an emptied HOST would make it four,
    // and storedEntries() would not show it.
    QCOMPARE(TestSupport::readFile(userFile()).count("<HOST>"), 3);
}

// The column "kept" lists what the file holds after one more entry was stored, so it ends with
// that new entry. The column "damaged" tells whether the former content must have been set aside.
void tst_WebDavUserSettings::damagedFileLosesNoOtherEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("damaged");

    const QByteArray a = settingsHost(QStringLiteral("a.example"), QStringLiteral("http"), 201, true);
    const QByteArray b = settingsHost(QStringLiteral("b.example"), QStringLiteral("http"), 201, true);
    const QByteArray whole = settingsDocumentOf({a, b});
    const QString keptA = QStringLiteral("a.example/http");
    const QString keptB = QStringLiteral("b.example/http");
    const QString added = QStringLiteral("new.example/https");

    // The cut falls three characters into the second host name, so the text ends in "<URL>b.e".
    // The first entry is closed and can be saved, the second cannot.
    QTest::newRow("cut inside the second entry")
        << whole.left(whole.indexOf("b.example") + 3) << QStringList({keptA, added}) << true;
    // Both entries are closed and only the end tag of the root is missing. Nothing is lost, yet
    // the file still counts as damaged because it was not read to a proper end.
    QTest::newRow("cut after the last entry")
        << whole.left(whole.indexOf("</EXPECTEDRESULTS>")) << QStringList({keptA, keptB, added}) << true;
    // This document is well-formed, but one HOST has two URL elements. It is skipped by itself,
    // and the good entry behind it is still reached.
    QTest::newRow("an entry the reader refuses")
        << settingsDocumentOf({a, "<HOST><URL>x.example</URL><URL>y.example</URL></HOST>", b})
        << QStringList({keptA, keptB, added}) << true;
    // Reading stops at the end of the first root, so the entry in the second one survives in the
    // damaged copy alone.
    QTest::newRow("two roots") << QByteArray(
        settingsDocumentOf({a}) + "<EXPECTEDRESULTS>" + b + "</EXPECTEDRESULTS>")
                               << QStringList({keptA, added}) << true;
    // Nothing is taken from a file that declares entities, not even a host name that would come
    // from expanding one.
    QTest::newRow("entities declared") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE EXPECTEDRESULTS [<!ENTITY e \"a.example\">]><EXPECTEDRESULTS>"
        "<HOST><URL>&e;</URL></HOST></EXPECTEDRESULTS>")
                                       << QStringList({added}) << true;
    // The depth costs no more than the entry that has it: the neighbours on both sides are kept.
    QTest::newRow("an entry nested 30,000 deep") << settingsDocumentOf({a,
        "<HOST><URL>x.example</URL>" + QByteArray("<e>").repeated(30000) + QByteArray("</e>").repeated(30000)
            + "</HOST>",
        b}) << QStringList({keptA, keptB, added}) << true;
    // The PROTOCOL tag is left open here and closed where the row is built. The names a0, a1 and
    // so on differ, because a repeated attribute name would already make the XML malformed.
    QByteArray flood = "<HOST><URL>x.example</URL><PROTOCOL";
    for (int i = 0; i < 30000; ++i)
        flood += " a" + QByteArray::number(i) + "=\"v\"";
    // Unlike the deeply nested entry, this one costs its neighbours as well: even the good entry
    // before it is not carried over, and the damaged copy is what still holds it.
    QTest::newRow("an entry of 30,000 attributes")
        << settingsDocumentOf({a, flood + "/></HOST>", b}) << QStringList({added}) << true;
    QTest::newRow("declared EBCDIC") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"IBM037\"?>\x4C\x85\x6E\x4C\x61\x85\x6E")
                                     << QStringList({added}) << true;
    QTest::newRow("not XML") << QByteArray("\x01\x02garbage") << QStringList({added}) << true;
    // One byte above the limit, the smallest size that is too large.
    QTest::newRow("too large") << QByteArray(int(CWebDAVUserSettingsFile::cMaxFileSize) + 1, ' ')
                               << QStringList({added}) << true;
    // No entry could be lost from this content or from an empty file, so no copy is expected.
    QTest::newRow("only white space and end tags")
        << QByteArray(" \n</EXPECTEDRESULTS>\n") << QStringList({added}) << false;
    QTest::newRow("empty") << QByteArray() << QStringList({added}) << false;
}

void tst_WebDavUserSettings::damagedFileLosesNoOtherEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, kept);
    QFETCH(bool, damaged);

    // The content is written directly, past the writer, so that the store below is the first to
    // meet the damage. That store has to succeed all the same.
    QVERIFY(TestSupport::writeFile(userFile(), content));
    CWebDAVUserSettingsFile file(userFile());
    QVERIFY(file.store({settingsHost(QStringLiteral("new.example"), QStringLiteral("https"), 201, true)}));
    bool complete = false;
    QCOMPARE(storedEntries(file, &complete), kept);
    // The flag describes the file after the store: it has been written whole again, whatever state
    // it was in before.
    QVERIFY(complete);
    TWebDAVHostTable table;
    QVERIFY(readerTable(userFile(), table));
    // The expected entries all have different hosts, so the table, which has one key per host, is
    // as long as the list: a, b and new.example give 3.
    QCOMPARE(table.size(), kept.size());
    // What was not read whole is kept aside, unchanged and private.
    QCOMPARE(QFile::exists(file.damagedCopyPath()), damaged);
    if (damaged) {
        // Compared byte for byte, so an entry that could not be carried over can still be
        // recovered by hand from the copy.
        QCOMPARE(TestSupport::readFile(file.damagedCopyPath()), content);
        QCOMPARE(TestSupport::fileMode(file.damagedCopyPath()), 0600);
    }
}

// Puts an encrypted settings file in place, then stores through the normal writer, which has to
// decrypt the old entries to keep them. The crypter is declared before the XML writer that points
// to it and so outlives it.
void tst_WebDavUserSettings::encryptedFileKeepsItsEntries()
{
    CStaticDataCrypter crypter(QV2GlobalData()->getQuorvexMasterPassPhrase(), CEncryptionSettings());
    CEncryptedXMLWriter writer(&crypter);
    QXmlStreamReader reader(
        settingsDocumentOf({settingsHost(QStringLiteral("old.example"), QStringLiteral("http"), 201, true)}));
    // Copies the plain document token by token into the encrypting writer. An invalid token is not
    // passed on, and atEnd() turns true after a parse error, so the loop ends in that case too.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::Invalid)
            writer.m_XmlStreamWriter.writeCurrentToken(reader);
    }
    QVERIFY(writer.writeFileEncrypted(userFile()));
    // Makes sure the file really is unreadable as plain text; otherwise the test could pass
    // without any decryption.
    QVERIFY(!TestSupport::readFile(userFile()).contains("old.example"));

    CWebDAVUserSettingsFile file(userFile());
    QVERIFY(file.store({settingsHost(QStringLiteral("new.example"), QStringLiteral("http"), 201, true)}));
    QCOMPARE(storedEntries(file),
        QStringList({QStringLiteral("old.example/http"), QStringLiteral("new.example/http")}));
    // An encrypted file that can be read counts as whole, so no copy is set aside.
    QVERIFY(!QFile::exists(file.damagedCopyPath()));
}

void tst_WebDavUserSettings::concurrentWritersKeepEveryEntry()
{
    // Four threads with eight stores each make 32 entries. A writer that read the file before
    // another one replaced it, and wrote afterwards, would drop an entry, and the count below
    // would fall short.
    const int cWriters = 4;
    const int cEach = 8;
    QList<QThread *> threads;
    QAtomicInt failures(0);
    for (int w = 0; w < cWriters; ++w) {
        // The thread number is captured by value because the loop goes on changing it, the counter
        // by reference because the threads share it. Failures are counted, not asserted, since a
        // QVERIFY here would only return from the lambda.
        threads << QThread::create([this, w, &failures]() {
            for (int i = 0; i < cEach; ++i) {
                // A new object for each store, so the writers share no member state and have to
                // coordinate through the file system.
                CWebDAVUserSettingsFile file(userFile());
                if (!file.store({settingsHost(
                        QStringLiteral("w%1-%2.example").arg(w).arg(i), QStringLiteral("http"), 201, true)}))
                    failures.ref();
            }
        });
    }
    for (QThread *t : qAsConst(threads))
        t->start();
    for (QThread *t : qAsConst(threads)) {
        // A QThread must have finished before it is deleted; destroying a running one aborts the
        // program.
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(failures.loadAcquire(), 0);
    bool complete = false;
    const QStringList entries = storedEntries(CWebDAVUserSettingsFile(userFile()), &complete);
    QVERIFY(complete);
    QCOMPARE(entries.size(), cWriters * cEach);
    for (int w = 0; w < cWriters; ++w) {
        // Each writer's entries in the order it wrote them.
        QStringList own;
        // How the writers interleave is left open, but within one writer the order is fixed,
        // because its next store starts after the last one has returned. The hyphen ends the
        // thread number in the prefix.
        for (const QString &e : entries) {
            if (e.startsWith(QStringLiteral("w%1-").arg(w)))
                own << e;
        }
        QStringList expected;
        for (int i = 0; i < cEach; ++i)
            expected << QStringLiteral("w%1-%2.example/http").arg(w).arg(i);
        QCOMPARE(own, expected);
    }
}

void tst_WebDavUserSettings::networkSettingsReadTheStoredEntries()
{
    CWebDAVUserSettingsFile file(userFile());
    QVERIFY(file.store({settingsHost(QStringLiteral("127.0.0.1:8080"), QStringLiteral("http"), 201, true)}));
    QVERIFY(file.store({settingsHost(QStringLiteral("127.0.0.1:8081"), QStringLiteral("http"), 204, false)}));
    CNetworkSettings *network = CNetworkSettings::instance();
    // The instance outlives a single test and may hold entries from an earlier one, so the new
    // file has to be loaded explicitly.
    QVERIFY(network->reloadUserSettings());
    QVERIFY(network->isInUserWhiteList(QStringLiteral("127.0.0.1:8080"), QStringLiteral("http")));
    QVERIFY(network->isInUserWhiteList(QStringLiteral("127.0.0.1:8081"), QStringLiteral("http")));
    // Host and port match a stored entry but the scheme does not, so the server does not count as
    // tested.
    QVERIFY(!network->isInUserWhiteList(QStringLiteral("127.0.0.1:8081"), QStringLiteral("https")));
    QVERIFY(network->isUploadOverwriteEnabled(QStringLiteral("127.0.0.1:8080"), QStringLiteral("http")));
    QVERIFY(!network->isUploadOverwriteEnabled(QStringLiteral("127.0.0.1:8081"), QStringLiteral("http")));
    QCOMPARE(network->getSuccessResult(
                 QStringLiteral("127.0.0.1:8081"), QStringLiteral("PUT"), QStringLiteral("http")),
        QList<quint16>({204}));
}

// Each row is one server URL and what the settings should say about it, against the same five
// entries that the test stores. The expected lock models are cast to int because a value must have
// exactly the type of its column.
void tst_WebDavUserSettings::lookupByServerUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("lockModel");
    const int unknown = CWebDAVSettings::eLockModelUnknown;
    QTest::newRow("default port") << "http://dav.example/space/" << true << true
                                  << int(CWebDAVSettings::eLockNull);
    // Must find the same entry as the row without a port, since 80 is left out of the key for
    // http.
    QTest::newRow("default port named")
        << "http://dav.example:80/space/" << true << true << int(CWebDAVSettings::eLockNull);
    QTest::newRow("own port") << "http://dav.example:8080/space/" << true << false
                              << int(CWebDAVSettings::eLockCreates);
    QTest::newRow("own port, letter case and account")
        << "http://u:p@DAV.Example:8080/" << true << false << int(CWebDAVSettings::eLockCreates);
    QTest::newRow("another port, not tested") << "http://dav.example:8081/" << false << false << unknown;
    QTest::newRow("https default port")
        << "https://dav.example:443/" << true << true << int(CWebDAVSettings::eNoLocks);
    // The key dav.example:8080 is in the file, but for http. A match on the key alone would
    // wrongly report this server as tested.
    QTest::newRow("tested port, other scheme") << "https://dav.example:8080/" << false << false << unknown;
    QTest::newRow("ipv6 with port") << "http://[::1]:8080/s/" << true << true
                                    << int(CWebDAVSettings::eLockCreates);
    // The server is known and its flag counts, but its entry has no LOCKMODEL, so the model stays
    // unknown instead of falling back to one of the others.
    QTest::newRow("no model written") << "http://old.example:8080/" << true << true << unknown;
}

void tst_WebDavUserSettings::lookupByServerUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, known);
    QFETCH(bool, overwrite);
    QFETCH(int, lockModel);
    // Entries as the compatibility test files them: the key of its URL, the scheme as protocol.
    auto host = [](const QString &key, const QString &protocol, bool overwrite, const QString &model) {
        QByteArray xml = settingsHost(key, protocol, 201, overwrite);
        // An empty model leaves the element out altogether, which stands for an entry without that
        // information.
        if (!model.isEmpty())
            xml.replace("</PROTOCOL>", "<LOCKMODEL>" + model.toUtf8() + "</LOCKMODEL></PROTOCOL>");
        return xml;
    };
    const QString http = QStringLiteral("http");
    const QString https = QStringLiteral("https");
    auto keyOf
        = [](const char *url) { return CWebDAVUserSettingsFile::hostKey(QUrl(QString::fromLatin1(url))); };
    // The http and https entries of dav.example both get the key "dav.example", as each uses its
    // default port. They differ in protocol and in lock model, so a lookup that ignores the scheme
    // would return the wrong model.
    const QList<QByteArray> entries
        = {host(keyOf("http://dav.example/"), http, true, QStringLiteral("LOCKNULL")),
            host(keyOf("http://dav.example:8080/"), http, false, QStringLiteral("CREATES")),
            host(keyOf("https://dav.example/"), https, true, QStringLiteral("NONE")),
            host(keyOf("http://[::1]:8080/"), http, true, QStringLiteral("CREATES")),
            host(QStringLiteral("old.example:8080"), http, true, QString())};
    CWebDAVUserSettingsFile file(userFile());
    QVERIFY(file.store(entries));
    CNetworkSettings *network = CNetworkSettings::instance();
    QVERIFY(network->reloadUserSettings());
    const QUrl server(url);
    QCOMPARE(network->isInUserWhiteList(server), known);
    QCOMPARE(network->isUploadOverwriteEnabled(server), overwrite);
    QCOMPARE(int(network->lockModel(server)), lockModel);
    // All five entries were written with 201, so a known server gives that code, and an unknown
    // one gives an empty list instead of a default.
    QCOMPARE(network->getSuccessResult(server, QStringLiteral("PUT")),
        known ? QList<quint16>({201}) : QList<quint16>());
    // The shipped table knows none of them.
    QVERIFY(!network->isInOfficialWhiteList(server));

    // Two models for one server and scheme: the file is refused.
    TWebDAVHostTable table;
    QByteArray doubled = settingsHost(QStringLiteral("x.example"), http, 201, true);
    doubled.replace("</PROTOCOL>", "<LOCKMODEL>NONE</LOCKMODEL><LOCKMODEL>NONE</LOCKMODEL></PROTOCOL>");
    QDomDocument twice;
    // The text has to parse, so that the refusal below comes from the doubled element and not from
    // malformed XML.
    QVERIFY(twice.setContent(settingsDocumentOf({doubled})));
    QVERIFY(!WebDAVHostTable::mergeDocument(twice, table));
    // A refused document leaves nothing behind in the table, not even the parts read before the
    // error.
    QVERIFY(table.isEmpty());
}

// Follows one fact, that a depot does not take ranged writes, from memory into the file, through a
// later test result and into a new CNetworkSettings instance. One server already has a test
// result, the other has none.
void tst_WebDavUserSettings::noRangesKeptWithTheResults()
{
    const QString http = QStringLiteral("http");
    CWebDAVUserSettingsFile file(userFile());
    QByteArray tested = settingsHost(QStringLiteral("127.0.0.1:8080"), http, 201, true);
    tested.replace("</PROTOCOL>", "<LOCKMODEL>CREATES</LOCKMODEL></PROTOCOL>");
    QVERIFY(file.store({tested}));
    // As at a start: read from the file alone.
    delete CNetworkSettings::instance();
    // The pointer must be fetched again after the delete, since the old one no longer points to a
    // live object.
    CNetworkSettings *network = CNetworkSettings::instance();
    const QUrl testedServer(QStringLiteral("http://127.0.0.1:8080/space/"));
    const QUrl untested(QStringLiteral("http://u:p@127.0.0.1:9090/"));
    // Without any record the answer is yes, for a tested server and an unknown one alike.
    QVERIFY(network->takesRangedWrites(testedServer));
    QVERIFY(network->takesRangedWrites(untested));

    // Told once; the same server on another port or scheme is another depot.
    QVERIFY(network->noteNoRangedWrites(testedServer));
    QVERIFY(!network->noteNoRangedWrites(QUrl(QStringLiteral("http://127.0.0.1:8080/other/"))));
    QVERIFY(network->noteNoRangedWrites(untested));
    QVERIFY(!network->takesRangedWrites(testedServer));
    QVERIFY(!network->takesRangedWrites(untested));
    QVERIFY(network->takesRangedWrites(QUrl(QStringLiteral("https://127.0.0.1:8080/"))));
    QVERIFY(network->takesRangedWrites(QUrl(QStringLiteral("http://127.0.0.1:8081/"))));

    // In the tested server's entry, whose results stay; the other one gets an entry of its own,
    // which names no tested server; no credentials in the file.
    QCOMPARE(storedEntries(file),
        QStringList({QStringLiteral("127.0.0.1:8080/http"), QStringLiteral("127.0.0.1:9090/http")}));
    // The URL of the untested server carried an account, so this would fail if the URL were stored
    // as it was given.
    QVERIFY(!TestSupport::readFile(userFile()).contains("u:p"));
    TWebDAVHostTable table;
    TWebDAVRangeTable ranges;
    QDomDocument document;
    QVERIFY(document.setContent(TestSupport::readFile(userFile())));
    QVERIFY(WebDAVHostTable::mergeDocument(document, table, &ranges));
    // The entry for port 9090 holds no test result, so it appears in the range table but not among
    // the hosts.
    QCOMPARE(table.keys(), QStringList {QStringLiteral("127.0.0.1:8080")});
    QCOMPARE(table.value(QStringLiteral("127.0.0.1:8080")).getSuccessResult(QStringLiteral("PUT"), http),
        QList<quint16>({201}));
    QCOMPARE(int(table.value(QStringLiteral("127.0.0.1:8080")).lockModel(http)),
        int(CWebDAVSettings::eLockCreates));
    // The default of true makes a missing key fail the comparison. Here the key includes the
    // scheme, unlike in the host table, so http and https of one address are separate.
    QCOMPARE(ranges.value(QStringLiteral("http://127.0.0.1:8080"), true), false);
    QCOMPARE(ranges.value(QStringLiteral("http://127.0.0.1:9090"), true), false);
    QVERIFY(!network->isInUserWhiteList(untested));

    // A new result of the compatibility test for that server keeps what the depot showed.
    QVERIFY(file.store({settingsHost(QStringLiteral("127.0.0.1:8080"), http, 204, false)}));
    // Neither new entry says anything about ranges, so the store has to carry the old fact over
    // while replacing the rest. For port 9090 this is the first real result, which puts it on the
    // user's list from now on.
    QVERIFY(file.store({settingsHost(QStringLiteral("127.0.0.1:9090"), http, 201, true)}));
    delete CNetworkSettings::instance();
    network = CNetworkSettings::instance();
    QVERIFY(!network->takesRangedWrites(testedServer));
    QVERIFY(!network->takesRangedWrites(untested));
    QVERIFY(network->isInUserWhiteList(untested));
    // The code changed from 201 to 204, so the result really was replaced, and the ranges fact was
    // not kept by ignoring the new entry.
    QCOMPARE(network->getSuccessResult(testedServer, QStringLiteral("PUT")), QList<quint16>({204}));
    QVERIFY(network->takesRangedWrites(QUrl(QStringLiteral("http://127.0.0.1:8081/"))));

    // Told twice in one entry: the file is refused like any other doubled element.
    QByteArray doubled = settingsHost(QStringLiteral("x.example"), http, 201, true);
    doubled.replace(
        "</PROTOCOL>", "<RANGEDWRITES>FALSE</RANGEDWRITES><RANGEDWRITES>FALSE</RANGEDWRITES></PROTOCOL>");
    QDomDocument twice;
    QVERIFY(twice.setContent(settingsDocumentOf({doubled})));
    TWebDAVHostTable none;
    TWebDAVRangeTable noRanges;
    QVERIFY(!WebDAVHostTable::mergeDocument(twice, none, &noRanges));
    // Both tables stay empty, so a refused document does not leave half of its facts in one of
    // them.
    QVERIFY(none.isEmpty() && noRanges.isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The generated moc code is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_WebDavUserSettings)
#include "tst_webdavusersettings.moc"
