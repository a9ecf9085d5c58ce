/*
 * Carries depot key files out to a backup folder and back in, changing their protection on the
 * way. Going out, a file is opened with this device's own credentials, written again as a document
 * and sealed under the backup's key. Coming in, a sealed or device-encrypted copy is opened, must
 * name a depot, and is saved under this device's credentials. In both directions what already
 * stands at the target name is judged before anything is written, so an unrelated file there is
 * kept.
 */
#include "CDepotKeyBackup.h"

#include "CGlobalData.h"
#include "CServerAccessKeyFile.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "fsapi/CWholeFile.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A key as this device reads and writes its own key files.
void giveOwnCredentials(CServerAccessKeyFile &key)
{
    // Set before each load and again before each save here: the key object reads and writes its
    // files with this name and pass phrase.
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
}

// What a key file must hold to name a depot (the key folder's reader skips one without a server).
bool namesDepot(const CServerAccessKeyFile &key)
{
    // A host of blanks counts as none: it trims to nothing, and the file is turned away on export
    // as on import.
    return key.getType() != CServerAccessKeyFile::eNone && !key.getHostUrl().trimmed().isEmpty();
}

// Whether two key files of one depot give the same access.
bool sameAccess(const CServerAccessKeyFile &a, const CServerAccessKeyFile &b)
{
    // Values are compared exactly, so a host that differs only by a closing slash is other access.
    // The creation time is left out on purpose of the result: two copies written at different
    // times can still give the same access.
    return a.getType() == b.getType() && a.getHostUrl() == b.getHostUrl()
        && a.getStartDir() == b.getStartDir() && a.getUserName() == b.getUserName()
        && a.getPassword() == b.getPassword() && a.getAuthentication() == b.getAuthentication()
        && a.getLogPageSize() == b.getLogPageSize();
}

// The regular file at `path`, at most the bound: its bytes; a failure otherwise.
CDepotKeyBackup::EFailure readBounded(const QString &path, QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // stat follows a symbolic link, so a chosen link to a regular file is accepted;
    // isReplaceable() uses lstat and judges the link itself.
    struct stat st;
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0)
        return CDepotKeyBackup::eNoFile;
    // Asked before the open, because opening a named pipe would wait for a writer.
    if (!S_ISREG(st.st_mode))
        return CDepotKeyBackup::eNotRegular;
    // The bound itself is allowed: 65536 bytes pass, 65537 do not.
    if (st.st_size > CDepotKeyBackup::cMaximumFileSize)
        return CDepotKeyBackup::eTooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CDepotKeyBackup::eNotDecryptable;
    // One byte more than the bound is asked for, so a file that grew since the stat shows itself
    // by 65537 bytes instead of passing as a cut-off one.
    bytes = file.read(CDepotKeyBackup::cMaximumFileSize + 1);
    if (bytes.size() > CDepotKeyBackup::cMaximumFileSize) {
        // These bytes may be key material, so they are overwritten before they are given up, as
        // importFile() does with its buffers.
        bytes.fill('\0');
        return CDepotKeyBackup::eTooLarge;
    }
    // A failed read ends here too, since QFile::read() then returns an empty array.
    if (bytes.isEmpty())
        return CDepotKeyBackup::eEmpty;
    return CDepotKeyBackup::eNone;
}

// Whether what stands at `target` in the backup folder is an earlier copy of a key file, which a
// new sealed copy may replace; true when nothing stands there.
bool isReplaceable(const QString &target)
{
    const QByteArray native = QFile::encodeName(target);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return true;
    // lstat looks at the name itself: a symbolic link is no regular file and is kept, even when it
    // leads to a key file.
    if (!S_ISREG(st.st_mode) || st.st_size > CDepotKeyBackup::cMaximumFileSize)
        return false;
    QFile existing(target);
    // Only the start is looked at, so a sealed copy damaged further on still counts as an earlier
    // copy and can be replaced by a good one.
    if (existing.open(QIODevice::ReadOnly) && CPassPhraseSeal::isSealed(existing.read(16)))
        return true;
    existing.close();
    // A copy an older version left there as it was in the key folder.
    CServerAccessKeyFile older;
    giveOwnCredentials(older);
    // An unsealed copy made under another user name does not open with these credentials and
    // therefore stays where it is.
    return older.loadChecked(target, false);
}

} // namespace

bool CDepotKeyBackup::hasKeyFileName(const QString &name)
{
    const CGlobalData *data = QV2GlobalData();
    const QString extensions[]
        = {data->getHttpSAKFileExtension(), data->getHttpsSAKFileExtension(), data->getQVPSSAKFileExtension(),
            data->getWebDavSAKFileExtension(), data->getWebDavsSAKFileExtension()};
    // Only the last part of a path counts, so a bare name and a full path give the same answer.
    const QString fileName = QFileInfo(name).fileName();
    for (const QString &extension : extensions) {
        // The name must be longer than the extension: with ".abc", "x.abc" passes and a file
        // called just ".abc" does not. Letter case matters.
        if (fileName.size() > extension.size() && fileName.endsWith(extension))
            return true;
    }
    return false;
}

QString CDepotKeyBackup::failureText(EFailure failure)
{
    // There is no default branch, so a compiler can warn when a new failure has no text; the
    // return after the switch serves values outside the enumeration.
    switch (failure) {
    case eNone:
        return QString();
    case eNoFile:
        return QStringLiteral("no such file");
    case eNotRegular:
        return QStringLiteral("not a regular file");
    case eTooLarge:
        return QStringLiteral("too large for a key file");
    case eBadName:
        return QStringLiteral("not named as a key file");
    case eEmpty:
        return QStringLiteral("empty");
    case ePlain:
        return QStringLiteral("plain XML, refused");
    case eNotDecryptable:
        return QStringLiteral("cannot be decrypted");
    case eNotKeyFile:
        return QStringLiteral("no depot key file");
    case eNoPassPhrase:
        return QStringLiteral("sealed, no pass phrase given");
    case eWrongPassPhrase:
        return QStringLiteral("wrong pass phrase or changed");
    case eDamagedSeal:
        return QStringLiteral("seal damaged");
    case eNameTaken:
        return QStringLiteral("another depot's key file has the name");
    case eNotWritten:
        return QStringLiteral("key file not written");
    }
    return QString();
}

bool CDepotKeyBackup::sealInto(
    const QString &keyFile, const QString &backupFolder, const CPassPhraseSeal::TKey &key)
{
    // The backup folder must be there already. It is not made here, so a stick that is not mounted
    // gives false instead of a new folder at its mount point.
    if (!key.isValid() || backupFolder.isEmpty() || !QFileInfo(backupFolder).isDir()) {
        QV_LOG_WARNING << "depot key file not backed up: no backup folder or pass phrase" << keyFile;
        return false;
    }
    const QString name = QFileInfo(keyFile).fileName();
    if (!hasKeyFileName(name))
        return false;
    CServerAccessKeyFile depot;
    giveOwnCredentials(depot);
    // Loading comes before any look at the target, so a key file this device cannot read does not
    // replace an earlier good copy.
    if (!depot.loadChecked(keyFile, false) || !namesDepot(depot)) {
        QV_LOG_WARNING << "depot key file not backed up, it cannot be read:" << keyFile;
        return false;
    }
    const QString target = withSlash(backupFolder) + name;
    if (!isReplaceable(target)) {
        QV_LOG_WARNING << "no backup of depot key file: a file of another kind stands at" << target;
        return false;
    }
    QByteArray sealed;
    {
        // The inner block ends the writer, and with it the readable document, before the sealed
        // bytes go to disk.
        CEncryptedXMLWriter writer;
        // The document is made from the loaded values, not from the file's bytes: the encryption
        // tied to this device stays behind, and importFile() takes only an unencrypted document
        // out of a seal.
        if (!depot.writeData(writer)) {
            QV_LOG_WARNING << "no backup of depot key file, its document cannot be made:" << keyFile;
            return false;
        }
        if (!CPassPhraseSeal::seal(writer.getXmlData(), key, sealed))
            return false;
    }
    // Private from its first byte and in place only when whole; a stick's file system may keep no
    // modes, and there the pass phrase holds.
    const CWholeFile::TResult written = CWholeFile::write(target, sealed, CWholeFile::eOwnerOnly);
    if (!written) {
        QV_LOG_WARNING << "no backup of depot key file:" << target << written.reason;
        return false;
    }
    return true;
}

int CDepotKeyBackup::sealAllInto(
    const QString &keyFolder, const QString &backupFolder, const CPassPhraseSeal::TKey &key)
{
    // Tested once for the whole run; otherwise sealInto() would log the same missing folder for
    // each key file.
    if (keyFolder.isEmpty() || backupFolder.isEmpty() || !QFileInfo(backupFolder).isDir())
        return 0;
    const QFileInfoList entries = QDir(keyFolder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    int written = 0;
    for (const QFileInfo &entry : entries) {
        // One failure does not end the run: of three key files with one unreadable, two are
        // written and the result is 2.
        if (hasKeyFileName(entry.fileName()) && sealInto(entry.absoluteFilePath(), backupFolder, key))
            ++written;
    }
    return written;
}

// Works in two halves: the copy is opened and checked without touching the key folder, then the
// target name decides between importing, updating, keeping and refusing. The outcome starts as
// eRefused, so an early return needs to set only the failure.
CDepotKeyBackup::TImport CDepotKeyBackup::importFile(const QString &path, const QString &keyFolder,
    const TPassPhrase &passPhrase, CPassPhraseSeal::TKey *known)
{
    TImport result;
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    result.failure = hasKeyFileName(name) ? readBounded(path, bytes) : eBadName;
    CServerAccessKeyFile depot;
    giveOwnCredentials(depot);
    if (result.failure == eNone && CPassPhraseSeal::isSealed(bytes)) {
        // A damaged copy is told as such, before anybody types a pass phrase for it.
        if (!CPassPhraseSeal::isWellFormed(bytes, cMaximumFileSize)) {
            result.failure = eDamagedSeal;
        } else if (const std::optional<QString> phrase = passPhrase ? passPhrase() : std::nullopt) {
            QByteArray xml;
            switch (CPassPhraseSeal::open(bytes, *phrase, cMaximumFileSize, xml, known)) {
            case CPassPhraseSeal::eOpened:
                // Success leaves through this break with the failure still eNone; an encrypted
                // document inside the seal, or one that does not load, goes on to eNotKeyFile.
                if (!CEncryptedXMLReader::isEncryptedData(xml)
                    && depot.loadFromString(QString::fromUtf8(xml)))
                    break;
                result.failure = eNotKeyFile;
                break;
            case CPassPhraseSeal::eWrongPassPhrase:
                result.failure = eWrongPassPhrase;
                break;
            // isSealed() has already said yes, so eNotSealed at this point can only tell of
            // damage.
            case CPassPhraseSeal::eNotSealed:
            case CPassPhraseSeal::eDamaged:
                result.failure = eDamagedSeal;
                break;
            }
            // The opened document holds the depot's password in readable form.
            xml.fill('\0');
        } else {
            // Reached without a callback as well as with one that returned no value.
            result.failure = eNoPassPhrase;
        }
    } else if (result.failure == eNone) {
        // A copy from before backups were sealed: taken only as this device's key-file code opens
        // it, never as plain XML.
        if (!CEncryptedXMLReader::isEncryptedData(bytes))
            result.failure = ePlain;
        else if (!depot.loadChecked(path, true))
            result.failure = eNotDecryptable;
    }
    bytes.fill('\0');
    // Both kinds of copy meet here; the test for eNone keeps an earlier, more exact failure from
    // being overwritten.
    if (result.failure == eNone && !namesDepot(depot))
        result.failure = eNotKeyFile;
    if (result.failure != eNone) {
        QV_LOG_WARNING.noquote() << "depot key file not imported," << failureText(result.failure) << ":"
                                 << path;
        return result;
    }

    const QString target = withSlash(keyFolder) + name;
    result.target = target;
    // exists() follows links and is false for one that leads nowhere; isSymLink() catches that
    // case, so the name still counts as taken.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        CServerAccessKeyFile existing;
        giveOwnCredentials(existing);
        // A file that cannot be opened is treated like another depot's: the import ends with
        // eNameTaken and leaves it alone.
        if (existing.loadChecked(target, false) && existing.getGlobalDepotID() == depot.getGlobalDepotID()
            && existing.getHostUrl() == depot.getHostUrl()) {
            if (sameAccess(existing, depot)) {
                result.outcome = TImport::eAlreadyThere;
                return result;
            }
            // A copy of this depot's file with other access details: the later one holds.
            if (!existing.getCreated().isValid() || !depot.getCreated().isValid()
                || depot.getCreated() <= existing.getCreated()) {
                // Also the answer when either time is missing or both are equal. Against a file of
                // 12:05, a copy of 12:05 is turned away and one of 12:06 goes on to be saved.
                result.outcome = TImport::eKeptNewer;
                return result;
            }
            giveOwnCredentials(depot);
            depot.setFilePath(target);
            if (!depot.save(target, true, true)) {
                result.failure = eNotWritten;
                // The target was filled early for the results that name a file in the key folder;
                // a failed save must not name one.
                result.target.clear();
                return result;
            }
            result.outcome = TImport::eUpdated;
            return result;
        }
        result.failure = eNameTaken;
        result.target.clear();
        QV_LOG_WARNING.noquote() << "depot key file not imported," << failureText(result.failure) << ":"
                                 << path;
        return result;
    }
    // This device's own file: its own encryption, whatever the carried copy had.
    giveOwnCredentials(depot);
    depot.setFilePath(target);
    // The folder is made first, and when that fails the save is not tried.
    if (!CFolderTrust::makeFolders(QDir::cleanPath(QDir(keyFolder).absolutePath()))
        || !depot.save(target, true, false)) {
        result.failure = eNotWritten;
        result.target.clear();
        return result;
    }
    QV_LOG_DEBUG << "depot key file imported:" << path << "->" << target;
    result.outcome = TImport::eImported;
    return result;
}
