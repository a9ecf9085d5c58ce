// Filter files: reading (strict numbers, skipped elements, UTF-8), writing, round trips, the
// file locations, and the shipped default filter file.
#include "FilterTestHelpers.h"
#include "TestSupport.h"

#include "fsFilter/CFSFilterConfig.h"
#include "fsFilter/CFSFilterFile.h"
#include "fsFilter/CFSPlatformFilter.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace FilterTest;

namespace {

QString shippedFilterFile()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/"))
        + QStringLiteral("/fsConfig/filter/default.ini");
}

// A filter as a file object holds it after reading a file.
std::unique_ptr<CFSFilter> loaded(const QString &fileName, bool *ok = nullptr)
{
    CFSFilterFile file(fileName);
    const bool result = file.load();
    if (ok)
        *ok = result;
    return std::unique_ptr<CFSFilter>(file.getFilter());
}

QByteArray element(const char *section, const char *key, const QByteArray &value, const QByteArray &modules,
    const QByteArray &type)
{
    return QByteArray("[") + section + "]\nexcludes\\size=1\nexcludes\\1\\" + key + "=" + value
        + "\nexcludes\\1\\modules=" + modules + "\nexcludes\\1\\type=" + type + "\n";
}

} // namespace

class TestFSFilterFile : public QObject
{
    Q_OBJECT

private slots:
    void parseUnsigned_data();
    void parseUnsigned();
    void missingFile();
    void optionsAreAdded_data();
    void optionsAreAdded();
    void elementForSeveralModules();
    void skippedElements_data();
    void skippedElements();
    void everySection();
    void sharedEntryWrittenOnce();
    void roundTrip();
    void handWrittenUtf8();
    void saveOverwrite();
    void saveFailures();
    void heldFilterIsCopied();
    void locations();
    void shippedDefaultFile_data();
    void shippedDefaultFile();

private:
    TestSupport::TempDir m_Dir;
};

void TestFSFilterFile::parseUnsigned_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("value");
    QTest::newRow("zero") << "0" << 0u;
    QTest::newRow("plain") << "291" << 291u;
    QTest::newRow("leading zeros") << "0007" << 7u;
    QTest::newRow("largest") << "4294967295" << 4294967295u;
    QTest::newRow("overflow") << "4294967296" << 0u;
    QTest::newRow("long") << "99999999999" << 0u;
    QTest::newRow("negative") << "-1" << 0u;
    QTest::newRow("plus sign") << "+5" << 0u;
    QTest::newRow("hexadecimal") << "0x10" << 0u;
    QTest::newRow("trailing text") << "12abc" << 0u;
    QTest::newRow("blank") << " 12" << 0u;
    QTest::newRow("word") << "abc" << 0u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\xD9\xA1\xD9\xA2") << 0u;
}

void TestFSFilterFile::parseUnsigned()
{
    QFETCH(QString, text);
    QFETCH(uint, value);
    QCOMPARE(CFSFilterFile::parseUnsigned(text), quint32(value));
}

void TestFSFilterFile::missingFile()
{
    const QString name = m_Dir.filePath(QStringLiteral("none.ini"));
    QTest::ignoreMessage(QtCriticalMsg,
        QRegularExpression(QStringLiteral("Error loading file system filter file: .*none\\.ini.* "
                                          "not found\\.")));
    bool ok = true;
    const std::unique_ptr<CFSFilter> filter = loaded(name, &ok);
    QVERIFY(!ok);
    QVERIFY(filter);
    QCOMPARE(describeFilter(*filter), describeFilter(CFSFilter()));

    CFSFilterFile unnamed;
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("Error no filter file specified\\.")));
    QVERIFY(!unnamed.load());
}

void TestFSFilterFile::optionsAreAdded_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<uint>("watcher");
    QTest::newRow("bit added") << QByteArray("4") << 295u;
    QTest::newRow("bits already there") << QByteArray("3") << 291u;
    QTest::newRow("zero") << QByteArray("0") << 291u;
    QTest::newRow("negative: not all bits") << QByteArray("-1") << 291u;
    QTest::newRow("text") << QByteArray("all") << 291u;
    QTest::newRow("hexadecimal") << QByteArray("0x10") << 291u;
    QTest::newRow("overflow") << QByteArray("4294967296") << 291u;
    QTest::newRow("a list") << QByteArray("4, 8") << 291u;
}

void TestFSFilterFile::optionsAreAdded()
{
    QFETCH(QByteArray, value);
    QFETCH(uint, watcher);
    const QString name = m_Dir.filePath(QStringLiteral("options.ini"));
    QVERIFY(TestSupport::writeFile(name, "[options]\nwatcher=" + value + "\nscanner=4\nsynchronizer=16\n"));
    const std::unique_ptr<CFSFilter> filter = loaded(name);

    QCOMPARE(quint32(filter->getFilterOptions(T::ModuleWatcher)), quint32(watcher));
    QCOMPARE(quint32(filter->getFilterOptions(T::ModuleScanner)), 423u);
    QCOMPARE(quint32(filter->getFilterOptions(T::ModuleSynchronizer)), 16u);
    QCOMPARE(quint32(filter->getFilterOptions(T::ModuleArchiver)), 419u);
    QCOMPARE(quint32(filter->getFilterOptions(T::ModuleRuleEngine)), 0u);
    CFSFilter defaults;
    for (int list = 0; list < CFSFilter::ListCount; ++list)
        QCOMPARE(describe(wholeListOf(*filter, list)), describe(wholeListOf(defaults, list)));
}

void TestFSFilterFile::elementForSeveralModules()
{
    const QString name = m_Dir.filePath(QStringLiteral("modules.ini"));
    QVERIFY(TestSupport::writeFile(name, element("fileTypes", "fileType", "bak", "5", "2")));
    const std::unique_ptr<CFSFilter> filter = loaded(name);
    QCOMPARE(describe(filter->getExcludeFileTypes()),
        describe({{T::ModuleWatcher, {CFSFilterSetting(QStringLiteral("bak"), T::TypeMacSystem)}},
            {T::ModuleArchiver, {CFSFilterSetting(QStringLiteral("bak"), T::TypeMacSystem)}}}));
}

void TestFSFilterFile::skippedElements_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("modules");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("added");

    QTest::newRow("accepted") << QByteArray("x") << QByteArray("2") << QByteArray("6") << true;
    QTest::newRow("leading zeros") << QByteArray("x") << QByteArray("0002") << QByteArray("06") << true;
    QTest::newRow("unknown module bits ignored")
        << QByteArray("x") << QByteArray("130") << QByteArray("6") << true;
    QTest::newRow("only an unknown module")
        << QByteArray("x") << QByteArray("128") << QByteArray("2") << false;
    QTest::newRow("type 0") << QByteArray("x") << QByteArray("2") << QByteArray("0") << false;
    QTest::newRow("empty value") << QByteArray("") << QByteArray("2") << QByteArray("2") << false;
    QTest::newRow("no modules") << QByteArray("x") << QByteArray("0") << QByteArray("2") << false;
    QTest::newRow("negative modules: not all")
        << QByteArray("x") << QByteArray("-1") << QByteArray("2") << false;
    QTest::newRow("negative type") << QByteArray("x") << QByteArray("2") << QByteArray("-1") << false;
    QTest::newRow("type as large unsigned")
        << QByteArray("x") << QByteArray("2") << QByteArray("4294967295") << false;
    QTest::newRow("type beyond signed")
        << QByteArray("x") << QByteArray("2") << QByteArray("2147483648") << false;
    QTest::newRow("text type") << QByteArray("x") << QByteArray("2") << QByteArray("two") << false;
    QTest::newRow("modules with text") << QByteArray("x") << QByteArray("2abc") << QByteArray("2") << false;
    QTest::newRow("quoted blank") << QByteArray("x") << QByteArray("\" 2\"") << QByteArray("2") << false;
}

void TestFSFilterFile::skippedElements()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, modules);
    QFETCH(QByteArray, type);
    QFETCH(bool, added);
    const QString name = m_Dir.filePath(QStringLiteral("skipped.ini"));
    QVERIFY(TestSupport::writeFile(name, element("namePrefixes", "namePrefix", value, modules, type)));
    const std::unique_ptr<CFSFilter> filter = loaded(name);
    QCOMPARE(filter->getExcludeNamePrefixes().size(), added ? 1 : 0);
    if (added)
        QCOMPARE(texts(filter->getExcludeNamePrefixes(T::ModuleScanner)), QStringList({"x"}));
}

void TestFSFilterFile::everySection()
{
    // Each section reaches its own list.
    const char *sections[][2] = {{"directories", "directory"}, {"files", "file"}, {"paths", "path"},
        {"fileTypes", "fileType"}, {"namePrefixes", "namePrefix"}, {"nameSuffixes", "nameSuffix"},
        {"dirPatterns", "dirPattern"}, {"filePatterns", "filePattern"}, {"pathPatterns", "pathPattern"}};
    QByteArray content;
    for (int list = 0; list < CFSFilter::ListCount; ++list)
        content
            += element(sections[list][0], sections[list][1], "entry" + QByteArray::number(list), "16", "6");
    const QString name = m_Dir.filePath(QStringLiteral("sections.ini"));
    QVERIFY(TestSupport::writeFile(name, content));
    const std::unique_ptr<CFSFilter> filter = loaded(name);
    for (int list = 0; list < CFSFilter::ListCount; ++list)
        QCOMPARE(texts(listOf(*filter, list, T::ModuleRuleEngine)),
            QStringList({QStringLiteral("entry%1").arg(list)}));
}

void TestFSFilterFile::sharedEntryWrittenOnce()
{
    CFSFilter filter(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    for (T::_FSFilterModule_ module : {T::ModuleWatcher, T::ModuleScanner, T::ModuleArchiver})
        filter.addFilesFilter(module, T::TypeLinuxSystem, QStringLiteral("shared"));
    // Equal ignoring case: one element, with the text and type of the module met last.
    filter.addNameSuffixesFilter(T::ModuleWatcher, T::TypeLinuxSystem, QStringLiteral(".Tmp"));
    filter.addNameSuffixesFilter(T::ModuleCopyController, T::TypeTemporary, QStringLiteral(".TMP"));
    CFSFilterFile file;
    file.setFilter(&filter);
    const QString name = m_Dir.filePath(QStringLiteral("shared.ini"));
    QVERIFY(file.save(name, true));

    QSettings settings(name, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("files/excludes/size")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("files/excludes/1/file")).toString(), QStringLiteral("shared"));
    QCOMPARE(settings.value(QStringLiteral("files/excludes/1/modules")).toUInt(), 7u);
    QCOMPARE(settings.value(QStringLiteral("files/excludes/1/type")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("nameSuffixes/excludes/size")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("nameSuffixes/excludes/1/nameSuffix")).toString(),
        QStringLiteral(".TMP"));
    QCOMPARE(settings.value(QStringLiteral("nameSuffixes/excludes/1/modules")).toUInt(), 65u);
    QCOMPARE(settings.value(QStringLiteral("nameSuffixes/excludes/1/type")).toInt(), 5);
    // Empty lists are written with their size, options of every module.
    QCOMPARE(settings.value(QStringLiteral("paths/excludes/size")).toString(), QStringLiteral("0"));
    QCOMPARE(settings.value(QStringLiteral("options/messageBuilder")).toString(), QStringLiteral("0"));
}

void TestFSFilterFile::roundTrip()
{
    CFSFilter filter;
    const auto W = T::ModuleWatcher, S = T::ModuleScanner, Y = T::ModuleSynchronizer;
    filter.addFilesFilter(W, T::TypeUserDefined, QStringLiteral("Überweisung.pdf"));
    filter.addFilesFilter(S, T::TypeUserDefined, QStringLiteral("Überweisung.pdf"));
    filter.addDirectoriesFilter(Y, T::TypeLinuxSystem, QStringLiteral("日本語/"));
    filter.addNamePrefixesFilter(Y, T::TypeTemporary, QStringLiteral("a,b; \"quoted\" #x"));
    filter.addFileRegExpressionsFilter(S, T::TypeTemporary, QStringLiteral("^[a-z]{0,3}\\.bak$"));
    filter.addPathRegExpressionsFilter(Y, T::TypeUserDefined, QStringLiteral("^/x\\\\y/.*$"));
    filter.replaceFilterOptions(Y, T::FilterDirectories | T::FilterNamePrefixes);
    filter.setFilterOptions(T::ModuleMessageBuilder, T::FilterFiles);
    filter.setSpaceID(4);

    CFSFilterFile file;
    file.setFilter(&filter);
    const QString name = m_Dir.filePath(QStringLiteral("round.ini"));
    QVERIFY(file.save(name, true));
    // Text stays readable UTF-8 in the file.
    QVERIFY(TestSupport::readFile(name).contains(QStringLiteral("Überweisung.pdf").toUtf8()));
    QVERIFY(TestSupport::readFile(name).contains(QStringLiteral("日本語/").toUtf8()));

    const std::unique_ptr<CFSFilter> back = loaded(name);
    // The space identity is no part of the file.
    filter.setSpaceID(0);
    QCOMPARE(describeFilter(*back), describeFilter(filter));
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    QVERIFY(back->filter(Y, QStringLiteral("/日本語/"), QStringLiteral("x"), type));
    QVERIFY(back->filter(S, QStringLiteral("/"), QStringLiteral("abc.BAK"), type));
    QVERIFY(back->filter(Y, QStringLiteral("/"), QStringLiteral("A,B; \"QUOTED\" #x.txt"), type));

    // Entries of type 0 or below are written but not read back.
    CFSFilter negative(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    negative.addFilesFilter(Y, T::TypeShortName, QStringLiteral("neg"));
    negative.addFilesFilter(Y, T::TypeNone, QStringLiteral("zero"));
    negative.addFilesFilter(Y, T::TypeLinuxSystem, QStringLiteral("pos"));
    file.setFilter(&negative);
    QVERIFY(file.save(name, true));
    QCOMPARE(texts(loaded(name)->getExcludeFiles(Y)), QStringList({"pos"}));
}

void TestFSFilterFile::handWrittenUtf8()
{
    const QString name = m_Dir.filePath(QStringLiteral("utf8.ini"));
    QVERIFY(TestSupport::writeFile(
        name, element("files", "file", QStringLiteral("Größe – ファイル").toUtf8(), "1", "6")));
    QCOMPARE(
        texts(loaded(name)->getExcludeFiles(T::ModuleWatcher)).last(), QStringLiteral("Größe – ファイル"));
}

void TestFSFilterFile::saveOverwrite()
{
    const QString name = m_Dir.filePath(QStringLiteral("exists.ini"));
    QVERIFY(TestSupport::writeFile(name, "[junk]\nkey=value\n"));
    CFSFilterFile file(name);
    QTest::ignoreMessage(QtCriticalMsg,
        QRegularExpression(QStringLiteral("Error filter file already exists: .*exists\\.ini")));
    QVERIFY(!file.save(false));
    QCOMPARE(TestSupport::readFile(name), QByteArray("[junk]\nkey=value\n"));

    QVERIFY(file.save(true));
    QSettings settings(name, QSettings::IniFormat);
    QVERIFY(!settings.contains(QStringLiteral("junk/key")));
    QCOMPARE(settings.value(QStringLiteral("options/watcher")).toString(), QStringLiteral("291"));
}

void TestFSFilterFile::saveFailures()
{
    CFSFilterFile file;
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("Error no filter file specified\\.")));
    QVERIFY(!file.save(true));

    // A folder in the way: nothing can be written there.
    const QString blocker = m_Dir.filePath(QStringLiteral("blocker"));
    QVERIFY(TestSupport::writeFile(blocker, "x"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Error writing filter file:")));
    QVERIFY(!file.save(blocker + QStringLiteral("/sub/f.ini"), true));

    file.finalize();
    QVERIFY(file.getFilter() == nullptr);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Error no data supplied\\.")));
    QVERIFY(!file.save(m_Dir.filePath(QStringLiteral("nodata.ini")), true));
    QVERIFY(!QFileInfo::exists(m_Dir.filePath(QStringLiteral("nodata.ini"))));
}

void TestFSFilterFile::heldFilterIsCopied()
{
    CFSFilterFile file;
    CFSFilter mine(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    mine.addFilesFilter(T::ModuleWatcher, T::TypeUserDefined, QStringLiteral("a"));
    file.setFilter(&mine);
    mine.addFilesFilter(T::ModuleWatcher, T::TypeUserDefined, QStringLiteral("b"));
    file.setFilter(nullptr);
    const std::unique_ptr<CFSFilter> handed(file.getFilter());
    QVERIFY(dynamic_cast<CFSPlatformFilter *>(handed.get()));
    QCOMPARE(texts(handed->getExcludeFiles(T::ModuleWatcher)), QStringList({"a"}));
    handed->addFilesFilter(T::ModuleWatcher, T::TypeUserDefined, QStringLiteral("c"));
    QCOMPARE(texts(std::unique_ptr<CFSFilter>(file.getFilter())->getExcludeFiles(T::ModuleWatcher)),
        QStringList({"a"}));
}

void TestFSFilterFile::locations()
{
    const CFSFilterConfig config(QStringLiteral("/opt/quorvex/Resources"));
    QCOMPARE(config.getDefaultAppBinPath(), QStringLiteral("/opt/quorvex/Resources/"));
    QCOMPARE(config.getDefaultFilterFile(true),
        QStringLiteral("/opt/quorvex/Resources/fsConfig/filter/default.ini"));
    QCOMPARE(config.getDefaultFilterPath(true), QStringLiteral("/opt/quorvex/Resources/fsConfig/filter/"));
    QCOMPARE(config.getDefaultFilterFile(false), QStringLiteral("fsConfig/filter/default.ini"));
    QCOMPARE(config.getDefaultFilterPath(false), QStringLiteral("fsConfig/filter/"));
    for (quint32 space : {0u, 1u, 77u}) {
        QCOMPARE(config.getSpaceFilterFile(space, true), config.getDefaultFilterFile(true));
        QCOMPARE(config.getSpaceFilterFile(space, false), config.getDefaultFilterFile(false));
    }
}

void TestFSFilterFile::shippedDefaultFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<int>("type");

    QTest::newRow("trash folder of a volume") << "/"
                                              << ".Trash-1000" << true << 1;
    QTest::newRow("inside it") << "/.Trash-1000/files/"
                               << "report.odt" << false << 1;
    QTest::newRow("office lock file") << "/docs/"
                                      << ".~lock.report.odt#" << false << 5;
    QTest::newRow("lock name without #") << "/docs/"
                                         << ".~lock.report.odt" << false << 0;
    QTest::newRow("desktop save in progress") << "/docs/"
                                              << ".goutputstream-7HZ1QX" << false << 5;
    QTest::newRow("editor swap file") << "/src/"
                                      << ".main.c.swp" << false << 5;
    QTest::newRow("NFS leftover") << "/src/"
                                  << ".nfs0000000001a2b3c400000001" << false << 1;
    QTest::newRow("FUSE leftover") << "/src/"
                                   << ".fuse_hidden0000000a00000001" << false << 1;
    QTest::newRow("partial download") << "/dl/"
                                      << "video.mp4.part" << false << 5;
    QTest::newRow("browser download") << "/dl/"
                                      << "setup.zip.crdownload" << false << 5;
    QTest::newRow("built-in still there") << "/"
                                          << ".DS_Store" << false << 2;
    QTest::newRow("ordinary file") << "/docs/"
                                   << "participants.txt" << false << 0;
    QTest::newRow("ordinary folder") << "/"
                                     << "Trash-notes" << true << 0;
}

void TestFSFilterFile::shippedDefaultFile()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, isDirectory);
    QFETCH(int, type);

    bool ok = false;
    const std::unique_ptr<CFSFilter> filter = loaded(shippedFilterFile(), &ok);
    QVERIFY2(ok, qPrintable(shippedFilterFile()));
    for (T::_FSFilterModule_ module : defaultModules()) {
        QCOMPARE(quint32(filter->getFilterOptions(module)), 435u);
        CFSFilterTypes::_FSFilterType_ got = T::TypeUserDefined;
        QVERIFY2(filter->filter(module, path, name, isDirectory, got) == (type != 0),
            qPrintable(moduleName(module)));
        QCOMPARE(int(got), type);
    }
    // The other modules are left alone, as before.
    CFSFilterTypes::_FSFilterType_ got = T::TypeNone;
    QVERIFY(!filter->filter(T::ModuleSynchronizer, path, name, isDirectory, got));
}

QTEST_GUILESS_MAIN(TestFSFilterFile)
#include "tst_fsfilterfile.moc"
