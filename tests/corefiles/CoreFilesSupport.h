#pragma once

// What the tests of the core's file, version and transfer slots share: a desktop that records
// what it is asked, and the core's protected slots reached as its own code reaches them.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "app/CDesktopLauncher.h"
#include "core/CCore.h"
#include "core/CFileBrowser.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace CoreFilesTest {

// Answers as told and keeps every request.
class CRecordingLauncher : public IDesktopLauncher
{
public:
    bool openUrl(const QUrl &url) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
    bool showItems(const QList<QUrl> &files) override;
    QStringList chooseApplication(const QString &path) override;

    bool openAnswer = true;
    bool showAnswer = true;
    // The program and arguments the "user" chooses; empty: cancelled.
    QStringList chosenCommand;

    QList<QUrl> opened;
    QList<QPair<QString, QStringList>> started;
    QList<QUrl> shown;
    QStringList chooserAskedFor;
};

// Answers the application chooser's two questions as told and keeps what it was asked.
class CScriptedDialogs : public IApplicationDialogs
{
public:
    QString chooseItem(const QString &title, const QString &prompt, const QStringList &items) override;
    QString chooseProgram(const QString &title, const QString &startFolder) override;

    // The entry the "user" picks and the program file he then gives; empty: cancelled.
    QString item;
    QString program;

    QList<QStringList> itemsShown;
    int programsAsked = 0;
};

// The platform's own desktop (real chooser, real program start) that also keeps what it starts.
class CWatchedDesktop : public CDesktopLauncher
{
public:
    using CDesktopLauncher::CDesktopLauncher;
    bool startProgram(const QString &program, const QStringList &arguments) override;

    QList<QPair<QString, QStringList>> started;
};

// A run of its own: a temporary folder for its settings ("config") and archive ("group/"), and
// an empty database that the space model reads. False (with a warning) when any of it failed.
bool prepareRun(std::unique_ptr<TestSupport::TempDir> &dir, std::unique_ptr<DBAPITest::CFixture> &fixture,
    const char *testName);

// Encrypts content with key into the archive as the blob of the version, as the archiver writes
// it (scratch: a file of the test's own for the plain text); sets the version's compressed flag
// in the fixture's database when the blob came out compressed.
bool writeArchivedBlob(DBAPITest::CFixture &fixture, const QString &scratch, const QString &globalSpaceID,
    const QString &globalVersionID, const QByteArray &key, const QByteArray &content);

// The slots the tests call: the core's connections call them the same way, in the same thread.
void transferMessage(CCore *core, int message, const QString &globalID, quint32 spaceID = 0,
    quint32 retryCount = 0, quint32 maxRetrys = 0);
void newBlobInProgress(CCore *core, quint32 spaceID, const QString &globalID, const QString &fileName,
    qint64 size, quint32 state);
// Stores the event's history entry as the relay's connection does; takes the event.
void addEventToHistory(CCore *core, AEvent *event);
void setTransferProgress(CCore *core, const QString &globalID, qint64 minimum, qint64 maximum, qint64 value);
void transferStateChange(CCore *core, quint32 spaceID, bool activate);
void fileOpen(CCore *core, const QString &path, bool with);
void versionOpen(CCore *core, quint32 spaceID, quint32 fileID, quint32 versionID, bool with);
void fileDownload(CCore *core, quint32 spaceID, quint32 fileID, quint32 versionID, const QString &path);
void versionDownload(CCore *core, quint32 spaceID, quint32 fileID, quint32 versionID);
void showInFileSystem(CCore *core, const QString &path, quint32 spaceID);
void messageSearch(CCore *core, int proxy);
void messageDeleteSelected(CCore *core, const QList<quint32> &rows);
void fileSelected(CCore *core, quint32 fileID, quint32 spaceID, quint32 parentID);
void copyOrPaste(CCore *core, bool paste);
void correctRestoreID(CCore *core, quint32 spaceID, quint64 restoreID);
void fileEventDelayed(CCore *core, quint32 spaceID);
void addComment(
    CCore *core, quint32 spaceID, quint32 fileID, const QString &comment, const QStringList &users);
void publishVersion(CCore *core, quint32 spaceID, quint32 fileID, const QString &fileName);
void unPublishVersion(CCore *core, quint32 spaceID, quint32 versionID, quint32 fileID, bool forEmptyTrash);
void addFileOrFolder(CCore *core, const QList<QUrl> &urls, quint32 parentID, quint32 spaceID);
void showVersionDetails(CCore *core, quint32 spaceID, quint32 fileID);
void emptyTrash(CCore *core, quint32 spaceID, const QList<quint32> &fileIDs);
void deleteFileFinally(CCore *core, quint32 spaceID, quint32 fileID);

} // namespace CoreFilesTest
