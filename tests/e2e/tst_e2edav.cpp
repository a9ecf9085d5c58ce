// Two devices share a space through a WebDAV depot (a private Apache mod_dav):
// A creates the space, B joins it from a space access file, and changes made
// in either space folder reach the other. Every step ends when both folders
// are equal trees and both devices' queues are empty (bounded wait).

#include "DeviceSupport.h"
#include "WebDavSupport.h"

#include <QRandomGenerator>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 240000;

QString randomHex(int digits)
{
    QString text;
    for (int i = 0; i < digits; ++i)
        text += QString::number(QRandomGenerator::global()->bounded(16), 16).toUpper();
    return text;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

class TstE2EDav : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void newFileAndFolderOnA();
    void newFileAndFolderOnB();

private:
    // The space's address on the depot behind Basic authentication, as a space access file holds it.
    QString depotUrl(const QString &space) const
    {
        QUrl url = m_Dav.url(QStringLiteral("basic"), false, QLatin1String(CApacheDav::cUser),
            QLatin1String(CApacheDav::cPassword));
        url.setScheme(QStringLiteral("dav"));
        return url.toString() + space;
    }
    // Scans the device's space and waits until both folders agree.
    void syncFrom(CDevice &device, quint32 spaceID);

    CApacheDav m_Dav;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    QString m_RootA;
    QString m_RootB;
};

void TstE2EDav::initTestCase()
{
    QVERIFY2(m_Dav.start(), qPrintable(m_Dav.errorText()));
    m_A.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annapc")));
    m_B.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annalaptop")));
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        QString error;
        QVERIFY2(device->prepare(error), qPrintable(error));
        QVERIFY2(device->start(error), qPrintable(error));
    }
}

void TstE2EDav::cleanupTestCase()
{
    for (CDevice *device : {m_A.get(), m_B.get()})
        if (device && device->isRunning())
            QVERIFY2(device->stop(), qPrintable(device->diagnostics()));
    m_A.reset();
    m_B.reset();
    m_Dav.stop();
}

void TstE2EDav::syncFrom(CDevice &device, quint32 spaceID)
{
    QVERIFY(device.requestScan(spaceID));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why),
        qPrintable(why + m_A->diagnostics() + m_B->diagnostics()));
}

void TstE2EDav::createAndJoin()
{
    const QJsonObject space {{"name", "Shared"},
        {"url", depotUrl(QStringLiteral("Shared/"))},
        {"globalID", randomHex(31)}, {"key", randomHex(32)}, {"password", randomHex(32)}, {"owner", "anna::local"}};
    // The space wizard (not part of the program yet) makes the space's folder on the depot; the
    // program makes everything inside it.
    const QString depotFolder = m_Dav.folder(QStringLiteral("basic")) + QStringLiteral("/Shared");
    QVERIFY(QDir().mkpath(depotFolder));
    QVERIFY(m_Dav.handOver(depotFolder));
    QString error;
    m_SpaceA = m_A->addSpace(true, space, error);
    QVERIFY2(m_SpaceA != 0, qPrintable(error));
    m_SpaceB = m_B->addSpace(false, space, error);
    QVERIFY2(m_SpaceB != 0, qPrintable(error));
    m_RootA = m_A->spaceRoot(m_SpaceA);
    m_RootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(QFileInfo(m_RootA).isDir());
    QVERIFY(QFileInfo(m_RootB).isDir());

    // B is in once it has seen its own marker and both know both devices of the member.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND SyncStatus = 0")
                                           .arg(m_SpaceB))
                         == 1
                         && m_A->count(QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1").arg(m_SpaceA)) == 2
                         && m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1").arg(m_SpaceB)) == 2;
                 },
                 cSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(m_A->rows("SELECT ID, SpaceID, DeviceName FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT ID, SpaceID, DeviceName FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT SyncStatus, MarkerID FROM tbl_space").join(';') + m_A->diagnostics()
            + m_B->diagnostics()));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why),
        qPrintable(why + m_A->diagnostics() + m_B->diagnostics()));
}

void TstE2EDav::newFileAndFolderOnA()
{
    QVERIFY(writeFile(m_RootA + QStringLiteral("/hello.txt"), "hello from anna\n"));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/docs/empty")));
    QVERIFY(writeFile(m_RootA + QStringLiteral("/docs/plan.txt"), QByteArray(100000, 'p')));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/docs/empty")).isDir());
}

void TstE2EDav::newFileAndFolderOnB()
{
    QVERIFY(writeFile(m_RootB + QStringLiteral("/from-bert.txt"), "hello from bert\n"));
    QVERIFY(QDir().mkpath(m_RootB + QStringLiteral("/bert/notes")));
    QVERIFY(writeFile(m_RootB + QStringLiteral("/bert/notes/n1.txt"), "note 1"));
    syncFrom(*m_B, m_SpaceB);
    QCOMPARE(E2E::spaceTree(m_RootA).value(QStringLiteral("from-bert.txt")).left(4), QStringLiteral("F 16"));
}

QTEST_GUILESS_MAIN(TstE2EDav)
#include "tst_e2edav.moc"
