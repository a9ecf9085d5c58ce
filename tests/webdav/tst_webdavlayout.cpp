// The WebDAV depot layout: blob and log paths, slot numbering, the next free
// slot, and listings in the forms servers write them (and hostile ones).
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"

#include <QtTest>

namespace {

// Builds a multistatus answer with one response element for each href, in the order given. The
// hrefs go in unescaped, so a caller passes text that is already valid inside XML. The prefix is
// spelled out as D: throughout, which the "other prefix" row of listingForms_data relies on when
// it rewrites the finished body by text replacement.
QByteArray listing(const QList<QByteArray> &hrefs)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">";
    for (const QByteArray &href : hrefs)
        body += "<D:response><D:href>" + href
            + "</D:href><D:propstat><D:prop><D:displayname>x</D:displayname>"
              "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    return body + "</D:multistatus>";
}

// Keeps the order of the list, so a comparison against the result checks the order of the entries
// as well as their names.
QStringList names(const QList<CPath> &list)
{
    QStringList result;
    for (const CPath &p : list)
        result << p.toString();
    return result;
}

// A sound answer made hostile: a deep nest or an attribute flood right inside its root element, or
// an encoding declaration the bound refuses (a reader would follow it).
QByteArray outOfBounds(QByteArray body, const QString &form)
{
    // The declaration has to go first: an XML declaration may stand only at the very start of a
    // document, and the search for the first '>' below would otherwise stop at its end instead of
    // at the end of the root's start tag.
    if (body.startsWith("<?xml"))
        body = body.mid(body.indexOf("?>") + 2).trimmed();
    // The elements stay exactly as they were and only the declaration differs, so a refusal of
    // this form can come from the declared encoding alone.
    if (form == QLatin1String("encoding"))
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body;
    QByteArray hostile;
    if (form == QLatin1String("deep nesting")) {
        // Forty opening tags followed by forty closing ones keep the body well formed. The depth
        // is the only thing wrong with it, not a missing end tag.
        hostile = QByteArray("<x>").repeated(40) + QByteArray("</x>").repeated(40);
    } else {
        hostile = "<x";
        // The attributes are named a0 to a99. They must differ, because a repeated attribute name
        // is malformed XML and would be refused for that reason instead of for the number of
        // attributes.
        for (int i = 0; i < 100; ++i)
            hostile += " a" + QByteArray::number(i) + "=\"\"";
        hostile += "/>";
    }
    // The first '>' closes the root's start tag, so the hostile part lands before the first
    // response and a reader meets it before any useful entry.
    const int rootEnd = body.indexOf('>') + 1;
    return body.left(rootEnd) + hostile + body.mid(rootEnd);
}

// Each reader of a server's answer on the sound answer and on its hostile form: whether it took
// the answer.
bool readsAnswer(const QString &reader, const QByteArray &body)
{
    // The reader names are plain strings that must match those in answersOutOfBounds_data. A name
    // that matches none of the branches falls through to the lock token reader at the end. Each
    // branch also checks the value read, so a reader that returns true without finding the right
    // content counts as not having taken the answer.
    if (reader == QLatin1String("listing")) {
        QList<CPath> list;
        // The folder differs from the one in the slot listing branch because this body comes from
        // listing() with hrefs under /dav/s/, while the other bodies use /s/.
        return parseListDirContent(body, CPath(QStringLiteral("/dav/s/log/0L/")), list)
            && names(list) == QStringList {"7M"};
    }
    if (reader == QLatin1String("slot listing")) {
        QMap<quint32, CWebDAVSlotEntry> entries;
        return parseSlotListing(body, CPath(QStringLiteral("/s/log/0L/")), entries)
            && entries.keys() == QList<quint32> {1};
    }
    if (reader == QLatin1String("slot state")) {
        // Starts at a value other than the expected 5, so a reader that reports success but leaves
        // the length alone does not pass.
        qint64 length = 0;
        QByteArray token;
        return parseSlotState(body, length, token) && length == 5;
    }
    if (reader == QLatin1String("content length")) {
        qint64 length = 0;
        return readPropfindContentLength(body, length) && length == 5;
    }
    // "me" is the text of the owner element in the sound body. The lock is picked by that owner
    // and its token is returned.
    QByteArray token;
    return findOwnLockToken(body, "me", token) && token == "opaquelocktoken:abc-1";
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without the ending, which then runs once for each row. The column
// names and types given to addColumn must agree with those in QFETCH, since they are matched only
// at run time.
class tst_WebDavLayout : public QObject
{
    Q_OBJECT

private slots:
    void blobPaths_data();
    void blobPaths();
    void blobPartPaths_data();
    void blobPartPaths();
    void newBlobPartNames();
    void logPositions_data();
    void logPositions();
    void positionToInt_data();
    void positionToInt();
    void nextFreeSlot_data();
    void nextFreeSlot();
    void listingForms_data();
    void listingForms();
    void hostileListings_data();
    void hostileListings();
    void contentLength_data();
    void contentLength();
    void messageNumber();
    void slotListing();
    void slotState_data();
    void slotState();
    void answersOutOfBounds_data();
    void answersOutOfBounds();
};

void tst_WebDavLayout::blobPaths_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("blob");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QString>("folder");
    // The folder name is taken from the characters at index 16 to 18 of the id, here "GHI", so an
    // id needs at least 19 characters to have one.
    const QString g = QStringLiteral("0123456789ABCDEFGHIJ_3");
    QTest::newRow("version") << g << "data/GHI/" + g << "data/GHI/" + g + "_part"
                             << "data/GHI/" + g + ".part"
                             << "data/GHI/";
    // Eighteen characters end at index 17, one short of the three that make the folder name.
    QTest::newRow("too short") << QStringLiteral("0123456789ABCDEFGH") << QString() << QString() << QString()
                               << QString();
    // Here the folder characters would be "/..", which would lead the path out of the data folder.
    QTest::newRow("separator") << QStringLiteral("0123456789ABCDEF/../../x") << QString() << QString()
                               << QString() << QString();
    QTest::newRow("dot dot") << QStringLiteral("0123456789ABCDEF...") << QString() << QString() << QString()
                             << QString();
    // Letters only, so nothing but the length of 65 can be the reason for the refusal.
    QTest::newRow("too long") << QString(65, QLatin1Char('A')) << QString() << QString() << QString()
                              << QString();
}

void tst_WebDavLayout::blobPaths()
{
    QFETCH(QString, id);
    QFETCH(QString, blob);
    QFETCH(QString, temp);
    QFETCH(QString, failed);
    QFETCH(QString, folder);
    // An empty expected path marks an id that must be refused. The expectation has to be set
    // before the call that logs, and the test fails if the warning never comes.
    if (blob.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not usable")));
    QCOMPARE(CWebDAVLayout::blobPath(id).toString(), blob);
    // Each ignoreMessage covers a single message, so a refused id is tried with blobPath only.
    if (blob.isEmpty())
        return;
    QCOMPARE(CWebDAVLayout::blobTempPath(id).toString(), temp);
    QCOMPARE(CWebDAVLayout::blobFailedMovePath(id).toString(), failed);
    QCOMPARE(CWebDAVLayout::blobFolder(id).toString(), folder);
}

void tst_WebDavLayout::blobPartPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // Thirty-two upper case hex digits. The refused rows below each depart from this form in one
    // respect where possible, so that each rule is tested on its own.
    const QString hex = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    QTest::newRow("part") << hex + "_part"
                          << "parts/" + hex + "_part";
    QTest::newRow("no suffix") << hex << QString();
    QTest::newRow("lower case") << hex.toLower() + "_part" << QString();
    QTest::newRow("one digit short") << hex.left(31) + "_part" << QString();
    QTest::newRow("one digit more") << hex + "0_part" << QString();
    QTest::newRow("a global id") << QStringLiteral("0123456789ABCDEFGHIJ_3_part") << QString();
    // "../" and 29 digits make 32 characters again, so the length is right and only the characters
    // can give the name away.
    QTest::newRow("separator") << QStringLiteral("../") + hex.left(29) + "_part" << QString();
    QTest::newRow("suffix then more") << hex + "_part/x" << QString();
    // A regular expression that ends in $ also matches before a final line break, so this name
    // checks that the whole string is matched.
    QTest::newRow("line break") << hex + "_part\n" << QString();
    QTest::newRow("empty") << QString() << QString();
}

// A part is named on its own, never after a global id, in a folder no blob lies in.
void tst_WebDavLayout::blobPartPaths()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    // The same column serves both checks: a name is usable exactly when the row gives a path for
    // it.
    QCOMPARE(CWebDAVLayout::isUsableBlobPartName(name), !path.isEmpty());
    // A bad part name is logged as critical, while a bad blob id is logged as a warning. The type
    // is part of the match, so the two are not interchangeable.
    if (path.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not usable")));
    QCOMPARE(CWebDAVLayout::blobPartPath(name).toString(), path);
    QCOMPARE(CWebDAVLayout::blobPartFolder().toString(), QStringLiteral("parts/"));
    // Checked apart from the text, because the path object must also know itself as a folder.
    QVERIFY(CWebDAVLayout::blobPartFolder().isDir());
}

void tst_WebDavLayout::newBlobPartNames()
{
    // A set drops duplicates, so a size of 100 after 100 insertions shows that no name came twice.
    QSet<QString> names;
    for (int i = 0; i < 100; ++i) {
        const QString name = CWebDAVLayout::newBlobPartName();
        QVERIFY2(CWebDAVLayout::isUsableBlobPartName(name), qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(names.size(), 100);
}

// The page is the position divided by the page size and the slot is the remainder. Position 250
// with 100 slots to a page gives page 2 and slot 50, hence log/2L/50M. Both numbers count from 0,
// so position 99 is still on page 0 and position 200 opens page 2.
void tst_WebDavLayout::logPositions_data()
{
    QTest::addColumn<quint64>("position");
    QTest::addColumn<uint>("pageSize");
    QTest::addColumn<QString>("path");
    QTest::newRow("start") << quint64(0) << 100u << "log/0L/0M";
    QTest::newRow("250") << quint64(250) << 100u << "log/2L/50M";
    QTest::newRow("200") << quint64(200) << 100u << "log/2L/0M";
    QTest::newRow("last of page") << quint64(99) << 100u << "log/0L/99M";
    QTest::newRow("page size 4") << quint64(7) << 4u << "log/1L/3M";
}

void tst_WebDavLayout::logPositions()
{
    QFETCH(quint64, position);
    QFETCH(uint, pageSize);
    QFETCH(QString, path);
    QCOMPARE(CWebDAVLayout::logMessagePath(position, pageSize).toString(), path);
    // Checks the way back as well: page 2 and slot 50 give 2 * 100 + 50 = 250.
    const QPair<quint32, quint32> ps = CWebDAVLayout::pageAndSlot(position, pageSize);
    QCOMPARE(CWebDAVLayout::positionOf(ps.first, ps.second, pageSize), position);
    const QString temp
        = CWebDAVLayout::logTempPath(position, pageSize, QStringLiteral("ABCDEF0123")).toString();
    // The temporary message lies in the same page folder as its final slot and differs in the last
    // name only: log/2L/50M becomes log/2L/ABCDEF0123M.
    QCOMPARE(temp, path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("ABCDEF0123M"));
}

void tst_WebDavLayout::positionToInt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("slot") << "12M" << 12u << true;
    QTest::newRow("page") << "3L" << 3u << true;
    // The first run of digits counts and the later one is ignored, so the result is 12 and not 34
    // or 1234. A temporary name can therefore yield a number too; success here does not prove that
    // the name is a slot.
    QTest::newRow("temp") << "AB12CD34M" << 12u << true;
    QTest::newRow("no digits") << "ABCM" << 0u << false;
    // 99999999999 does not fit into 32 bits. It is reported as a failure with the value 0, not cut
    // down to some other slot number.
    QTest::newRow("too large") << "99999999999M" << 0u << false;
}

void tst_WebDavLayout::positionToInt()
{
    QFETCH(QString, name);
    QFETCH(uint, value);
    QFETCH(bool, ok);
    // Starts as the opposite of the expected result, so the function has to set it in both cases.
    bool parsed = !ok;
    QCOMPARE(logOrMessagePosToInt(name, parsed), value);
    QCOMPARE(parsed, ok);
}

// The result is the lowest number that is not below the start and not in the list. The start
// itself is returned if it is free, as with 9 and an empty list.
void tst_WebDavLayout::nextFreeSlot_data()
{
    QTest::addColumn<QList<uint>>("numbers");
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("free");
    QTest::newRow("gap from 0") << QList<uint> {0, 1, 2, 4} << 0u << 3u;
    QTest::newRow("at gap") << QList<uint> {0, 1, 2, 4} << 3u << 3u;
    // The gap at 3 lies below the start and is passed over: 4 is taken, so 5 is the answer.
    QTest::newRow("after gap") << QList<uint> {0, 1, 2, 4} << 4u << 5u;
    // The second 5 must not end the count early: 5 and 6 are taken, which leaves 7.
    QTest::newRow("doubled") << QList<uint> {5, 5, 6} << 5u << 7u;
    QTest::newRow("unsorted") << QList<uint> {2, 0, 1} << 0u << 3u;
    QTest::newRow("empty") << QList<uint> {} << 9u << 9u;
    // The function is not told the page size, so a full page yields 4, one past its last slot. A
    // caller has to compare the result with the page size before using it.
    QTest::newRow("full page of 4") << QList<uint> {0, 1, 2, 3} << 2u << 4u;
}

void tst_WebDavLayout::nextFreeSlot()
{
    QFETCH(QList<uint>, numbers);
    QFETCH(uint, start);
    QFETCH(uint, free);
    QCOMPARE(getNextFreeSlot(numbers, start), free);
}

void tst_WebDavLayout::listingForms_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<uint>>("numbers");
    // The entry for the folder itself is left out of the result, and the remaining names are
    // relative to the folder.
    QTest::newRow("absolute paths") << listing({"/dav/s/log/0L/", "/dav/s/log/0L/0M", "/dav/s/log/0L/1M"})
                                    << QStringList {"0M", "1M"} << QList<uint> {0, 1};
    QTest::newRow("full urls") << listing({"http://h:8080/dav/s/log/0L/", "http://h:8080/dav/s/log/0L/5M"})
                               << QStringList {"5M"} << QList<uint> {5};
    // %35 is the digit 5. The href has to be decoded before its name is compared or parsed.
    QTest::newRow("percent encoded") << listing({"/dav/s/log/0L/", "/dav/s/log/0L/%35M"})
                                     << QStringList {"5M"} << QList<uint> {5};
    // The listing keeps temporary messages and folders, the latter with their slash, but only 2M
    // counts as a slot. Unlike logOrMessagePosToInt, extractIntsFromLogNames does not take 12 from
    // ABC12M.
    QTest::newRow("temp and folders")
        << listing({"/dav/s/log/0L/", "/dav/s/log/0L/ABC12M", "/dav/s/log/0L/sub/", "/dav/s/log/0L/2M"})
        << QStringList {"ABC12M", "sub/", "2M"} << QList<uint> {2};
    // The folder's own entry missing: the first entry is not taken for the folder.
    QTest::newRow("no own entry") << listing({"/dav/s/log/0L/3M", "/dav/s/log/0L/4M"})
                                  << QStringList {"3M", "4M"} << QList<uint> {3, 4};
    // The prefix is the server's choice and only the namespace counts. Both replacements are
    // needed, since the declaration reads "xmlns:D=" and holds no "D:".
    QTest::newRow("other prefix") << listing({"/dav/s/log/0L/", "/dav/s/log/0L/2M"})
                                         .replace("D:", "lp1:")
                                         .replace("xmlns:D=", "xmlns:lp1=")
                                  << QStringList {"2M"} << QList<uint> {2};
}

void tst_WebDavLayout::listingForms()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, entries);
    QFETCH(QList<uint>, numbers);
    QList<CPath> list;
    QVERIFY(parseListDirContent(body, CPath(QStringLiteral("/dav/s/log/0L/")), list));
    QCOMPARE(names(list), entries);
    QCOMPARE(extractIntsFromLogNames(list), numbers);
}

void tst_WebDavLayout::hostileListings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QStringList>("entries");
    // Foreign entries are dropped one by one and do not fail the answer as a whole. The last one
    // does lie below the folder but a level deeper, so a check of the leading path alone would let
    // it in.
    QTest::newRow("outside folder") << listing(
        {"/dav/s/log/0L/", "/dav/s/log/1L/7M", "/etc/passwd", "/dav/s/log/0L/a/8M"})
                                    << true << QStringList {};
    // Resolved, this path would lead back into the folder, yet it is dropped all the same.
    QTest::newRow("dot dot") << listing({"/dav/s/log/0L/", "/dav/s/log/0L/../0L/9M"}) << true
                             << QStringList {};
    QTest::newRow("other scheme") << listing(
        {"/dav/s/log/0L/", "file:///dav/s/log/0L/6M", "opaquelocktoken:1-2"})
                                  << true << QStringList {};
    // Only the href that belongs to the response names an entry. The one inside locktoken looks
    // like a valid slot path, so collecting every href would add 5M.
    QTest::newRow("lock discovery href")
        << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/s/log/0L/4M"
                      "</D:href><D:propstat><D:prop><D:lockdiscovery><D:activelock>"
                      "<D:locktoken><D:href>/dav/s/log/0L/5M</D:href></D:locktoken>"
                      "</D:activelock></D:lockdiscovery></D:prop></D:propstat>"
                      "</D:response></D:multistatus>")
        << true << QStringList {"4M"};
    // Expanded, the entity would give a valid slot path inside the folder. The document type is
    // reason enough to refuse the whole answer.
    QByteArray entities = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"/dav/s/log/0L/1M\">]>"
                          "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&a;</D:href></D:response>"
                          "</D:multistatus>";
    QTest::newRow("entities") << entities << false << QStringList {};
    QTest::newRow("malformed") << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response>") << false
                               << QStringList {};
}

void tst_WebDavLayout::hostileListings()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, parses);
    QFETCH(QStringList, entries);
    // A refusal can be logged in one of several wordings, depending on the stage that stops the
    // answer, so the pattern accepts each of them.
    if (!parses)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("document type|error!|WebDAV answer refused")));
    QList<CPath> list;
    QCOMPARE(parseListDirContent(body, CPath(QStringLiteral("/dav/s/log/0L/")), list), parses);
    // Compared after a failed parse too: a refused answer must leave no entries behind.
    QCOMPARE(names(list), entries);
}

void tst_WebDavLayout::contentLength_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qint64>("length");
    QTest::newRow("apache") << QByteArray(
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response>"
        "<D:href>/a</D:href><D:propstat><D:prop><D:getcontentlength>1234"
        "</D:getcontentlength></D:prop></D:propstat></D:response></D:multistatus>")
                            << true << qint64(1234);
    QTest::newRow("other prefix") << QByteArray(
        "<x:multistatus xmlns:x=\"DAV:\"><x:response><x:propstat><x:prop>"
        "<x:getcontentlength>7</x:getcontentlength></x:prop></x:propstat>"
        "</x:response></x:multistatus>")
                                  << true << qint64(7);
    // The property is missing, which is reported through the return value. The length stays 0, so
    // a caller must look at the result to tell this from an empty file.
    QTest::newRow("none") << QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:propstat><D:prop/>"
                                        "</D:propstat></D:response></D:multistatus>")
                          << false << qint64(0);
    // A negative number is treated like a missing length and is not handed on.
    QTest::newRow("negative") << QByteArray(
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:propstat><D:prop>"
        "<D:getcontentlength>-5</D:getcontentlength></D:prop></D:propstat>"
        "</D:response></D:multistatus>")
                              << false << qint64(0);
}

void tst_WebDavLayout::contentLength()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, found);
    QFETCH(qint64, length);
    qint64 value = 0;
    QCOMPARE(readPropfindContentLength(body, value), found);
    QCOMPARE(value, length);
}

void tst_WebDavLayout::messageNumber()
{
    QCOMPARE(
        getLogMessageNumber(CTransferUrl2(QStringLiteral("dav://u:p@h/s/log/3L/17M"))), qMakePair(3u, 17u));
    // Names without digits give page 0 and slot 0, the same pair as the very first message. Only
    // the logged error tells the two apart.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("logPageOk && logMessageOk")));
    QCOMPARE(
        getLogMessageNumber(CTransferUrl2(QStringLiteral("dav://u:p@h/s/log/xL/yM"))), qMakePair(0u, 0u));
}

void tst_WebDavLayout::slotListing()
{
    // Slots with and without a length and a time; a temporary message, a folder, a slot of
    // another folder and a name in another spelling are no slots of this page.
    const QByteArray body
        = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
          "<D:response><D:href>/s/log/0L/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
          "</D:resourcetype></D:prop></D:propstat></D:response>"
          "<D:response><D:href>/s/log/0L/0M</D:href><D:propstat><D:prop><D:getcontentlength>0</"
          "D:getcontentlength>"
          "</D:prop></D:propstat></D:response>"
          "<D:response><D:href>http://h/s/log/0L/1M</D:href><D:propstat><D:prop><D:getcontentlength>12"
          "</D:getcontentlength><D:getlastmodified>Sun, 27 Dec 2026 22:46:42 GMT</D:getlastmodified></D:prop>"
          "</D:propstat></D:response>"
          "<D:response><D:href>/s/log/0L/%32M</D:href><D:propstat><D:prop/></D:propstat></D:response>"
          "<D:response><D:href>/s/log/0L/PKG0001M</D:href><D:propstat><D:prop><D:getcontentlength>9"
          "</D:getcontentlength></D:prop></D:propstat></D:response>"
          "<D:response><D:href>/s/log/0L/3M/</D:href></D:response>"
          "<D:response><D:href>/s/log/1L/4M</D:href></D:response>"
          "<D:response><D:href>/s/log/0L/05M</D:href></D:response>"
          "</D:multistatus>";
    QMap<quint32, CWebDAVSlotEntry> listing;
    // The last argument is the host of the full url that slot 1 is listed under; the other hrefs
    // are bare paths.
    QVERIFY(parseSlotListing(body, CPath(QStringLiteral("/s/log/0L/")), listing, QStringLiteral("h")));
    // The keys of a QMap come sorted, so the order of the answer plays no part. Slot 2 is there
    // because %32M decodes to 2M.
    QCOMPARE(listing.keys(), (QList<quint32> {0, 1, 2}));
    QCOMPARE(listing.value(0).length, qint64(0));
    QCOMPARE(listing.value(1).length, qint64(12));
    QCOMPARE(listing.value(1).modified, QDateTime(QDate(2026, 12, 27), QTime(22, 46, 42), Qt::UTC));
    // A length of -1 means that the server gave none, which must stay distinct from the true
    // length 0 of slot 0.
    QCOMPARE(listing.value(2).length, qint64(-1));
    QVERIFY(!listing.value(2).modified.isValid());
    // The map still holds the three slots of the first call, so finding it empty afterwards shows
    // that a refused answer clears earlier results.
    QVERIFY(!parseSlotListing(
        "<!DOCTYPE m [<!ENTITY a \"b\">]><m>&a;</m>", CPath(QStringLiteral("/s/")), listing));
    QVERIFY(listing.isEmpty());
    QVERIFY(!parseHttpDate(QStringLiteral("yesterday")).isValid());
}

// The token column has three kinds of value: the token of the lock, "?" for a lock whose token
// can't be used, and empty for no lock. The length is -1 if the answer holds none.
void tst_WebDavLayout::slotState_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("token");
    const QByteArray head
        = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/s/0M</D:href><D:propstat><D:prop>";
    const QByteArray tail = "</D:prop></D:propstat></D:response></D:multistatus>";
    QTest::newRow("empty, locked") << QByteArray(head
        + "<D:getcontentlength>0</D:getcontentlength><D:lockdiscovery>"
          "<D:activelock><D:locktype><D:write/></D:locktype><D:owner>x</D:owner>"
          "<D:locktoken><D:href>opaquelocktoken:abc-1</D:href></D:locktoken>"
          "</D:activelock></D:lockdiscovery>"
        + tail) << qint64(0) << QByteArray("opaquelocktoken:abc-1");
    QTest::newRow("lock alone") << QByteArray(head
        + "<D:lockdiscovery><D:activelock><D:locktoken><D:href>"
          "urn:uuid:7</D:href></D:locktoken></D:activelock></D:lockdiscovery>"
        + tail) << qint64(-1) << QByteArray("urn:uuid:7");
    // The space makes the token unusable, but the slot is still locked. Returning an empty token
    // here would make it look free.
    QTest::newRow("lock without a usable token") << QByteArray(head
        + "<D:lockdiscovery><D:activelock><D:locktoken>"
          "<D:href>a b</D:href></D:locktoken></D:activelock>"
          "</D:lockdiscovery>"
        + tail) << qint64(-1) << QByteArray("?");
    // An empty lockdiscovery element means that no lock is held, so its mere presence must not
    // count as one.
    QTest::newRow("no lock") << QByteArray(
        head + "<D:getcontentlength>5</D:getcontentlength><D:lockdiscovery/>" + tail)
                             << qint64(5) << QByteArray();
}

void tst_WebDavLayout::slotState()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, length);
    QFETCH(QByteArray, token);
    // Starts at 0 so that the rows expecting -1 show the reader setting it.
    qint64 l = 0;
    QByteArray t;
    QVERIFY(parseSlotState(body, l, t));
    QCOMPARE(l, length);
    QCOMPARE(t, token);
}

void tst_WebDavLayout::answersOutOfBounds_data()
{
    // A server's answer passes the XML bound before a reader sees it: out of it, the answer is
    // refused with a logged error, however sound the rest is.
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("sound");
    QTest::addColumn<QByteArray>("hostile");
    const QByteArray head
        = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/s/log/0L/1M</D:href><D:propstat><D:prop>";
    const QByteArray tail = "</D:prop></D:propstat></D:response></D:multistatus>";
    // Each body has to carry the value that readsAnswer checks for its reader: 7M, slot 1, a
    // length of 5 or the token owned by "me". A change on one side needs the same change on the
    // other.
    const QList<QPair<QString, QByteArray>> answers {
        {QStringLiteral("listing"), listing({"/dav/s/log/0L/", "/dav/s/log/0L/7M"})},
        {QStringLiteral("slot listing"), head + "<D:getcontentlength>12</D:getcontentlength>" + tail},
        {QStringLiteral("slot state"),
            head + "<D:getcontentlength>5</D:getcontentlength><D:lockdiscovery/>" + tail},
        {QStringLiteral("content length"), head + "<D:getcontentlength>5</D:getcontentlength>" + tail},
        {QStringLiteral("own lock token"),
            head
                + "<D:lockdiscovery><D:activelock><D:owner>me</"
                  "D:owner><D:locktoken><D:href>opaquelocktoken:abc-1"
                  "</D:href></D:locktoken></D:activelock></D:lockdiscovery>"
                + tail}};
    // Five answers in three forms give fifteen rows, each named after its reader and its form.
    for (const auto &answer : answers)
        for (const char *form : {"deep nesting", "attribute flood", "encoding"})
            QTest::newRow(qPrintable(answer.first + QStringLiteral(", ") + QLatin1String(form)))
                << answer.first << answer.second << outOfBounds(answer.second, QLatin1String(form));
}

void tst_WebDavLayout::answersOutOfBounds()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, sound);
    QFETCH(QByteArray, hostile);
    // The sound answer goes first: it shows that the reader accepts this very body, so the refusal
    // below can only come from what outOfBounds changed.
    QVERIFY(readsAnswer(reader, sound));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("WebDAV answer refused")));
    QVERIFY(!readsAnswer(reader, hostile));
}

// The class is declared in a .cpp file, so the output of moc for its Q_OBJECT has to be included
// here, after the declaration, or the program would not link.
QTEST_MAIN(tst_WebDavLayout)
#include "tst_webdavlayout.moc"
