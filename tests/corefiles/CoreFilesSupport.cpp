#include "CoreFilesSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QFile>
#include <QtDebug>

namespace CoreFilesTest {

namespace {

// Lifts the core's protected slots into reach; never made, only its member pointers are used.
struct CCoreSlots : public CCore
{
    using CCore::onAddComment;
    using CCore::onAddEventToDB;
    using CCore::onAddFileOrFolder;
    using CCore::onCopyFileFolder;
    using CCore::onCorrectRestoreID;
    using CCore::onDeleteFileFinally;
    using CCore::onEmptyTrashFiles;
    using CCore::onFileDownload;
    using CCore::onFileEventDelayed;
    using CCore::onFileOpen;
    using CCore::onFileOpenWith;
    using CCore::onFileSelectedInTreeView;
    using CCore::onMessageDeleteSelected;
    using CCore::onMessageSearchAll;
    using CCore::onMessageSearchDownload;
    using CCore::onMessageSearchError;
    using CCore::onMessageSearchMsgTxt;
    using CCore::onMessageSearchSpace;
    using CCore::onMessageSearchUpload;
    using CCore::onMessageSearchUser;
    using CCore::onNewBlobInProgress;
    using CCore::onPasteFileFolder;
    using CCore::onPublishVersion;
    using CCore::onSetTransferProgress;
    using CCore::onShowInFileSys;
    using CCore::onShowVersionDetails;
    using CCore::onTransferMessage;
    using CCore::onTransferStateChange;
    using CCore::onUnPublishVersion;
    using CCore::onVersionDownload;
    using CCore::onVersionOpen;
    using CCore::onVersionOpenWith;
};

} // namespace

QString CScriptedDialogs::chooseItem(const QString &title, const QString &prompt, const QStringList &items)
{
    Q_UNUSED(title)
    Q_UNUSED(prompt)
    itemsShown << items;
    return item;
}

QString CScriptedDialogs::chooseProgram(const QString &title, const QString &startFolder)
{
    Q_UNUSED(title)
    Q_UNUSED(startFolder)
    ++programsAsked;
    return program;
}

bool CWatchedDesktop::startProgram(const QString &program, const QStringList &arguments)
{
    started << qMakePair(program, arguments);
    return CDesktopLauncher::startProgram(program, arguments);
}

bool prepareRun(std::unique_ptr<TestSupport::TempDir> &dir, std::unique_ptr<DBAPITest::CFixture> &fixture,
    const char *testName)
{
    dir = std::make_unique<TestSupport::TempDir>();
    fixture = std::make_unique<DBAPITest::CFixture>(testName);
    if (!dir->isValid() || !fixture->isValid() || !fixture->clear()) {
        qWarning() << "no folder or database for the run";
        return false;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
    if (!CIniFileSettings::instance()->fileName().startsWith(dir->path())) {
        qWarning() << "the settings are not the run's own";
        return false;
    }
    CIniFileSettings::instance()->setDefaultArchivGroupPath(dir->filePath(QStringLiteral("group/")));
    CExternalSpaceController::instance()->getModel()->setDataBaseName(fixture->dataBaseName());
    return true;
}

bool writeArchivedBlob(DBAPITest::CFixture &fixture, const QString &scratch, const QString &globalSpaceID,
    const QString &globalVersionID, const QByteArray &key, const QByteArray &content)
{
    const QString folder
        = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, true);
    if (folder.isEmpty() || !TestSupport::writeFile(scratch, content))
        return false;
    CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    QByteArray blobKey = key;
    QByteArray iv;
    bool compressed = false;
    qint64 size = 0;
    if (!converter.fileToBlob(scratch, folder + globalVersionID, blobKey, iv, compressed, size, true))
        return false;
    return !compressed
        || fixture.exec(QStringLiteral("UPDATE tbl_version SET Flags = Flags | 4 WHERE GlobalID = '%1'")
                            .arg(globalVersionID));
}

bool CRecordingLauncher::openUrl(const QUrl &url)
{
    opened << url;
    return openAnswer;
}

bool CRecordingLauncher::startProgram(const QString &program, const QStringList &arguments)
{
    started << qMakePair(program, arguments);
    return true;
}

bool CRecordingLauncher::showItems(const QList<QUrl> &files)
{
    shown << files;
    return showAnswer;
}

QStringList CRecordingLauncher::chooseApplication(const QString &path)
{
    chooserAskedFor << path;
    return chosenCommand;
}

void transferMessage(
    CCore *core, int message, const QString &globalID, quint32 spaceID, quint32 retryCount, quint32 maxRetrys)
{
    using TSlot = void (CCore::*)(CTransferManager::TTransferMessage, QString, quint32, quint32, quint32);
    (core->*static_cast<TSlot>(&CCoreSlots::onTransferMessage))(
        CTransferManager::TTransferMessage(message), globalID, spaceID, retryCount, maxRetrys);
}

void addEventToHistory(CCore *core, AEvent *event)
{
    (core->*&CCoreSlots::onAddEventToDB)(event);
}

void newBlobInProgress(CCore *core, quint32 spaceID, const QString &globalID, const QString &fileName,
    qint64 size, quint32 state)
{
    (core->*&CCoreSlots::onNewBlobInProgress)(7, spaceID, globalID, fileName, size, state);
}

void setTransferProgress(CCore *core, const QString &globalID, qint64 minimum, qint64 maximum, qint64 value)
{
    (core->*&CCoreSlots::onSetTransferProgress)(globalID, minimum, maximum, value);
}

void transferStateChange(CCore *core, quint32 spaceID, bool activate)
{
    (core->*&CCoreSlots::onTransferStateChange)(spaceID, activate);
}

void fileOpen(CCore *core, const QString &path, bool with)
{
    (core->*(with ? &CCoreSlots::onFileOpenWith : &CCoreSlots::onFileOpen))(1, 2, 3, path);
}

void versionOpen(CCore *core, quint32 spaceID, quint32 fileID, quint32 versionID, bool with)
{
    (core->*(with ? &CCoreSlots::onVersionOpenWith : &CCoreSlots::onVersionOpen))(
        spaceID, fileID, versionID, QStringLiteral("/shown/path"));
}

void fileDownload(CCore *core, quint32 spaceID, quint32 fileID, quint32 versionID, const QString &path)
{
    (core->*&CCoreSlots::onFileDownload)(spaceID, fileID, versionID, path);
}

void versionDownload(CCore *core, quint32 spaceID, quint32 fileID, quint32 versionID)
{
    (core->*&CCoreSlots::onVersionDownload)(spaceID, fileID, versionID, QStringLiteral("/shown/path"));
}

void showInFileSystem(CCore *core, const QString &path, quint32 spaceID)
{
    (core->*&CCoreSlots::onShowInFileSys)(path, spaceID);
}

void messageSearch(CCore *core, int proxy)
{
    switch (proxy) {
    case 0:
        (core->*&CCoreSlots::onMessageSearchMsgTxt)();
        break;
    case 1:
        (core->*&CCoreSlots::onMessageSearchSpace)();
        break;
    case 2:
        (core->*&CCoreSlots::onMessageSearchUser)();
        break;
    case 3:
        (core->*&CCoreSlots::onMessageSearchAll)();
        break;
    case 4:
        (core->*&CCoreSlots::onMessageSearchDownload)();
        break;
    case 5:
        (core->*&CCoreSlots::onMessageSearchUpload)();
        break;
    case 6:
        (core->*&CCoreSlots::onMessageSearchError)();
        break;
    default:
        break;
    }
}

void messageDeleteSelected(CCore *core, const QList<quint32> &rows)
{
    (core->*&CCoreSlots::onMessageDeleteSelected)(rows);
}

void fileSelected(CCore *core, quint32 fileID, quint32 spaceID, quint32 parentID)
{
    (core->*&CCoreSlots::onFileSelectedInTreeView)(fileID, spaceID, parentID);
}

void copyOrPaste(CCore *core, bool paste)
{
    (core->*(paste ? &CCoreSlots::onPasteFileFolder : &CCoreSlots::onCopyFileFolder))();
}

void correctRestoreID(CCore *core, quint32 spaceID, quint64 restoreID)
{
    (core->*&CCoreSlots::onCorrectRestoreID)(spaceID, restoreID);
}

void fileEventDelayed(CCore *core, quint32 spaceID)
{
    (core->*&CCoreSlots::onFileEventDelayed)(
        spaceID, 2, QStringLiteral("/a/"), QStringLiteral("b.txt"), CBlobConverter::TConvertError(0));
}

void addComment(
    CCore *core, quint32 spaceID, quint32 fileID, const QString &comment, const QStringList &users)
{
    (core->*&CCoreSlots::onAddComment)(
        spaceID, fileID, comment, QStringLiteral("/"), users, QStringLiteral("report.final.txt"));
}

void publishVersion(CCore *core, quint32 spaceID, quint32 fileID, const QString &fileName)
{
    (core->*&CCoreSlots::onPublishVersion)(spaceID, fileID, fileName, QStringLiteral("/"));
}

void unPublishVersion(CCore *core, quint32 spaceID, quint32 versionID, quint32 fileID, bool forEmptyTrash)
{
    (core->*&CCoreSlots::onUnPublishVersion)(spaceID, versionID, fileID, QStringLiteral("/"), forEmptyTrash);
}

void addFileOrFolder(CCore *core, const QList<QUrl> &urls, quint32 parentID, quint32 spaceID)
{
    (core->*&CCoreSlots::onAddFileOrFolder)(urls, parentID, spaceID);
}

void showVersionDetails(CCore *core, quint32 spaceID, quint32 fileID)
{
    (core->*&CCoreSlots::onShowVersionDetails)(spaceID, fileID, QStringLiteral("report.final.txt"));
}

void emptyTrash(CCore *core, quint32 spaceID, const QList<quint32> &fileIDs)
{
    (core->*&CCoreSlots::onEmptyTrashFiles)(spaceID, fileIDs);
}

void deleteFileFinally(CCore *core, quint32 spaceID, quint32 fileID)
{
    (core->*&CCoreSlots::onDeleteFileFinally)(spaceID, fileID);
}

} // namespace CoreFilesTest
