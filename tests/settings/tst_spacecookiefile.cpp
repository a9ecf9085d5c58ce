// Space cookie files: round trips through the encrypted file, the id counter,
// look-ups and refusals, and the parser on hand-written documents.
#include "IniFile/CGlobalData.h"
#include "IniFile/CSpaceCookieFile.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <memory>

namespace {

// An id of 0 asks addCookie() to assign the next free one. Platform, version and creation time
// keep their defaults unless the test sets them.
CSpaceCookie makeCookie(quint32 id, const QString &device, const QString &space)
{
    CSpaceCookie cookie;
    cookie.m_ID = id;
    cookie.m_Identification.m_GlobalDeviceID = device;
    cookie.m_Identification.m_GlobalSpaceID = space;
    // The largest 64-bit unsigned value, 2^64 - 1: a round trip through a signed or narrower
    // number would change it.
    cookie.m_VolumeDescription.m_SerialNumber = Q_UINT64_C(18446744073709551615);
    cookie.m_VolumeDescription.m_DriveType = CSpaceCookie::eRemovable;
    cookie.m_VolumeDescription.m_FileSystem = QStringLiteral("ext4");
    return cookie;
}

// Writes a cookie by hand, so that the parser can be given forms that saveFile() would not
// produce. The attributes go into the tag as they are, and nothing is escaped. Without a volume
// text the Volume element is there but empty.
QString cookieElement(
    const QString &attributes, const QString &device, const QString &space, const QString &volume = QString())
{
    return QStringLiteral("<SpaceCookie %1><Identification><GlobalDeviceID>%2</GlobalDeviceID>"
                          "<GlobalSpaceID>%3</GlobalSpaceID></Identification><Description><Volume>%4</Volume>"
                          "</Description></SpaceCookie>")
        .arg(attributes, device, space, volume);
}

// Joins the cookies under the root element as plain, unencrypted XML. loadFile() accepts this as
// well as the encrypted form that saveFile() writes, and most of the parser tests rest on that.
QByteArray document(const QString &cookies)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><QuorvexSpace>") + cookies
        + QStringLiteral("</QuorvexSpace>"))
        .toUtf8();
}

} // namespace

// The tests share one temporary folder that is not emptied in between; each uses file names of its
// own, so none sees the cookies of another. Cookie file objects are made anew in each test and
// hold nothing until addCookie() or loadFile() is called.
class TestSpaceCookieFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void textForms_data();
    void textForms();
    void missingFile();
    void roundTrip();
    void idCounter();
    void duplicatesRefused();
    void replaceAndRemove();
    void emptyMapNotSaved();
    void eachCookieStartsFromDefaults();
    void anyFailedCookieFailsTheLoad();
    void versionForms_data();
    void versionForms();
    void folderChecksSayItOnce();

private:
    QString path(const QString &name) const { return m_Dir->filePath(name); }
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestSpaceCookieFile::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    QCOMPARE(QV2GlobalData()->getDefaultSpaceCookieFileName(), QStringLiteral(".quorvex.spacecookie"));
}

// Each text is sent through both parsers, the one for platforms and the one for drive types, so a
// row also states the fallback of the parser that does not know it: Windows for the platform,
// Unknown for the drive type. "FIXED", for example, is no platform and gives Windows. The mixed
// spellings show that case does not matter.
void TestSpaceCookieFile::textForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("driveType");
    QTest::newRow("capitals") << "LINUX" << int(CSpaceCookie::eLinux) << int(CSpaceCookie::eUnknown);
    QTest::newRow("mac") << "Mac" << int(CSpaceCookie::eMac) << int(CSpaceCookie::eUnknown);
    QTest::newRow("unix") << "unix" << int(CSpaceCookie::eUnix) << int(CSpaceCookie::eUnknown);
    QTest::newRow("unknown") << "BeOS" << int(CSpaceCookie::eWindows) << int(CSpaceCookie::eUnknown);
    QTest::newRow("removable") << "rEmOvAbLe" << int(CSpaceCookie::eWindows) << int(CSpaceCookie::eRemovable);
    QTest::newRow("fixed") << "FIXED" << int(CSpaceCookie::eWindows) << int(CSpaceCookie::eFixed);
}

void TestSpaceCookieFile::textForms()
{
    QFETCH(QString, text);
    QFETCH(int, platform);
    QFETCH(int, driveType);
    QCOMPARE(int(CSpaceCookie::stringToTPlatform(text)), platform);
    QCOMPARE(int(CSpaceCookie::stringToTDriveType(text)), driveType);
    // Numbers outside the enums, as a cast could bring them in, end in the same fallbacks as
    // unknown texts. These checks do not depend on the row.
    QCOMPARE(CSpaceCookie::TPlatformToString(CSpaceCookie::_Platform(7)), QStringLiteral("Windows"));
    QCOMPARE(CSpaceCookie::TDriveTypeToString(CSpaceCookie::_DriveType(9)), QStringLiteral("Unknown"));
    QCOMPARE(CSpaceCookie::TPlatformToString(CSpaceCookie::eLinux), QStringLiteral("Linux"));
}

void TestSpaceCookieFile::missingFile()
{
    CSpaceCookieFile file(path(QStringLiteral("missing/.quorvex.spacecookie")));
    // The folder "missing" is never made, so the path has neither file nor folder. The message
    // must be announced before the load that logs it.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("cookie file \".*missing.*\" not found")));
    QVERIFY(!file.loadFile());
    QCOMPARE(file.getNumOfCookies(), 0);
}

// Saves two cookies with one object and reads them back with another. The first differs from the
// defaults in platform, version and time, so a field lost on the way cannot go unnoticed by
// falling back to its default.
void TestSpaceCookieFile::roundTrip()
{
    const QString filePath = path(QStringLiteral("vol/.quorvex/.quorvex.spacecookie"));
    // The folder is made here first, as the cookie lies two levels down in the temporary one.
    QVERIFY(QDir().mkpath(QFileInfo(filePath).path()));
    CSpaceCookie first = makeCookie(3, QStringLiteral("device-A"), QStringLiteral("space-A"));
    // The milliseconds are set on purpose: the stored time has to keep them, or the comparison
    // below fails.
    first.m_Created = QDateTime(QDate(2012, 5, 6), QTime(7, 8, 9, 123));
    first.m_Platform = CSpaceCookie::eMac;
    first.m_VersionMajor = 3;
    first.m_VersionMinor = 7;
    CSpaceCookie second = makeCookie(0, QStringLiteral("device-B"), QStringLiteral("space-B"));
    second.m_VolumeDescription.m_DriveType = CSpaceCookie::eFixed;
    second.m_VolumeDescription.m_FileSystem = QStringLiteral("btrfs");
    {
        // The block ends the writing object before the reading one is made, so the second can only
        // know what is on the disk.
        CSpaceCookieFile file(filePath);
        QVERIFY(file.addCookie(first));
        QVERIFY(file.addCookie(second));
        // addCookie() writes the assigned id back into the caller's cookie: the highest id is 3,
        // so the next is 4. The comparisons below depend on it, as they look cookies up by m_ID.
        QCOMPARE(second.m_ID, 4u);
        QVERIFY(file.saveFile());
    }
    // Only the owner may read or write the file.
    QCOMPARE(TestSupport::fileMode(filePath), 0600);
    // One entry means that saving leaves no temporary file behind. Hidden is needed because the
    // name of the cookie file begins with a dot; without it the count would be 0.
    QCOMPARE(QDir(QFileInfo(filePath).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    const QByteArray bytes = TestSupport::readFile(filePath);
    // Neither values nor element names may be readable in the stored bytes, which shows that the
    // whole document is encrypted and not just its values.
    QVERIFY(!bytes.contains("device-A"));
    QVERIFY(!bytes.contains("SpaceCookie"));

    CSpaceCookieFile file(filePath);
    QVERIFY(file.loadFile());
    QCOMPARE(file.getNumOfCookies(), 2);
    // The counter stands at the highest id used, not at the next free one.
    QCOMPARE(file.getIdCounter(), 4u);
    for (const CSpaceCookie &expected : {first, second}) {
        CSpaceCookie loaded;
        QVERIFY(file.getCookie(expected.m_ID, loaded));
        QCOMPARE(loaded.m_ID, expected.m_ID);
        QCOMPARE(loaded.m_VersionMajor, expected.m_VersionMajor);
        QCOMPARE(loaded.m_VersionMinor, expected.m_VersionMinor);
        QCOMPARE(loaded.m_Created, expected.m_Created);
        QCOMPARE(loaded.m_Platform, expected.m_Platform);
        QCOMPARE(loaded.m_Identification.m_GlobalDeviceID, expected.m_Identification.m_GlobalDeviceID);
        QCOMPARE(loaded.m_Identification.m_GlobalSpaceID, expected.m_Identification.m_GlobalSpaceID);
        QCOMPARE(loaded.m_VolumeDescription.m_SerialNumber, expected.m_VolumeDescription.m_SerialNumber);
        QCOMPARE(loaded.m_VolumeDescription.m_DriveType, expected.m_VolumeDescription.m_DriveType);
        QCOMPARE(loaded.m_VolumeDescription.m_FileSystem, expected.m_VolumeDescription.m_FileSystem);
    }
    quint32 id = 0;
    QVERIFY(file.cookieExistsByGlobalSpaceID(QStringLiteral("space-B"), id));
    QCOMPARE(id, 4u);
    QVERIFY(file.cookieExistsByGlobalDeviceID(QStringLiteral("device-A"), id));
    QCOMPARE(id, 3u);
    // A value that no cookie has, to show that a failed look-up leaves the caller's id alone. The
    // same is checked for getCookie() below with cookie 42.
    id = 99;
    QVERIFY(!file.cookieExistsByGlobalDeviceID(QStringLiteral("device-C"), id));
    QCOMPARE(id, 99u);
    CSpaceCookie untouched = makeCookie(42, QStringLiteral("x"), QStringLiteral("y"));
    QVERIFY(!file.getCookie(5, untouched));
    QCOMPARE(untouched.m_ID, 42u);
}

// Follows the counter through a whole run. The loaded ids 1 and 4 set it to 4, the gap at 2 and 3
// is not filled, and new cookies get 5 and 6. The explicit 10 moves it to 10, and the next cookie
// gets 11.
void TestSpaceCookieFile::idCounter()
{
    const QString filePath = path(QStringLiteral("counter.spacecookie"));
    QVERIFY(TestSupport::writeFile(filePath,
        document(cookieElement(QStringLiteral("id=\"1\""), QStringLiteral("d1"), QStringLiteral("s1"))
            + cookieElement(QStringLiteral("id=\"4\""), QStringLiteral("d4"), QStringLiteral("s4")))));
    CSpaceCookieFile file(filePath);
    QVERIFY(file.loadFile());
    QCOMPARE(file.getIdCounter(), 4u);

    CSpaceCookie added = makeCookie(0, QStringLiteral("d5"), QStringLiteral("s5"));
    QVERIFY(file.addCookie(added));
    QCOMPARE(added.m_ID, 5u);
    // The counter moved on: the next cookie gets the next id.
    CSpaceCookie next = makeCookie(0, QStringLiteral("d6"), QStringLiteral("s6"));
    QVERIFY(file.addCookie(next));
    QCOMPARE(next.m_ID, 6u);
    // An explicit id above the counter moves it as well.
    QVERIFY(file.addCookie(makeCookie(10, QStringLiteral("d10"), QStringLiteral("s10"))));
    CSpaceCookie after = makeCookie(0, QStringLiteral("d11"), QStringLiteral("s11"));
    QVERIFY(file.addCookie(after));
    QCOMPARE(after.m_ID, 11u);
    // A taken id is refused.
    QVERIFY(!file.addCookie(makeCookie(4, QStringLiteral("dx"), QStringLiteral("sx"))));
    // Two loaded and four added; the refused cookie left nothing behind. Its device and space were
    // new, so the id alone was the reason.
    QCOMPARE(file.getNumOfCookies(), 6);
}

// A device and a space may each occur only once in a file, not merely the pair of them. All the
// cookies come with id 0, so a clash of ids cannot be what refuses them.
void TestSpaceCookieFile::duplicatesRefused()
{
    CSpaceCookieFile file(path(QStringLiteral("dup.spacecookie")));
    QVERIFY(file.addCookie(makeCookie(0, QStringLiteral("d1"), QStringLiteral("s1"))));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            QStringLiteral("A cookie associated with GlobalDeviceID: \"d1\" already exists.")));
    QVERIFY(!file.addCookie(makeCookie(0, QStringLiteral("d1"), QStringLiteral("s2"))));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("A cookie associated with GlobalSpaceID: \"s1\" already exists.")));
    QVERIFY(!file.addCookie(makeCookie(0, QStringLiteral("d2"), QStringLiteral("s1"))));
    QCOMPARE(file.getNumOfCookies(), 1);
}

// A replacement has to keep clear of the other cookies in the file but may share values with the
// one it replaces.
void TestSpaceCookieFile::replaceAndRemove()
{
    CSpaceCookieFile file(path(QStringLiteral("replace.spacecookie")));
    QVERIFY(file.addCookie(makeCookie(3, QStringLiteral("d3"), QStringLiteral("s3"))));
    QVERIFY(file.addCookie(makeCookie(7, QStringLiteral("d7"), QStringLiteral("s7"))));

    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("GlobalSpaceID does not match the cookie to replace")));
    // Space s7 belongs to cookie 7, so cookie 3 may not take it over. The next attempt does the
    // same with device d7, with a free space id so that only the device can be the reason.
    QVERIFY(!file.replaceCookie(3, makeCookie(3, QStringLiteral("d3"), QStringLiteral("s7"))));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("GlobalDeviceID does not match the cookie to replace")));
    QVERIFY(!file.replaceCookie(3, makeCookie(3, QStringLiteral("d7"), QStringLiteral("new"))));
    // There is no cookie 5, and replacing does not add one.
    QVERIFY(!file.replaceCookie(5, makeCookie(5, QStringLiteral("d5"), QStringLiteral("s5"))));

    // Keeps device d3, which is in use only by the very cookie being replaced, and brings a new
    // space id. This has to pass, or a cookie could never be changed in part.
    QVERIFY(file.replaceCookie(3, makeCookie(3, QStringLiteral("d3"), QStringLiteral("s3-new"))));
    CSpaceCookie cookie;
    QVERIFY(file.getCookie(3, cookie));
    QCOMPARE(cookie.m_Identification.m_GlobalSpaceID, QStringLiteral("s3-new"));

    QVERIFY(file.removeCookie(7));
    // Removing an id that is gone returns false. The one cookie left also shows that the refused
    // replacements above added nothing.
    QVERIFY(!file.removeCookie(7));
    QCOMPARE(file.getNumOfCookies(), 1);
}

void TestSpaceCookieFile::emptyMapNotSaved()
{
    const QString filePath = path(QStringLiteral("keep.spacecookie"));
    // The content need not be a cookie file, as it is never loaded; it only has to be recognisable
    // afterwards. An object without cookies must not overwrite what is on the disk, so that a
    // failed or forgotten load followed by a save does not wipe the file.
    QVERIFY(TestSupport::writeFile(filePath, QByteArray("keep")));
    CSpaceCookieFile file(filePath);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("no data supplied ...")));
    QVERIFY(!file.saveFile());
    QCOMPARE(TestSupport::readFile(filePath), QByteArray("keep"));
}

void TestSpaceCookieFile::eachCookieStartsFromDefaults()
{
    const QString filePath = path(QStringLiteral("defaults.spacecookie"));
    // The odd spellings are intended: names of attributes and elements are matched without regard
    // to case. The time reads day.month.year and ends in milliseconds, so 01.02.2003 is the first
    // of February.
    const QString full = cookieElement(
        QStringLiteral("ID=\"2\" Version=\"5.6\" platform=\"Unix\" created=\"01.02.2003 04:05:06:007\""),
        QStringLiteral("d2"), QStringLiteral("s2"),
        QStringLiteral(
            "<serialnumber>77</serialnumber><DRIVETYPE>fixed</DRIVETYPE><FileSystem>xfs</FileSystem>"));
    // No attributes at all and an empty volume. Without an id the cookie gets the next one after
    // those read so far: 2 is taken, so it becomes 3.
    const QString bare = cookieElement(QString(), QStringLiteral("d3"), QStringLiteral("s3"));
    QVERIFY(TestSupport::writeFile(filePath, document(full + bare)));

    CSpaceCookieFile file(filePath);
    QVERIFY(file.loadFile());
    QCOMPARE(file.getNumOfCookies(), 2);
    CSpaceCookie cookie;
    QVERIFY(file.getCookie(2, cookie));
    QCOMPARE(cookie.m_VersionMajor, 5u);
    QCOMPARE(cookie.m_VersionMinor, 6u);
    QCOMPARE(cookie.m_Platform, CSpaceCookie::eUnix);
    QCOMPARE(cookie.m_Created, QDateTime(QDate(2003, 2, 1), QTime(4, 5, 6, 7)));
    QCOMPARE(cookie.m_VolumeDescription.m_SerialNumber, 77ull);
    QCOMPARE(cookie.m_VolumeDescription.m_DriveType, CSpaceCookie::eFixed);
    QCOMPARE(cookie.m_VolumeDescription.m_FileSystem, QStringLiteral("xfs"));

    // The second cookie takes nothing from the first: new id, defaults.
    QVERIFY(file.getCookie(3, cookie));
    QCOMPARE(cookie.m_Identification.m_GlobalDeviceID, QStringLiteral("d3"));
    QCOMPARE(cookie.m_VersionMajor, 2u);
    QCOMPARE(cookie.m_VersionMinor, 0u);
    QCOMPARE(cookie.m_Platform, CSpaceCookie::eLinux);
    QCOMPARE(cookie.m_VolumeDescription.m_SerialNumber, 0ull);
    QCOMPARE(cookie.m_VolumeDescription.m_DriveType, CSpaceCookie::eUnknown);
    // Null and not just empty: the field was never assigned.
    QVERIFY(cookie.m_VolumeDescription.m_FileSystem.isNull());
}

void TestSpaceCookieFile::anyFailedCookieFailsTheLoad()
{
    const QString filePath = path(QStringLiteral("failing.spacecookie"));
    // The failing cookie comes first: the last one succeeds all the same.
    QVERIFY(TestSupport::writeFile(filePath,
        document(cookieElement(QStringLiteral("id=\"1\""), QStringLiteral("d1"), QStringLiteral("s1"))
            + cookieElement(QStringLiteral("id=\"2\""), QStringLiteral("d1"), QStringLiteral("s2"))
            + QStringLiteral("<SpaceCookie id=\"3\"/>")
            + cookieElement(QStringLiteral("id=\"4\""), QString(), QStringLiteral("s4"))
            + cookieElement(QStringLiteral("id=\"5\""), QStringLiteral("d5"), QStringLiteral("s5")))));
    CSpaceCookieFile file(filePath);
    // The same text as for a document without cookies, although two are kept here; whoever reads
    // the log cannot tell the two cases apart by it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no cookies found in file")));
    QVERIFY(!file.loadFile());
    // The good cookies are kept; the refused ones are not there.
    CSpaceCookie cookie;
    QVERIFY(file.getCookie(1, cookie));
    QVERIFY(file.getCookie(5, cookie));
    QCOMPARE(file.getNumOfCookies(), 2);
    // Cookie 5 sets the counter, so the next one added would get 6.
    QCOMPARE(file.getIdCounter(), 5u);

    // A document without any cookie.
    QVERIFY(TestSupport::writeFile(filePath, document(QString())));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no cookies found in file")));
    // Loaded again with the same object, which still held two cookies: a load drops the old ones
    // first, even when it finds none to put in their place.
    QVERIFY(!file.loadFile());
    QCOMPARE(file.getNumOfCookies(), 0);

    // Not a cookie file at all.
    QVERIFY(TestSupport::writeFile(filePath, QByteArray(100, 'q')));
    // Bytes that are neither encrypted nor XML fail earlier and with a message of their own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to load cookiefile")));
    QVERIFY(!file.loadFile());
}

void TestSpaceCookieFile::versionForms_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    // The u matters: QtTest insists that a value has exactly the type of its column, here uint.
    QTest::newRow("two parts") << "4.1" << 4u << 1u;
    // A version counts only if it has exactly two parts; anything else leaves the default 2.0, so
    // "4" does not become 4.0. Empty parts are dropped before counting: ".4..1." leaves 4 and 1
    // and is read as 4.1.
    QTest::newRow("one part") << "4" << 2u << 0u;
    QTest::newRow("three parts") << "4.1.2" << 2u << 0u;
    QTest::newRow("empty parts dropped") << ".4..1." << 4u << 1u;
}

void TestSpaceCookieFile::versionForms()
{
    QFETCH(QString, version);
    QFETCH(uint, major);
    QFETCH(uint, minor);
    const QString filePath = path(QStringLiteral("version.spacecookie"));
    QVERIFY(TestSupport::writeFile(filePath,
        document(cookieElement(QStringLiteral("id=\"1\" version=\"%1\"").arg(version), QStringLiteral("d"),
            QStringLiteral("s")))));
    CSpaceCookieFile file(filePath);
    // An unusable version is no reason to refuse the cookie: the load succeeds in every row.
    QVERIFY(file.loadFile());
    CSpaceCookie cookie;
    QVERIFY(file.getCookie(1, cookie));
    QCOMPARE(cookie.m_VersionMajor, major);
    QCOMPARE(cookie.m_VersionMinor, minor);
}

void TestSpaceCookieFile::folderChecksSayItOnce()
{
    // The watcher and the synchroniser ask before every deletion and event: a space folder without
    // its cookie, or holding another space's, is no fault of the program and is said once a while.
    const QString root = path(QStringLiteral("away/"));
    const QString cookieFolder = root + QV2GlobalData()->getDefaultSpaceCookieFilePath();
    QVERIFY(QDir().mkpath(cookieFolder));
    // Opened before the first check and kept to the end, so each count below covers the whole
    // test.
    TestSupport::LogCapture log;
    for (int i = 0; i < 3; ++i)
        QVERIFY(!CSpaceCookieFile::isSpaceFolderOf(root, QStringLiteral("GS-A")));
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("space folder holds no space cookie:")).size(), 1);

    // Saved just where isSpaceFolderOf() looks: the default folder below the root, under the
    // default file name.
    CSpaceCookieFile file(cookieFolder + QV2GlobalData()->getDefaultSpaceCookieFileName());
    QVERIFY(file.addCookie(makeCookie(0, QStringLiteral("GD-1"), QStringLiteral("GS-B"))));
    QVERIFY(file.saveFile());
    // Now the reason is a different one, and it gets its own single line although the first was
    // logged a moment ago. Only the logging is held back; the answer is worked out on every call.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!CSpaceCookieFile::isSpaceFolderOf(root, QStringLiteral("GS-A")));
    QCOMPARE(log.lines(QtWarningMsg)
                 .filter(QStringLiteral("space folder holds the cookie of another space:"))
                 .size(),
        1);
    // The right space is recognised at once, after three refusals for the same folder: an earlier
    // false is not remembered.
    QVERIFY(CSpaceCookieFile::isSpaceFolderOf(root, QStringLiteral("GS-B")));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

// No display is needed, as cookie files use nothing of the GUI.
QTEST_GUILESS_MAIN(TestSpaceCookieFile)
#include "tst_spacecookiefile.moc"
