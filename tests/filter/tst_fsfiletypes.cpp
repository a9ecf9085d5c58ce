// File-type groups: the in-memory registry, its INI file (both layouts, UTF-8 names, round
// trips) and the thread-safe registry loaded from the resources folder.
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "fsFilter/CFSFileTypes.h"
#include "fsFilter/CFSFileTypesFile.h"
#include "fsFilter/CFileSystemFileTypes.h"

#include <QAtomicInt>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

QStringList sorted(QList<QString> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

std::unique_ptr<CFSFileTypes> loadedFrom(const QString &fileName)
{
    CFSFileTypesFile file(fileName);
    if (!file.load())
        return nullptr;
    return std::unique_ptr<CFSFileTypes>(file.getFileTypes());
}

} // namespace

class TestFSFileTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupsAndApplications();
    void addAndRemove();
    void flatFile();
    void groupedFileIgnoresKeysOutsideSections();
    void lastSectionWins();
    void utf8Names();
    void roundTrip_data();
    void roundTrip();
    void saveFailures();
    void loadFailures();
    void registryWithoutFile();
    void registryFromResources();
    void registryFromManyThreads();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestFSFileTypes::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    const QString home = m_Dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", m_Dir->filePath(QStringLiteral("run")).toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
}

void TestFSFileTypes::groupsAndApplications()
{
    CFSFileTypes types;
    QList<QString> groups = {QStringLiteral("stale")};
    QVERIFY(!types.getApplicationGroups(groups));
    QVERIFY(groups.isEmpty());

    types.setFileTypes(QStringLiteral("Office"), QStringLiteral("Writer"), list({"doc", "rtf"}));
    QString group;
    QVERIFY(types.getGroupByApplication(QStringLiteral("Writer"), group));
    QCOMPARE(group, QStringLiteral("Office"));
    QList<QString> applications;
    QVERIFY(types.getApplicationsByGroup(QStringLiteral("Office"), applications));
    QCOMPARE(applications, QList<QString>({QStringLiteral("Writer")}));
    QStringList fileTypes;
    QVERIFY(types.getFileTypes(QStringLiteral("Writer"), fileTypes));
    QCOMPARE(fileTypes, list({"doc", "rtf"}));

    // Names compare exactly.
    QVERIFY(!types.getGroupByApplication(QStringLiteral("writer"), group));
    QCOMPARE(group, QStringLiteral("Office"));
    QVERIFY(!types.applicationGroupExists(QStringLiteral("office")));
    QVERIFY(types.applicationGroupExists(QStringLiteral("Office")));

    types.setAppGroup(QStringLiteral("Calc"), QStringLiteral("Office"));
    types.setAppGroup(QStringLiteral("Paint"), QStringLiteral("Graphics"));
    QVERIFY(types.getApplicationGroups(groups));
    QCOMPARE(sorted(groups), list({"Graphics", "Office"}));
    QVERIFY(types.getApplicationsByGroup(QStringLiteral("Office"), applications));
    QCOMPARE(sorted(applications), list({"Calc", "Writer"}));
    QVERIFY(!types.getApplicationsByGroup(QStringLiteral("Audio"), applications));
    QVERIFY(applications.isEmpty());

    // Only applications with a file-types entry count as applications.
    QVERIFY(types.getApplications(applications));
    QCOMPARE(applications, QList<QString>({QStringLiteral("Writer")}));
    QVERIFY(!types.fileTypesExists(QStringLiteral("Calc")));
    types.setFileTypes(QStringLiteral("Empty"), QStringList());
    QVERIFY(types.fileTypesExists(QStringLiteral("Empty")));
    QVERIFY(types.getFileTypes(QStringLiteral("Empty"), fileTypes));
    QVERIFY(fileTypes.isEmpty());
    QVERIFY(!types.getFileTypes(QStringLiteral("Calc"), fileTypes));
}

void TestFSFileTypes::addAndRemove()
{
    CFSFileTypes types;
    types.setFileTypes(QStringLiteral("Office"), QStringLiteral("Writer"), list({"doc", "rtf"}));
    QVERIFY(!types.addFileTypes(QStringLiteral("Graphics"), QStringLiteral("Writer"), list({"odt"})));
    QStringList fileTypes;
    types.getFileTypes(QStringLiteral("Writer"), fileTypes);
    QCOMPARE(fileTypes, list({"doc", "rtf"}));
    QVERIFY(types.addFileTypes(QStringLiteral("Office"), QStringLiteral("Writer"), list({"odt"})));
    types.getFileTypes(QStringLiteral("Writer"), fileTypes);
    QCOMPARE(fileTypes, list({"doc", "rtf", "odt"}));
    QVERIFY(types.addFileTypes(QStringLiteral("Writer"), list({"doc"})));
    types.getFileTypes(QStringLiteral("Writer"), fileTypes);
    QCOMPARE(fileTypes, list({"doc", "rtf", "odt", "doc"}));
    // Without a group yet: the group is set.
    QVERIFY(types.addFileTypes(QStringLiteral("Audio"), QStringLiteral("Player"), list({"ogg"})));
    QString group;
    QVERIFY(types.getGroupByApplication(QStringLiteral("Player"), group));
    QCOMPARE(group, QStringLiteral("Audio"));

    QVERIFY(types.removeAppGroup(QStringLiteral("Office")));
    QVERIFY(!types.removeAppGroup(QStringLiteral("Office")));
    QVERIFY(types.getFileTypes(QStringLiteral("Writer"), fileTypes));
    QCOMPARE(fileTypes.size(), 4);
    QVERIFY(types.removeAppGroup(QStringLiteral("Audio")));
    QList<QString> groups;
    QVERIFY(!types.getApplicationGroups(groups));
    QVERIFY(groups.isEmpty());

    // Removing by group: only applications of the group, their groups stay.
    types.setAppGroup(QStringLiteral("Viewer"), QStringLiteral("Docs"));
    QVERIFY(!types.removeFileTypesByGroup(QStringLiteral("Docs")));
    QVERIFY(!types.removeFileTypesByGroup(QStringLiteral("Nobody")));
    types.setFileTypes(QStringLiteral("Viewer"), list({"pdf"}));
    QVERIFY(types.removeFileTypesByGroup(QStringLiteral("Docs")));
    QVERIFY(!types.fileTypesExists(QStringLiteral("Viewer")));
    QVERIFY(types.applicationGroupExists(QStringLiteral("Docs")));
    QVERIFY(types.removeFileTypes(QStringLiteral("Writer")));
    QVERIFY(!types.removeFileTypes(QStringLiteral("Writer")));

    // Copies take both tables.
    types.setFileTypes(QStringLiteral("G"), QStringLiteral("A"), list({"x"}));
    const CFSFileTypes copy(types);
    QVERIFY(copy == types);
}

void TestFSFileTypes::flatFile()
{
    const QString name = m_Dir->filePath(QStringLiteral("flat.ini"));
    QVERIFY(TestSupport::writeFile(name, "Writer=doc, rtf\nViewer=pdf\nNothing=\n"));
    const std::unique_ptr<CFSFileTypes> types = loadedFrom(name);
    QVERIFY(types);
    QStringList fileTypes;
    QVERIFY(types->getFileTypes(QStringLiteral("Writer"), fileTypes));
    QCOMPARE(fileTypes, list({"doc", "rtf"}));
    QVERIFY(types->getFileTypes(QStringLiteral("Viewer"), fileTypes));
    QCOMPARE(fileTypes, list({"pdf"}));
    QVERIFY(types->getFileTypes(QStringLiteral("Nothing"), fileTypes));
    QVERIFY(fileTypes.isEmpty());
    QString group;
    QVERIFY(!types->getGroupByApplication(QStringLiteral("Writer"), group));
}

void TestFSFileTypes::groupedFileIgnoresKeysOutsideSections()
{
    const QString name = m_Dir->filePath(QStringLiteral("grouped.ini"));
    QVERIFY(TestSupport::writeFile(name, "Viewer=pdf\n[Office]\nWriter=doc\n"));
    const std::unique_ptr<CFSFileTypes> types = loadedFrom(name);
    QList<QString> applications;
    QVERIFY(types->getApplications(applications));
    QCOMPARE(applications, QList<QString>({QStringLiteral("Writer")}));
    QString group;
    QVERIFY(types->getGroupByApplication(QStringLiteral("Writer"), group));
    QCOMPARE(group, QStringLiteral("Office"));
}

void TestFSFileTypes::lastSectionWins()
{
    const QString name = m_Dir->filePath(QStringLiteral("twice.ini"));
    QVERIFY(TestSupport::writeFile(name, "[A]\nTool=a1, a2\n[B]\nTool=b1\n"));
    const std::unique_ptr<CFSFileTypes> types = loadedFrom(name);
    QString group;
    QVERIFY(types->getGroupByApplication(QStringLiteral("Tool"), group));
    QCOMPARE(group, QStringLiteral("B"));
    QStringList fileTypes;
    QVERIFY(types->getFileTypes(QStringLiteral("Tool"), fileTypes));
    QCOMPARE(fileTypes, list({"b1"}));
}

void TestFSFileTypes::utf8Names()
{
    // Group, application and file types written by hand in UTF-8.
    const QString name = m_Dir->filePath(QStringLiteral("utf8.ini"));
    QVERIFY(TestSupport::writeFile(
        name, QStringLiteral("[Büro]\nTextverarbeitung=döc, 文書\n[日本]\nエディタ=txt\n").toUtf8()));
    const std::unique_ptr<CFSFileTypes> types = loadedFrom(name);
    QString group;
    QVERIFY(types->getGroupByApplication(QStringLiteral("Textverarbeitung"), group));
    QCOMPARE(group, QStringLiteral("Büro"));
    QStringList fileTypes;
    QVERIFY(types->getFileTypes(QStringLiteral("Textverarbeitung"), fileTypes));
    QCOMPARE(fileTypes, QStringList({QStringLiteral("döc"), QStringLiteral("文書")}));
    QVERIFY(types->getGroupByApplication(QStringLiteral("エディタ"), group));
    QCOMPARE(group, QStringLiteral("日本"));
}

void TestFSFileTypes::roundTrip_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::newRow("every application in a group") << true;
    QTest::newRow("no groups") << false;
}

void TestFSFileTypes::roundTrip()
{
    QFETCH(bool, grouped);
    CFSFileTypes types;
    const QString office = grouped ? QStringLiteral("Büro") : QString();
    auto set = [&](const QString &application, const QStringList &fileTypes) {
        if (grouped)
            types.setFileTypes(office, application, fileTypes);
        else
            types.setFileTypes(application, fileTypes);
    };
    set(QStringLiteral("Schreibé"), QStringList({QStringLiteral("döc"), QStringLiteral("rtf")}));
    set(QStringLiteral("Single"), list({"one"}));
    set(QStringLiteral("None"), QStringList());
    set(QStringLiteral("With space"), list({"a b", "c"}));
    set(QStringLiteral("日本"), list({"文書"}));
    if (grouped)
        types.setFileTypes(QStringLiteral("Graphics"), QStringLiteral("Paint"), list({"png"}));

    CFSFileTypesFile file;
    file.setFileTypes(&types);
    const QString name = m_Dir->filePath(QStringLiteral("round%1.ini").arg(grouped));
    QVERIFY(file.save(name, true));
    const std::unique_ptr<CFSFileTypes> back = loadedFrom(name);
    QVERIFY(back);
    QVERIFY(*back == types);
}

void TestFSFileTypes::saveFailures()
{
    CFSFileTypesFile empty(m_Dir->filePath(QStringLiteral("nodata.ini")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Error no data supplied\\.")));
    QVERIFY(!empty.save(true));
    QVERIFY(!QFileInfo::exists(empty.getFileName()));

    CFSFileTypes types;
    types.setFileTypes(QStringLiteral("A"), list({"x"}));
    CFSFileTypesFile file;
    file.setFileTypes(&types);
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("Error no file types file specified\\.")));
    QVERIFY(!file.save(true));

    const QString name = m_Dir->filePath(QStringLiteral("exists.ini"));
    QVERIFY(TestSupport::writeFile(name, "keep=me\n"));
    QTest::ignoreMessage(QtCriticalMsg,
        QRegularExpression(QStringLiteral("Error file types file already exists: .*exists\\.ini")));
    QVERIFY(!file.save(name, false));
    QCOMPARE(TestSupport::readFile(name), QByteArray("keep=me\n"));
    QVERIFY(file.save(name, true));
    QVERIFY(!TestSupport::readFile(name).contains("keep"));

    file.setFileTypes(nullptr);
    QVERIFY(std::unique_ptr<CFSFileTypes>(file.getFileTypes())->fileTypesExists(QStringLiteral("A")));
}

void TestFSFileTypes::loadFailures()
{
    CFSFileTypesFile file;
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("Error no file types file specified\\.")));
    QVERIFY(!file.load());
    QTest::ignoreMessage(QtCriticalMsg,
        QRegularExpression(QStringLiteral("Error loading file types file: .*none\\.ini.* not found\\.")));
    QVERIFY(!file.load(m_Dir->filePath(QStringLiteral("none.ini"))));
    QVERIFY(file.getFileTypes() == nullptr);

    // A file that is no INI file reads as one without keys.
    const QString name = m_Dir->filePath(QStringLiteral("garbage.ini"));
    QVERIFY(TestSupport::writeFile(name, QByteArray("\x00\x01[[[\xff", 6)));
    QVERIFY(file.load(name));
}

void TestFSFileTypes::registryWithoutFile()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Error loading file types file")));
    QTest::ignoreMessage(QtCriticalMsg,
        QRegularExpression(QStringLiteral("failed to load default file types file \\.\\.\\.")));
    CFileSystemFileTypes registry(m_Dir->filePath(QStringLiteral("none.ini")));
    QVERIFY(!registry.isLoaded());
    QList<QString> names = {QStringLiteral("untouched")};
    QStringList fileTypes = {QStringLiteral("untouched")};
    QString group = QStringLiteral("untouched");
    QVERIFY(!registry.getApplicationGroups(names));
    QVERIFY(!registry.getApplicationsByGroup(QStringLiteral("G"), names));
    QVERIFY(!registry.getApplications(names));
    QCOMPARE(names, QList<QString>({QStringLiteral("untouched")}));
    QVERIFY(!registry.getGroupByApplication(QStringLiteral("A"), group));
    QVERIFY(!registry.getFileTypes(QStringLiteral("A"), fileTypes));
    QCOMPARE(fileTypes, list({"untouched"}));
    QVERIFY(!registry.fileTypesExists(QStringLiteral("A")));
    QVERIFY(!registry.applicationGroupExists(QStringLiteral("G")));
    registry.setFileTypes(QStringLiteral("A"), list({"x"}));
    registry.setFileTypes(QStringLiteral("G"), QStringLiteral("A"), list({"x"}));
    registry.setAppGroup(QStringLiteral("A"), QStringLiteral("G"));
    QVERIFY(!registry.addFileTypes(QStringLiteral("A"), list({"x"})));
    QVERIFY(!registry.addFileTypes(QStringLiteral("G"), QStringLiteral("A"), list({"x"})));
    QVERIFY(!registry.removeFileTypes(QStringLiteral("A")));
    QVERIFY(!registry.removeFileTypesByGroup(QStringLiteral("G")));
    QVERIFY(!registry.removeAppGroup(QStringLiteral("G")));
    QVERIFY(!registry.fileTypesExists(QStringLiteral("A")));
}

void TestFSFileTypes::registryFromResources()
{
    // The shipped file of the resources folder, whatever the working folder is.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_Dir->path()));
    QVERIFY(TestSupport::writeFile(m_Dir->filePath(QStringLiteral("default.ini")), "[Wrong]\nApp=x\n"));
    CFileSystemFileTypes registry;
    QVERIFY(QDir::setCurrent(before));

    QVERIFY(registry.isLoaded());
    QCOMPARE(QV2GlobalData()->getDefaultFsFileTypesFile(true),
        QV2GlobalData()->workingDirectory() + QStringLiteral("fsConfig/fileTypes/default.ini"));
    QVERIFY(!registry.applicationGroupExists(QStringLiteral("Wrong")));
    QVERIFY(registry.applicationGroupExists(QStringLiteral("Office")));
    QStringList fileTypes;
    QVERIFY(registry.getFileTypes(QStringLiteral("WordProcessor"), fileTypes));
    QVERIFY(fileTypes.contains(QStringLiteral("odt")));
}

void TestFSFileTypes::registryFromManyThreads()
{
    const QString name = m_Dir->filePath(QStringLiteral("threads.ini"));
    QVERIFY(TestSupport::writeFile(name, "[Office]\nWriter=doc\n"));
    CFileSystemFileTypes registry(name);
    QAtomicInt failures(0);
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([&, t] {
            for (int i = 0; i < 500; ++i) {
                const QString application = QStringLiteral("App%1_%2").arg(t).arg(i % 20);
                registry.setFileTypes(QStringLiteral("G%1").arg(t), application, list({"a", "b"}));
                QString group;
                QStringList fileTypes;
                // The group and the list are set in one step: both or neither are seen.
                if (!registry.getGroupByApplication(application, group)
                    || group != QStringLiteral("G%1").arg(t) || !registry.getFileTypes(application, fileTypes)
                    || fileTypes.size() < 2)
                    failures.ref();
                if (!registry.applicationGroupExists(QStringLiteral("Office")))
                    failures.ref();
                registry.removeFileTypes(application);
            }
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
}

QTEST_GUILESS_MAIN(TestFSFileTypes)
#include "tst_fsfiletypes.moc"
