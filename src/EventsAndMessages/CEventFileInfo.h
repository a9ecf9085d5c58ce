/*
 * Declares a data record with getters and setters, plus the interface methods that store it. It is
 * filled through the setters or from a stream; in the second case compareVersions has to run
 * first, as it leaves behind the version that deSerializeObject goes by. New records can be copied
 * from old ones, but an existing record cannot be assigned to.
 */
#pragma once

#include "QV2Interfaces/ISerializable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The file or version an event is about. Carried inside its event as a nested class
// frame; no lock of its own (the event's lock guards the pointer to it).
class CEventFileInfo : public ISerializable
{
public:
    CEventFileInfo();
    CEventFileInfo(const CEventFileInfo &other);
    ~CEventFileInfo() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    // Not a pure query: it also remembers the stream's version for the read that follows.
    int compareVersions(unsigned int streamVersion) override;
    unsigned int getSpaceID() override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    // Nothing of the record is local to this device.
    virtual void resetLocalData();

    bool isCompressed() const { return m_Compressed; }
    void setCompressed(bool compressed) { m_Compressed = compressed; }
    // There is no setter, so the flag changes only when a record is copied or read from a stream.
    bool isCrypted() const { return m_Crypted; }
    QString getFileName() const { return m_FileName; }
    void setFileName(const QString &name) { m_FileName = name; }
    QString getFilePath() const { return m_FilePath; }
    void setFilePath(const QString &path) { m_FilePath = path; }
    qint64 getFileSize() const { return m_FileSize; }
    void setFileSize(qint64 size) { m_FileSize = size; }
    unsigned int getFileAttributes() const { return m_FileAttributes; }
    void setFileAttributes(unsigned int attributes) { m_FileAttributes = attributes; }
    unsigned int getFilePermissions() const { return m_FilePermissions; }
    void setFilePermissions(unsigned int permissions) { m_FilePermissions = permissions; }
    QDateTime getFileTimeStamp() const { return m_FileTimeStamp; }
    void setFileTimeStamp(const QDateTime &time) { m_FileTimeStamp = time; }
    QDateTime getModifiactionTimeStamp() const { return m_ModificationTimeStamp; }
    void setModificationTimeStamp(const QDateTime &time) { m_ModificationTimeStamp = time; }
    int getPlatform() const { return m_Platform; }
    void setPlatform(int platform) { m_Platform = platform; }
    qint64 getArchiveSize() const { return m_ArchiveSize; }
    void setArchiveSize(qint64 size) { m_ArchiveSize = size; }
    // Held apart from getArchiveSize; setting one does not update the other.
    qint64 getArchiveSizeInBytes() const { return m_ArchiveSizeInBytes; }
    void setArchiveSizeInBytes(qint64 size) { m_ArchiveSizeInBytes = size; }
    // Refers to the record's own array, so it must not outlive the record. The string and time
    // getters return copies.
    const QByteArray &getFingerPrint() const { return m_FingerPrint; }
    void setFingerPrint(const QByteArray &fingerPrint) { m_FingerPrint = fingerPrint; }
    // The class version of the frame the record was read from (0 when made here).
    unsigned int getStreamVersion() const { return m_StreamVersion; }

private:
    CEventFileInfo &operator=(const CEventFileInfo &) = delete;

    bool m_Compressed;
    bool m_Crypted;
    QString m_FileName;
    QString m_FilePath;
    qint64 m_FileSize;
    // Reading a record older than version 4 sets this to 0.
    unsigned int m_FileAttributes;
    unsigned int m_FilePermissions;
    QDateTime m_FileTimeStamp;
    QDateTime m_ModificationTimeStamp;
    int m_Platform;
    qint64 m_ArchiveSize;
    // Stays -1 until it is set or read from version 2 or later.
    qint64 m_ArchiveSizeInBytes;
    // Copied with the record, but not written by serializeObject.
    unsigned int m_StreamVersion;
    QByteArray m_FingerPrint;
};
