#include "CPSSManager.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopedPointer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char cDocumentDistributor[] = "Zek";
const char cDocumentVersion[] = "2.0";
const char cOldDocumentVersion[] = "1.0";
const char cFileNameTemplate[] = "%1_%2_%3.pss";
const char cDateFormat[] = "dd.MM.yyyy";

const QFileDevice::Permissions cOwnerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString withoutSlash(const QString &folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Space access files hold space keys and passwords: their folders are the
// owner's alone. Creates the folder when `create` is set.
bool makeFolderPrivate(const QString &folder, bool create)
{
    const QString path = withoutSlash(folder);
    if (!QFileInfo(path).isDir()) {
        if (!create || !QDir().mkpath(path)) {
            QV_LOG_CRITICAL << "space access folder missing:" << path;
            return false;
        }
    }
    if (!QFile::setPermissions(path, cOwnerOnlyFolder)) {
        QV_LOG_CRITICAL << "failed to make space access folder private:" << path;
        return false;
    }
    return true;
}

bool isPSSFolder(const QString &filePath)
{
    return QFileInfo(filePath).absolutePath() == withoutSlash(QV2GlobalData()->localPSSFileFolder(true));
}

// The crypter of every space access file: the local user's name and the
// master pass phrase, so that only the same user name opens the file.
CUserSpecificDataCrypter *newCrypter()
{
    const CGlobalData *data = QV2GlobalData();
    return new CUserSpecificDataCrypter(
        data->getLocalUserName(), data->getQuorvexMasterPassPhrase(), CEncryptionSettings());
}

// The text of the first element named `tag`; false when there is none.
bool elementText(const QDomDocument &document, const QString &tag, QString &text)
{
    const QDomNodeList nodes = document.elementsByTagName(tag);
    if (nodes.isEmpty())
        return false;
    text = nodes.at(0).toElement().text();
    return true;
}

// A decimal number of the file; rights are written signed, the rest unsigned.
bool parseNumber(const QString &text, quint32 &value)
{
    bool ok = false;
    const quint32 number = text.trimmed().toUInt(&ok);
    if (ok) {
        value = number;
        return true;
    }
    const int signedNumber = text.trimmed().toInt(&ok);
    if (ok)
        value = quint32(signedNumber);
    return ok;
}

// Copies the written file into the backup folder without replacing a file
// of that name; the copy is private like the original.
void copyToBackupFolder(const QString &source, const QString &backupFolder)
{
    if (!makeFolderPrivate(backupFolder, false))
        return;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "no backup of space access file, cannot read" << source;
        return;
    }
    const QByteArray bytes = in.readAll();
    in.close();

    const QString target = withoutSlash(backupFolder) + QLatin1Char('/') + QFileInfo(source).fileName();
    const QByteArray native = QFile::encodeName(target);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) {
            QV_LOG_WARNING << "no backup of space access file:" << target << std::strerror(errno);
        }
        return;
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    if (written != bytes.size()) {
        // A cut copy is worse than none.
        QV_LOG_WARNING << "backup of space access file incomplete, removed:" << target;
        ::unlink(native.constData());
    }
}

} // namespace

// ---- CPSSFile ------------------------------------------------------------------

CPSSFile::CPSSFile(const QString &filePath, const QString &spaceName, const QString &spaceURL,
    const QString &globalSpaceID, const QByteArray &spaceKey, const QString &globalOwnerID,
    const QString &spacePassword, quint32 spaceVersionRegular, quint32 spaceVersion, const QString &spaceType,
    quint32 spaceRights, const QString &originalName, const QString &globalOwnerName, const QString &info,
    const QString &spacePath, bool onlyMeta, bool onlyCurrent, const QByteArray &globalDepotID,
    quint32 versionCount, quint32 authentication, quint32 logPageSize)
    : m_FilePath(filePath)
    , m_SpaceName(spaceName)
    , m_SpaceURL(spaceURL)
    , m_GlobalSpaceID(globalSpaceID)
    , m_SpaceKey(spaceKey)
    , m_GlobalOwnerID(globalOwnerID)
    , m_SpacePassword(spacePassword)
    , m_SpaceVersion(spaceVersion)
    , m_SpaceType(spaceType)
    , m_SpaceRights(spaceRights)
    , m_OriginalName(originalName)
    , m_GlobalOwnerName(globalOwnerName)
    , m_Info(info)
    , m_SpacePath(spacePath)
    , m_OnlyMeta(onlyMeta)
    , m_OnlyCurrent(onlyCurrent)
    , m_GlobalDepotID(globalDepotID)
    , m_SpaceVersionRegular(spaceVersionRegular)
    , m_VersionCount(versionCount)
    , m_Authentication(authentication)
    , m_LogPageSize(logPageSize)
{
}

CPSSFile::~CPSSFile()
{
    // Only this record's copy is wiped: shared data detaches first.
    for (QString *text : {&m_FilePath, &m_SpaceName, &m_SpaceURL, &m_GlobalSpaceID, &m_GlobalOwnerID,
             &m_SpacePassword, &m_SpaceType, &m_OriginalName, &m_GlobalOwnerName, &m_Info, &m_SpacePath}) {
        text->fill(QChar(0));
        text->clear();
    }
    m_SpaceKey.fill('\0');
    m_SpaceKey.clear();
    m_GlobalDepotID.fill('\0');
    m_GlobalDepotID.clear();
}

QString CPSSFile::safeFileNamePart(const QString &name)
{
    QString safe = name;
    for (int i = 0; i < safe.size(); ++i) {
        const QChar c = safe.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            safe[i] = QLatin1Char('_');
    }
    // A single dot is harmless inside a name; two or more in a row are not kept.
    for (int i = 0; i < safe.size(); ++i) {
        if (safe.at(i) != QLatin1Char('.'))
            continue;
        int end = i;
        while (end < safe.size() && safe.at(end) == QLatin1Char('.'))
            ++end;
        if (end - i > 1) {
            for (int j = i; j < end; ++j)
                safe[j] = QLatin1Char('_');
        }
        i = end - 1;
    }
    return safe;
}

QString CPSSFile::createPssFilePath(const QString &userName, const QString &spaceName, const QDate &date)
{
    if (userName.isEmpty()) {
        qvPrintAssert("!userName.isEmpty()", __FILE__, __LINE__);
        return QString();
    }
    if (spaceName.isEmpty()) {
        qvPrintAssert("!spaceName.isEmpty()", __FILE__, __LINE__);
        return QString();
    }
    if (!date.isValid()) {
        qvPrintAssert("date.isValid()", __FILE__, __LINE__);
        return QString();
    }

    const QString safeUser = safeFileNamePart(userName);
    const QString safeSpace = safeFileNamePart(spaceName);
    if (safeUser != userName || safeSpace != spaceName) {
        QV_LOG_WARNING << "space access file name made safe:" << userName << spaceName << "->" << safeUser
                       << safeSpace;
    }

    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    makeFolderPrivate(folder, true);
    // One arg() call: a "%1" inside a name is not filled again.
    const QString fileName
        = QString::fromLatin1(cFileNameTemplate)
              .arg(safeUser, safeSpace, QLocale::c().toString(date, QString::fromLatin1(cDateFormat)));
    return withoutSlash(folder) + QLatin1Char('/') + fileName;
}

bool CPSSFile::readFromFile()
{
    const QByteArray native = QFile::encodeName(m_FilePath);
    struct stat st;
    if (m_FilePath.isEmpty() || ::stat(native.constData(), &st) != 0) {
        // No file yet: a new record, nothing to complete.
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        QV_LOG_CRITICAL << "not a space access file, no regular file:" << m_FilePath;
        return false;
    }
    if (st.st_size > cMaximumFileSize) {
        QV_LOG_CRITICAL << "not a space access file, too large:" << m_FilePath << qint64(st.st_size);
        return false;
    }

    QScopedPointer<CUserSpecificDataCrypter> crypter(newCrypter());
    CEncryptedXMLReader reader(crypter.data());
    QDomDocument document;
    if (!reader.readFileEncrypted(m_FilePath, crypter.data()) || !reader.getDocument(document)) {
        QV_LOG_CRITICAL << "failed to read pss-file" << m_FilePath;
        return false;
    }

    const CGlobalData *data = QV2GlobalData();
    QString text;
    auto missing = [this](const QString &tag) {
        QV_LOG_CRITICAL << "pss-file without" << tag << m_FilePath;
        return false;
    };
    auto requiredText = [&](const QString &tag, QString &field) {
        if (!field.isEmpty())
            return true;
        if (!elementText(document, tag, text))
            return missing(tag);
        field = text;
        return true;
    };
    auto requiredBytes = [&](const QString &tag, QByteArray &field) {
        if (!field.isEmpty())
            return true;
        if (!elementText(document, tag, text))
            return missing(tag);
        field = text.toLatin1();
        return true;
    };
    auto number = [&](const QString &tag, quint32 &field) {
        if (!parseNumber(text, field)) {
            QV_LOG_CRITICAL << "pss-file with a malformed" << tag << m_FilePath;
            return false;
        }
        return true;
    };

    if (!requiredText(data->cXMLIniTagSpaceName(), m_SpaceName)
        || !requiredText(data->cXMLIniTagSpaceOrigName(), m_OriginalName)
        || !requiredText(data->cXMLIniTagUrl(), m_SpaceURL)
        || !requiredText(data->cXMLIniTagGlobalID(), m_GlobalSpaceID)
        || !requiredText(data->cXMLIniTagSpaceOwnerName(), m_GlobalOwnerName)
        || !requiredBytes(data->cXMLIniTagKey(), m_SpaceKey)
        || !requiredText(data->cXMLIniTagSpacePassword(), m_SpacePassword)) {
        return false;
    }

    if (m_SpaceVersionRegular == 0) {
        if (elementText(document, data->cXMLIniTagRegSpaceVersion(), text)) {
            if (!number(data->cXMLIniTagRegSpaceVersion(), m_SpaceVersionRegular))
                return false;
        } else if (!elementText(document, data->cXMLIniTagCorruptedSpaceVersion(), text)) {
            // Older files carry only the old element, whose value is not used.
            return missing(data->cXMLIniTagRegSpaceVersion());
        }
    }

    if (!requiredText(data->cXMLIniTagSpaceType(), m_SpaceType))
        return false;
    if (m_SpaceRights == 0) {
        if (!elementText(document, data->cXMLIniTagSpaceRights(), text))
            return missing(data->cXMLIniTagSpaceRights());
        if (!number(data->cXMLIniTagSpaceRights(), m_SpaceRights))
            return false;
    }

    if (m_SpacePath.isEmpty()) {
        if (elementText(document, data->cXMLIniTagSpaceRoot(), text))
            m_SpacePath = text;
        else
            QV_LOG_CRITICAL << "no spaceroot";
    }

    // The download mode always comes from the file.
    if (elementText(document, data->cXMLIniTagOnlyMeta(), text))
        m_OnlyMeta = (text == QLatin1String("1"));
    else
        QV_LOG_CRITICAL << "no metaTag";
    if (elementText(document, data->cXMLIniTagOnlyCurrent(), text))
        m_OnlyCurrent = (text == QLatin1String("1"));
    else
        QV_LOG_CRITICAL << "no currentTag";

    if (m_GlobalDepotID.isEmpty()) {
        const QDomElement root = document.documentElement();
        const QString versionAttribute = data->cXMLSAKTagDocumentAttributeVersion();
        if (root.hasAttribute(versionAttribute)) {
            if (root.attribute(versionAttribute) == QLatin1String(cOldDocumentVersion))
                QV_LOG_WARNING << "Old PSS! No GlobalDepotID!";
            else if (elementText(document, data->cXMLIniTagGlobalDepotID(), text))
                m_GlobalDepotID = text.toLatin1();
            else
                QV_LOG_CRITICAL << "no GlobalDepotID";
        }
    }

    if (m_VersionCount == 0) {
        if (elementText(document, data->cXMLIniTagVersionCount(), text)) {
            if (!number(data->cXMLIniTagVersionCount(), m_VersionCount))
                return false;
        } else {
            QV_LOG_WARNING << "Old PSS! No VersionCount!";
        }
        if (m_VersionCount == 0)
            m_VersionCount = cDefaultVersionCount;
    }

    if (m_Authentication == 0) {
        if (elementText(document, data->cXMLIniTagAuthentication(), text)) {
            if (!number(data->cXMLIniTagAuthentication(), m_Authentication))
                return false;
        } else {
            QV_LOG_WARNING << "Old PSS! No Authentication!";
            m_Authentication = cDefaultAuthentication;
        }
    }

    if (m_LogPageSize == 0) {
        if (elementText(document, data->cXMLIniTagLogPageSize(), text)) {
            if (!number(data->cXMLIniTagLogPageSize(), m_LogPageSize))
                return false;
        } else {
            QV_LOG_WARNING << "Old PSS! No LogPageSize!";
            m_LogPageSize = cDefaultLogPageSize;
        }
    }
    return true;
}

CPSSFile *CPSSFile::newRecord(const QString &path)
{
    return new CPSSFile(path, QString(), QString(), QString(), QByteArray(), QString(), QString(), 0, 1000, QString(),
        0, QString(), QString(), QString(), QString(), false, false, QByteArray(), 0, 0, 0);
}

CPSSFile *CPSSFile::readFromFile(const QString &path)
{
    // A record is read from a file that is there; the member reader's "no file yet" is for writers.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QV_LOG_CRITICAL << "no space access file at" << path;
        return nullptr;
    }
    CPSSFile *file = newRecord(path);
    if (file->readFromFile())
        return file;
    delete file;
    return nullptr;
}

bool CPSSFile::saveToFile()
{
    if (m_FilePath.isEmpty()) {
        qvPrintAssert("!m_FilePath.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    const CGlobalData *data = QV2GlobalData();
    QScopedPointer<CUserSpecificDataCrypter> crypter(newCrypter());
    CEncryptedXMLWriter writer(crypter.data());
    QXmlStreamWriter &xml = writer.m_XmlStreamWriter;

    xml.writeStartDocument();
    xml.writeStartElement(data->cXMLSAKTagDocument());
    xml.writeAttribute(
        data->cXMLSAKTagDocumentAttributeDistributor(), QString::fromLatin1(cDocumentDistributor));
    xml.writeAttribute(data->cXMLSAKTagDocumentAttributeVersion(), QString::fromLatin1(cDocumentVersion));
    xml.writeTextElement(data->cXMLIniTagSpaceName(), m_SpaceName);
    xml.writeTextElement(data->cXMLIniTagSpaceOrigName(), m_OriginalName);
    xml.writeTextElement(data->cXMLIniTagUrl(), m_SpaceURL);
    xml.writeTextElement(data->cXMLIniTagGlobalID(), m_GlobalSpaceID);
    xml.writeTextElement(data->cXMLIniTagOwner(), m_GlobalOwnerID);
    xml.writeTextElement(data->cXMLIniTagSpaceOwnerName(), m_GlobalOwnerName);
    // Byte fields end at their first zero byte, as the format always had it.
    xml.writeTextElement(data->cXMLIniTagKey(), QString::fromLatin1(m_SpaceKey.constData()));
    xml.writeTextElement(data->cXMLIniTagSpacePassword(), m_SpacePassword);
    xml.writeTextElement(data->cXMLIniTagSpaceType(), m_SpaceType);
    xml.writeTextElement(data->cXMLIniTagSpaceRights(), QString::number(qint32(m_SpaceRights)));
    xml.writeTextElement(data->cXMLIniTagCorruptedSpaceVersion(), QString::number(m_SpaceVersion));
    xml.writeTextElement(data->cXMLIniTagRegSpaceVersion(), QString::number(m_SpaceVersionRegular));
    xml.writeTextElement(data->cXMLIniTagGlobalDepotID(), QString::fromLatin1(m_GlobalDepotID.constData()));
    xml.writeTextElement(
        data->cXMLIniTagOnlyCurrent(), m_OnlyCurrent ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeTextElement(data->cXMLIniTagOnlyMeta(), m_OnlyMeta ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeTextElement(data->cXMLIniTagSpaceRoot(), m_SpacePath);
    if (m_VersionCount != 0)
        xml.writeTextElement(data->cXMLIniTagVersionCount(), QString::number(m_VersionCount));
    xml.writeTextElement(data->cXMLIniTagAuthentication(), QString::number(m_Authentication));
    if (m_LogPageSize != 0)
        xml.writeTextElement(data->cXMLIniTagLogPageSize(), QString::number(m_LogPageSize));
    xml.writeEndElement();
    xml.writeEndDocument();

    // XML cannot carry every character (control characters among them): a
    // file that would not read back is not written at all.
    QDomDocument check;
    if (xml.hasError() || !check.setContent(writer.getXmlData(), false)) {
        QV_LOG_CRITICAL << "failed to encrypt pss-file" << m_FilePath << "(holds text XML cannot carry)";
        return false;
    }
    check.clear();

    if (isPSSFolder(m_FilePath))
        makeFolderPrivate(QFileInfo(m_FilePath).absolutePath(), true);
    if (!writer.writeFileEncrypted(m_FilePath, crypter.data())) {
        QV_LOG_CRITICAL << "failed to encrypt pss-file" << m_FilePath;
        return false;
    }

    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    if (settings->doBackupSpaceFiles()) {
        const QString backupFolder = settings->getPSSFilesPath();
        if (!backupFolder.isEmpty())
            copyToBackupFolder(m_FilePath, backupFolder);
    }
    return true;
}

// ---- CPSSManager ---------------------------------------------------------------

CPSSManager::CPSSManager() { }

CPSSManager::~CPSSManager()
{
    qDeleteAll(m_PSSFiles);
    m_PSSFiles.clear();
}

bool CPSSManager::loadInPSSFiles()
{
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    makeFolderPrivate(folder, true);
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        QV_LOG_DEBUG << path;
        CPSSFile *file = CPSSFile::readFromFile(path);
        if (file)
            m_PSSFiles.append(file);
    }
    return true;
}

CPSSFile *CPSSManager::findByGlobalSpaceID(const QString &globalSpaceID) const
{
    for (CPSSFile *file : m_PSSFiles) {
        QV_LOG_DEBUG << file->m_GlobalSpaceID << globalSpaceID;
        if (file->m_GlobalSpaceID.compare(globalSpaceID, Qt::CaseInsensitive) == 0)
            return file;
    }
    return nullptr;
}

bool CPSSManager::findPSSForSpace(const QString &globalSpaceID, QString &path) const
{
    const CPSSFile *file = findByGlobalSpaceID(globalSpaceID);
    if (!file)
        return false;
    path = file->m_FilePath;
    return true;
}

bool CPSSManager::updateSpaceURLByGlobalSpaceID(const QString &globalSpaceID)
{
    CPSSFile *file = findByGlobalSpaceID(globalSpaceID);
    if (!file)
        return false;
    const CExternalSpaceController *spaces = CExternalSpaceController::instance();
    unsigned int spaceID = 0;
    QString url;
    // An unknown space would leave its file without a URL: keep the old one.
    if (!spaces->getSpaceIDByGlobalID(file->m_GlobalSpaceID, spaceID)
        || !spaces->getSpaceURLForSpace(spaceID, url)) {
        QV_LOG_CRITICAL << "no space for the space access file of" << globalSpaceID;
        return false;
    }
    file->m_SpaceURL = url;
    return file->saveToFile();
}

bool CPSSManager::deletePSSFileByGlobalSpaceID(const QString &globalSpaceID)
{
    const CPSSFile *file = findByGlobalSpaceID(globalSpaceID);
    if (!file)
        return false;
    if (!QFile::remove(file->m_FilePath)) {
        QV_LOG_CRITICAL << "could not delete " << file->m_FilePath;
        return false;
    }
    return true;
}

bool CPSSManager::isOwnAccessFile(const QString &file)
{
    const QString folder = QDir(QV2GlobalData()->localPSSFileFolder(true)).canonicalPath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    return !folder.isEmpty() && !canonicalFile.isEmpty() && canonicalFile.startsWith(folder + QLatin1Char('/'));
}

QString CPSSManager::ownCopyOf(const QString &file)
{
    if (isOwnAccessFile(file))
        return file;
    QScopedPointer<CPSSFile> record(CPSSFile::readFromFile(file));
    if (!record) {
        QV_LOG_CRITICAL << "space access file cannot be read:" << QStringLiteral("\"%1\"").arg(file);
        return QString();
    }
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    if (!makeFolderPrivate(folder, true))
        return QString();
    // This device's own file of another space may carry the same name: never write over it.
    const QFileInfo carried(file);
    const QString base = withoutSlash(folder) + QLatin1Char('/');
    QString target = base + carried.fileName();
    for (int n = 2; QFileInfo::exists(target); ++n) {
        QScopedPointer<CPSSFile> existing(CPSSFile::readFromFile(target));
        if (existing && existing->m_GlobalSpaceID.compare(record->m_GlobalSpaceID, Qt::CaseInsensitive) == 0)
            break;
        target = base + carried.completeBaseName() + QStringLiteral(" (%1).").arg(n) + carried.suffix();
    }
    record->m_FilePath = target;
    if (!record->saveToFile())
        return QString();
    return record->m_FilePath;
}
