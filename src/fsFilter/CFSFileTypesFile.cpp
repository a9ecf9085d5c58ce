/*
 * Moves a registry between memory and an INI file through QSettings. The object owns one registry
 * on the heap, absent until a load gets past its file checks or a registry is handed in; copies go
 * in and out, so callers do not share the pointer. Loading writes into the held registry, and
 * saving uses sections as soon as one application has a group. The checks before reading or
 * writing log their failure and return false.
 */
#include "CFSFileTypesFile.h"

#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// QSettings reads the raw bytes of section and key names as Latin-1 whatever the codec (only
// values follow it). A name that is valid UTF-8 in those bytes is taken as UTF-8; names written
// by QSettings itself come escaped and are left alone.
QString utf8Name(const QString &name)
{
    bool wide = false;
    for (const QChar c : name) {
        if (c.unicode() > 0xFF)
            return name;
        if (c.unicode() >= 0x80)
            wide = true;
    }
    if (!wide)
        return name;
    // Example: a UTF-8 "é" arrives as the two characters U+00C3 U+00A9, turns back into the bytes
    // C3 A9 and decodes to U+00E9. A lone U+00E9 is the byte E9, which is not valid UTF-8; it
    // decodes to a replacement character whose bytes differ, so the name is returned unchanged.
    const QByteArray bytes = name.toLatin1();
    const QString decoded = QString::fromUtf8(bytes);
    return decoded.toUtf8() == bytes ? decoded : name;
}

QStringList fileTypesOf(const QVariant &value)
{
    // "App=" names an application with no file types, not one with an empty one.
    if (value.type() == QVariant::String && value.toString().isEmpty())
        return QStringList();
    // QSettings hands over a comma-separated value as a list and a single one as a string: "doc,
    // txt" gives two entries, "doc" gives one.
    return value.toStringList();
}

} // namespace

CFSFileTypesFile::CFSFileTypesFile()
    : m_FileTypes(nullptr)
{
}

CFSFileTypesFile::CFSFileTypesFile(const QString &fileName)
    : m_FileName(fileName)
    , m_FileTypes(nullptr)
{
}

CFSFileTypesFile::~CFSFileTypesFile()
{
    finalize();
}

bool CFSFileTypesFile::initialize()
{
    return true;
}

void CFSFileTypesFile::finalize()
{
    // Setting the pointer to null lets this run again, as it does when the destructor follows an
    // explicit call, and makes getFileTypes return null.
    delete m_FileTypes;
    m_FileTypes = nullptr;
}

CFSFileTypes *CFSFileTypesFile::getFileTypes() const
{
    return m_FileTypes ? new CFSFileTypes(*m_FileTypes) : nullptr;
}

void CFSFileTypesFile::setFileTypes(const CFSFileTypes *fileTypes)
{
    if (!fileTypes)
        return;
    // Copied before the old registry is deleted, so a copy that throws leaves the held one in
    // place.
    CFSFileTypes *copy = new CFSFileTypes(*fileTypes);
    delete m_FileTypes;
    m_FileTypes = copy;
}

bool CFSFileTypesFile::load()
{
    return load(m_FileName);
}

bool CFSFileTypesFile::load(const QString &fileName)
{
    QV_LOG_DEBUG << fileName;
    if (fileName.isEmpty()) {
        QV_LOG_CRITICAL << "Error no file types file specified.";
        return false;
    }
    if (!QFileInfo::exists(fileName)) {
        QV_LOG_CRITICAL << "Error loading file types file:" << fileName << "not found.";
        return false;
    }

    QSettings settings(fileName, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    // A registry already held is added to: applications named in the file get a new list, the
    // others stay. Call finalize first to start from an empty one.
    if (!m_FileTypes)
        m_FileTypes = new CFSFileTypes;

    const QStringList groups = settings.childGroups();
    if (groups.isEmpty()) {
        for (const QString &key : settings.childKeys()) {
            const QString application = utf8Name(key);
            // The value is looked up under the key as QSettings gave it; the decoded name is for
            // the registry only and might not be found here. The same holds for groupKey and
            // beginGroup below.
            const QStringList fileTypes = fileTypesOf(settings.value(key));
            m_FileTypes->setFileTypes(application, fileTypes);
            QV_LOG_DEBUG << application << fileTypes;
        }
        return true;
    }
    for (const QString &groupKey : groups) {
        const QString group = utf8Name(groupKey);
        settings.beginGroup(groupKey);
        for (const QString &key : settings.childKeys()) {
            const QString application = utf8Name(key);
            const QStringList fileTypes = fileTypesOf(settings.value(key));
            m_FileTypes->setFileTypes(group, application, fileTypes);
            QV_LOG_DEBUG << group << application << fileTypes;
        }
        settings.endGroup();
    }
    return true;
}

bool CFSFileTypesFile::save(bool overwrite)
{
    return save(m_FileName, overwrite);
}

bool CFSFileTypesFile::save(const QString &fileName, bool overwrite)
{
    if (!m_FileTypes) {
        QV_LOG_CRITICAL << "Error no data supplied.";
        return false;
    }
    if (fileName.isEmpty()) {
        QV_LOG_CRITICAL << "Error no file types file specified.";
        return false;
    }
    if (!overwrite && QFileInfo::exists(fileName)) {
        QV_LOG_CRITICAL << "Error file types file already exists:" << fileName;
        return false;
    }

    QSettings settings(fileName, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    // Drops what the file held before, so that applications no longer in the registry do not
    // survive an overwrite.
    settings.clear();

    QList<QString> groups;
    if (m_FileTypes->getApplicationGroups(groups)) {
        // Applications without a group have no place in this layout.
        for (const QString &group : groups) {
            QList<QString> applications;
            m_FileTypes->getApplicationsByGroup(group, applications);
            settings.beginGroup(group);
            for (const QString &application : applications) {
                QStringList fileTypes;
                m_FileTypes->getFileTypes(application, fileTypes);
                settings.setValue(application, fileTypes);
            }
            settings.endGroup();
        }
    } else {
        QList<QString> applications;
        m_FileTypes->getApplications(applications);
        for (const QString &application : applications) {
            QStringList fileTypes;
            m_FileTypes->getFileTypes(application, fileTypes);
            settings.setValue(application, fileTypes);
        }
    }
    // QSettings otherwise writes at a later time; forcing it here lets status report a write error
    // before the method returns.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        QV_LOG_WARNING << "Error writing file types file:" << fileName;
        return false;
    }
    return true;
}
