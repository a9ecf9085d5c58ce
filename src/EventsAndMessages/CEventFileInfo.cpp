/*
 * Holds the names, sizes, times and fingerprint of one file and moves them to and from a versioned
 * binary stream and out to XML. Writing uses the newest layout, while reading follows the version
 * that compareVersions stored in m_StreamVersion, so that call has to come before
 * deSerializeObject. Both directions keep one fixed field order, and fields that came later are
 * read only if the stored version has them.
 */
#include "CEventFileInfo.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

namespace {
// Raise this when serializeObject changes its layout, and add the matching branch to
// deSerializeObject; otherwise older records would be read with the wrong fields.
const unsigned int cFileInfoVersion = 4;
}

// The archive size in bytes starts at -1, so a size that was never set or read differs from an
// archive of 0 bytes.
CEventFileInfo::CEventFileInfo()
    : m_Compressed(false)
    , m_Crypted(false)
    , m_FileSize(0)
    , m_FileAttributes(0)
    , m_FilePermissions(0)
    , m_Platform(0)
    , m_ArchiveSize(0)
    , m_ArchiveSizeInBytes(-1)
    , m_StreamVersion(0)
{
}

// The fields are listed by hand, so a new member has to be added here too or copies would lose its
// value.
CEventFileInfo::CEventFileInfo(const CEventFileInfo &other)
    : ISerializable()
    , m_Compressed(other.m_Compressed)
    , m_Crypted(other.m_Crypted)
    , m_FileName(other.m_FileName)
    , m_FilePath(other.m_FilePath)
    , m_FileSize(other.m_FileSize)
    , m_FileAttributes(other.m_FileAttributes)
    , m_FilePermissions(other.m_FilePermissions)
    , m_FileTimeStamp(other.m_FileTimeStamp)
    , m_ModificationTimeStamp(other.m_ModificationTimeStamp)
    , m_Platform(other.m_Platform)
    , m_ArchiveSize(other.m_ArchiveSize)
    , m_ArchiveSizeInBytes(other.m_ArchiveSizeInBytes)
    , m_StreamVersion(other.m_StreamVersion)
    , m_FingerPrint(other.m_FingerPrint)
{
}

CEventFileInfo::~CEventFileInfo() { }

QDataStream &CEventFileInfo::serializeObject(QDataStream &stream)
{
    ASerializeFactory::writeBool(stream, m_Compressed);
    ASerializeFactory::writeBool(stream, m_Crypted);
    ASerializeFactory::writeString(stream, m_FilePath);
    ASerializeFactory::writeString(stream, m_FileName);
    ASerializeFactory::writeInt64(stream, m_FileSize);
    ASerializeFactory::writeUInt(stream, m_FileAttributes);
    ASerializeFactory::writeDateTime(stream, m_FileTimeStamp);
    ASerializeFactory::writeDateTime(stream, m_ModificationTimeStamp);
    ASerializeFactory::writeInt(stream, m_Platform);
    ASerializeFactory::writeInt64(stream, m_ArchiveSize);
    // This field and the two after it belong to versions 2, 3 and 4 in that order. Adding new ones
    // behind them leaves the older part of the layout in place.
    ASerializeFactory::writeInt64(stream, m_ArchiveSizeInBytes);
    ASerializeFactory::writeByteArray(stream, m_FingerPrint);
    ASerializeFactory::writeUInt(stream, m_FilePermissions);
    return stream;
}

// The unnamed argument is not used: the layout depends on the class version in m_StreamVersion.
QDataStream &CEventFileInfo::deSerializeObject(QDataStream &stream, unsigned char)
{
    // The record grew over four versions; read what the frame's version carries.
    const unsigned int version = m_StreamVersion;
    m_Compressed = ASerializeFactory::readBool(stream);
    m_Crypted = ASerializeFactory::readBool(stream);
    m_FilePath = ASerializeFactory::readString(stream);
    m_FileName = ASerializeFactory::readString(stream);
    // Version 1 holds the size as an unsigned int, later versions as 64 bits. A record whose
    // stream version is still 0 takes this branch too.
    if (version <= 1)
        m_FileSize = qint64(ASerializeFactory::readUInt(stream));
    else
        m_FileSize = ASerializeFactory::readInt64(stream);
    if (version >= 4) {
        m_FileAttributes = ASerializeFactory::readUInt(stream);
    } else {
        // Older records have a value in this place that is not taken over. It must still be
        // stepped over, or the next read would meet it instead of the file time stamp.
        ASerializeFactory::skipValue(stream);
        m_FileAttributes = 0;
    }
    m_FileTimeStamp = ASerializeFactory::readDateTime(stream);
    m_ModificationTimeStamp = ASerializeFactory::readDateTime(stream);
    m_Platform = ASerializeFactory::readInt(stream);
    m_ArchiveSize = ASerializeFactory::readInt64(stream);
    // A field the version lacks keeps the value it had. A new record read at version 2 gets its
    // size in bytes here, while the fingerprint stays empty and the permissions stay 0.
    if (version >= 2)
        m_ArchiveSizeInBytes = ASerializeFactory::readInt64(stream);
    if (version >= 3)
        m_FingerPrint = ASerializeFactory::readByteArray(stream);
    if (version >= 4)
        m_FilePermissions = ASerializeFactory::readUInt(stream);
    return stream;
}

unsigned char CEventFileInfo::getClassTypeID() const
{
    return C_CLASSID_FILEINFO;
}

unsigned int CEventFileInfo::getClassVersion() const
{
    return cFileInfoVersion;
}

int CEventFileInfo::compareVersions(unsigned int streamVersion)
{
    m_StreamVersion = streamVersion;
    // Positive for an older stream, 0 for the same version, negative for a newer one: version 2
    // gives 2, version 5 gives -1.
    return int(getClassVersion() - streamVersion);
}

unsigned int CEventFileInfo::getSpaceID()
{
    return 0;
}

// Writes the fields in the order of the binary form, whatever m_StreamVersion says. Attributes,
// platform, archive size and permissions are marked eAttrInternal.
void CEventFileInfo::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeValue(
        QStringLiteral("compressed"), QVariant(m_Compressed), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("crypted"), QVariant(m_Crypted), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("filePath"), QVariant(m_FilePath), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("fileName"), QVariant(m_FileName), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("fileSize"), QVariant(qlonglong(m_FileSize)),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("fileAttributes"), QVariant(m_FileAttributes),
        CSerializeXmlFactory::eAttrInternal, none, none);
    factory.writeValue(QStringLiteral("fileTimeStamp"), QVariant(m_FileTimeStamp),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("modificationTimeStamp"), QVariant(m_ModificationTimeStamp),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("platform"), QVariant(m_Platform), CSerializeXmlFactory::eAttrInternal, none, none);
    factory.writeValue(QStringLiteral("archiveSize"), QVariant(qlonglong(m_ArchiveSize)),
        CSerializeXmlFactory::eAttrInternal, none, none);
    factory.writeValue(QStringLiteral("archiveSizeInBytes"), QVariant(qlonglong(m_ArchiveSizeInBytes)),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("fingerPrintMD5"), QVariant(m_FingerPrint),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("filePermissions"), QVariant(m_FilePermissions),
        CSerializeXmlFactory::eAttrInternal, none, none);
}

void CEventFileInfo::resetLocalData() { }
