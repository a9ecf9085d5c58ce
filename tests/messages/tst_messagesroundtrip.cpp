// The builder's packages of one space are carried, file for file, to the transfer-in folder of a
// second space that is the same space on another device (same global id and key), and taken in
// by the download listener: every event the builder packed arrives once, in order, under the
// global ids the builder gave it.

#include "BuilderSupport.h"
#include "ListenerSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventsFile.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

using namespace BuilderTest;

class TestMessagesRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void builtThenReceived()
    {
        CBuilderFixture f("roundtrip");
        QVERIFY(f.isValid());
        QV2GlobalData()->setGlobalDeviceID(ListenerTest::ownDevice());
        const unsigned int a = f.addSpace(QStringLiteral("sent"));
        const unsigned int b = f.addSpace(QStringLiteral("received"));
        QVERIFY(a && b);
        QVERIFY(DBAPITest::execBound(f.queue().db().admin(),
            QStringLiteral(
                "UPDATE tbl_space b, tbl_space a SET b.GlobalID = a.GlobalID, b.SpaceKey = a.SpaceKey "
                "WHERE a.ID = :a AND b.ID = :b"),
            {{QStringLiteral(":a"), a}, {QStringLiteral(":b"), b}}));
        f.queue().loadSpaces();
        // The sending device is a member's device in the receiving space.
        const QString sender = QStringLiteral("DEVICE00000000000000000000000B1");
        QVariant user;
        QVERIFY(DBAPITest::execBound(f.queue().db().admin(),
            QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                           "GlobalID, UserType, "
                           "UserStatus) VALUES (:s, 'bob', 'reg', 0, 'GUBOB', 2047, 0)"),
            {{QStringLiteral(":s"), b}}, &user));
        QVERIFY(DBAPITest::execBound(f.queue().db().admin(),
            QStringLiteral(
                "INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, "
                "DeviceStatus) VALUES (:s, :u, 0, :g, 'sender', 0)"),
            {{QStringLiteral(":s"), b}, {QStringLiteral(":u"), user},
                {QStringLiteral(":g"), sender.toLatin1()}}));

        QStringList names;
        for (int i = 0; i < 3; ++i) {
            names << QStringLiteral("plain%1").arg(i);
            QVERIFY(f.addPlainEvent(a, names.last()));
        }
        names << QStringLiteral("small.txt") << QStringLiteral("large.bin");
        QVERIFY(f.addFirstFile(a, names.at(3), 300));
        QVERIFY(f.addFirstFile(a, names.at(4), 60000));

        CRecordingJobs jobs;
        CMessageBuilder builder(25, 100, &jobs, nullptr, f.dataBaseName());
        builder.setStartDelay(0);
        builder.start(a);
        const QStringList packages = jobs.packages();
        QCOMPARE(packages.size(), 1);

        auto listener = std::make_unique<CDownLoadMessageListener>(f.dataBaseName());
        listener->setRetryPolicy(1, 1, 0);
        ListenerTest::CSignalLog log(listener.get());
        for (const QString &package : packages) {
            const QString to = ListenerTest::CListenerFixture::transferInPath(b, package);
            QDir().mkpath(QFileInfo(to).path());
            QFile::remove(to);
            QVERIFY(QFile::copy(CJobManager::packageFileOf(a, package), to));
            // Uploaded: the sending side's file goes.
            QVERIFY(QFile::remove(CJobManager::packageFileOf(a, package)));
            QVariant row;
            QVERIFY(DBAPITest::execBound(f.queue().db().admin(),
                QStringLiteral("INSERT INTO tbl_transferin (SpaceID, File, Status) VALUES (:s, :f, 42)"),
                {{QStringLiteral(":s"), b}, {QStringLiteral(":f"), package}}, &row));
            listener->onNewMessageFile(row.toUInt(), b, package, false);
        }

        // What arrived: each event once, in the order packed, with the builder's global ids.
        QStringList received;
        QSqlQuery query(f.queue().db().admin());
        QVERIFY(query.exec(
            QStringLiteral("SELECT Event FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID").arg(b)));
        while (query.next()) {
            ISerializable *object = ASerializeFactory().readFromByteArray(query.value(0).toByteArray());
            auto *event = dynamic_cast<CEventsFile *>(object);
            QVERIFY(event && event->getFileInfo());
            received << QStringLiteral("%1|%2").arg(
                event->getFileInfo()->getFileName(), event->getGlobalID());
            ASerializeFactory::discard(object);
        }
        QStringList expected;
        for (const QString &name : names) {
            const QString globalID
                = name.startsWith(QLatin1String("plain")) ? QString() : f.versionGlobalID(a, name);
            expected << QStringLiteral("%1|%2").arg(name, globalID);
        }
        QCOMPARE(received.size(), expected.size());
        for (int i = 0; i < names.size(); ++i) {
            // Plain events carry the global id the builder put in; versions that of their version.
            if (!names.at(i).startsWith(QLatin1String("plain")))
                QCOMPARE(received.at(i), expected.at(i));
            else
                QVERIFY(received.at(i).startsWith(names.at(i) + QLatin1Char('|')));
        }
        QCOMPARE(log.count(QStringLiteral("event:")), names.size());
        // The small blob travelled inside (the builder tests' stand-in content is no encrypted blob,
        // so it is not taken as archived); the large one lies in the archive both spaces share
        // here (one global id), so no download is asked for.
        QCOMPARE(log.count(QStringLiteral("blob:")), 1);
        QCOMPARE(log.count(QStringLiteral("download:")), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferin")), 0);
    }
};

QTEST_GUILESS_MAIN(TestMessagesRoundTrip)
#include "tst_messagesroundtrip.moc"
