// Which folders may become, stay or be relinked as a space folder: the name rules, folders that
// exist, the folders of the active spaces (from the private server through the space facade) and
// the volume.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "gui/dialogs/CSpaceNameValidator.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QtTest>

namespace {

enum ECheck
{
    eValidate,
    eParent,
    eExisting,
    eNonExisting,
    eNonExistingNoName,
    eRelink
};

} // namespace

Q_DECLARE_METATYPE(ECheck)

class TstSpaceNameValidator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_Dir = std::make_unique<TestSupport::TempDir>();
        QVERIFY(m_Dir->isValid());
        m_Base = QDir(m_Dir->path()).canonicalPath() + QLatin1Char('/');
        m_Fixture = std::make_unique<DBAPITest::CFixture>("spacenamevalidator");
        QVERIFY(m_Fixture->isValid());
        CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
        m_Controller = std::make_unique<CSpaceController>();
        for (const char *folder : {"Space/inner", "space", "Spaces", "exists"})
            QVERIFY(QDir().mkpath(m_Base + QLatin1String(folder)));
        QVERIFY(TestSupport::writeFile(m_Base + QStringLiteral("file"), "x"));
        QVERIFY(m_Fixture->addSpace(QStringLiteral("Space"), "GSPACE", m_Base + QStringLiteral("Space/")));
        m_Controller->onInitModel();
        QList<unsigned int> ids;
        QStringList roots;
        QStringList globalIDs;
        QVERIFY(CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(ids, roots, globalIDs));
        QCOMPARE(roots.size(), 1);
    }
    void cleanupTestCase()
    {
        m_Controller->finalize();
        m_Controller.reset();
        m_Fixture.reset();
    }

    void checks_data()
    {
        QTest::addColumn<ECheck>("check");
        QTest::addColumn<QString>("path"); // below the test folder; the name alone for eValidate
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("error");
        const int A = QValidator::Acceptable;
        const int I = QValidator::Intermediate;
        const int X = QValidator::Invalid;
        const QString watched = QStringLiteral("Der ausgewaehlte Ordner wird bereits von Ihnen ueberwacht!");
        const QString inside
            = QStringLiteral("Der ausgewaehlte Pfad befindet sich in einem ueberwachten Ordner!");
        const QString holds = QStringLiteral("Der ausgewaehlte Ordner darf keine Spaces enthalten.");
        const QString exists = QStringLiteral("Directory already exists");
        // The wizard's name field.
        QTest::newRow("new name") << eValidate << "new" << A << "";
        QTest::newRow("empty name") << eValidate << "" << I << "Empty Space name.";
        QTest::newRow("180 characters") << eValidate << QString(180, QLatin1Char('n')) << A << "";
        QTest::newRow("181 characters")
            << eValidate << QString(181, QLatin1Char('n')) << X << "Space name too long.";
        QTest::newRow("86 characters of 3 bytes")
            << eValidate << QString(86, QChar(0x20ac)) << X << "Space name too long.";
        QTest::newRow("slash") << eValidate << "a/b" << I << "Invalid space name.";
        QTest::newRow("reserved device name") << eValidate << "NUL" << I << "Reserved device name.";
        QTest::newRow("folder exists") << eValidate << "exists" << I << exists;
        QTest::newRow("a file of that name") << eValidate << "file" << I << exists;
        // The folders of the active spaces; letter case tells folders apart.
        QTest::newRow("existing: the space's folder") << eExisting << "Space" << I << watched;
        QTest::newRow("existing: other letter case") << eExisting << "space" << A << "";
        QTest::newRow("existing: inside the space") << eExisting << "Space/inner" << I << inside;
        QTest::newRow("existing: holds the space") << eExisting << "" << I << holds;
        QTest::newRow("existing: a longer name beside it") << eExisting << "Spaces" << A << "";
        QTest::newRow("parent: may hold spaces") << eParent << "" << A << "";
        QTest::newRow("parent: inside a space") << eParent << "Space/inner" << I << inside;
        QTest::newRow("parent: missing folder") << eParent << "missing/deeper" << A << "";
        QTest::newRow("new: free") << eNonExisting << "new" << A << "";
        QTest::newRow("new: exists") << eNonExisting << "exists" << I << exists;
        QTest::newRow("new: the space's folder") << eNonExisting << "Space" << I << exists;
        QTest::newRow("new: device name without name checks") << eNonExistingNoName << "CON" << A << "";
        QTest::newRow("new: device name with name checks")
            << eNonExisting << "CON" << I << "Reserved device name.";
        QTest::newRow("relink: the space's folder") << eRelink << "Space" << I << inside;
        QTest::newRow("relink: missing folder") << eRelink << "gone" << A << "";
    }
    void checks()
    {
        QFETCH(ECheck, check);
        QFETCH(QString, path);
        QFETCH(int, state);
        QFETCH(QString, error);
        const QString expected = error.isEmpty() ? QStringLiteral("Invalid Path") : error;
        if (check == eValidate) {
            CSpaceNameValidator validator(m_Base, CSpaceNameValidator::eSpaceName, nullptr);
            QString input = path;
            int pos = 0;
            QCOMPARE(int(validator.validate(input, pos)), state);
            QCOMPARE(validator.getLastError(), expected);
            return;
        }
        const QString full = m_Base + path;
        QString text = QStringLiteral("untouched");
        bool accepted = false;
        switch (check) {
        case eParent:
            accepted = CSpaceNameValidator::checkParentPath(full, text);
            break;
        case eExisting:
            accepted = CSpaceNameValidator::checkExistingSpacePath(full, text);
            break;
        case eNonExisting:
            accepted = CSpaceNameValidator::checkNonExistingSpacePath(full, text, true);
            break;
        case eNonExistingNoName:
            accepted = CSpaceNameValidator::checkNonExistingSpacePath(full, text, false);
            break;
        case eRelink:
            accepted = CSpaceNameValidator::relinkSpacePath(full, text);
            break;
        case eValidate:
            break;
        }
        QCOMPARE(accepted, state == QValidator::Acceptable);
        QCOMPARE(text, accepted ? QStringLiteral("untouched") : error);
    }

    // The files the program writes in a space's hidden folder must fit the file system's path limit.
    void wholePathTooLong()
    {
        QString deep = m_Base;
        for (int i = 0; i < 20; ++i)
            deep += QString(200, QLatin1Char('d')) + QLatin1Char('/');
        CSpaceNameValidator validator(deep, CSpaceNameValidator::eSpaceName, nullptr);
        QString name = QStringLiteral("n");
        int pos = 0;
        QCOMPARE(validator.validate(name, pos), QValidator::Invalid);
        QCOMPARE(validator.getLastError(), QStringLiteral("Path too long."));
    }

    // A volume the program cannot keep a space on.
    void volumes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the test folder") << m_Base << true;
        QTest::newRow("shared memory") << "/dev/shm/" << true;
        QTest::newRow("process information") << "/proc/" << false;
    }
    void volumes()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        if (!QFileInfo(path).isDir())
            QSKIP("no such folder on this machine");
        CSpaceNameValidator validator(path, CSpaceNameValidator::eParentPath, nullptr);
        QCOMPARE(validator.isValidFilesystem(QString()), accepted);
        if (!accepted)
            QVERIFY(validator.getLastError() != QStringLiteral("Invalid Path"));
    }

    // The default spaces folder, compared with letter case.
    void defaultFolder()
    {
        // Other tests of the run share the settings file; the test names its own default folder.
        const QString own = m_Base + QStringLiteral("Default Spaces/");
        QVERIFY(QDir().mkpath(own));
        CIniFileSettings::instance()->setDefaultSpacesPath(own);
        QString folder;
        QVERIFY(QV2GlobalData()->localSpaceDefaultFolder(folder, true));
        const QFileInfo info(folder);
        CSpaceNameValidator validator(info.absolutePath(), CSpaceNameValidator::eSpaceName, nullptr);
        QVERIFY(validator.isDefaultSpaceFolder(info.fileName()));
        QCOMPARE(validator.getLastError(),
            QStringLiteral(
                "Der ausgewaehlte Ordner ist momentan als Standardpfad fuer Quorvex-Spaces reserviert!"));
        CSpaceNameValidator other(info.absolutePath(), CSpaceNameValidator::eSpaceName, nullptr);
        QVERIFY(!other.isDefaultSpaceFolder(info.fileName().toUpper() + QStringLiteral("x")));
        QCOMPARE(other.getLastError(), QStringLiteral("Invalid Path"));
    }

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    QString m_Base;
};

QTEST_MAIN(TstSpaceNameValidator)
#include "tst_spacenamevalidator.moc"
