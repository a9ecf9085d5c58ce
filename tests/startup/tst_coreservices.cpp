// What the program hands the core, seen from both ends: the space deleter's question about a folder
// other installations still use becomes the message boxes it always was (texts, icons, buttons, the
// answer back), and the core's file opener without a desktop handed in opens nothing and says so.
#include "app/CSharedFolderPrompt.h"
#include "core/CFileBrowser.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstCoreServices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void sharedFolderQuestion_data();
    void sharedFolderQuestion();
    void sharedFolderKeptNotice();
    void browserWithoutDesktop_data();
    void browserWithoutDesktop();
};

void TstCoreServices::cleanup()
{
    CModalPrompt::clearAnswerers();
}

void TstCoreServices::sharedFolderQuestion_data()
{
    QTest::addColumn<int>("pressed");
    QTest::addColumn<bool>("deleteAnyway");
    QTest::newRow("yes deletes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no keeps") << int(QMessageBox::No) << false;
    // Closing the box answers with its default.
    QTest::newRow("closed keeps") << int(QMessageBox::NoButton) << false;
}

void TstCoreServices::sharedFolderQuestion()
{
    QFETCH(int, pressed);
    QFETCH(bool, deleteAnyway);
    QList<CModalPrompt::Request> asked;
    CModalPrompt::setMessageAnswerer([&](const CModalPrompt::Request &request) {
        asked << request;
        return pressed == int(QMessageBox::NoButton) ? request.defaultButton
                                                     : QMessageBox::StandardButton(pressed);
    });
    CSharedFolderPrompt prompt;
    QCOMPARE(prompt.deleteSharedFolder(), deleteAnyway);
    QCOMPARE(asked.size(), 1);
    const CModalPrompt::Request &request = asked.first();
    QCOMPARE(request.icon, QMessageBox::Warning);
    QCOMPARE(request.title, QStringLiteral("Warning"));
    QCOMPARE(request.text,
        QStringLiteral(
            "The folder in the filesystem is still used as an Quorvex Space by one ore more different "
            "Quorvex installations.Delete the folder anyway ?"));
    QCOMPARE(request.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(request.defaultButton, QMessageBox::No);
}

void TstCoreServices::sharedFolderKeptNotice()
{
    QList<CModalPrompt::Request> asked;
    CModalPrompt::setMessageAnswerer([&](const CModalPrompt::Request &request) {
        asked << request;
        return QMessageBox::Ok;
    });
    CSharedFolderPrompt prompt;
    prompt.sharedFolderKept();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().icon, QMessageBox::Information);
    QCOMPARE(asked.first().title, QStringLiteral("Information"));
    QCOMPARE(asked.first().text,
        QStringLiteral(
            "The folder in the filesystem is still used as an Quorvex Space by one ore more different "
            "Quorvex installations."));
    QCOMPARE(asked.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TstCoreServices::browserWithoutDesktop_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("open") << 0;
    QTest::newRow("open with") << 1;
    QTest::newRow("show in the file manager") << 2;
}

void TstCoreServices::browserWithoutDesktop()
{
    QFETCH(int, call);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("a.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Nobody is asked: without a desktop the call fails before any window could open.
    int asked = 0;
    CModalPrompt::setUrlOpener([&](const CModalPrompt::Request &) { return bool(++asked); });
    CModalPrompt::setItemAnswerer([&](const CModalPrompt::Request &) { return ++asked, -1; });
    CFileBrowser::setDefaultLauncher(nullptr);
    CFileBrowser browser;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no desktop to open files with")));
    const bool done = call == 0 ? browser.openFile(path, false, CFileBrowser::eShowNormal)
        : call == 1 ? browser.openFileWithApplication(path, QString(), false, CFileBrowser::eShowNormal)
                    : browser.showInFileSystem(path, CFileBrowser::eShowNormal);
    QVERIFY(!done);
    QCOMPARE(asked, 0);
}

QTEST_MAIN(TstCoreServices)
#include "tst_coreservices.moc"
