#include "CPSSManager.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopedPointer>
#include <QUrl>

#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
            QV_LOG_WARNING << "space access folder missing:" << path;
            return false;
        }
    }
    if (!QFile::setPermissions(path, cOwnerOnlyFolder)) {
        QV_LOG_WARNING << "failed to make space access folder private:" << path;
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

// The backup folder the settings ask for and its key; false when there is no backup (or, logged,
// no key to seal it with: nothing is ever carried there unsealed).
bool backupFolderAndKey(QString &folder, CPassPhraseSeal::TKey &key)
{
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    if (!settings->doBackupSpaceFiles())
        return false;
    folder = settings->getPSSFilesPath();
    if (folder.isEmpty())
        return false;
    if (!settings->getPSSBackupKey(key)) {
        QV_LOG_WARNING << "space access files not backed up into" << folder
                       << qPrintable(QStringLiteral(": ") + settings->missingBackupKeyReason());
        return false;
    }
    return true;
}

// The backup folder is best kept private, but a stick's file system keeps no modes: the pass
// phrase protects the copies there.
void tryMakeBackupFolderPrivate(const QString &folder)
{
    const QString path = withoutSlash(folder);
    if (QFileInfo(path).isDir() && !QFile::setPermissions(path, cOwnerOnlyFolder))
        QV_LOG_WARNING << "backup folder of space access files cannot be made private:" << path;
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

QString CPSSFile::TReadFailure::text() const
{
    switch (kind) {
    case eNone:
        return QString();
    case eNoFile:
        return QStringLiteral("no such file");
    case eNotRegular:
        return QStringLiteral("not a space access file, no regular file");
    case eTooLarge:
        return QStringLiteral("not a space access file, too large");
    case eUnreadable:
        return QStringLiteral("cannot be read");
    case eEmpty:
        return QStringLiteral("empty file");
    case ePlain:
        return QStringLiteral("not encrypted (plain XML is never a space access file)");
    case eNotDecryptable:
        return QStringLiteral("cannot be decrypted (made for another user name, or damaged)");
    case eBadXml:
        return QStringLiteral("not a readable document: %1").arg(detail);
    case eMissingElement:
        return QStringLiteral("pss-file without %1").arg(detail);
    case eMalformedElement:
        return QStringLiteral("pss-file with a malformed %1").arg(detail);
    case eNoPassPhrase:
        return QStringLiteral("sealed under a pass phrase, none given");
    case eWrongPassPhrase:
        return QStringLiteral("sealed under another pass phrase");
    case eDamagedSeal:
        return QStringLiteral("sealed copy cut or changed");
    case eNotWritten:
        return QStringLiteral("this device's file could not be written");
    }
    return QString();
}

namespace {

// Reads a space access file of this device's format into `document`, checking it on the way:
// a regular file of at most cMaximumFileSize bytes, encrypted (never plain), decrypted with the
// user's crypter, inside the XML bound. Logs nothing above debug level itself.
bool readAccessDocument(const QString &path, QDomDocument &document, CPSSFile::TReadFailure &failure)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0) {
        failure.kind = CPSSFile::TReadFailure::eNoFile;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure.kind = CPSSFile::TReadFailure::eNotRegular;
        return false;
    }
    if (st.st_size > CPSSFile::cMaximumFileSize) {
        failure.kind = CPSSFile::TReadFailure::eTooLarge;
        failure.detail = QString::number(qint64(st.st_size));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure.kind = CPSSFile::TReadFailure::eUnreadable;
        return false;
    }
    const QByteArray head = file.read(64);
    file.close();
    if (head.isEmpty() || head.count('\0') == head.size()) {
        failure.kind = CPSSFile::TReadFailure::eEmpty;
        failure.detail = head.isEmpty() ? QStringLiteral("empty file") : QStringLiteral("null values");
        return false;
    }
    if (CPassPhraseSeal::isSealed(head)) {
        failure.kind = CPSSFile::TReadFailure::eNoPassPhrase;
        return false;
    }
    if (!CEncryptedXMLReader::isEncryptedData(head) || head.trimmed().startsWith('<')) {
        failure.kind = CPSSFile::TReadFailure::ePlain;
        return false;
    }
    QScopedPointer<CUserSpecificDataCrypter> crypter(newCrypter());
    CEncryptedXMLReader reader(crypter.data());
    reader.setPlainRefused(true).setFailureLevel(QtDebugMsg);
    if (reader.readFileEncrypted(path, crypter.data()) && reader.getDocument(document))
        return true;
    const QString why = reader.failure();
    if (why.startsWith(QLatin1String("XML refused"))
        || why.startsWith(QLatin1String("failed to read in xml"))) {
        failure.kind = CPSSFile::TReadFailure::eBadXml;
        failure.detail = why;
    } else {
        failure.kind = CPSSFile::TReadFailure::eNotDecryptable;
        failure.detail = why;
    }
    return false;
}

// A carried copy's content: bounded and parsed as a file's is.
bool parseAccessDocument(const QByteArray &xml, QDomDocument &document, CPSSFile::TReadFailure &failure)
{
    QString reason;
    if (!CXmlBounds::check(xml, TXmlLimits::document(), &reason)) {
        failure.kind = CPSSFile::TReadFailure::eBadXml;
        failure.detail = reason;
        return false;
    }
    QString error;
    if (!document.setContent(xml, false, &error)) {
        failure.kind = CPSSFile::TReadFailure::eBadXml;
        failure.detail = error;
        return false;
    }
    return true;
}

} // namespace

bool CPSSFile::readFromFile()
{
    const QByteArray native = QFile::encodeName(m_FilePath);
    struct stat st;
    if (m_FilePath.isEmpty() || ::stat(native.constData(), &st) != 0) {
        // No file yet: a new record, nothing to complete.
        return true;
    }
    TReadFailure failure;
    QDomDocument document;
    if (!readAccessDocument(m_FilePath, document, failure)) {
        switch (failure.kind) {
        case TReadFailure::eNotRegular:
            QV_LOG_WARNING << "not a space access file, no regular file:" << m_FilePath;
            break;
        case TReadFailure::eTooLarge:
            QV_LOG_WARNING << "not a space access file, too large:" << m_FilePath << failure.detail;
            break;
        case TReadFailure::eEmpty:
            QV_LOG_WARNING << failure.detail << m_FilePath;
            break;
        default:
            QV_LOG_WARNING << "failed to read pss-file" << m_FilePath << ":" << failure.text();
            break;
        }
        return false;
    }
    return fill(document, failure, QtWarningMsg);
}

bool CPSSFile::fill(const QDomDocument &document, TReadFailure &failure, QtMsgType level)
{
    const CGlobalData *data = QV2GlobalData();
    QString text;
    auto missing = [&](const QString &tag) {
        QV_LOG(level) << "pss-file without" << tag << m_FilePath;
        failure.kind = TReadFailure::eMissingElement;
        failure.detail = tag;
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
            QV_LOG(level) << "pss-file with a malformed" << tag << m_FilePath;
            failure.kind = TReadFailure::eMalformedElement;
            failure.detail = tag;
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
            QV_LOG_WARNING << "no spaceroot";
    }

    // The download mode always comes from the file.
    if (elementText(document, data->cXMLIniTagOnlyMeta(), text))
        m_OnlyMeta = (text == QLatin1String("1"));
    else
        QV_LOG_WARNING << "no metaTag";
    if (elementText(document, data->cXMLIniTagOnlyCurrent(), text))
        m_OnlyCurrent = (text == QLatin1String("1"));
    else
        QV_LOG_WARNING << "no currentTag";

    if (m_GlobalDepotID.isEmpty()) {
        const QDomElement root = document.documentElement();
        const QString versionAttribute = data->cXMLSAKTagDocumentAttributeVersion();
        if (root.hasAttribute(versionAttribute)) {
            if (root.attribute(versionAttribute) == QLatin1String(cOldDocumentVersion))
                QV_LOG_WARNING << "Old PSS! No GlobalDepotID!";
            else if (elementText(document, data->cXMLIniTagGlobalDepotID(), text))
                m_GlobalDepotID = text.toLatin1();
            else
                QV_LOG_WARNING << "no GlobalDepotID";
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
    return new CPSSFile(path, QString(), QString(), QString(), QByteArray(), QString(), QString(), 0, 1000,
        QString(), 0, QString(), QString(), QString(), QString(), false, false, QByteArray(), 0, 0, 0);
}

CPSSFile *CPSSFile::readFromFile(const QString &path)
{
    // A record is read from a file that is there; the member reader's "no file yet" is for writers.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QV_LOG_WARNING << "no space access file at" << path;
        return nullptr;
    }
    CPSSFile *file = newRecord(path);
    if (file->readFromFile())
        return file;
    delete file;
    return nullptr;
}

CPSSFile *CPSSFile::readFromFile(const QString &path, TReadFailure &failure)
{
    failure = TReadFailure();
    QDomDocument document;
    if (!readAccessDocument(path, document, failure))
        return nullptr;
    std::unique_ptr<CPSSFile> file(newRecord(path));
    if (!file->fill(document, failure, QtDebugMsg))
        return nullptr;
    return file.release();
}

CPSSFile *CPSSFile::fromXml(const QString &path, const QByteArray &xml, TReadFailure &failure)
{
    failure = TReadFailure();
    QDomDocument document;
    if (!parseAccessDocument(xml, document, failure))
        return nullptr;
    std::unique_ptr<CPSSFile> file(newRecord(path));
    if (!file->fill(document, failure, QtDebugMsg))
        return nullptr;
    return file.release();
}

void CPSSFile::writeDocument(QXmlStreamWriter &xml) const
{
    const CGlobalData *data = QV2GlobalData();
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
}

bool CPSSFile::readsBack(const QXmlStreamWriter &xml, const QByteArray &document) const
{
    // XML cannot carry every character (control characters among them): a
    // file that would not read back is not written at all.
    QDomDocument check;
    if (xml.hasError() || !check.setContent(document, false)) {
        QV_LOG_WARNING << "failed to encrypt pss-file" << m_FilePath << "(holds text XML cannot carry)";
        return false;
    }
    return true;
}

QByteArray CPSSFile::toXml() const
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    writeDocument(xml);
    if (!readsBack(xml, document)) {
        document.fill('\0');
        return QByteArray();
    }
    return document;
}

bool CPSSFile::saveSealedTo(const QString &target, const CPassPhraseSeal::TKey &key) const
{
    const QByteArray native = QFile::encodeName(target);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0) {
        // Only an earlier copy of an access file is replaced; whatever else stands there is kept.
        TReadFailure failure;
        bool replaceable = false;
        if (S_ISREG(st.st_mode) && st.st_size <= cMaximumFileSize) {
            QFile existing(target);
            replaceable = existing.open(QIODevice::ReadOnly) && CPassPhraseSeal::isSealed(existing.read(16));
            if (!replaceable)
                replaceable = std::unique_ptr<CPSSFile>(readFromFile(target, failure)) != nullptr;
        }
        if (!replaceable) {
            QV_LOG_WARNING << "no backup of space access file: a file of another kind stands at" << target;
            return false;
        }
    }
    QByteArray document = toXml();
    if (document.isEmpty())
        return false;
    QByteArray sealed;
    const bool made = CPassPhraseSeal::seal(document, key, sealed);
    document.fill('\0');
    if (!made)
        return false;
    if (!CEncryptedXMLWriter::writeFileAtomically(target, sealed)) {
        QV_LOG_WARNING << "no backup of space access file:" << target;
        return false;
    }
    // A stick's file system may keep no modes: the pass phrase holds there.
    if (!QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        QV_LOG_WARNING << "backup of space access file cannot be made private:" << target;
    return true;
}

bool CPSSFile::saveToFile()
{
    if (m_FilePath.isEmpty()) {
        qvPrintAssert("!m_FilePath.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    QScopedPointer<CUserSpecificDataCrypter> crypter(newCrypter());
    CEncryptedXMLWriter writer(crypter.data());
    writeDocument(writer.m_XmlStreamWriter);
    if (!readsBack(writer.m_XmlStreamWriter, writer.getXmlData()))
        return false;

    if (isPSSFolder(m_FilePath))
        makeFolderPrivate(QFileInfo(m_FilePath).absolutePath(), true);
    if (!writer.writeFileEncrypted(m_FilePath, crypter.data())) {
        QV_LOG_WARNING << "failed to encrypt pss-file" << m_FilePath;
        return false;
    }

    QString backupFolder;
    CPassPhraseSeal::TKey key;
    if (backupFolderAndKey(backupFolder, key) && QFileInfo(backupFolder).isDir()) {
        tryMakeBackupFolderPrivate(backupFolder);
        saveSealedTo(withoutSlash(backupFolder) + QLatin1Char('/') + QFileInfo(m_FilePath).fileName(), key);
    } else if (!backupFolder.isEmpty() && !QFileInfo(backupFolder).isDir()) {
        QV_LOG_WARNING << "space access folder missing:" << withoutSlash(backupFolder);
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
        CPSSFile::TReadFailure failure;
        CPSSFile *file = CPSSFile::readFromFile(path, failure);
        if (file)
            m_PSSFiles.append(file);
        else
            QV_LOG_WARNING.noquote() << "space access file skipped," << failure.text() << ":" << path;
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
        QV_LOG_WARNING << "no space for the space access file of" << globalSpaceID;
        return false;
    }
    file->m_SpaceURL = url;
    return file->saveToFile();
}

bool CPSSManager::updateSpaceDepotByGlobalSpaceID(
    const QString &globalSpaceID, quint32 authentication, quint32 logPageSize)
{
    CPSSFile *file = findByGlobalSpaceID(globalSpaceID);
    if (!file)
        return false;
    file->m_Authentication = authentication;
    if (logPageSize != 0)
        file->m_LogPageSize = logPageSize;
    return updateSpaceURLByGlobalSpaceID(globalSpaceID);
}

bool CPSSManager::deletePSSFileByGlobalSpaceID(const QString &globalSpaceID)
{
    const CPSSFile *file = findByGlobalSpaceID(globalSpaceID);
    if (!file)
        return false;
    if (!QFile::remove(file->m_FilePath)) {
        QV_LOG_WARNING << "could not delete " << file->m_FilePath;
        return false;
    }
    return true;
}

bool CPSSManager::isOwnAccessFile(const QString &file)
{
    const QString folder = QDir(QV2GlobalData()->localPSSFileFolder(true)).canonicalPath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    return !folder.isEmpty() && !canonicalFile.isEmpty()
        && canonicalFile.startsWith(folder + QLatin1Char('/'));
}

QString CPSSManager::ownCopyOf(const QString &file)
{
    if (isOwnAccessFile(file))
        return file;
    QScopedPointer<CPSSFile> record(CPSSFile::readFromFile(file));
    if (!record) {
        QV_LOG_WARNING << "space access file cannot be read:" << QStringLiteral("\"%1\"").arg(file);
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
        if (existing
            && existing->m_GlobalSpaceID.compare(record->m_GlobalSpaceID, Qt::CaseInsensitive) == 0) {
            // The file of a space joined here names its folder and depot access on this device:
            // a carried copy never writes over it (the join of a space here is refused anyway).
            unsigned int spaceID = 0;
            const CExternalSpaceController *spaces = CExternalSpaceController::instance();
            if (spaces && spaces->getSpaceIDByGlobalID(record->m_GlobalSpaceID, spaceID) && spaceID != 0)
                return target;
            break;
        }
        target = base + carried.completeBaseName() + QStringLiteral(" (%1).").arg(n) + carried.suffix();
    }
    record->m_FilePath = target;
    if (!record->saveToFile())
        return QString();
    return record->m_FilePath;
}

namespace {

// An access file's address, taken apart as the transfers read it: "scheme://user:password@rest".
// The credentials may stand encoded or as typed; the last '@' ends them.
struct TAddress
{
    QString scheme;
    QString user;
    QString password;
    QString rest;
};

TAddress addressOf(const QString &url)
{
    TAddress address;
    const int schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return address;
    address.scheme = url.left(schemeEnd).toLower();
    const QString afterScheme = url.mid(schemeEnd + 3);
    const int at = afterScheme.lastIndexOf(QLatin1Char('@'));
    address.rest = at < 0 ? afterScheme : afterScheme.mid(at + 1);
    if (at >= 0) {
        const QString credentials = afterScheme.left(at);
        const int colon = credentials.indexOf(QLatin1Char(':'));
        address.user
            = QUrl::fromPercentEncoding(credentials.left(colon < 0 ? credentials.size() : colon).toUtf8());
        if (colon >= 0)
            address.password = QUrl::fromPercentEncoding(credentials.mid(colon + 1).toUtf8());
    }
    return address;
}

// The name an imported or copied file takes in the access folder: its own, unless a file of
// another space holds it already. `same` tells whether the name's file is this space's.
QString freeNameFor(const QString &fileName, const QString &globalSpaceID, bool &same)
{
    same = false;
    const QString base = withoutSlash(QV2GlobalData()->localPSSFileFolder(true)) + QLatin1Char('/');
    const QFileInfo carried(fileName);
    QString target = base + carried.fileName();
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        CPSSFile::TReadFailure failure;
        std::unique_ptr<CPSSFile> existing(CPSSFile::readFromFile(target, failure));
        if (existing && existing->m_GlobalSpaceID.compare(globalSpaceID, Qt::CaseInsensitive) == 0) {
            same = true;
            break;
        }
        target = base + carried.completeBaseName() + QStringLiteral(" (%1).").arg(n) + carried.suffix();
    }
    return target;
}

// The access folder's file of this space under whatever name, or null.
std::unique_ptr<CPSSFile> heldFileOf(const QString &globalSpaceID)
{
    CPSSManager held;
    held.loadInPSSFiles();
    const CPSSFile *file = held.fileOf(globalSpaceID);
    return file ? std::make_unique<CPSSFile>(*file) : nullptr;
}

} // namespace

bool CPSSManager::depotDetailsOf(const CPSSFile &file, TDepotDetails &details)
{
    const TAddress address = addressOf(file.m_SpaceURL);
    details = TDepotDetails();
    if (address.scheme == QLatin1String("dav"))
        details.depotType = 3;
    else if (address.scheme == QLatin1String("davs"))
        details.depotType = 4;
    else
        return false;
    // "host:port/path/<space folder>/": the depot's folder is the path above the space's.
    QString rest = address.rest;
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const int slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || rest.startsWith(QLatin1Char('/'))) {
        details = TDepotDetails();
        return false;
    }
    details.location = rest.left(slash + 1);
    details.user = address.user;
    details.password = address.password;
    return true;
}

CPSSManager::TDepotDifference CPSSManager::depotDifference(const CPSSFile &held, const CPSSFile &carried)
{
    const TAddress a = addressOf(held.m_SpaceURL);
    const TAddress b = addressOf(carried.m_SpaceURL);
    TDepotDifference difference;
    // Host names and schemes compare without regard to case, paths as they are.
    difference.server = a.scheme != b.scheme
        || a.rest.section(QLatin1Char('/'), 0, 0).toLower()
            != b.rest.section(QLatin1Char('/'), 0, 0).toLower()
        || a.rest.section(QLatin1Char('/'), 1) != b.rest.section(QLatin1Char('/'), 1);
    difference.user = a.user != b.user;
    difference.password = a.password != b.password;
    difference.options
        = held.m_Authentication != carried.m_Authentication || held.m_LogPageSize != carried.m_LogPageSize;
    return difference;
}

CPSSManager::EDepotVerdict CPSSManager::judgeDepotChange(
    const TDepotDifference &difference, bool spaceHere, bool followsKeyFile, bool loginRefused)
{
    if (!difference.any())
        return eSameDepot;
    if (!spaceHere)
        return eKeptSpaceNotHere;
    if (followsKeyFile)
        return eKeptFollowsKeyFile;
    return loginRefused ? eMayTake : eKeptLoginWorks;
}

CPSSManager::TImport CPSSManager::importFile(
    const QString &path, const TPassPhrase &passPhrase, CPassPhraseSeal::TKey *known)
{
    TImport result;
    CPSSFile::TReadFailure &failure = result.failure;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0) {
        failure.kind = CPSSFile::TReadFailure::eNoFile;
    } else if (!S_ISREG(st.st_mode)) {
        failure.kind = CPSSFile::TReadFailure::eNotRegular;
    } else if (st.st_size > CPSSFile::cMaximumFileSize) {
        failure.kind = CPSSFile::TReadFailure::eTooLarge;
        failure.detail = QString::number(qint64(st.st_size));
    }
    if (failure.kind != CPSSFile::TReadFailure::eNone) {
        QV_LOG_WARNING.noquote() << "space access file not imported," << failure.text() << ":" << path;
        return result;
    }
    if (isOwnAccessFile(path)) {
        CPSSFile::TReadFailure own;
        if (std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(path, own))) {
            result.outcome = TImport::eAlreadyThere;
            result.target = QFileInfo(path).absoluteFilePath();
            return result;
        }
    }

    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(CPSSFile::cMaximumFileSize + 1);
    file.close();
    std::unique_ptr<CPSSFile> record;
    if (CPassPhraseSeal::isSealed(bytes)) {
        QByteArray xml;
        // A damaged copy is told as such, before anybody types a pass phrase for it.
        const std::optional<QString> phrase
            = CPassPhraseSeal::isWellFormed(bytes, int(CPSSFile::cMaximumFileSize))
            ? (passPhrase ? passPhrase() : std::nullopt)
            : std::nullopt;
        if (!CPassPhraseSeal::isWellFormed(bytes, int(CPSSFile::cMaximumFileSize))) {
            failure.kind = CPSSFile::TReadFailure::eDamagedSeal;
        } else if (!phrase) {
            failure.kind = CPSSFile::TReadFailure::eNoPassPhrase;
        } else {
            switch (CPassPhraseSeal::open(bytes, *phrase, int(CPSSFile::cMaximumFileSize), xml, known)) {
            case CPassPhraseSeal::eOpened:
                record.reset(CPSSFile::fromXml(path, xml, failure));
                break;
            case CPassPhraseSeal::eWrongPassPhrase:
                failure.kind = CPSSFile::TReadFailure::eWrongPassPhrase;
                break;
            case CPassPhraseSeal::eNotSealed:
            case CPassPhraseSeal::eDamaged:
                failure.kind = CPSSFile::TReadFailure::eDamagedSeal;
                break;
            }
        }
        xml.fill('\0');
    } else {
        record.reset(CPSSFile::readFromFile(path, failure));
    }
    bytes.fill('\0');
    if (!record) {
        QV_LOG_WARNING.noquote() << "space access file not imported," << failure.text() << ":" << path;
        return result;
    }

    // A space this device holds a file of already is judged by what the two tell of its depot,
    // not by its id alone.
    if (const std::unique_ptr<CPSSFile> held = heldFileOf(record->m_GlobalSpaceID)) {
        result.target = held->m_FilePath;
        result.difference = depotDifference(*held, *record);
        const CExternalSpaceController *spaces = CExternalSpaceController::instance();
        unsigned int spaceID = 0;
        const bool here
            = spaces && spaces->getSpaceIDByGlobalID(record->m_GlobalSpaceID, spaceID) && spaceID != 0;
        QString globalDepotID;
        bool refused = false;
        if (here) {
            spaces->getLocalSpaceNameForSpace(spaceID, result.spaceName);
            spaces->getGlobalDepotIDForSpace(spaceID, globalDepotID);
            spaces->getDepotLoginRefusedForSpace(spaceID, refused);
        }
        result.verdict = judgeDepotChange(result.difference, here, !globalDepotID.isEmpty(), refused);
        if (result.verdict == eSameDepot) {
            result.outcome = TImport::eAlreadyThere;
            return result;
        }
        QV_LOG_DEBUG << "space access file of a space held here, with other depot access details:" << path
                     << "verdict" << int(result.verdict);
        result.outcome = TImport::eDepotDiffers;
        result.carried = std::shared_ptr<const CPSSFile>(record.release());
        result.held = std::make_shared<const CPSSFile>(*held);
        return result;
    }
    bool same = false;
    const QString target = freeNameFor(QFileInfo(path).fileName(), record->m_GlobalSpaceID, same);
    result.target = target;
    if (same) {
        result.outcome = TImport::eAlreadyThere;
        return result;
    }
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    record->m_FilePath = target;
    if (!makeFolderPrivate(folder, true) || !record->saveToFile()) {
        failure.kind = CPSSFile::TReadFailure::eNotWritten;
        result.target.clear();
        return result;
    }
    QV_LOG_DEBUG << "space access file imported:" << path << "->" << target;
    result.outcome = TImport::eImported;
    return result;
}

int CPSSManager::sealAllInto(const QString &backupFolder, const CPassPhraseSeal::TKey &key)
{
    const QString backup = withoutSlash(backupFolder);
    if (backup.isEmpty() || !QFileInfo(backup).isDir()) {
        QV_LOG_WARNING << "space access folder missing:" << backup;
        return 0;
    }
    tryMakeBackupFolderPrivate(backup);
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    int written = 0;
    for (const QFileInfo &entry : entries) {
        CPSSFile::TReadFailure failure;
        std::unique_ptr<CPSSFile> file(CPSSFile::readFromFile(entry.absoluteFilePath(), failure));
        if (!file) {
            QV_LOG_WARNING.noquote() << "space access file not backed up," << failure.text() << ":"
                                     << entry.absoluteFilePath();
            continue;
        }
        if (file->saveSealedTo(backup + QLatin1Char('/') + entry.fileName(), key))
            ++written;
    }
    return written;
}
