// The socket API's look-ups: spaces, members, devices and member metadata from the models,
// files, directories, versions and version metadata from the database, each with its code.
// Hostile ids (zero bytes, wrong case, ids of another space, unknown ids) get codes, never
// rows that do not belong to them.
#include "QuerySceneSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBAPI.h"
#include "socketApi/CApiInterfaceController.h"
#include "spaceFacts/IMemberFacts.h"

#include <QtTest>

#include <memory>

namespace {

CAPIInterfaceController &api()
{
    return *CSingleton<CAPIInterfaceController>::instance();
}

// Makes a value comparable as text and keeps "not set" apart from "empty": null gives "-", an
// empty string gives nothing. That is why the root folder, whose path is empty, reads
// "SPACEA|SPACEA||/|1".
QString text(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("-");
    if (v.type() == QVariant::ByteArray)
        return QString::fromLatin1(v.toByteArray());
    // Without this format a large number such as 1600000000123 would come out in exponent form.
    if (v.type() == QVariant::Double)
        return QString::number(v.toDouble(), 'f', 0);
    return v.toString();
}

// Gives "11:alice:UA" for a filled entry and "0::" for one that was never filled.
QString describe(const CUserEntry &u)
{
    return QStringLiteral("%1:%2:%3").arg(u.getID()).arg(u.getUserName(), u.getGlobalID());
}
// Gives "DA2:phone", or ":" for an entry that was never filled.
QString describe(const CDeviceEntry &d)
{
    return QStringLiteral("%1:%2").arg(d.getGlobalID(), d.getDeviceName());
}
QString describe(const CUserMetaEntry &m)
{
    return QStringLiteral("%1/%2:%3=%4:%5")
        .arg(m.getUserID())
        .arg(m.getSpaceID())
        .arg(m.getType(), m.getName(), m.getValue());
}
// GlobalID|GlobalSpaceID|Path|Name|Flags|ID known
QString describe(const CDBApiFileEntry &f)
{
    return QStringList {text(*f.getVariantGlobalID()), text(*f.getVariantGlobalSpaceID()),
        text(*f.getVariantPath()), text(*f.getVariantName()), text(*f.getVariantFlags())}
        .join(QLatin1Char('|'));
}
// Order is version, file, space and number, so "V2|F1|SPACEA|2" is the second version of F1.
QString describe(const CDBApiVersionEntry &v)
{
    return QStringList {text(*v.getVariantGlobalID()), text(*v.getVariantGlobalFileID()),
        text(*v.getVariantGlobalSpaceID()), text(*v.getVariantVersionNo())}
        .join(QLatin1Char('|'));
}
// Describes each item with the overload for its type. An empty list gives no lines at all, so it
// adds nothing to an expected result.
template <typename T> QStringList describe(const QList<T> &list)
{
    QStringList out;
    for (const T &item : list)
        out << describe(item);
    return out;
}

} // namespace

class TstApiLookups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void errorTexts_data();
    void errorTexts();
    void oneController();
    void members_data();
    void members();
    void untouchedOutputs();
    void membersOnlyThroughTheFacadeHandedIn_data();
    void membersOnlyThroughTheFacadeHandedIn();
    void files_data();
    void files();
    void listings_data();
    void listings();
    void versions_data();
    void versions();
    void localIdsOfAVersion();
    void nullDataBase();
    void dataBaseErrors();

private:
    // One scene serves all tests. A test that changes it, such as dataBaseErrors(), has to restore
    // it before it returns.
    std::unique_ptr<QueryScene::CScene> m_Scene;
};

void TstApiLookups::initTestCase()
{
    // The scene is built once, before the data functions and tests run, so all of them can ask it
    // for ids.
    m_Scene = std::make_unique<QueryScene::CScene>("apilookups");
    QVERIFY(m_Scene->isValid());
}

void TstApiLookups::cleanupTestCase()
{
    m_Scene.reset();
}

void TstApiLookups::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Codes without a text of their own share one answer. That includes 0, the code for success,
    // and unused numbers at both ends of the range.
    QTest::newRow("0") << 0 << "Unknown Error";
    QTest::newRow("300") << 300 << "Unknown Error";
    QTest::newRow("399") << 399 << "Unknown Error";
    QTest::newRow("301") << 301 << "Database error.";
    QTest::newRow("311") << 311 << "No such space.";
    QTest::newRow("321") << 321 << "No such file.";
    QTest::newRow("322") << 322 << "File is deleted.";
    QTest::newRow("323") << 323 << "Not a directory.";
    QTest::newRow("324") << 324 << "Is a directory.";
    QTest::newRow("331") << 331 << "No such version.";
    QTest::newRow("332") << 332 << "No such versionmeta.";
    QTest::newRow("341") << 341 << "No such user.";
    QTest::newRow("342") << 342 << "No users in space.";
    QTest::newRow("343") << 343 << "No such device.";
}

void TstApiLookups::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(api().errorIdToString(code), text);
}

void TstApiLookups::oneController()
{
    // Many threads asking at once get the one object.
    QVector<CAPIInterfaceController *> seen(8, nullptr);
    // Each thread writes its own element and the vector keeps its size meanwhile, so the writes
    // need no lock.
    QList<QThread *> threads;
    for (int i = 0; i < seen.size(); ++i)
        threads << QThread::create([&seen, i] { seen[i] = CSingleton<CAPIInterfaceController>::instance(); });
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        // After wait() the thread's write is visible here. QThread::create() leaves the object to
        // the caller, who may delete it only once it has finished.
        QVERIFY(t->wait(10000));
        delete t;
    }
    for (CAPIInterfaceController *c : seen)
        QCOMPARE(c, &api());
}

// Each row names an operation, its ids and the full expected outcome, so what a failed look-up
// leaves behind is checked along with its code.
void TstApiLookups::members_data()
{
    // op: space, user, users, device2, device3, devices, meta, metas. "out" is the
    // code, then the space's global id ("" when not filled), then the records.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("space");
    // The device's global id for device2 and device3, the name of the entry for meta, and empty
    // otherwise.
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QStringList>("out");
    QTest::newRow("space") << "space" << QByteArray() << QByteArray("SPACEA") << QByteArray()
                           << QStringList {"0", "SPACEA"};
    // The id of a space is matched without regard to case, and the entry carries the id as it is
    // stored.
    QTest::newRow("space in other case")
        << "space" << QByteArray() << QByteArray("spacea") << QByteArray() << QStringList {"0", "SPACEA"};
    // The explicit length 11 keeps the zero byte and "junk" in the array, since without it the
    // array would already end after "SPACEA". The look-up sees the part before the zero byte.
    QTest::newRow("space id cut at a zero byte") << "space" << QByteArray() << QByteArray("SPACEA\0junk", 11)
                                                 << QByteArray() << QStringList {"0", "SPACEA"};
    // S4 is the global id of the scene's space Z, which has rows in the database but is not in the
    // model.
    QTest::newRow("space only in the database")
        << "space" << QByteArray() << QByteArray("S4") << QByteArray() << QStringList {"311", ""};
    // The quote is just part of an id that no space has.
    QTest::newRow("unknown space") << "space" << QByteArray() << QByteArray("' OR 1=1 --") << QByteArray()
                                   << QStringList {"311", ""};
    QTest::newRow("user") << "user" << QByteArray("UA") << QByteArray("SPACEA") << QByteArray()
                          << QStringList {"0", "SPACEA", "11:alice:UA"};
    // Unlike a space's id, a member's id must match in case. The space was found, so its id is
    // filled although the code is 341.
    QTest::newRow("user id in other case") << "user" << QByteArray("ua") << QByteArray("SPACEA")
                                           << QByteArray() << QStringList {"341", "SPACEA"};
    // UD is dave in space B, so the id exists but not in the space asked for.
    QTest::newRow("user of another space") << "user" << QByteArray("UD") << QByteArray("SPACEA")
                                           << QByteArray() << QStringList {"341", "SPACEA"};
    // A kicked member is not in the members tree: neither he, his devices nor his metadata.
    QTest::newRow("kicked member") << "user" << QByteArray("UE") << QByteArray("SPACEA") << QByteArray()
                                   << QStringList {"341", "SPACEA"};
    // The row of DE1 is in the database, still the answer is 343, and both the user and the device
    // stay as constructed: "0::" and ":".
    QTest::newRow("device of a kicked member")
        << "device2" << QByteArray() << QByteArray("SPACEA") << QByteArray("DE1")
        << QStringList {"343", "SPACEA", "0::", ":"};
    QTest::newRow("metas of a kicked member") << "metas" << QByteArray("UE") << QByteArray("SPACEA")
                                              << QByteArray() << QStringList {"341", "SPACEA"};
    QTest::newRow("user in unknown space")
        << "user" << QByteArray("UA") << QByteArray("NOPE") << QByteArray() << QStringList {"311", ""};
    // Of the four member rows in A, alice and bob remain: carol@mail has an "@" in the name, and
    // eve was kicked.
    QTest::newRow("users without @ names") << "users" << QByteArray() << QByteArray("SPACEA") << QByteArray()
                                           << QStringList {"0", "SPACEA", "11:alice:UA", "12:bob:UB"};
    // The only member of C is "x@y". The list then keeps the entry put in by the test, which shows
    // as "0:kept:".
    QTest::newRow("only @ names") << "users" << QByteArray() << QByteArray("SPACEC") << QByteArray()
                                  << QStringList {"342", "SPACEC", "0:kept:"};
    QTest::newRow("users of unknown space") << "users" << QByteArray() << QByteArray("NOPE") << QByteArray()
                                            << QStringList {"311", "", "0:kept:"};
    QTest::newRow("device by space") << "device2" << QByteArray() << QByteArray("SPACEA") << QByteArray("DA2")
                                     << QStringList {"0", "SPACEA", "11:alice:UA", "DA2:phone"};
    QTest::newRow("device id is exact") << "device2" << QByteArray() << QByteArray("SPACEA")
                                        << QByteArray("da2") << QStringList {"343", "SPACEA", "0::", ":"};
    // DC1 belongs to carol@mail, who is left out of device look-ups as she is of the list of
    // users.
    QTest::newRow("device of an @ member") << "device2" << QByteArray() << QByteArray("SPACEA")
                                           << QByteArray("DC1") << QStringList {"343", "SPACEA", "0::", ":"};
    QTest::newRow("device of another space")
        << "device2" << QByteArray() << QByteArray("SPACEA") << QByteArray("DD1")
        << QStringList {"343", "SPACEA", "0::", ":"};
    // Length 5 is "DA1", the zero byte and one more letter. The device is found by the part before
    // the zero byte.
    QTest::newRow("device id cut at a zero byte")
        << "device2" << QByteArray() << QByteArray("SPACEA") << QByteArray("DA1\0x", 5)
        << QStringList {"0", "SPACEA", "11:alice:UA", "DA1:laptop"};
    QTest::newRow("member's device") << "device3" << QByteArray("UA") << QByteArray("SPACEA")
                                     << QByteArray("DA1")
                                     << QStringList {"0", "SPACEA", "11:alice:UA", "DA1:laptop"};
    // The member is looked up first, so bob is filled in although the device then is not his and
    // the code is 343.
    QTest::newRow("device of another member")
        << "device3" << QByteArray("UB") << QByteArray("SPACEA") << QByteArray("DA1")
        << QStringList {"343", "SPACEA", "12:bob:UB", ":"};
    QTest::newRow("devices") << "devices" << QByteArray("UA") << QByteArray("SPACEA") << QByteArray()
                             << QStringList {"0", "SPACEA", "11:alice:UA", "DA1:laptop", "DA2:phone"};
    // A member without devices is a success with an empty list, while a space without users to
    // list gives 342.
    QTest::newRow("no devices") << "devices" << QByteArray("UB") << QByteArray("SPACEA") << QByteArray()
                                << QStringList {"0", "SPACEA", "12:bob:UB"};
    // "%A" stands for the id of space A, which members() puts in before it compares.
    QTest::newRow("meta") << "meta" << QByteArray("UA") << QByteArray("SPACEA") << QByteArray("address")
                          << QStringList {
                                 "0", "SPACEA", "11:alice:UA", "11/%A:mail=address:alice@example.org"};
    // The test asks for the type "mail", but alice's city is stored under "profile". The code is
    // still 0 and the entry is left alone, so the name "built" shows.
    QTest::newRow("meta of no entry")
        << "meta" << QByteArray("UA") << QByteArray("SPACEA") << QByteArray("city")
        << QStringList {"0", "SPACEA", "11:alice:UA", "0/0:=built:"};
    // The whole list has entries of every type, unlike the single look-up with its fixed type.
    QTest::newRow("metas") << "metas" << QByteArray("UA") << QByteArray("SPACEA") << QByteArray()
                           << QStringList {"0", "SPACEA", "11:alice:UA",
                                  "11/%A:mail=address:alice@example.org", "11/%A:profile=city:Zürich"};
    // A known member without metadata gives 0 and no entries.
    QTest::newRow("no metas") << "metas" << QByteArray("UB") << QByteArray("SPACEA") << QByteArray()
                              << QStringList {"0", "SPACEA", "12:bob:UB"};
    QTest::newRow("metas of unknown user") << "metas" << QByteArray("U?") << QByteArray("SPACEA")
                                           << QByteArray() << QStringList {"341", "SPACEA"};
}

// Calls the operation named by the row and collects lines in the order of the expected ones. Code
// and space id are put in front at the end, since each operation fills them.
void TstApiLookups::members()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, space);
    QFETCH(QByteArray, extra);
    QFETCH(QStringList, out);
    CSpaceEntry s;
    CUserEntry u;
    CDeviceEntry d;
    CUserMetaEntry m;
    // Marks the entry, so that one the look-up did not touch can be told from one it emptied.
    m.setName(QStringLiteral("built"));
    QList<CUserEntry> users;
    CUserEntry kept;
    kept.setUserName(QStringLiteral("kept"));
    QList<CDeviceEntry> devices;
    QList<CUserMetaEntry> metas;
    QStringList got;
    // No row expects -1, so an operation name that matches no branch fails the comparison.
    int code = -1;
    if (op == QLatin1String("space")) {
        code = api().getSpaceByGlobalID(space, s);
    } else if (op == QLatin1String("user")) {
        code = api().getUserByGlobalIDs(user, space, u, s);
        // The user is described only on success, so the rows with an error list just the code and
        // the space.
        if (code == 0)
            got << describe(u);
    } else if (op == QLatin1String("users")) {
        // The list already holds an entry. Success replaces it, as the row for SPACEA shows, and
        // failure leaves it.
        users << kept;
        code = api().getAllUsersByGlobalID(space, users, s);
        got << describe(users);
    } else if (op == QLatin1String("device2") || op == QLatin1String("device3")) {
        // The two overloads differ in the leading user id: one finds the owner from the device,
        // the other checks a given owner.
        code = op == QLatin1String("device2") ? api().getUserDeviceByGlobalIDs(space, extra, u, s, d)
                                              : api().getUserDeviceByGlobalIDs(user, space, extra, u, s, d);
        // Described even after a failure, which shows how far the look-up got: "12:bob:UB" with an
        // empty device means that the member was found.
        got << describe(u) << describe(d);
    } else if (op == QLatin1String("devices")) {
        code = api().getUserDevicesByGlobalIDs(user, space, u, s, devices);
        got << describe(u) << describe(devices);
    } else if (op == QLatin1String("meta")) {
        code = api().getUserMetaByGlobalIDs(
            user, space, QString::fromLatin1(extra), QStringLiteral("mail"), u, s, m);
        if (code == 0)
            got << describe(u) << describe(m);
    } else if (op == QLatin1String("metas")) {
        code = api().getUserMetasByGlobalIDs(user, space, u, s, metas);
        if (code == 0)
            got << describe(u) << describe(metas);
    }
    // The space is prepended before the code, so the code ends up first.
    got.prepend(s.getGlobalSpaceID());
    got.prepend(QString::number(code));
    for (QString &line : out)
        line.replace(QLatin1String("%A"), QString::number(m_Scene->spaceA()));
    QCOMPARE(got, out);
}

void TstApiLookups::untouchedOutputs()
{
    // A member of a space whose members all have "@" names: the list is left as given.
    CSpaceEntry s;
    QList<CUserEntry> users;
    QCOMPARE(api().getAllUsersByGlobalID("SPACEC", users, s), 342);
    QVERIFY(users.isEmpty());
    // The three-id device look-up of an unknown space fails before any member is read.
    CUserEntry u;
    CDeviceEntry d;
    // The space is checked first, so the answer is 311 even though UA and DA1 both exist in
    // another space.
    QCOMPARE(api().getUserDeviceByGlobalIDs("UA", "NOPE", "DA1", u, s, d), 311);
    QCOMPARE(u.getID(), 0u);
}

// The look-ups know the members only through the facade the members tree's writer handed in
// (the scene's): taken back, no member, device or global id is found, and the spaces still are.
void TstApiLookups::membersOnlyThroughTheFacadeHandedIn_data()
{
    QTest::addColumn<QString>("op");
    // For most rows these are the codes of the look-ups. For "globalid" the test itself makes 0
    // for the right answer and 1 for any other.
    QTest::addColumn<int>("withFacade");
    QTest::addColumn<int>("withoutFacade");
    QTest::newRow("space") << "space" << 0 << 0;
    QTest::newRow("user") << "user" << 0 << 341;
    // Without members the space counts as one with no users to list, which is a different code
    // from that of an unknown space.
    QTest::newRow("users") << "users" << 0 << 342;
    QTest::newRow("device by space") << "device2" << 0 << 343;
    // This overload fails at the member, hence 341. The one above it has no member to name and
    // fails at the device with 343.
    QTest::newRow("member's device") << "device3" << 0 << 341;
    QTest::newRow("global id of a member") << "globalid" << 0 << 1;
}

void TstApiLookups::membersOnlyThroughTheFacadeHandedIn()
{
    QFETCH(QString, op);
    QFETCH(int, withFacade);
    QFETCH(int, withoutFacade);
    // Kept in a local variable, because the same pointer has to be handed in again below.
    const IMemberFacts *handedIn = IMemberFacts::current();
    // Makes sure that the facade in use is the members model which the scene filled, so that
    // taking it back removes what the look-ups really read.
    QCOMPARE(handedIn, static_cast<const IMemberFacts *>(CExternalUserModelController::instance()));
    // Runs one look-up with fresh outputs each time, so the three calls do not influence one
    // another.
    const auto lookUp = [&op]() -> int {
        CSpaceEntry s;
        CUserEntry u;
        CDeviceEntry d;
        QList<CUserEntry> users;
        QString globalID;
        if (op == QLatin1String("space"))
            return api().getSpaceByGlobalID("SPACEA", s);
        if (op == QLatin1String("user"))
            return api().getUserByGlobalIDs("UA", "SPACEA", u, s);
        if (op == QLatin1String("users"))
            return api().getAllUsersByGlobalID("SPACEA", users, s);
        if (op == QLatin1String("device2"))
            return api().getUserDeviceByGlobalIDs("SPACEA", "DA2", u, s, d);
        if (op == QLatin1String("device3"))
            return api().getUserDeviceByGlobalIDs("UA", "SPACEA", "DA1", u, s, d);
        // 11 is alice's local id. The conditional covers the whole "&&", so both the return value
        // and the id found must be right for a 0.
        return api().getGlobalUserIDByID(11, globalID) && globalID == QLatin1String("UA") ? 0 : 1;
    };
    QCOMPARE(lookUp(), withFacade);
    IMemberFacts::takeBack(handedIn);
    // The result is stored and compared only after the facade is back. A failing QCOMPARE leaves
    // the function at once, and the later tests would then run without members.
    const int without = lookUp();
    IMemberFacts::handIn(handedIn);
    QCOMPARE(without, withoutFacade);
    // Shows that handing the facade in again restores the look-ups.
    QCOMPARE(lookUp(), withFacade);
}

void TstApiLookups::files_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("space");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("record");
    // A fresh entry has all five values unset. Failing rows expect exactly this, so the look-up
    // must not fill an entry partly.
    const QString untouched = QStringLiteral("-|-|-|-|-");
    QTest::newRow("file") << "file" << QByteArray("SPACEA") << QByteArray("F1") << 0
                          << "F1|SPACEA|/docs/|a.txt|0";
    // A conflict, flag 4, does not hide a file, while the trash does.
    QTest::newRow("conflicted file") << "file" << QByteArray("SPACEA") << QByteArray("F2") << 0
                                     << "F2|SPACEA|/docs/|b.txt|4";
    // A directory asked for as a file counts as not found, with 321, although there is a code of
    // its own for "Is a directory."
    QTest::newRow("directory as file")
        << "file" << QByteArray("SPACEA") << QByteArray("D1") << 321 << untouched;
    // The same holds for the trash: the answer is 321 and not the 322 for a deleted file.
    QTest::newRow("trashed file") << "file" << QByteArray("SPACEA") << QByteArray("F4") << 321 << untouched;
    QTest::newRow("file of another space")
        << "file" << QByteArray("SPACEA") << QByteArray("FZ") << 321 << untouched;
    // Files come from the database alone. A space that the model does not list gives 0 here, where
    // the look-ups of spaces answer 311.
    QTest::newRow("file of a space not in the model")
        << "file" << QByteArray("S4") << QByteArray("FZ") << 0 << "FZ|S4|/|z.txt|0";
    QTest::newRow("hostile file id") << "file" << QByteArray("SPACEA") << QByteArray("F1' OR '1'='1") << 321
                                     << untouched;
    // A directory carries flag 1.
    QTest::newRow("directory") << "dir" << QByteArray("SPACEA") << QByteArray("D2") << 0
                               << "D2|SPACEA|/docs/|sub|1";
    // 5 is the directory flag 1 together with the conflict flag 4.
    QTest::newRow("conflicted directory")
        << "dir" << QByteArray("SPACEA") << QByteArray("D3") << 0 << "D3|SPACEA|/docs/|zz|5";
    // The scene named the root folder by its space's id, so the same id serves as both. Its path
    // is empty and its name is "/".
    QTest::newRow("root directory") << "dir" << QByteArray("SPACEA") << QByteArray("SPACEA") << 0
                                    << "SPACEA|SPACEA||/|1";
    QTest::newRow("file as directory")
        << "dir" << QByteArray("SPACEA") << QByteArray("F1") << 321 << untouched;
    QTest::newRow("trashed directory")
        << "dir" << QByteArray("SPACEA") << QByteArray("D4") << 321 << untouched;
}

void TstApiLookups::files()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, space);
    QFETCH(QByteArray, id);
    QFETCH(int, code);
    QFETCH(QString, record);
    CDBApiFileEntry entry;
    const int got = op == QLatin1String("file") ? api().getFile(space, id, m_Scene->dataBase(), entry)
                                                : api().getDir(space, id, m_Scene->dataBase(), entry);
    // The entry is compared after failures as well, where it must still be the untouched one.
    QCOMPARE(got, code);
    QCOMPARE(describe(entry), record);
}

void TstApiLookups::listings_data()
{
    QTest::addColumn<QByteArray>("space");
    QTest::addColumn<QByteArray>("dir");
    QTest::addColumn<int>("dirsCode");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<int>("filesCode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("dirRecord");
    // The entry that listings() puts into both lists beforehand. Where a row expects it, the call
    // left the list as it was.
    const QStringList given {QStringLiteral("given|-|-|-|-")};
    QTest::newRow("root") << QByteArray("SPACEA") << QByteArray("SPACEA") << 0
                          << QStringList {"D1|SPACEA|/|docs|1"} << 0 << QStringList {"F7|SPACEA|/|top.txt|0"}
                          << "SPACEA|SPACEA||/|1";
    // Only direct, untrashed children are listed: "trash" and t.txt are missing as they carry the
    // trash flag, and deep.txt because it lies in "sub".
    QTest::newRow("docs") << QByteArray("SPACEA") << QByteArray("D1") << 0
                          << QStringList {"D2|SPACEA|/docs/|sub|1", "D3|SPACEA|/docs/|zz|5"} << 0
                          << QStringList {"F1|SPACEA|/docs/|a.txt|0", "F2|SPACEA|/docs/|b.txt|4"}
                          << "D1|SPACEA|/|docs|1";
    // An empty directory gives 0 and leaves the lists alone. Its own record shows the flags as 1,
    // where getDir() gives 5 for the same D3.
    QTest::newRow("conflicted directory folds to 1")
        << QByteArray("SPACEA") << QByteArray("D3") << 0 << given << 0 << given << "D3|SPACEA|/docs/|zz|1";
    // Here the trash has its own code, 322, unlike in getFile() and getDir(). The directory's
    // record is filled all the same.
    QTest::newRow("trashed directory") << QByteArray("SPACEA") << QByteArray("D4") << 322 << given << 322
                                       << given << "D4|SPACEA|/docs/|trash|1";
    // A file is told from an unknown id: the code is 323 and its record is filled in.
    QTest::newRow("plain file") << QByteArray("SPACEA") << QByteArray("F1") << 323 << given << 323 << given
                                << "F1|SPACEA|/docs/|a.txt|0";
    // Nothing was found, so the record stays unset too.
    QTest::newRow("unknown directory")
        << QByteArray("SPACEA") << QByteArray("NOPE") << 321 << given << 321 << given << "-|-|-|-|-";
    // The listings ask the space model first and fail with 311, though getFile() reads files of
    // the same space.
    QTest::newRow("space not in the model")
        << QByteArray("S4") << QByteArray("S4-root") << 311 << given << 311 << given << "-|-|-|-|-";
    // D1 exists in A only. B is known to the model, so it is the directory that is missing and not
    // the space.
    QTest::newRow("directory of another space")
        << QByteArray("SPACEB") << QByteArray("D1") << 321 << given << 321 << given << "-|-|-|-|-";
}

void TstApiLookups::listings()
{
    QFETCH(QByteArray, space);
    QFETCH(QByteArray, dir);
    QFETCH(int, dirsCode);
    QFETCH(QStringList, dirs);
    QFETCH(int, filesCode);
    QFETCH(QStringList, files);
    QFETCH(QString, dirRecord);
    CDBApiFileEntry given;
    given.setGlobalID("given");
    // Filled before the calls, so that a list the call cleared differs from one it did not touch.
    QList<CDBApiFileEntry> subDirs {given};
    QList<CDBApiFileEntry> contents {given};
    CDBApiFileEntry self;
    QCOMPARE(api().getDirsInDir(space, dir, m_Scene->dataBase(), subDirs), dirsCode);
    QCOMPARE(describe(subDirs), dirs);
    // Only the file listing also returns the record of the directory itself, which is why the
    // column dirRecord is checked after this call.
    QCOMPARE(api().getFilesInDir(space, dir, m_Scene->dataBase(), contents, self), filesCode);
    QCOMPARE(describe(contents), files);
    QCOMPARE(describe(self), dirRecord);
}

void TstApiLookups::versions_data()
{
    QTest::addColumn<QString>("op");
    // The three ids change their use with the operation: "file" holds a directory for the two dir
    // operations, and "version" holds the metadata's own id for "meta" but the version's id for
    // "metas".
    QTest::addColumn<QByteArray>("space");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("out");
    const QStringList given {QStringLiteral("given|-|-|-")};
    QTest::newRow("version") << "version" << QByteArray("SPACEA") << QByteArray("F1") << QByteArray("V2") << 0
                             << QStringList {"V2|F1|SPACEA|2"};
    // V2 exists but belongs to F1, so asked for under F2 it is not found, and the entry keeps its
    // given id.
    QTest::newRow("version of another file")
        << "version" << QByteArray("SPACEA") << QByteArray("F2") << QByteArray("V2") << 331 << given;
    // A version of a trashed file answers 331, for the version, and not a code for the file.
    QTest::newRow("version of a trashed file")
        << "version" << QByteArray("SPACEA") << QByteArray("F4") << QByteArray("V7") << 331 << given;
    QTest::newRow("all versions") << "versions" << QByteArray("SPACEA") << QByteArray("F1") << QByteArray()
                                  << 0 << QStringList {"V1|F1|SPACEA|1", "V2|F1|SPACEA|2"};
    // Only files have versions here, so a directory counts as an unknown file.
    QTest::newRow("versions of a directory")
        << "versions" << QByteArray("SPACEA") << QByteArray("D1") << QByteArray() << 321 << given;
    QTest::newRow("versions of an unknown file")
        << "versions" << QByteArray("SPACEA") << QByteArray("X") << QByteArray() << 321 << given;
    // One version for each file in the directory: V2 for F1 and V6 for F2. V7 is missing because
    // its file is in the trash, V8 because it lies in a folder further down.
    QTest::newRow("current versions in docs")
        << "dircurrent" << QByteArray("SPACEA") << QByteArray("D1") << QByteArray() << 0
        << QStringList {"V2|F1|SPACEA|2", "V6|F2|SPACEA|3"};
    QTest::newRow("all versions in docs")
        << "dirall" << QByteArray("SPACEA") << QByteArray("D1") << QByteArray() << 0
        << QStringList {
               "V1|F1|SPACEA|1", "V2|F1|SPACEA|2", "V4|F2|SPACEA|1", "V5|F2|SPACEA|2", "V6|F2|SPACEA|3"};
    // D3 holds no files. That is a success which leaves the list as given.
    QTest::newRow("versions in an empty directory")
        << "dirall" << QByteArray("SPACEA") << QByteArray("D3") << QByteArray() << 0 << given;
    // V5 and V6 both descend from V4 and have no successors, so the file has two ends. V4 is not
    // one of them.
    QTest::newRow("conflicted leaves") << "conflicts" << QByteArray("SPACEA") << QByteArray("F2")
                                       << QByteArray() << 0 << QStringList {"V5", "V6"};
    // A single version can't be in conflict, so the code is 0 and the list stays as given.
    QTest::newRow("file of one version") << "conflicts" << QByteArray("SPACEA") << QByteArray("F7")
                                         << QByteArray() << 0 << QStringList {"given"};
    QTest::newRow("meta") << "meta" << QByteArray() << QByteArray() << QByteArray("M1") << 0
                          << QStringList {"M1:M1:Grüße M1"};
    // Two rows with the same id are treated like none: 332 and an entry that is not filled,
    // instead of one of the two picked at random.
    QTest::newRow("meta held by two rows")
        << "meta" << QByteArray() << QByteArray() << QByteArray("MD") << 332 << QStringList {"-:-:"};
    QTest::newRow("unknown meta") << "meta" << QByteArray() << QByteArray() << QByteArray("M9") << 332
                                  << QStringList {"-:-:"};
    QTest::newRow("metas of a version") << "metas" << QByteArray() << QByteArray() << QByteArray("V1") << 0
                                        << QStringList {"M1:M1:Grüße M1", "M2:M2:Grüße M2"};
    // An unknown version is no error here, unlike an unknown metadata id; the list just stays as
    // it was.
    QTest::newRow("metas of an unknown version")
        << "metas" << QByteArray() << QByteArray() << QByteArray("NOPE") << 0 << QStringList {"given:-:"};
}

void TstApiLookups::versions()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, space);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, version);
    QFETCH(int, code);
    QFETCH(QStringList, out);
    CDBAPI *db = m_Scene->dataBase();
    CDBApiVersionEntry givenVersion;
    // Marks the entries and lists handed in, so that "given" in a result means the call did not
    // write to it.
    givenVersion.setGlobalID("given");
    QStringList got;
    // No row expects -1, so a misspelt operation fails instead of passing with an empty result.
    int result = -1;
    auto metaText = [](const CDBVersionMetaEntry &m) {
        return QStringLiteral("%1:%2:%3")
            .arg(text(*m.getVariantGlobalID()), text(*m.getVariantName()), m.getValue());
    };
    if (op == QLatin1String("version")) {
        CDBApiVersionEntry v = givenVersion;
        result = api().getFileVersion(space, file, version, db, v, false);
        got << describe(v);
        // Without the flag the local ids stay as constructed.
        QVERIFY(
            v.getVariantID()->isNull() && v.getVariantSpaceID()->isNull() && v.getVariantFileID()->isNull());
    } else if (op == QLatin1String("versions")) {
        QList<CDBApiVersionEntry> list {givenVersion};
        result = api().getFileVersions(space, file, db, list);
        got << describe(list);
    } else if (op.startsWith(QLatin1String("dir"))) {
        CDBApiFileEntry dir;
        QList<CDBApiFileEntry> files;
        // Only a preparation: the directory's record is needed for the call below. If it fails,
        // QCOMPARE leaves the test here.
        QCOMPARE(api().getFilesInDir(space, file, db, files, dir), 0);
        QList<CDBApiVersionEntry> list {givenVersion};
        // The flag chooses between the current version of each file and all of its versions.
        result = api().getDirContentVersions(dir, op == QLatin1String("dircurrent"), db, list);
        got << describe(list);
    } else if (op == QLatin1String("conflicts")) {
        CDBApiFileEntry f;
        QCOMPARE(api().getFile(space, file, db, f), 0);
        QList<QByteArray> ids {"given"};
        result = api().getConflictedVersions(f, db, ids);
        // Sorted, so the test does not depend on the order in which the ids come back.
        std::sort(ids.begin(), ids.end());
        for (const QByteArray &id : ids)
            got << QString::fromLatin1(id);
    } else if (op == QLatin1String("meta")) {
        CDBVersionMetaEntry m;
        result = api().getVersionMetaByGlobalID(version, db, m);
        got << metaText(m);
    } else if (op == QLatin1String("metas")) {
        CDBVersionMetaEntry m;
        m.setGlobalID("given");
        QList<CDBVersionMetaEntry> list {m};
        result = api().getVersionMetasByGlobalID(version, db, list);
        for (const CDBVersionMetaEntry &entry : list)
            got << metaText(entry);
    }
    QCOMPARE(result, code);
    QCOMPARE(got, out);
}

void TstApiLookups::localIdsOfAVersion()
{
    CDBAPI *db = m_Scene->dataBase();
    CDBApiVersionEntry v;
    // The last argument asks for the local ids too. They are compared with the ids the scene got
    // when it seeded the rows.
    QCOMPARE(api().getFileVersion("SPACEA", "F1", "V1", db, v, true), 0);
    QCOMPARE(v.getSpaceID(), m_Scene->spaceA());
    QCOMPARE(v.getFileID(), m_Scene->fileId("F1"));
    QCOMPARE(v.getID(), m_Scene->versionId("V1"));
    // A space the model does not list: the global data is read, the local ids are not.
    CDBApiVersionEntry z;
    // The code is 311 although the global data is there, so a caller can't take this code as a
    // sign that the entry is empty.
    QCOMPARE(api().getFileVersion("S4", "FZ", "VZ", db, z, true), 311);
    QCOMPARE(z.getGlobalID(), QByteArray("VZ"));
    QVERIFY(z.getVariantID()->isNull());
}

void TstApiLookups::nullDataBase()
{
    // Each output is either marked with "given" or empty beforehand, since the codes alone would
    // not show whether a look-up wrote something.
    CDBApiFileEntry f;
    f.setGlobalID("given");
    QList<CDBApiFileEntry> files {f};
    CDBApiVersionEntry v;
    QList<CDBApiVersionEntry> versions;
    QList<QByteArray> ids {"given"};
    CDBVersionMetaEntry m;
    QList<CDBVersionMetaEntry> metas;
    // Without a database the look-ups report success and change nothing, so a code of 0 does not
    // prove that an entry was filled.
    QCOMPARE(api().getFile("SPACEA", "F1", nullptr, f), 0);
    QCOMPARE(api().getDir("SPACEA", "D1", nullptr, f), 0);
    QCOMPARE(api().getFilesInDir("SPACEA", "D1", nullptr, files, f), 0);
    QCOMPARE(api().getDirsInDir("SPACEA", "D1", nullptr, files), 0);
    QCOMPARE(api().getFileVersion("SPACEA", "F1", "V1", nullptr, v, true), 0);
    QCOMPARE(api().getFileVersions("SPACEA", "F1", nullptr, versions), 0);
    QCOMPARE(api().getDirContentVersions(f, true, nullptr, versions), 0);
    QCOMPARE(api().getConflictedVersions(f, nullptr, ids), 0);
    QCOMPARE(api().getVersionMetaByGlobalID("M1", nullptr, m), 0);
    QCOMPARE(api().getVersionMetasByGlobalID("V1", nullptr, metas), 0);
    // The same entry went through several of the calls above and still has only the id set by the
    // test.
    QCOMPARE(describe(f), QStringLiteral("given|-|-|-|-"));
    QCOMPARE(files.size(), 1);
    QVERIFY(versions.isEmpty() && metas.isEmpty());
    QCOMPARE(ids, QList<QByteArray> {"given"});
    QVERIFY(v.getVariantGlobalID()->isNull());
}

void TstApiLookups::dataBaseErrors()
{
    // A table that is gone makes the statements fail: the look-ups answer 301 and log
    // the operation's name; nothing escapes.
    auto &fixture = m_Scene->fixture();
    // The table is moved away and not dropped, so its rows are there again for other tests once it
    // has its name back.
    QVERIFY(fixture.exec(QStringLiteral("RENAME TABLE tbl_versionmeta TO tbl_versionmeta_away")));
    CDBAPI *db = m_Scene->dataBase();
    // A fresh access object, whose statements are not prepared yet.
    std::unique_ptr<CDBAPI> fresh = fixture.newApi(QStringLiteral("apilookups-errors"));
    // The capture starts just before the failing calls, so the counts below cover their messages.
    TestSupport::LogCapture log;
    CDBVersionMetaEntry m;
    const int one = api().getVersionMetaByGlobalID("M1", fresh.get(), m);
    QList<CDBVersionMetaEntry> metas;
    const int all = api().getVersionMetasByGlobalID("V1", fresh.get(), metas);
    // Renamed back before the results are checked. A failing check leaves the function and would
    // otherwise leave the shared scene without its table.
    QVERIFY(fixture.exec(QStringLiteral("RENAME TABLE tbl_versionmeta_away TO tbl_versionmeta")));
    QCOMPARE(one, 301);
    QCOMPARE(all, 301);
    // Exactly one message must name the operation, so a failure is neither lost nor logged twice.
    // The text of the log is shown if the count differs.
    QVERIFY2(log.lines()
                 .filter(QStringLiteral("Failed to"))
                 .filter(QStringLiteral("getVersionMetaByGlobalID"))
                 .size()
            == 1,
        qPrintable(log.text()));
    QVERIFY2(log.lines()
                 .filter(QStringLiteral("Failed to"))
                 .filter(QStringLiteral("getVersionMetasByGlobalID"))
                 .size()
            == 1,
        qPrintable(log.text()));
    fresh.reset();
    // The shared access object still works afterwards.
    QCOMPARE(api().getVersionMetaByGlobalID("M1", db, m), 0);
}

QTEST_MAIN(TstApiLookups)
#include "tst_apilookups.moc"
