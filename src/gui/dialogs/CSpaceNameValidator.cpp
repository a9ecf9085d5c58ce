/*
 * Judges whether a folder can serve as a space's local folder, given a base path, a name and a
 * mode that selects the rules. Input fields come in through validate(), the static checks through
 * runCheck(), and both end in validateImpl(), which stops at the first rule broken. Each rule
 * leaves its message in m_LastError, which is mutable because the checks are const; getLastError()
 * is therefore meaningful only right after a failed check. The cheap tests on the text run before
 * those that ask the disk, the active spaces and the volume.
 */
#include "gui/dialogs/CSpaceNameValidator.h"

#include "IniFile/CFSFileNameValidation.h"
#include "IniFile/CGlobalData.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>

namespace {

// Both limits apply to a name: 200 plain letters break the first, while 130 times "ü" stays below
// it but takes 260 bytes in UTF-8 and breaks the second.
const int cMaxNameChars = 180;
const int cMaxNameBytes = 255;
// The longest file the program writes in a space's hidden exchange folder, as the path rule is
// judged on it.
const char cExchangeFolder[] = "/.quorvex/.xchgOut/";
const char cExchangeSample[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_12345AA";

bool runs(CSpaceNameValidator::_TMode_ mode, std::initializer_list<CSpaceNameValidator::_TMode_> modes)
{
    for (CSpaceNameValidator::_TMode_ m : modes)
        if (m == mode)
            return true;
    return false;
}

// The path argument with "/" separators and one trailing "/" removed.
QString prepared(const QString &path)
{
    // QFileInfo gives an empty fileName() for "/a/b/", so the slash has to go for the callers to
    // split the path into "/a" and "b". A lone "/" stays as it is.
    QString result = CPathOperations::fromNativeSeparators(path, false);
    if (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

} // namespace

CSpaceNameValidator::CSpaceNameValidator(const QString &basePath, _TMode_ mode, QObject *parent)
    : QValidator(parent)
    , m_BasePath(CPathOperations::fromNativeSeparators(basePath, false))
    , m_Mode(mode)
{
    // The other methods append the name directly to the base path and rely on this slash.
    if (!m_BasePath.endsWith(QLatin1Char('/')))
        m_BasePath += QLatin1Char('/');
}

// Defined here, where CFSOperations is a complete type: the unique_ptr member cannot delete the
// type that the header only declares.
CSpaceNameValidator::~CSpaceNameValidator() = default;

QValidator::State CSpaceNameValidator::validate(QString &input, int &pos) const
{
    // Works on a copy, so the text in the caller's input field is never altered.
    QString name = input;
    const State state = validateImpl(name, pos);
    if (state != Acceptable)
        QV_LOG_DEBUG << "invalid input" << m_BasePath << input << getLastError();
    return state;
}

bool CSpaceNameValidator::pathTooLong(const QString &name) const
{
    const QString folder = m_BasePath + name;
    if (CPathOperations::isPathTooLong(
            folder, QString::fromLatin1(cExchangeFolder), QString::fromLatin1(cExchangeSample), true))
        return true;
    // The platform rule judges only the parts inside the space: the folder's own components and
    // the whole path of the files the program writes there must fit the file system as well.
    const QByteArray native = QFile::encodeName(folder);
    // Counted in encoded bytes, as the file system does, and over the base path's folders too, not
    // just the new name.
    for (const QByteArray &component : native.split('/'))
        if (component.size() > cMaxNameBytes)
            return true;
    const QByteArray sample = native + QByteArray(cExchangeFolder) + QByteArray(cExchangeSample);
    // PATH_MAX includes the terminating null byte, so a sample path of exactly PATH_MAX bytes is
    // already too long.
    return sample.size() >= PATH_MAX;
}

// Invalid makes a Qt input field refuse the keystroke, Intermediate lets the user type on. So only
// the length rules, which more typing cannot mend, give Invalid; an empty, reserved or existing
// name may still become a good one.
QValidator::State CSpaceNameValidator::validateImpl(QString &name, int &pos) const
{
    Q_UNUSED(pos)
    const bool nameChecks
        = runs(m_Mode, {eSpaceName, eExistingSpacePath, eNonExistingSpacePath, eRelinkSpacePath});
    // eNonExistingSpacePathNoNameCheck skips the name rules but keeps the length limits. For
    // eParentPath the name is empty and the base path itself is judged.
    const bool lengthChecks = m_Mode != eParentPath;
    if (nameChecks && name.isEmpty()) {
        m_LastError = tr("Empty Space name.");
        return Intermediate;
    }
    if (lengthChecks && (name.size() > cMaxNameChars || name.toUtf8().size() > cMaxNameBytes)) {
        m_LastError = tr("Space name too long.");
        return Invalid;
    }
    if (pathTooLong(name)) {
        m_LastError = tr("Path too long.");
        return Invalid;
    }
    if (nameChecks && !CFSFileNameValidation::isValidFileName(name)) {
        m_LastError = tr("Invalid space name.");
        return Intermediate;
    }
    if (nameChecks && CFSFileNameValidation::isReservedDeviceName(name)) {
        m_LastError = tr("Reserved device name.");
        return Intermediate;
    }
    if (runs(m_Mode, {eSpaceName, eNonExistingSpacePath, eNonExistingSpacePathNoNameCheck})) {
        // A test that fails counts as "exists": nothing is made over what may stand there.
        bool exists = true;
        qvExceptionGuard(__FUNCTION__, "directoryExists failed.", "Unkown exception.", [&] {
            // A file or a link of that name blocks the folder just as well.
            const QString candidate = m_BasePath + name;
            // The link test is needed for dangling links: an existence test that follows the link
            // finds nothing there, yet the name is taken.
            exists = fileSystem()->directoryExists(candidate) || fileSystem()->fileExists(candidate)
                || QFileInfo(candidate).isSymLink();
        });
        if (exists) {
            m_LastError = tr("Directory already exists");
            return Intermediate;
        }
    }
    // For eSpaceName the verdict ends with the existence test; the other modes also look at the
    // active spaces and the volume.
    if (m_Mode != eSpaceName) {
        if (isSpaceInSpace(name))
            return Intermediate;
        if (!isValidFilesystem(name))
            return Intermediate;
    }
    m_LastError.clear();
    return Acceptable;
}

QString CSpaceNameValidator::getLastError() const
{
    // The fallback text also comes back after a successful check, since that clears the message.
    return m_LastError.isEmpty() ? QStringLiteral("Invalid Path") : m_LastError;
}

bool CSpaceNameValidator::isSpaceInSpace(const QString &name) const
{
    bool collides = false;
    // A return inside the lambda leaves only the lambda; `collides` carries the result out.
    qvExceptionGuard(__FUNCTION__, "isSpaceInSpace", "Unkown exception.", [&] {
        const QString candidate = CPathOperations::makeAbsolutePath(m_BasePath, name, false);
        QList<unsigned int> ids;
        QStringList roots;
        QStringList globalIDs;
        if (!CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(ids, roots, globalIDs))
            return;
        for (QString root : qAsConst(roots)) {
            // Prefix tests on whole folder names: "/a/Space" holds nothing of "/a/Spaces/".
            if (!root.endsWith(QLatin1Char('/')))
                root += QLatin1Char('/');
            // Linux file systems tell names apart by letter case: so does every test here.
            if (runs(m_Mode, {eExistingSpacePath, eNonExistingSpacePath, eNonExistingSpacePathNoNameCheck})
                && candidate == root) {
                m_LastError = tr("Der ausgewaehlte Ordner wird bereits von Ihnen ueberwacht!");
                collides = true;
                return;
            }
            // Applies to eParentPath as well, since a new space below that parent would lie inside
            // the active one.
            if (m_Mode != eSpaceName && candidate.startsWith(root)) {
                m_LastError = tr("Der ausgewaehlte Pfad befindet sich in einem ueberwachten Ordner!");
                collides = true;
                return;
            }
            // The reverse case, an active space below the chosen folder. eParentPath is left out:
            // a parent such as "/home/u/" may well hold other spaces.
            if (runs(m_Mode,
                    {eExistingSpacePath, eNonExistingSpacePath, eNonExistingSpacePathNoNameCheck,
                        eRelinkSpacePath})
                && root.startsWith(candidate)) {
                m_LastError = tr("Der ausgewaehlte Ordner darf keine Spaces enthalten.");
                collides = true;
                return;
            }
        }
    });
    return collides;
}

bool CSpaceNameValidator::isValidFilesystem(const QString &name) const
{
    QString probe = m_BasePath;
    if (!probe.endsWith(QLatin1Char('/')))
        probe += QLatin1Char('/');
    probe += name;
    // An empty name leaves the base path with its one slash; "/home/u/" and "Docs" give
    // "/home/u/Docs/".
    if (!probe.endsWith(QLatin1Char('/')))
        probe += QLatin1Char('/');
    CFSVolumeInformationLinux volume;
    CFSVolumeInformationLinux::_LinuxFSDriveType_ type = CFSVolumeInformationLinux::eDriveUnknown;
    bool writable = false;
    if (!volume.getDriveTypeByPath(probe, type, writable)) {
        m_LastError = tr("Konnte Pfadtype nicht erkennen. \n Bitte waehlen Sie ein Verzeichnis auf einem "
                         "unterstuetzten Volume!");
        return false;
    }
    // Tested before the drive type, so a read-only volume of an unsupported type is reported as
    // not writable.
    if (!writable) {
        m_LastError = tr("Volume is not writable. \n Please choose another volume!");
        return false;
    }
    if (type != CFSVolumeInformationLinux::eDriveRemovable
        && type != CFSVolumeInformationLinux::eDriveFixed) {
        m_LastError = tr("Nicht unterstuetztes Volume.");
        return false;
    }
    return true;
}

// A separate question for callers; validateImpl does not ask it. Without global data or a default
// folder the answer is false and the last message stays.
bool CSpaceNameValidator::isDefaultSpaceFolder(const QString &name) const
{
    QString folder;
    const CGlobalData *data = QV2GlobalData();
    if (!data || !data->localSpaceDefaultFolder(folder, true))
        return false;
    QString candidate = CPathOperations::makeAbsolutePath(m_BasePath, name, false);
    QString reserved = CPathOperations::fromNativeSeparators(folder, false);
    // Both sides lose their trailing slashes so that "/a/b/" equals "/a/b"; the size test keeps
    // "/" from becoming empty.
    while (candidate.size() > 1 && candidate.endsWith(QLatin1Char('/')))
        candidate.chop(1);
    while (reserved.size() > 1 && reserved.endsWith(QLatin1Char('/')))
        reserved.chop(1);
    if (candidate != reserved)
        return false;
    m_LastError = tr("Der ausgewaehlte Ordner ist momentan als Standardpfad fuer Quorvex-Spaces reserviert!");
    return true;
}

CFSOperations *CSpaceNameValidator::fileSystem() const
{
    // Made on first use, so a validator that never tests for existence creates none. The validator
    // keeps ownership of the returned object.
    if (!m_FileSystem)
        m_FileSystem = std::make_unique<CFSOperations>();
    return m_FileSystem.get();
}

void CSpaceNameValidator::setFileSystem(CFSOperations *fileSystem)
{
    // Deletes the former object, so pointers fetched earlier from fileSystem() dangle. After a
    // null the next use makes a standard one again.
    m_FileSystem.reset(fileSystem);
}

namespace {

bool runCheck(const QString &basePath, const QString &name, CSpaceNameValidator::_TMode_ mode,
    const QString &pathArgument, bool logName, QString &error)
{
    CSpaceNameValidator validator(basePath, mode, nullptr);
    QString input = name;
    int pos = 0;
    // Calls validateImpl rather than validate, so a failure is logged once, with the path as the
    // caller gave it. `error` is written only on failure.
    if (validator.validateImpl(input, pos) == QValidator::Acceptable)
        return true;
    error = validator.getLastError();
    if (logName)
        QV_LOG_DEBUG << "invalid input" << pathArgument << name << error;
    else
        QV_LOG_DEBUG << "invalid input" << pathArgument << error;
    return false;
}

} // namespace

bool CSpaceNameValidator::checkParentPath(const QString &path, QString &error)
{
    // The whole path becomes the base and the name stays empty, which is why the log leaves the
    // name out.
    return runCheck(path, QString(), eParentPath, path, false, error);
}

bool CSpaceNameValidator::checkExistingSpacePath(const QString &path, QString &error)
{
    const QFileInfo info(prepared(path));
    return runCheck(info.dir().canonicalPath(), info.fileName(), eExistingSpacePath, path, true, error);
}

bool CSpaceNameValidator::checkNonExistingSpacePath(const QString &path, QString &error, bool checkName)
{
    const QFileInfo info(prepared(path));
    // Only the parent is resolved to its canonical form: canonicalPath() is empty for something
    // that does not exist, and the folder itself is not expected to.
    return runCheck(info.dir().canonicalPath(), info.fileName(),
        checkName ? eNonExistingSpacePath : eNonExistingSpacePathNoNameCheck, path, true, error);
}

bool CSpaceNameValidator::relinkSpacePath(const QString &path, QString &error)
{
    const QFileInfo info(prepared(path));
    return runCheck(info.canonicalPath(), info.fileName(), eRelinkSpacePath, path, true, error);
}
