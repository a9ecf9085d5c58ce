/*
 * Converts file-system reports to and from a byte record and checks whether their paths are fit to
 * act on. Reading takes the type first, then ids, strings, time and an optional birth time, and
 * fills the object only when all checks pass. That proves the record's form but not its paths:
 * isWellFormed checks names and relative paths, and isInsideSpace adds the check against a root
 * folder. Both depend on the type, which decides whether a new name or target folder matters.
 */
#include "CFSNotification.h"

#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

// Indexed by the job type's value, so the order must match CFSJobTypes. The rescan type has no
// entry here and is named in typeName.
const char *const CFSNotification::cNotificationTypeStrings[CFSJobTypes::cJobTypeCount]
    = {"Invalid", "CreateDirectory", "CreateMovedDirectory", "ModifyDirectory", "DeleteDirectory",
        "RenameDirectory", "MoveDirectory", "MoveAndRenameDirectory", "CreateFile", "ModifyFile",
        "DeleteFile", "RenameFile", "MoveFile", "MoveAndRenameFile"};

// Counts the live objects: both constructors raise it and the destructor lowers it. It is atomic,
// so objects may be created and destroyed on different threads.
QAtomicInt CFSNotification::s_Count(0);

namespace {

// Both programs write the Qt 4.4 format; the daemon's side is pinned to the same bytes.
const QDataStream::Version cNotificationStreamVersion = QDataStream::Qt_4_4;
// This length marks a null string; a length of 0 marks an empty one, and readString keeps the two
// apart.
const quint32 cNullString = 0xFFFFFFFFu;

} // namespace

CFSNotification::CFSNotification()
    : type(CFSJobTypes::eInvalid)
    , time(QDateTime::currentDateTimeUtc())
    , spaceId(0)
    , fsid(0)
    , newFsid(0)
    , birthNs(0)
{
    s_Count.ref();
}

CFSNotification::CFSNotification(const CFSNotification &other)
    : IGuardedEmit(other)
    , path(other.path)
    , name(other.name)
    , newPath(other.newPath)
    , newName(other.newName)
    , type(other.type)
    , time(other.time)
    , spaceId(other.spaceId)
    , fsid(other.fsid)
    , newFsid(other.newFsid)
    , birthNs(other.birthNs)
{
    s_Count.ref();
}

CFSNotification::~CFSNotification()
{
    s_Count.deref();
}

CFSNotification *CFSNotification::copyEvent()
{
    return new CFSNotification(*this);
}

bool CFSNotification::serialize(QByteArray &out) const
{
    out.clear();
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(cNotificationStreamVersion);
    stream << quint8(quint32(type) & 0xFFu) << spaceId << fsid << newFsid << path << name << newPath
           << newName << time;
    // Zero means no birth time and adds no bytes. A nonzero value belongs only on a delete report
    // and must be positive, or deserialize refuses the record.
    if (birthNs != 0)
        stream << birthNs;
    return true;
}

// Reads a byte count and then that many bytes of big-endian UTF-16. On failure `out` keeps its old
// value, though the stream may have moved on.
bool CFSNotification::readString(QDataStream &in, QString &out)
{
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return false;
    if (bytes == cNullString) {
        out = QString();
        return true;
    }
    // A byte count is checked against what is left before anything is allocated.
    const QIODevice *device = in.device();
    // UTF-16 units take two bytes, so an odd count is refused. The comparison uses 64 bits, so a
    // huge count stays positive and fails against the bytes left.
    if ((bytes & 1u) || !device || qint64(bytes) > device->bytesAvailable())
        return false;
    if (bytes == 0) {
        out = QString::fromLatin1("", 0);
        return true;
    }
    // For "a.txt" the count is 10, which gives 5 units.
    const int units = int(bytes / 2);
    QString text(units, Qt::Uninitialized);
    if (in.readRawData(reinterpret_cast<char *>(text.data()), int(bytes)) != int(bytes))
        return false;
    // Converts in place to the byte order of the host: the bytes 00 61 become the unit 0x0061, the
    // letter a.
    qFromBigEndian<quint16>(text.constData(), units, text.data());
    out = text;
    return true;
}

bool CFSNotification::deserialize(const QByteArray &in)
{
    QDataStream stream(in);
    stream.setVersion(cNotificationStreamVersion);

    quint8 rawType = 0;
    stream >> rawType;
    if (stream.status() != QDataStream::Ok) {
        QV_LOG_WARNING << "refused file-system notification: empty record";
        return false;
    }
    // The type indexes the name table: an unknown one is refused before anything looks it up.
    if (!isKnownType(rawType)) {
        QV_LOG_WARNING << "refused file-system notification: unknown type" << rawType << "record size"
                       << in.size();
        return false;
    }
    quint32 readSpaceId = 0;
    quint64 readFsid = 0;
    quint64 readNewFsid = 0;
    // With the type byte, these fixed fields take 21 bytes: 1 + 4 + 8 + 8. The status is checked
    // once, before the first string is read.
    stream >> readSpaceId >> readFsid >> readNewFsid;
    QString readPath;
    QString readName;
    QString readNewPath;
    QString readNewName;
    const bool stringsRead = stream.status() == QDataStream::Ok && readString(stream, readPath)
        && readString(stream, readName) && readString(stream, readNewPath) && readString(stream, readNewName);
    QDateTime readTime;
    if (stringsRead)
        stream >> readTime;
    // Both tests are needed: readString can refuse a length while the stream status is still Ok,
    // and a short time field shows up only in the status.
    if (!stringsRead || stream.status() != QDataStream::Ok) {
        QV_LOG_WARNING << "refused file-system notification: short or garbled record of size" << in.size();
        return false;
    }
    // The birth time is the one field a record may leave out: an older daemon never writes it.
    qint64 readBirthNs = 0;
    if (!stream.atEnd()) {
        stream >> readBirthNs;
        // Exactly 8 bytes may remain. With 3 the read runs past the end, and with 12 the stream
        // isn't at its end afterwards; both are refused.
        if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
            QV_LOG_WARNING << "refused file-system notification: unexpected bytes after the record of size"
                           << in.size();
            return false;
        }
        // A written zero is refused as well, since serialize leaves the field out in that case.
        if (readBirthNs <= 0 || !carriesBirthTime(rawType)) {
            QV_LOG_WARNING << "refused file-system notification: birth time" << readBirthNs
                           << "on a report of type" << typeName(rawType) << "record size" << in.size();
            return false;
        }
    }
    if (!readTime.isValid()) {
        QV_LOG_WARNING << "refused file-system notification: invalid time in record of size" << in.size();
        return false;
    }

    // Nothing in the object has changed up to here, so a refused record leaves the earlier values
    // whole.
    type = static_cast<CFSJobTypes::TFSJobType>(rawType);
    spaceId = readSpaceId;
    fsid = readFsid;
    newFsid = readNewFsid;
    birthNs = readBirthNs;
    path = readPath;
    name = readName;
    newPath = readNewPath;
    newName = readNewName;
    time = readTime.toUTC();
    return true;
}

QString CFSNotification::getPathName() const
{
    return CPathOperations::concatPath(path, name, QString(), false, true);
}

QString CFSNotification::getNewPathName() const
{
    return CPathOperations::concatPath(newPath, newName, QString(), false, true);
}

QString CFSNotification::typeName(int value)
{
    // The range check comes before the table lookup; a value that is neither a job type nor the
    // rescan type gets a text with its number.
    if (CFSJobTypes::isValid(value))
        return QString::fromLatin1(cNotificationTypeStrings[value]);
    if (value == cRescanType)
        return QStringLiteral("Rescan");
    return QStringLiteral("Unknown(%1)").arg(value);
}

bool CFSNotification::carriesBirthTime(int value)
{
    return value == CFSJobTypes::eDeleteFile || value == CFSJobTypes::eDeleteDirectory;
}

bool CFSNotification::isKnownType(int value)
{
    return CFSJobTypes::isValid(value) || value == cRescanType;
}

QString CFSNotification::toString() const
{
    QString text;
    text += QString::number(spaceId);
    text += QLatin1Char(' ');
    text += time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss:zzz"));
    text += QLatin1String(" [ ");
    text += typeName(type);
    text += QLatin1String(" ] ");
    text += path;
    text += name;
    text += QLatin1String(" , ");
    text += newPath;
    text += newName;
    text += QLatin1Char(' ');
    text += QString::number(fsid);
    text += QLatin1Char(' ');
    text += QString::number(newFsid);
    // The birth time is shown only when it is set, matching the rule in serialize.
    if (birthNs != 0) {
        text += QLatin1String(" born ");
        text += QString::number(birthNs);
    }
    return text;
}

namespace {

bool isOptionalName(const QString &name)
{
    return name.isEmpty() || CSpacePathGuard::isSafeName(name);
}

// Renames and move-and-renames act on a target name of their own.
bool needsNewName(int type)
{
    return type == CFSJobTypes::eRenameDirectory || type == CFSJobTypes::eRenameFile
        || type == CFSJobTypes::eMoveAndRenameDirectory || type == CFSJobTypes::eMoveAndRenameFile;
}

// Moves and move-and-renames have a target folder; a rename's target lies in the source folder.
bool hasTargetFolder(int type)
{
    return type == CFSJobTypes::eMoveDirectory || type == CFSJobTypes::eMoveFile
        || type == CFSJobTypes::eMoveAndRenameDirectory || type == CFSJobTypes::eMoveAndRenameFile;
}

} // namespace

// Checks the text of the paths and names without a root folder. Both paths are checked for every
// type, even where the type doesn't use the new path.
bool CFSNotification::isWellFormed() const
{
    if (!isKnownType(type))
        return false;
    if (!CSpacePathGuard::isSafeRelativePath(path) || !CSpacePathGuard::isSafeRelativePath(newPath))
        return false;
    // A report that changes an item must name it; an invalid or rescan report may leave the name
    // empty.
    const bool changesAnItem = type != CFSJobTypes::eInvalid && type != cRescanType;
    if (changesAnItem ? !CSpacePathGuard::isSafeName(name) : !isOptionalName(name))
        return false;
    // RenameFile with an empty new name fails here, while MoveFile with one passes, because the
    // moved item keeps its name.
    return needsNewName(type) ? CSpacePathGuard::isSafeName(newName) : isOptionalName(newName);
}

bool CFSNotification::isInsideSpace(const QString &root) const
{
    if (!isWellFormed() || !CSpacePathGuard::isInsideSpace(root, path, name))
        return false;
    // This test must precede the rename test, because a move-and-rename matches both. Moving "a"
    // from folder "x" to "b" in "y" has to check "b" in "y", not in "x". A plain move without a
    // new name checks the old name in the target folder.
    if (hasTargetFolder(type))
        return CSpacePathGuard::isInsideSpace(root, newPath, newName.isEmpty() ? name : newName);
    if (needsNewName(type))
        return CSpacePathGuard::isInsideSpace(root, path, newName);
    return true;
}
