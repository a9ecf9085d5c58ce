// The file, version, listing and member records of the space model: their
// starting values, their debug texts and local ids, and the member bundle
// that points to records it does not own.
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CFileEntry.h"
#include "dbapi/CPathEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "dbapi/CUserModelEntry.h"
#include "dbapi/CVersionEntry.h"
#include "dbapi/CVersionMetaEntry.h"

#include <QtTest>

#include <memory>

namespace {

// A thirteen-digit millisecond time stamp and its general form.
const double cStamp = 1600000000123.0;
const char *const cStampText = "1.6e+12";

CUserEntry member()
{
    CUserEntry user;
    user.setID(7);
    user.setSpaceID(3);
    user.setRegServUserID(11);
    user.setUserRights(CRightMap::eSeeMembers | CRightMap::eFileChange);
    user.setUserStatus(2);
    user.setGlobalID(QStringLiteral("GU"));
    user.setRegServName(QStringLiteral("reg"));
    user.setUserName(QStringLiteral("ann"));
    return user;
}

CDeviceEntry device()
{
    CDeviceEntry d;
    d.setID(5);
    d.setSpaceID(3);
    d.setUserID(7);
    d.setRegServerDeviceID(9);
    d.setGlobalID(QStringLiteral("GD"));
    d.setDeviceName(QStringLiteral("laptop"));
    d.setLastOnline(cStamp);
    d.setDeviceStatus(4);
    return d;
}

CUserMetaEntry meta()
{
    CUserMetaEntry m;
    m.setID(8);
    m.setUserID(7);
    m.setSpaceID(3);
    m.setType(QStringLiteral("PROFILE"));
    m.setName(QStringLiteral("EMAIL"));
    m.setValue(QStringLiteral("a@b"));
    return m;
}

} // namespace

class TestSpaceReadRecords : public QObject
{
    Q_OBJECT

private slots:
    void startingValues()
    {
        CFileEntry file;
        CVersionEntry version;
        CVersionMetaEntry versionMeta;
        CPathEntry path;
        CUserEntry user;
        CDeviceEntry dev;
        CUserMetaEntry userMeta;
        CUserModelEntry model;
        const QList<const CFileTreeEntry *> all
            = {&file, &version, &versionMeta, &path, &user, &dev, &userMeta, &model};
        for (const CFileTreeEntry *record : all) {
            QCOMPARE(record->CFileTreeEntry::getSpaceID(), 0u);
            QCOMPARE(record->getLocID(), 0u);
        }
        // Texts start empty but not null, except where they start null.
        QVERIFY(!file.getName().isNull() && file.getName().isEmpty());
        QVERIFY(!version.getGlobalID().isNull());
        QVERIFY(version.getUserName().isNull());
        QVERIFY(dev.getGlobalID().isNull() && dev.getDeviceName().isNull());
        QVERIFY(!user.getUserName().isNull() && !userMeta.getValue().isNull());
        QVERIFY(!versionMeta.getCreated().isValid() && !path.getModificationDate().isValid());
        QCOMPARE(int(user.getUserRights()), 0);
        QVERIFY(!path.isFile() && !path.isArchived() && !path.getConflicted());
        QVERIFY(version.getParentVersionNos().isEmpty());
        QVERIFY(!model.m_User && model.m_DeviceList.isEmpty() && model.m_UserMetaList.isEmpty());
    }

    // The own space id hides the base's; a member's space is the base's.
    void spaceIDs()
    {
        CFileEntry file;
        file.setSpaceID(4);
        QCOMPARE(file.getSpaceID(), 4u);
        QCOMPARE(static_cast<const CFileTreeEntry &>(file).getSpaceID(), 0u);
        CUserEntry user;
        user.setSpaceID(6);
        QCOMPARE(static_cast<const CFileTreeEntry &>(user).getSpaceID(), 6u);
        // Copies take every field, the inherited space id too.
        const CUserEntry copy(user);
        QCOMPARE(copy.getSpaceID(), 6u);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        CFileEntry file;
        file.setID(1);
        file.setSpaceID(2);
        file.setCreatorID(QStringLiteral("DEV"));
        file.setCurrentVersionID(3);
        file.setName(QStringLiteral("a.txt"));
        file.setPath(QStringLiteral("/d/"));
        file.setGlobalID(QStringLiteral("GF"));
        file.setCreated(cStamp);
        file.setTrashTime(0);
        file.setFlags(4);
        QTest::newRow("file") << file.toString()
                              << QStringLiteral(
                                     "\n\t ID:\t1\n\t SpaceID:\t2\n\t CreatorID:\tDEV\n\t "
                                     "CurrentVersionID:\t3\n\t Name:\ta.txt\n\t Path:\t/d/\n\t "
                                     "GlobalID:\tGF\n\t Created:\t%1\n\t TrashTime:\t0\n\t Flags:\t4")
                                     .arg(QLatin1String(cStampText));

        CVersionEntry version;
        version.setID(1);
        version.setSpaceID(2);
        version.setFileID(3);
        version.setCreatorID(QStringLiteral("DEV"));
        version.setGlobalID(QStringLiteral("GV"));
        version.setCreated(0);
        version.setSize(5000000000ULL);
        version.setVersionNumber(-4);
        version.setFlags(8);
        version.setAddedToSpace(cStamp);
        version.setUserName(QStringLiteral("ann"));
        version.setParentVersionNos({3, 2});
        version.setClonedVersionNumber(2);
        version.setCurrentVersionID(9);
        QTest::newRow("version") << version.toString()
                                 << QStringLiteral(
                                        "\n\t ID:\t1\n\t SpaceID:\t2\n\t FileID:\t3\n\t CreatorID:\tDEV"
                                        "\n\t GlobalID:\tGV\n\t Created:\t0\n\t Size:\t5000000000\n\t "
                                        "VersionNumber:\t-4\n\t Flags:\t8\n\t AddedToSpace:\t%1\n\t "
                                        "UserName:\tann")
                                        .arg(QLatin1String(cStampText));

        CVersionMetaEntry versionMeta;
        versionMeta.setID(1);
        versionMeta.setSpaceID(2);
        versionMeta.setVersionID(3);
        versionMeta.setType(QStringLiteral("T"));
        versionMeta.setName(QStringLiteral("N"));
        versionMeta.setValue(QStringLiteral("V"));
        versionMeta.setCreatorName(QStringLiteral("hidden"));
        versionMeta.setGlobalID(QStringLiteral("GM"));
        QTest::newRow("version meta")
            << versionMeta.toString()
            << QStringLiteral("\n\t ID:\t1\n\t SpaceID:\t2\n\t VersionID:\t3\n\t Name:\tN"
                              "\n\t Type:\tT\n\t Value:\tV\n\t GlobalID:\tGM");

        CPathEntry path;
        path.setName(QStringLiteral("a.txt"));
        path.setSize(12);
        path.setPath(QStringLiteral("/d/"));
        path.setCreatorName(QStringLiteral("ann"));
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(qint64(cStamp), Qt::UTC);
        path.setModificationDate(modified);
        path.setConflicted(true);
        path.setLocID(6);
        path.setIsFile(true);
        path.setVersionNr(2);
        path.setArchived(true);
        path.setCurrentVID(7);
        path.setCurrentInFSVID(8);
        QTest::newRow("path") << path.toString()
                              << QStringLiteral(
                                     "\n\t name: a.txt\n\t size: 12\n\t path: /d/\n\t creator: ann\n\t "
                                     "modifyTime: %1\n\t conflicted: 1\n\t locID: 6\n\t isFile: 1\n\t "
                                     "versionNr: 2\n\t currentVID: 7\n\t currentInFSVID: 8")
                                     .arg(modified.toString(Qt::TextDate));

        CUserEntry user = member();
        QTest::newRow("member") << user.toString()
                                << QStringLiteral(
                                       "\n\t id: 7\n\t\t spaceID: 3\n\t\t RegServerID: 11\n\t\t Rechte: "
                                       "1025\n\t\t Status: 2\n\t\t GlobalID: GU\n\t\t RegServName: reg"
                                       "\n\t\t UserName: ann\n\t\t isLocal: false");
        user.setIsLocalUser(true);
        QTest::newRow("local member") << user.toString().right(17) << QStringLiteral("\n\t\t isLocal: true");

        QTest::newRow("device") << device().toString()
                                << QStringLiteral(
                                       "\n\t id: 5\n\tspaceID: 3\n\tuserID: 7\n\tRegServerDeviceID: 9"
                                       "\n\tGlobalID: GD\n\tDeviceName: laptop\n\tLastOnline: %1\n\t"
                                       "DeviceStatus: 4\n\t")
                                       .arg(QLatin1String(cStampText));
        QTest::newRow("member meta") << meta().toString()
                                     << QStringLiteral(
                                            "\n\t ID: 8\n\tName: EMAIL\n\tSpaceID: 3\n\tType: PROFILE"
                                            "\n\tUserID: 7\n\tValue: a@b\n\t");
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void localIDs()
    {
        CFileEntry file;
        file.setID(1);
        CVersionEntry version;
        version.setID(2);
        CVersionMetaEntry versionMeta;
        versionMeta.setID(3);
        CPathEntry path;
        path.setLocID(4);
        const CUserEntry user = member();
        const CDeviceEntry dev = device();
        const CUserMetaEntry userMeta = meta();
        const QList<QPair<const CFileTreeEntry *, unsigned int>> expected = {{&file, 1u}, {&version, 2u},
            {&versionMeta, 3u}, {&path, 4u}, {&user, 7u}, {&dev, 5u}, {&userMeta, 8u}};
        for (const auto &pair : expected)
            QCOMPARE(pair.first->getLocID(), pair.second);
    }

    void updateEntryKeepsTheSpace()
    {
        CPathEntry source;
        source.setName(QStringLiteral("n"));
        source.setSize(3);
        source.setPath(QStringLiteral("/p/"));
        source.setCreatorName(QStringLiteral("c"));
        source.setModificationDate(QDateTime::fromMSecsSinceEpoch(5, Qt::UTC));
        source.setConflicted(true);
        source.setLocID(9);
        source.setIsFile(true);
        source.setVersionNr(4);
        source.setArchived(true);
        source.setCurrentVID(10);
        source.setCurrentInFSVID(11);
        CPathEntry target;
        target.updateEntry(source);
        QCOMPARE(target.toString(), source.toString());
        QVERIFY(target.isArchived());
        QCOMPARE(target.getSpaceID(), 0u);
    }

    void memberBundle()
    {
        auto *user = new CUserEntry(member());
        auto *dev = new CDeviceEntry(device());
        auto *userMeta = new CUserMetaEntry(meta());
        {
            CUserModelEntry bundle;
            bundle.m_DeviceList.append(dev);
            bundle.m_UserMetaList.append(userMeta);
            // Without a member the bundle has no text and no id.
            QCOMPARE(bundle.toString(), QString());
            QCOMPARE(bundle.getLocID(), 0u);

            bundle.m_User = user;
            QCOMPARE(bundle.getLocID(), 7u);
            QCOMPARE(bundle.toString(),
                user->toString() + QLatin1Char('\n') + dev->toString() + QLatin1Char('\n')
                    + userMeta->toString() + QLatin1Char('\n'));
            CUserModelEntry copy(bundle);
            QCOMPARE(copy.m_User, user);
        }
        // Both bundles are gone; the records live on (the sanitizer build
        // reports a use after free otherwise).
        QCOMPARE(user->getUserName(), QStringLiteral("ann"));
        QCOMPARE(dev->getDeviceName(), QStringLiteral("laptop"));
        QCOMPARE(userMeta->getValue(), QStringLiteral("a@b"));

        CUserModelEntry owner;
        owner.m_User = user;
        owner.m_DeviceList.append(dev);
        owner.m_UserMetaList.append(userMeta);
        owner.deleteRecords();
        QVERIFY(!owner.m_User && owner.m_DeviceList.isEmpty() && owner.m_UserMetaList.isEmpty());
    }

    void deletingThroughTheBase()
    {
        std::unique_ptr<CFileTreeEntry> record(new CVersionEntry());
        static_cast<CVersionEntry *>(record.get())->setParentVersionNos({1, 2, 3});
        record.reset();
    }
};

QTEST_GUILESS_MAIN(TestSpaceReadRecords)
#include "tst_spacereadrecords.moc"
