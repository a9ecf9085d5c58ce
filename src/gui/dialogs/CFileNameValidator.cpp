/*
 * Runs a proposed name through a fixed chain of checks and stops at the first that fails. The Qt
 * entry point and both static checks end in validateImpl; the static ones build a validator for
 * one call and copy its reason out. Cheap checks on the text come first, then the space's table,
 * then the disk, so a malformed name costs no lookup. The reason travels through m_LastError,
 * which an accepted name does not reset, so getLastError describes a name only right after it was
 * refused.
 */
#include "gui/dialogs/CFileNameValidator.h"

#include "IniFile/CFSFileNameValidation.h"
#include "gui/dialogs/IEntryNameLookup.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

namespace {

// The inclusive limits a new name keeps in a folder whose path already breaks the path rule.
const int cMaxExemptChars = 180;
const int cMaxExemptBytes = 255;

} // namespace

// The absolute folder path is worked out once here from the two path arguments; the validator
// keeps to this one folder for its lifetime.
CFileNameValidator::CFileNameValidator(quint32 spaceID, const QString &spacePath, const QString &targetPath,
    _TMode_ mode, const QString &oldName, IEntryNameLookup &names, QObject *parent)
    : QValidator(parent)
    , m_SpaceID(spaceID)
    , m_SpacePath(spacePath)
    , m_TargetPath(targetPath)
    , m_AbsolutePath(CPathOperations::makeAbsolutePath(spacePath, targetPath, false))
    , m_OldName(oldName)
    , m_Mode(mode)
    , m_Names(names)
{
}

// The empty old name switches off the exemption from the path-length rule.
CFileNameValidator::CFileNameValidator(quint32 spaceID, const QString &spacePath, const QString &targetPath,
    _TMode_ mode, IEntryNameLookup &names, QObject *parent)
    : CFileNameValidator(spaceID, spacePath, targetPath, mode, QString(), names, parent)
{
}

CFileNameValidator::~CFileNameValidator() = default;

// Works on a copy, so the text in the input field is left as typed. Qt refuses an edit that gives
// Invalid, while Intermediate lets the user type on towards a valid name.
QValidator::State CFileNameValidator::validate(QString &input, int &pos) const
{
    QString name = input;
    const State state = validateImpl(name, pos);
    if (state != Acceptable)
        QV_LOG_DEBUG << "invalid input" << m_SpacePath << m_TargetPath << input << getLastError();
    return state;
}

// The path-length rule is asked separately for folders and files; the modes not listed here count
// as files.
bool CFileNameValidator::directoryMode() const
{
    return m_Mode == eDirectoryName || m_Mode == eCreateDirectory || m_Mode == eRenameDirectory;
}

bool CFileNameValidator::exemptFromPathLength(const QString &name) const
{
    // An item that already lies in a folder whose path breaks the rule may still get a new name.
    if (m_Mode == eCreateDirectory || m_Mode == eCreateFile || m_OldName.isEmpty())
        return false;
    // The exemption needs the old name to break the rule in this same folder. If the old path was
    // within the limit, a new name that exceeds it stays refused.
    if (!CPathOperations::isPathTooLong(m_SpacePath, m_TargetPath, m_OldName, directoryMode()))
        return false;
    // Both limits must hold, as UTF-8 can need several bytes for a character: 127 letters "ä" take
    // 254 bytes and pass, 128 take 256 and fail, though both are far below 180 characters.
    return name.size() <= cMaxExemptChars && name.toUtf8().size() <= cMaxExemptBytes;
}

QValidator::State CFileNameValidator::validateImpl(QString &name, int &pos) const
{
    Q_UNUSED(pos)
    if (name.isEmpty()) {
        m_LastError = tr("Empty file name.");
        return Intermediate;
    }
    // The one check that answers Invalid: typing more could only lengthen the path.
    if (CPathOperations::isPathTooLong(m_SpacePath, m_TargetPath, name, directoryMode())
        && !exemptFromPathLength(name)) {
        m_LastError = tr("Path too long.");
        return Invalid;
    }
    if (!CFSFileNameValidation::isValidFileName(name)) {
        m_LastError = tr("Invalid filename");
        return Intermediate;
    }
    if (CFSFileNameValidation::isReservedDeviceName(name)) {
        m_LastError = tr("Reserved device name.");
        return Intermediate;
    }

    bool known = false;
    bool isDirectory = false;
    const bool read = qvExceptionGuard(__FUNCTION__, "pathExists", "! Unkown exception.",
        [&] { known = m_Names.storedEntry(m_SpaceID, m_TargetPath, name, isDirectory); });
    // A table lookup that failed leaves known at false, which must not be read as a free name.
    if (!read)
        return Intermediate;
    if (known) {
        m_LastError = isDirectory ? tr("Directory already exists") : tr("File already exists");
        return Intermediate;
    }

    // The folder test throws for anything that is not a folder: the file test then tells. A file
    // test that fails cannot tell the name is free, so it refuses.
    const QString candidate = m_AbsolutePath + name;
    bool folderThere = false;
    qvExceptionGuard(__FUNCTION__, "directoryExists failed.", "Unkown exception.",
        [&] { folderThere = m_Names.folderOnDisk(candidate); });
    if (folderThere) {
        m_LastError = tr("Directory already exists");
        return Intermediate;
    }
    bool fileThere = false;
    if (!qvExceptionGuard(__FUNCTION__, "fileExists failed.", "Unkown exception.",
            [&] { fileThere = m_Names.fileOnDisk(candidate); })) {
        m_LastError = tr("Invalid Path");
        return Intermediate;
    }
    if (fileThere) {
        m_LastError = tr("File already exists");
        return Intermediate;
    }
    return Acceptable;
}

QString CFileNameValidator::getLastError() const
{
    // The fallback covers a refusal that left no reason, such as a first validation whose table
    // lookup threw.
    return m_LastError.isEmpty() ? QStringLiteral("Invalid Path") : m_LastError;
}

bool CFileNameValidator::checkCreateFolder(quint32 spaceID, const QString &spacePath,
    const QString &targetPath, QString name, QString &error, IEntryNameLookup &names)
{
    // The mode matters twice: the path is measured as a folder's, and a creation gets no exemption
    // from its length.
    CFileNameValidator validator(spaceID, spacePath, targetPath, eCreateDirectory, names, nullptr);
    int pos = 0;
    if (validator.validateImpl(name, pos) == Acceptable)
        return true;
    error = validator.getLastError();
    QV_LOG_DEBUG << "invalid input" << spacePath << targetPath << name << error;
    return false;
}

bool CFileNameValidator::checkRename(quint32 spaceID, const QString &spacePath, const QString &targetPath,
    const QString &newName, const QString &oldName, QString &error, bool isDirectory, IEntryNameLookup &names)
{
    // The old name serves only the path-length exemption; the new name still has to be free in the
    // table and on the disk.
    CFileNameValidator validator(spaceID, spacePath, targetPath, isDirectory ? eRenameDirectory : eRenameFile,
        oldName, names, nullptr);
    QString name = newName;
    int pos = 0;
    if (validator.validateImpl(name, pos) == Acceptable)
        return true;
    error = validator.getLastError();
    QV_LOG_DEBUG << "invalid input" << spacePath << targetPath << newName << error;
    return false;
}
