// The name rules for a file or folder inside a space folder, against the space's file table on the
// private server and a real folder on disk.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include "app/CEntryNameLookup.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "fsapi/linux/CLinuxFSOperations.h"
#include "gui/dialogs/CFileNameValidator.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

using namespace DBAPITest;

namespace {

// A disk whose look-ups fail.
class CFailingDisk : public CLinuxFSOperations
{
public:
    bool directoryExists(const QString &) override { throw 42; }
    bool fileExists(const QString &) override { throw 43; }
};

const QString cLongFolder = QString(256, QLatin1Char('f'));

} // namespace

Q_DECLARE_METATYPE(CFileNameValidator::_TMode_)

class TstFileNameValidator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_Dir = std::make_unique<TestSupport::TempDir>();
        QVERIFY(m_Dir->isValid());
        m_Root = m_Dir->path() + QStringLiteral("/space/");
        m_Fixture = std::make_unique<CFixture>("filenamevalidator");
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CDBFileSystemAPI>(
            CDBFileSystemAPI::threadConnectionName(), m_Fixture->dataBaseName());
        m_Api->initialize();
        m_Lookup = std::make_unique<CEntryNameLookup>(m_Api.get(), nullptr);
        m_SpaceID = m_Fixture->addSpace(QStringLiteral("space"), "GSPACE", m_Root);
        QVERIFY(m_SpaceID);
        const SSeeded seeded
            = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "a.txt", "F1"),
                                  dir("/docs/", "sub", "D2"), file("/docs/", "trashed.txt", "F3", 2)},
                m_SpaceID);
        QVERIFY(seeded.spaceId);
        QVERIFY(QDir().mkpath(m_Root + QStringLiteral("docs/on-disk-folder")));
        QVERIFY(TestSupport::writeFile(m_Root + QStringLiteral("docs/on-disk-file"), "x"));
    }
    void cleanupTestCase()
    {
        m_Api.reset();
        m_Fixture.reset();
    }

    void checks_data()
    {
        QTest::addColumn<CFileNameValidator::_TMode_>("mode");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("error");
        const auto I = int(QValidator::Intermediate);
        const auto A = int(QValidator::Acceptable);
        const auto X = int(QValidator::Invalid);
        const QString docs = QStringLiteral("/docs/");
        const auto rename = CFileNameValidator::eRenameFile;
        const auto create = CFileNameValidator::eCreateDirectory;
        QTest::newRow("free name") << create << docs << QString() << "new" << A << "";
        QTest::newRow("empty") << create << docs << QString() << "" << I << "Empty file name.";
        QTest::newRow("255 bytes") << create << docs << QString() << QString(255, QLatin1Char('n')) << A
                                   << "";
        QTest::newRow("256 bytes") << create << docs << QString() << QString(256, QLatin1Char('n')) << X
                                   << "Path too long.";
        QTest::newRow("slash") << create << docs << QString() << "a/b" << I << "Invalid filename";
        QTest::newRow("reserved device name")
            << create << docs << QString() << "CON" << I << "Reserved device name.";
        QTest::newRow("file in the table")
            << create << docs << QString() << "a.txt" << I << "File already exists";
        QTest::newRow("folder in the table, naming a file") << rename << docs << "x.txt"
                                                            << "sub" << I << "Directory already exists";
        QTest::newRow("unchanged name") << rename << docs << "a.txt"
                                        << "a.txt" << I << "File already exists";
        QTest::newRow("other letter case is another name") << rename << docs << "a.txt"
                                                           << "A.txt" << A << "";
        QTest::newRow("trashed name is free") << create << docs << QString() << "trashed.txt" << A << "";
        QTest::newRow("folder only on disk")
            << create << docs << QString() << "on-disk-folder" << I << "Directory already exists";
        QTest::newRow("file only on disk")
            << create << docs << QString() << "on-disk-file" << I << "File already exists";
        // In a folder whose path already breaks the rule an item there may still be renamed.
        const QString longFolder = QStringLiteral("/") + cLongFolder + QStringLiteral("/");
        QTest::newRow("long folder, rename, 180 chars")
            << rename << longFolder << "old" << QString(180, QLatin1Char('r')) << A << "";
        QTest::newRow("long folder, rename, 181 chars")
            << rename << longFolder << "old" << QString(181, QLatin1Char('r')) << X << "Path too long.";
        QTest::newRow("long folder, rename, 256 UTF-8 bytes")
            << rename << longFolder << "old" << QString(128, QChar(0x00e9)) << X << "Path too long.";
        QTest::newRow("long folder, new folder")
            << create << longFolder << QString() << "n" << X << "Path too long.";
        QTest::newRow("long folder, field without an old name")
            << CFileNameValidator::eDirectoryName << longFolder << QString() << "n" << X << "Path too long.";
    }
    void checks()
    {
        QFETCH(CFileNameValidator::_TMode_, mode);
        QFETCH(QString, folder);
        QFETCH(QString, oldName);
        QFETCH(QString, name);
        QFETCH(int, state);
        QFETCH(QString, error);
        CFileNameValidator validator(m_SpaceID, m_Root, folder, mode, oldName, *m_Lookup, nullptr);
        QString input = name;
        int pos = 0;
        QCOMPARE(int(validator.validate(input, pos)), state);
        QCOMPARE(input, name);
        QCOMPARE(validator.getLastError(), error.isEmpty() ? QStringLiteral("Invalid Path") : error);

        // The one-shot checks agree, and leave the error alone when they accept.
        QString text = QStringLiteral("untouched");
        bool accepted = false;
        if (mode == CFileNameValidator::eCreateDirectory)
            accepted
                = CFileNameValidator::checkCreateFolder(m_SpaceID, m_Root, folder, name, text, *m_Lookup);
        else if (mode == CFileNameValidator::eRenameFile)
            accepted = CFileNameValidator::checkRename(
                m_SpaceID, m_Root, folder, name, oldName, text, false, *m_Lookup);
        else
            return;
        QCOMPARE(accepted, state == int(QValidator::Acceptable));
        QCOMPARE(text, accepted ? QStringLiteral("untouched") : error);
    }

    // A refusal's text stays until another refusal; an accepted name does not clear it.
    void lastErrorStays()
    {
        CFileNameValidator validator(m_SpaceID, m_Root, QStringLiteral("/docs/"),
            CFileNameValidator::eCreateDirectory, *m_Lookup, nullptr);
        QString name = QStringLiteral("a.txt");
        int pos = 0;
        QCOMPARE(validator.validate(name, pos), QValidator::Intermediate);
        name = QStringLiteral("free");
        QCOMPARE(validator.validate(name, pos), QValidator::Acceptable);
        QCOMPARE(validator.getLastError(), QStringLiteral("File already exists"));
    }

    // A disk that cannot answer never lets a name through.
    void failingDiskRefuses()
    {
        CEntryNameLookup failing(m_Api.get(), std::make_unique<CFSOperations>(new CFailingDisk));
        CFileNameValidator validator(m_SpaceID, m_Root, QStringLiteral("/docs/"),
            CFileNameValidator::eCreateDirectory, failing, nullptr);
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("Failed to.*directoryExists failed.")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("catched int: 42")));
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("Failed to.*fileExists failed.")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("catched int: 43")));
        QString name = QStringLiteral("free");
        int pos = 0;
        QCOMPARE(validator.validate(name, pos), QValidator::Intermediate);
        QCOMPARE(validator.getLastError(), QStringLiteral("Invalid Path"));
    }

    // On a line edit: a keystroke that makes the name too long is refused, a taken name kept but
    // not accepted.
    void onALineEdit()
    {
        QLineEdit edit;
        edit.setValidator(new CFileNameValidator(m_SpaceID, m_Root, QStringLiteral("/docs/"),
            CFileNameValidator::eDirectoryName, *m_Lookup, &edit));
        QTest::keyClicks(&edit, QStringLiteral("a.tx"));
        QVERIFY(edit.hasAcceptableInput());
        QTest::keyClicks(&edit, QStringLiteral("t"));
        QCOMPARE(edit.text(), QStringLiteral("a.txt"));
        QVERIFY(!edit.hasAcceptableInput());
        edit.setText(QString(255, QLatin1Char('n')));
        QTest::keyClicks(&edit, QStringLiteral("n"));
        QCOMPARE(edit.text().size(), 255);
    }

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBFileSystemAPI> m_Api;
    // The program's lookup on the fixture's connection and the real disk.
    std::unique_ptr<CEntryNameLookup> m_Lookup;
    QString m_Root;
    unsigned int m_SpaceID = 0;
};

QTEST_MAIN(TstFileNameValidator)
#include "tst_filenamevalidator.moc"
