// The query protocol as a channel serves it: the envelope and its dispatch, error replies with
// their codes, the rights check of the member commands, combined ids, the records of every
// command against the seeded scene, and hostile requests.
#include "QueryProtocolSupport.h"
#include "QuerySceneSupport.h"
#include "TestSupport.h"
#include "socketApi/CQueryProtocolHandler.h"

#include <QtTest>

#include <memory>

using QueryProtocol::describeReply;
using QueryProtocol::request;
using Attributes = QList<QPair<QString, QString>>;

// Most tests share one logged-in channel and one scene. Error replies leave the channel usable, so
// rows that fail on purpose can stand between rows that succeed; a test that changes the scene has
// to put it back.
class TstQueryProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void envelope_data();
    void envelope();
    void commands_data();
    void commands();
    void rightsRefused();
    void ownUserOnly();
    void dirContentWithVersions_data();
    void dirContentWithVersions();
    void includeWarning();
    void restoreWithoutBlob();
    void outputAskedAfterTheEnd();

private:
    // describeReply() flattens the XML answer into lines: first the reply's name, or "error" with
    // code and text, then one line per record, indented by its depth. The tests compare these
    // lines.
    QStringList ask(const QByteArray &requestText) { return describeReply(m_Channel->ask(requestText)); }

    // Declared before the channel, so that the channel, which works on the scene's database, is
    // destroyed first.
    std::unique_ptr<QueryScene::CScene> m_Scene;
    std::unique_ptr<QueryProtocol::CChannel> m_Channel;
};

void TstQueryProtocol::initTestCase()
{
    m_Scene = std::make_unique<QueryScene::CScene>("queryprotocol");
    QVERIFY(m_Scene->isValid());
    // The overrides are static and decide which handler classes a channel gets, so they are set
    // before the channel is built. The login is replaced by the test's own class, which lets the
    // tests begin at the query stage.
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), QueryProtocol::loginClass());
    CApiProcessor::setProviderOverride(QStringLiteral("query"), &CQueryProtocolHandler::staticMetaObject);
    m_Channel = std::make_unique<QueryProtocol::CChannel>(
        m_Scene->fixture().dataBaseName(), CSocketBase::eLocalSocket);
    // Confirms that the login stage is over and queries are being served. Otherwise every later
    // test would fail for a reason hard to recognize.
    QVERIFY(qobject_cast<CQueryProtocolHandler *>(m_Channel->processor().currentHandler()));
}

// The channel goes before the scene whose database it uses. A null class takes each override back,
// so that it does not outlast this test.
void TstQueryProtocol::cleanupTestCase()
{
    m_Channel.reset();
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), nullptr);
    CApiProcessor::setProviderOverride(QStringLiteral("query"), nullptr);
    m_Scene.reset();
}

void TstQueryProtocol::envelope_data()
{
    QTest::addColumn<QByteArray>("requestText");
    QTest::addColumn<QStringList>("reply");
    const Attributes a {{QStringLiteral("spaceId"), QStringLiteral("SPACEA")}};
    // Shared by all rows that reach the command, so these rows differ only in how the request is
    // written.
    const QString space
        = QStringLiteral("  space spaceId=SPACEA LocalUserId=UA ownerId=UA name=A localName=A originalName=A "
                         "url=https://depot.example/a root=/tmp/qvt-A rootId=SPACEA-SPACEA versionCount=10");
    // The command name is found by dropping the dashes and a trailing "request" and ignoring case:
    // "get-space-request" becomes "getspace". The reply keeps the capitals of the request, so
    // "GetSpace-request" is answered by "GetSpace-reply".
    QTest::newRow("full name") << request(QStringLiteral("getspace-request"), a)
                               << QStringList {"getspace-reply", space};
    QTest::newRow("bare name") << request(QStringLiteral("getspace"), a)
                               << QStringList {"getspace-reply", space};
    QTest::newRow("dashes removed") << request(QStringLiteral("get-space-request"), a)
                                    << QStringList {"getspace-reply", space};
    QTest::newRow("capitals keep their reply name")
        << request(QStringLiteral("GetSpace-request"), a) << QStringList {"GetSpace-reply", space};
    QTest::newRow("module in capitals") << request(QStringLiteral("getspace"), a, QStringLiteral("QUERY"))
                                        << QStringList {"getspace-reply", space};
    // This list is part of the error text and is compared word for word, including its order; a
    // command added to the handler has to be added here too.
    const QString valid = QStringLiteral(
        "getallusers, getuser, getallusermetas, getusermeta, getalldevices, getdevice, getallspaces, "
        "getspace, "
        "getdircontent, getfileordir, getallversions, getversion, getallversionmetas, getversionmeta, "
        "internalblobtofile");
    // Only the dash goes: "getSpace-Request" becomes "getSpaceRequest", whose ending with a
    // capital R is kept, and no command has that name.
    QTest::newRow("only lower-case request is removed") << request(QStringLiteral("getSpace-Request"),
        a) << QStringList {"error 124 Unknown command 'getSpaceRequest'. Valid requests are: " + valid};
    // deleteLater() is a slot that every QObject has. Finding commands by name must not reach it,
    // or a request could delete the handler in the middle of its work.
    QTest::newRow("no member of another signature")
        << request(QStringLiteral("deleteLater"))
        << QStringList {"error 124 Unknown command 'deleteLater'. "
                        "Valid requests are: "
               + valid};
    // Code 122 stands for a fault in the envelope, 124 for an unknown command and 123 for a
    // missing attribute.
    QTest::newRow("another document type") << request(QStringLiteral("getspace"), a, QStringLiteral("query"),
        QStringLiteral("other")) << QStringList {"error 122 DTD name is other expected: quorvex"};
    // The document type is mandatory: the root element turns up where it is expected, and the
    // request ends there.
    QTest::newRow("no DTD") << QByteArray(
        "<?xml version=\"1.0\"?><quorvex><query><getallspaces/></query></quorvex>")
                            << QStringList {"error 122 xml token type is StartElement, DTD expected."};
    QTest::newRow("wrong module") << request(QStringLiteral("getspace"), a, QStringLiteral("event"))
                                  << QStringList {
                                         "error 122 name is \"event\", module name element(query) expected."};
    // Comments and white space are skipped at every level, before and after the command as well.
    // The system identifier "x" shows that only the name of the document type counts.
    QTest::newRow("comments and blanks between")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE quorvex SYSTEM \"x\">\n<!-- a -->\n<quorvex>\n  "
                      "<!-- b --><query>\n<getspace spaceId=\"SPACEA\"/>  <!-- c -->\n</query></quorvex>\n")
        << QStringList {"getspace-reply", space};
    QTest::newRow("not well-formed") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE quorvex><quorvex><query><getspace")
                                     << QStringList {"error 122 Premature end of document."};
    // One document carries one command. After the first, only the end of the module element is
    // accepted, and the answer is the error alone, without the result of the first command.
    QTest::newRow("two requests in one")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE quorvex><quorvex><query>"
                      "<getallspaces/><getallspaces/></query></quorvex>")
        << QStringList {"error 122 xml token type is StartElement, module name "
                        "element(query) expected."};
    // The entities multiply: c repeats b, and b repeats a, so a request of a few hundred bytes
    // would grow to many thousands of characters. The XML reader's expansion limit ends it before
    // the attribute gets a value.
    QTest::newRow("entity expansion") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE quorvex [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<quorvex><query><getspace spaceId=\"&c;\"/></query></quorvex>")
                                      << QStringList {
                                             "error 122 Entity expands to more characters than the entity "
                                             "expansion limit."};
    // The blank at the end of the expected text belongs to the message.
    QTest::newRow("missing attribute")
        << request(QStringLiteral("getspace"))
        << QStringList {"error 123 no 'spaceId' attribute given for element 'getspace' "};
}

void TstQueryProtocol::envelope()
{
    QFETCH(QByteArray, requestText);
    QFETCH(QStringList, reply);
    QCOMPARE(ask(requestText), reply);
}

// Each row asks one command and lists the complete answer. Error texts are compared exactly, down
// to the full stop that "No such space" has for getspace but not for getallusers.
void TstQueryProtocol::commands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<QStringList>("reply");
    // Lets the rows be written as plain brace lists. The string literals become QString as UTF-8,
    // which the values with umlauts depend on.
    auto row = [](const char *title, const char *name, const Attributes &a, const QStringList &reply) {
        QTest::newRow(title) << QString::fromLatin1(name) << a << reply;
    };
    // The creation time of the scene's files and versions as the protocol writes it, with a colon
    // before the milliseconds.
    const QString t = QStringLiteral("2020-09-13 12:26:40:000");
    row("unknown space", "getspace", {{"spaceId", "NOPE"}}, {"error 311 No such space."});
    // Attribute names are matched without regard to case. Bob's line has no isLocalUser at all:
    // the attribute is written for the local user and left out for others.
    row("all users", "getallusers", {{"SPACEID", "SPACEA"}},
        {"getallusers-reply",
            "  user userId=UA spaceId=SPACEA isLocalUser=true name=alice rights=9 status=active",
            "  user userId=UB spaceId=SPACEA name=bob rights=1 status=login72"});
    row("user", "getuser", {{"userId", "UB"}, {"spaceId", "SPACEA"}},
        {"getuser-reply", "  user userId=UB spaceId=SPACEA name=bob rights=1 status=login72"});
    row("unknown user", "getuser", {{"userId", "U?"}, {"spaceId", "SPACEA"}}, {"error 341 No such user."});
    row("users in unknown space", "getallusers", {{"spaceId", "NOPE"}}, {"error 311 No such space"});
    // A deleted space is still known, so the answer is a rights error and not "No such space".
    row("users of a deleted space", "getallusers", {{"spaceId", "SPACEB"}},
        {"error 130 Rights error: Space is deleted"});
    // A device without a last online time, such as DA2, is listed without that attribute.
    row("devices", "getalldevices", {{"userId", "UA"}, {"spaceId", "SPACEA"}},
        {"getalldevices-reply",
            "  device userId=UA spaceId=SPACEA deviceId=DA1 name=laptop status=0 lastOnline=2020-09-13 "
            "12:26:40:123",
            "  device userId=UA spaceId=SPACEA deviceId=DA2 name=phone status=1"});
    // The request names no user; the handler finds the device's owner by itself and reports UA.
    row("device by space", "getdevice", {{"spaceId", "SPACEA"}, {"deviceId", "DA2"}},
        {"getdevice-reply", "  device userId=UA spaceId=SPACEA deviceId=DA2 name=phone status=1"});
    row("unknown device", "getdevice", {{"spaceId", "SPACEA"}, {"deviceId", "DX"}},
        {"error 343 No such device."});
    row("user metas", "getallusermetas", {{"userId", "UA"}, {"spaceId", "SPACEA"}},
        {"getallusermetas-reply",
            "  userMeta userId=UA spaceId=SPACEA type=mail name=address value=alice@example.org",
            "  userMeta userId=UA spaceId=SPACEA type=profile name=city value=Zürich"});
    row("user meta", "getusermeta",
        {{"userId", "UA"}, {"spaceId", "SPACEA"}, {"name", "city"}, {"type", "profile"}},
        {"getusermeta-reply", "  userMeta userId=UA spaceId=SPACEA type=profile name=city value=Zürich"});
    row("file", "getfileordir", {{"fileid", "F1-SPACEA"}},
        {"getfileordir-reply",
            "  file fileId=F1-SPACEA path=/docs/ name=a.txt creatorId=DEVICE created=" + t
                + " currentVersionId=V2-F1-SPACEA currentVersionInFSId=V2-F1-SPACEA"});
    // A file ID needs two parts, file and space; a third one is ignored. The value "ALL" is
    // accepted in capitals, and the versions follow one level deeper than their file.
    row("file with its versions", "getfileordir",
        {{"FileId", "F1-SPACEA-ignored"}, {"includeVersions", "ALL"}},
        {"getfileordir-reply",
            "  file fileId=F1-SPACEA path=/docs/ name=a.txt creatorId=DEVICE created=" + t
                + " currentVersionId=V2-F1-SPACEA currentVersionInFSId=V2-F1-SPACEA",
            "    version versionId=V1-F1-SPACEA versionNo=1 size=10 creatorId=DEVICE created=" + t
                + " addedToSpace=" + t,
            "    version versionId=V2-F1-SPACEA versionNo=2 size=20 creatorId=DEVICE created=" + t
                + " addedToSpace=" + t + " parentVersionIdList=V1-F1-SPACEA parentVersionNoList=1"});
    // V5 and V6 both descend from V4 and have no successor, so the file has two leaves and both
    // are marked. V4 is not a leaf and stays unmarked. The number 1 in the parent list is V4's
    // version number.
    row("conflicted file marks its leaves", "getallversions", {{"fileId", "F2-SPACEA"}},
        {"getallversions-reply",
            "  version versionId=V4-F2-SPACEA versionNo=1 size=5 creatorId=DEVICE created=" + t
                + " addedToSpace=" + t,
            "  version versionId=V5-F2-SPACEA versionNo=2 size=6 creatorId=DEVICE created=" + t
                + " addedToSpace=" + t
                + " parentVersionIdList=V4-F2-SPACEA parentVersionNoList=1 isConflicted=true",
            "  version versionId=V6-F2-SPACEA versionNo=3 size=7 creatorId=DEVICE created=" + t
                + " addedToSpace=" + t
                + " parentVersionIdList=V4-F2-SPACEA parentVersionNoList=1 isConflicted=true"});
    // Asking for versions of a directory is no error; there are simply none to add.
    row("directory", "getfileordir", {{"fileid", "D2-SPACEA"}, {"includeVersions", "all"}},
        {"getfileordir-reply", "  dir fileId=D2-SPACEA path=/docs/ name=sub creatorId=DEVICE created=" + t});
    row("neither file nor directory", "getfileordir", {{"fileid", "NOPE-SPACEA"}},
        {"error 321 No such file."});
    row("file id without its space", "getfileordir", {{"fileid", "F1"}},
        {"error 121 cannot parse fileid:F1"});
    // D1 exists but is a directory, and for this command that counts as no such file.
    row("versions of a directory", "getallversions", {{"fileId", "D1-SPACEA"}}, {"error 321 No such file."});
    row("version", "getversion", {{"versionId", "V1-F1-SPACEA"}},
        {"getversion-reply",
            "  version versionId=V1-F1-SPACEA versionNo=1 size=10 creatorId=DEVICE created=" + t
                + " addedToSpace=" + t});
    // V1 exists, but for F1. The file part of the ID is checked too, so V1 combined with F2 finds
    // nothing.
    row("version of another file", "getversion", {{"versionId", "V1-F2-SPACEA"}},
        {"error 331 No such version."});
    row("version id of two parts", "getversion", {{"versionId", "V1-F1"}},
        {"error 121 cannot parse versionId:V1-F1"});
    // Here the ID must have three parts, but only the first is used for the search: V1-X-Y returns
    // the metas of V1 although X and Y do not exist.
    row("version metas by the first part only", "getallversionmetas", {{"versionId", "V1-X-Y"}},
        {"getallversionmetas-reply",
            "  versionMeta versionMetaId=M1 type=comment name=M1 value=Grüße M1 created=" + t
                + " creatorId=DEVICE",
            "  versionMeta versionMetaId=M2 type=comment name=M2 value=Grüße M2 created=" + t
                + " creatorId=DEVICE"});
    row("version metas of two parts", "getallversionmetas", {{"versionId", "V1-F1"}},
        {"error 121 cannot parse versionid:V1-F1"});
    row("version meta", "getversionmeta", {{"versionMetaId", "M2"}},
        {"getversionmeta-reply",
            "  versionMeta versionMetaId=M2 type=comment name=M2 value=Grüße M2 created=" + t
                + " creatorId=DEVICE"});
    // The ID MD matches two rows. An ambiguous ID is answered like an unknown one instead of
    // returning whichever row comes first.
    row("version meta of two rows", "getversionmeta", {{"versionMetaId", "MD"}},
        {"error 332 No such versionmeta."});
    row("listing of a file", "getdircontent", {{"fileid", "F1-SPACEA"}}, {"error 323 Not a directory."});
    // A trashed directory has its own code, 322, apart from 321 for an ID that is not found.
    row("listing of a trashed directory", "getdircontent", {{"fileid", "D4-SPACEA"}},
        {"error 322 File is deleted."});
    row("listing in a space not in the model", "getdircontent", {{"fileid", "S4-S4"}},
        {"error 311 No such space."});
    // The quotes are ordinary characters of the file ID. If they reached the SQL text unescaped,
    // the condition would match every file and a record would come back instead of error 321.
    row("hostile ids", "getfileordir", {{"fileid", "F1' OR '1'='1-SPACEA"}}, {"error 321 No such file."});
}

void TstQueryProtocol::commands()
{
    QFETCH(QString, name);
    QFETCH(Attributes, attributes);
    QFETCH(QStringList, reply);
    QCOMPARE(ask(request(name, attributes)), reply);
}

void TstQueryProtocol::rightsRefused()
{
    // Without the right to see members, the member commands are refused; the others answer.
    m_Scene->setRightsInA(1024);
    // All six member commands must give this same answer; a new member command belongs in this
    // test.
    const QStringList refused {QStringLiteral("error 130 Rights error: Invalid rights")};
    QCOMPARE(ask(request(QStringLiteral("getallusers"), {{"spaceId", "SPACEA"}})), refused);
    QCOMPARE(ask(request(QStringLiteral("getuser"), {{"userId", "UA"}, {"spaceId", "SPACEA"}})), refused);
    QCOMPARE(
        ask(request(QStringLiteral("getallusermetas"), {{"userId", "UA"}, {"spaceId", "SPACEA"}})), refused);
    QCOMPARE(ask(request(QStringLiteral("getusermeta"),
                 {{"userId", "UA"}, {"spaceId", "SPACEA"}, {"name", "city"}, {"type", "profile"}})),
        refused);
    QCOMPARE(
        ask(request(QStringLiteral("getalldevices"), {{"userId", "UA"}, {"spaceId", "SPACEA"}})), refused);
    QCOMPARE(
        ask(request(QStringLiteral("getdevice"), {{"spaceId", "SPACEA"}, {"deviceId", "DA1"}})), refused);
    // Only the name of the reply matters here, since commands_data() and envelope_data() compare
    // the contents.
    QCOMPARE(ask(request(QStringLiteral("getspace"), {{"spaceId", "SPACEA"}})).value(0),
        QStringLiteral("getspace-reply"));
    QCOMPARE(ask(request(QStringLiteral("getversion"), {{"versionId", "V1-F1-SPACEA"}})).value(0),
        QStringLiteral("getversion-reply"));
    // 1 | 1024 = 1025 gives back the right that was missing above. The scene is shared, and
    // ownUserOnly() needs getallusers to be answered again.
    m_Scene->setRightsInA(1 | 1024);
}

void TstQueryProtocol::ownUserOnly()
{
    // A channel that is not a local socket cannot prove its peer is the user: no member
    // metadata and no content for it.
    QueryProtocol::CChannel tcp(m_Scene->fixture().dataBaseName(), CSocketBase::eTcpSocket);
    // This text differs from the one for missing rights although the code, 130, is the same, so
    // the comparison shows which of the two checks refused.
    const QStringList refused {
        QStringLiteral("error 130 Rights error: the peer is not authenticated as this user")};
    QCOMPARE(describeReply(tcp.ask(
                 request(QStringLiteral("getallusermetas"), {{"userId", "UA"}, {"spaceId", "SPACEA"}}))),
        refused);
    QCOMPARE(describeReply(
                 tcp.ask(request(QStringLiteral("internalblobtofile"), {{"versionId", "V1-F1-SPACEA"}}))),
        refused);
    // The plain list of members stays available over TCP; its right in the space is enough.
    QCOMPARE(describeReply(tcp.ask(request(QStringLiteral("getallusers"), {{"spaceId", "SPACEA"}}))).value(0),
        QStringLiteral("getallusers-reply"));
}

void TstQueryProtocol::dirContentWithVersions_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<QStringList>("reply");
    const QString t = QStringLiteral("2020-09-13 12:26:40:000");
    const QString dirs
        = QStringLiteral("  dir fileId=D2-SPACEA path=/docs/ name=sub creatorId=DEVICE created=") + t;
    const QString dirs2
        = QStringLiteral("  dir fileId=D3-SPACEA path=/docs/ name=zz creatorId=DEVICE created=") + t;
    const QString a
        = QStringLiteral("  file fileId=F1-SPACEA path=/docs/ name=a.txt creatorId=DEVICE created=") + t
        + QStringLiteral(" currentVersionId=V2-F1-SPACEA currentVersionInFSId=V2-F1-SPACEA");
    const QString b
        = QStringLiteral("  file fileId=F2-SPACEA path=/docs/ name=b.txt creatorId=DEVICE created=") + t
        + QStringLiteral(" hasConflict=true currentVersionId=V6-F2-SPACEA currentVersionInFSId=V6-F2-SPACEA");
    // Builds the line of one version: v("V2", "F1", 2, 20, "V1") gives V2-F1-SPACEA with number 2,
    // size 20 and parent V1-F1-SPACEA. The parent's number is fixed at 1, which holds for the
    // versions used here; a null parent stands for a first version and leaves both lists out.
    auto v = [&t](const char *id, const char *file, int no, int size, const char *parent) {
        QString line
            = QStringLiteral(
                  "    version versionId=%1-%2-SPACEA versionNo=%3 size=%4 creatorId=DEVICE created=")
                  .arg(QLatin1String(id), QLatin1String(file))
                  .arg(no)
                  .arg(size)
            + t + QStringLiteral(" addedToSpace=") + t;
        if (parent)
            line += QStringLiteral(" parentVersionIdList=%1-%2-SPACEA parentVersionNoList=1")
                        .arg(QLatin1String(parent), QLatin1String(file));
        return line;
    };
    // Directories come before files, each group in the order of names. An absent attribute means
    // the same as "none".
    QTest::newRow("none") << "none" << QStringList {"getdircontent-reply", dirs, dirs2, a, b};
    QTest::newRow("absent") << "" << QStringList {"getdircontent-reply", dirs, dirs2, a, b};
    // One version per file, the one named as currentVersionId. For the conflicted F2 that is V6,
    // although V5 is a leaf as well.
    QTest::newRow("last") << "Last"
                          << QStringList {"getdircontent-reply", dirs, dirs2, a, v("V2", "F1", 2, 20, "V1"),
                                 b, v("V6", "F2", 3, 7, "V4")};
    // Versions in a listing carry no isConflicted, unlike in getallversions; here the conflict
    // shows as hasConflict on the file.
    QTest::newRow("all") << "all"
                         << QStringList {"getdircontent-reply", dirs, dirs2, a, v("V1", "F1", 1, 10, nullptr),
                                v("V2", "F1", 2, 20, "V1"), b, v("V4", "F2", 1, 5, nullptr),
                                v("V5", "F2", 2, 6, "V4"), v("V6", "F2", 3, 7, "V4")};
}

void TstQueryProtocol::dirContentWithVersions()
{
    QFETCH(QString, include);
    QFETCH(QStringList, reply);
    Attributes attributes {{QStringLiteral("fileid"), QStringLiteral("D1-SPACEA")}};
    // An empty value means that the attribute is not sent at all, which is not the same as sending
    // it empty.
    if (!include.isEmpty())
        attributes << qMakePair(QStringLiteral("includeVersions"), include);
    QCOMPARE(ask(request(QStringLiteral("getdircontent"), attributes)), reply);
}

void TstQueryProtocol::includeWarning()
{
    // The capture has to exist before the request, or the warning would be missed.
    TestSupport::LogCapture log;
    const QStringList reply = ask(
        request(QStringLiteral("getfileordir"), {{"fileid", "F7-SPACEA"}, {"includeVersions", "some"}}));
    // Two lines, the reply's name and the file: an unknown value costs a warning, but the request
    // is answered as if no versions had been asked for.
    QCOMPARE(reply.size(), 2);
    QVERIFY2(log.contains(QStringLiteral("unable to parse IncludeIdentifier")), qPrintable(log.text()));
    QVERIFY(log.contains(QStringLiteral("valid values are all, last and none")));
}

void TstQueryProtocol::restoreWithoutBlob()
{
    // The archive holds no blob of the version: the answer says so, it is no error reply.
    const QStringList reply
        = ask(request(QStringLiteral("internalblobtofile"), {{"versionId", "V1-F1-SPACEA"}}));
    // Only the first two words are compared, the reply's name and its value; what follows them is
    // left open.
    QCOMPARE(reply.value(0).section(QLatin1Char(' '), 0, 1),
        QStringLiteral("internalblobtofile-reply value=error"));
    // A version that does not exist is a real error reply, in contrast to an existing version
    // whose blob is missing.
    QCOMPARE(ask(request(QStringLiteral("internalblobtofile"), {{"versionId", "V9-F1-SPACEA"}})),
        QStringList {"error 331 No such version."});
}

// A closing channel's scheduler may ask for output once more after the handler was finalized:
// there is none, and that is no fault of the channel.
void TstQueryProtocol::outputAskedAfterTheEnd()
{
    // A channel of its own, because finalizing the shared one would end it for the other tests.
    QueryProtocol::CChannel channel(m_Scene->fixture().dataBaseName(), CSocketBase::eLocalSocket);
    QVERIFY(channel.processor().finalize());
    // The spy and the log capture start after finalize(), so they record only what the late call
    // causes.
    QSignalSpy errors(&channel.processor(), &CApiProcessor::error);
    TestSupport::LogCapture log;
    QByteArray out;
    // The form with one modifiable argument asks for output, as a scheduler does when it has
    // something to send.
    channel.processor().process(out);
    QVERIFY(out.isEmpty());
    QCOMPARE(errors.count(), 0);
    // Only critical messages count as a failure; lesser ones may be logged.
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

QTEST_MAIN(TstQueryProtocol)
#include "tst_queryprotocol.moc"
