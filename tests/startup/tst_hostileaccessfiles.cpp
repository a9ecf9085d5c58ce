// Hostile space access files, on every road that reads one: a file read by its name, the scan of the
// access folder (joins, restores, recovery and a member's depot notice run it) and the import of a
// chosen file. Each is refused with its reason; the scan skips it with a warning naming it and
// still loads the good file beside it; the import writes nothing; nothing crashes or stalls.
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CPassPhraseSeal.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "spaceFacts/CPSSManager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <QtTest>

#include <memory>

using TKind = CPSSFile::TReadFailure::EKind;
Q_DECLARE_METATYPE(TKind)

namespace {

const char cUser[] = "hostile";
const char cPassPhrase[] = "correct horse battery";
// A cheap key for the tests' own sealed files (the reader takes any count in its bounds).
const quint32 cTestIterations = CPassPhraseSeal::cMinimumIterations;

QList<QPair<QString, QString>> accessElements(const QString &globalID)
{
    return {{"SpaceName", "Hostile"}, {"OriginalName", "Hostile"}, {"SpaceURL", "https://d/h/"},
        {"GlobalSpaceID", globalID}, {"GlobalOwnerID", "O"}, {"GlobalOwnerName", "on"},
        {"SpaceKey", "KEYKEYKEY"}, {"SpacePassword", "pw"}, {"SpaceType", "t"}, {"SpaceRights", "1"},
        {"SpaceVersion", "3"}, {"SpaceVersionRegular", "4"}, {"GlobalDepotID", "DEP"}, {"OnlyCurrent", "1"},
        {"OnlyMeta", "0"}, {"SpacePath", "/p"}, {"VersionCount", "9"}, {"Authentication", "2"},
        {"LogPageSize", "100"}};
}

// A complete access document; `inside` is written into the root after the elements.
QByteArray accessDocument(const QString &globalID, const QByteArray &inside = QByteArray())
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("document"));
    w.writeAttribute(QStringLiteral("distributor"), QStringLiteral("Zek"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    for (const auto &e : accessElements(globalID))
        w.writeTextElement(e.first, e.second);
    w.writeEndElement();
    w.writeEndDocument();
    if (!inside.isEmpty())
        xml.replace("</document>", inside + "</document>");
    return xml;
}

QByteArray nested(int depth)
{
    return QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth);
}

QByteArray attributeFlood(int count)
{
    QByteArray out = "<flood";
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"v\"";
    return out + "/>";
}

// Markup in EBCDIC (code page 037) nested `depth` deep.
QByteArray ebcdicNested(int depth)
{
    return QByteArray("\x4C\x85\x6E").repeated(depth) + QByteArray("\x4C\x61\x85\x6E").repeated(depth);
}

QByteArray encrypted(const QByteArray &xml, const QString &user = QLatin1String(cUser))
{
    CUserSpecificDataCrypter crypter(user, QV2GlobalData()->getQuorvexMasterPassPhrase());
    CEncryptedXMLWriter writer(&crypter);
    writer.m_XmlStreamWriter.device()->write(xml);
    QTemporaryDir dir;
    const QString temporary = dir.filePath(QStringLiteral("encrypted"));
    QByteArray bytes;
    if (writer.writeFileEncrypted(temporary)) {
        QFile file(temporary);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    return bytes;
}

QByteArray sealed(const QByteArray &xml)
{
    const CPassPhraseSeal::TKey key = CPassPhraseSeal::newKey(QLatin1String(cPassPhrase), cTestIterations);
    QByteArray out;
    CPassPhraseSeal::seal(xml, key, out);
    return out;
}

bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TstHostileAccessFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void hostileFiles_data();
    void hostileFiles();
    void goodFilesStillImport_data();
    void goodFilesStillImport();

private:
    QString folder() const { return QV2GlobalData()->localPSSFileFolder(true); }
    QStringList folderNames() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TstHostileAccessFiles::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    QV2GlobalData()->setLocalUserName(QLatin1String(cUser));
    QVERIFY(QV2GlobalData()->getUserAppPath().startsWith(m_Dir->path()));
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(QDir().mkpath(m_Dir->filePath(QStringLiteral("chosen"))));
}

void TstHostileAccessFiles::init()
{
    QDir own(folder());
    for (const QString &name : folderNames())
        own.remove(name);
}

void TstHostileAccessFiles::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TKind>("refusal");
    const QString id = QStringLiteral("GHOSTILE");
    // 30,000 levels (210 kB, far below the file cap) overflowed the document reader's stack.
    QTest::newRow("deep nesting, plain") << accessDocument(id, nested(30000)) << TKind::ePlain;
    QTest::newRow("deep nesting, encrypted")
        << encrypted(accessDocument(id, nested(30000))) << TKind::eBadXml;
    QTest::newRow("nested 33 deep") << encrypted(accessDocument(id, nested(32))) << TKind::eBadXml;
    QTest::newRow("attribute flood") << encrypted(accessDocument(id, attributeFlood(30000)))
                                     << TKind::eBadXml;
    QTest::newRow("many elements") << encrypted(accessDocument(id, QByteArray("<x/>").repeated(200001)))
                                   << TKind::eBadXml;
    QTest::newRow("internal DTD subset")
        << encrypted("<?xml version=\"1.0\"?><!DOCTYPE document [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
               + accessDocument(id).mid(accessDocument(id).indexOf("<document")).replace("Hostile", "&b;"))
        << TKind::eBadXml;
    QTest::newRow("declared EBCDIC") << encrypted("<?xml version=\"1.0\" encoding=\"IBM037\"?>"
        + ebcdicNested(30000)) << TKind::eBadXml;
    QTest::newRow("plain, complete") << accessDocument(id) << TKind::ePlain;
    QTest::newRow("plain without a declaration")
        << accessDocument(id).mid(accessDocument(id).indexOf("<document")) << TKind::ePlain;
    QTest::newRow("cut") << encrypted(accessDocument(id)).left(100) << TKind::eNotDecryptable;
    QTest::newRow("oversized") << encrypted(accessDocument(id))
            + QByteArray(int(CPSSFile::cMaximumFileSize), 'x')
                               << TKind::eTooLarge;
    QTest::newRow("another user name")
        << encrypted(accessDocument(id), QStringLiteral("stranger")) << TKind::eNotDecryptable;
    QTest::newRow("wrong elements") << encrypted(
        "<?xml version=\"1.0\"?><document><HostName>h</HostName><Password>p</Password></document>")
                                    << TKind::eMissingElement;
    QTest::newRow("not XML inside") << encrypted("just some words") << TKind::eBadXml;
    QTest::newRow("empty") << QByteArray() << TKind::eEmpty;
    QTest::newRow("zeros") << QByteArray(4096, '\0') << TKind::eEmpty;
    // Sealed copies: refused before any key is derived when a header value is out of bounds.
    QByteArray endless = sealed(accessDocument(id));
    endless[12] = '\xFF';
    endless[13] = '\xFF';
    endless[14] = '\xFF';
    endless[15] = '\xFF';
    QTest::newRow("sealed, endless key derivation") << endless << TKind::eDamagedSeal;
    QTest::newRow("sealed, cut") << sealed(accessDocument(id)).left(60) << TKind::eDamagedSeal;
    QByteArray grown = sealed(accessDocument(id));
    grown[21] = '\x7F';
    QTest::newRow("sealed, a length past the end") << grown << TKind::eDamagedSeal;
    QByteArray changed = sealed(accessDocument(id));
    changed[changed.size() - 30] = char(changed.at(changed.size() - 30) ^ 1);
    QTest::newRow("sealed, content changed") << changed << TKind::eWrongPassPhrase;
    QTest::newRow("sealed, deep nesting inside")
        << sealed(accessDocument(id, nested(30000))) << TKind::eBadXml;
}

void TstHostileAccessFiles::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TKind, refusal);
    const QString name = QStringLiteral("%1_Hostile_01.01.2024.pss").arg(QLatin1String(cUser));

    // The import reads and checks before it keeps anything.
    const QString chosen = m_Dir->filePath(QStringLiteral("chosen/") + name);
    QVERIFY(writeRaw(chosen, bytes));
    int asked = 0;
    const CPSSManager::TImport imported = CPSSManager::importFile(chosen, [&]() -> std::optional<QString> {
        ++asked;
        return QString::fromLatin1(cPassPhrase);
    });
    QCOMPARE(imported.outcome, CPSSManager::TImport::eRefused);
    QCOMPARE(imported.failure.kind, refusal);
    QVERIFY(imported.target.isEmpty());
    QCOMPARE(folderNames(), QStringList());
    QCOMPARE(asked, CPassPhraseSeal::isSealed(bytes) && refusal != TKind::eDamagedSeal ? 1 : 0);

    // In the folder (put there by hand, or by an earlier import that checked nothing): read by its
    // name, it is refused; a scan skips it with a warning naming it and loads the good file beside it.
    const QString inFolder = folder() + name;
    QVERIFY(writeRaw(inFolder, bytes));
    CPSSFile::TReadFailure failure;
    QVERIFY(!std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(inFolder, failure)));
    QCOMPARE(failure.kind,
        refusal == TKind::eDamagedSeal || refusal == TKind::eWrongPassPhrase
                || (CPassPhraseSeal::isSealed(bytes) && refusal == TKind::eBadXml)
            ? TKind::eNoPassPhrase
            : refusal);
    QVERIFY(!std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(inFolder)));

    CPSSFile good(folder() + QStringLiteral("good.pss"), QStringLiteral("Good"),
        QStringLiteral("https://d/g/"), QStringLiteral("GGOOD"), "KEY", QStringLiteral("O"),
        QStringLiteral("pw"), 1, 1000, QStringLiteral("t"), 1, QStringLiteral("Good"), QStringLiteral("on"),
        QString(), QStringLiteral("/p"), false, false, "DEP", 10, 1, 100);
    QVERIFY(good.saveToFile());
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            QStringLiteral("space access file skipped,.*") + QRegularExpression::escape(name)));
    CPSSManager manager;
    QVERIFY(manager.loadInPSSFiles());
    QCOMPARE(manager.files().size(), 1);
    QCOMPARE(manager.files().first()->m_GlobalSpaceID, QStringLiteral("GGOOD"));
}

void TstHostileAccessFiles::goodFilesStillImport_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("passPhrase");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<TKind>("refusal");
    const QByteArray document = accessDocument(QStringLiteral("GCARRIED"));
    QTest::newRow("sealed, right pass phrase") << sealed(document) << QString::fromLatin1(cPassPhrase)
                                               << int(CPSSManager::TImport::eImported) << TKind::eNone;
    QTest::newRow("sealed, wrong pass phrase")
        << sealed(document) << QStringLiteral("wrong horse") << int(CPSSManager::TImport::eRefused)
        << TKind::eWrongPassPhrase;
    QTest::newRow("sealed, no pass phrase given")
        << sealed(document) << QString() << int(CPSSManager::TImport::eRefused) << TKind::eNoPassPhrase;
    QTest::newRow("this account's own format")
        << encrypted(document) << QString() << int(CPSSManager::TImport::eImported) << TKind::eNone;
}

void TstHostileAccessFiles::goodFilesStillImport()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, passPhrase);
    QFETCH(int, outcome);
    QFETCH(TKind, refusal);
    const QString chosen = m_Dir->filePath(QStringLiteral("chosen/carried.pss"));
    QVERIFY(writeRaw(chosen, bytes));
    const CPSSManager::TImport imported = CPSSManager::importFile(chosen, [&]() -> std::optional<QString> {
        if (passPhrase.isEmpty())
            return std::nullopt;
        return passPhrase;
    });
    QCOMPARE(int(imported.outcome), outcome);
    QCOMPARE(imported.failure.kind, refusal);
    if (outcome != int(CPSSManager::TImport::eImported)) {
        QCOMPARE(folderNames(), QStringList());
        return;
    }
    // This device's own file, in this device's format: it reads back by name and in a scan.
    QCOMPARE(imported.target, folder() + QStringLiteral("carried.pss"));
    QCOMPARE(TestSupport::fileMode(imported.target), 0600);
    QFile file(imported.target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!CPassPhraseSeal::isSealed(file.read(16)));
    std::unique_ptr<CPSSFile> read(CPSSFile::readFromFile(imported.target));
    QVERIFY(read);
    QCOMPARE(read->m_GlobalSpaceID, QStringLiteral("GCARRIED"));
    QCOMPARE(read->m_SpaceKey, QByteArray("KEYKEYKEY"));
    // The same file again is there already, and is not written twice.
    const CPSSManager::TImport again
        = CPSSManager::importFile(chosen, [&]() -> std::optional<QString> { return passPhrase; });
    QCOMPARE(again.outcome, CPSSManager::TImport::eAlreadyThere);
    QCOMPARE(folderNames(), QStringList({QStringLiteral("carried.pss")}));
}

QTEST_GUILESS_MAIN(TstHostileAccessFiles)
#include "tst_hostileaccessfiles.moc"
