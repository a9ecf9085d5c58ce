#include "CPollForMedia.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CXMLReader.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "RegServerCom/CHosting.h"
#include "RegServerCom/CRegServerAccess.h"
#include "fsapi/CWholeFile.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

namespace {

QString quotedMediaText(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Writes the bytes through a temporary file that replaces the target at once.
bool writeMediaFileAtomic(const QString &path, const QByteArray &bytes)
{
    // In the user folder: the user's alone, as the program's other files there.
    CFolderTrust::makeFolders(QFileInfo(path).absolutePath());
    const CWholeFile::TResult written = CWholeFile::write(path, bytes, CWholeFile::eOwnerOnly);
    if (!written)
        QV_LOG_WARNING << "failed to write" << path << written.reason;
    return bool(written);
}

} // namespace

CPollForMedia::CPollForMedia() = default;

bool CPollForMedia::update()
{
    // The banners come from the registration server: a local account asks it nothing.
    if (!QV2GlobalData()->mayAskServer(QStringLiteral("communication/defaultRegServerUrl")))
        return false;
    if (!getRegServerURL())
        return false;
    CGlobalData *data = QV2GlobalData();
    QByteArray body = "<enduser>";
    CRegServerAccess::appendElement(body, "deviceid", QByteArray::number(data->getRegServerDeviceID()));
    CRegServerAccess::appendElement(body, "version", m_ProgramVersion);
    CRegServerAccess::appendElement(body, "distrib", data->getDistributor());
    CRegServerAccess::appendElement(body, "language", data->getSelectedLanguage());
    body += "</enduser>";
    return post("getMediaUpdate", body);
}

void CPollForMedia::onOperationSuccessful(const QByteArray &data)
{
    CNetworkState::instance()->setRegserverState(CNetworkState::eReachable);
    CXMLReader reader;
    if (readAnswer(data, reader) != 0) {
        QV_LOG_WARNING << "Could not parse XML " << data.size() << "bytes";
        emit doMediaUpdated(0);
        return;
    }
    CGlobalData *global = QV2GlobalData();
    int written = 0;
    if (saveBanner(
            reader, QStringLiteral("main"), global->getPathForBannerMain(), global->getPathForHTMLMain()))
        ++written;
    if (saveBanner(reader, QStringLiteral("wizard"), global->getPathForBannerWizard(),
            global->getPathForHTMLWizard()))
        ++written;
    emit doMediaUpdated(written);
}

void CPollForMedia::onInternalError(AProtocol::TInternalErrorType error)
{
    CRegServerOperation::onInternalError(error);
    emit doMediaUpdated(0);
}

void CPollForMedia::onTimeOut()
{
    CRegServerOperation::onTimeOut();
    emit doMediaUpdated(0);
}

bool CPollForMedia::saveBanner(
    CXMLReader &reader, const QString &tag, const QString &picturePath, const QString &htmlPath)
{
    const QDomElement banner = reader.getNodeByTagName(tag).toElement();
    QByteArray picture;
    QByteArray pictureHash;
    QByteArray page;
    QByteArray pageHash;
    QString name;
    bool tooLarge = false;
    for (QDomElement child = banner.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString childName = child.tagName();
        const QByteArray text = child.text().trimmed().toUtf8();
        if (childName == QLatin1String("file") || childName == QLatin1String("html")) {
            // Base64 is four characters for three bytes.
            if (text.size() / 4 * 3 > cMaxBannerFile) {
                tooLarge = true;
                continue;
            }
            (childName == QLatin1String("file") ? picture : page) = QByteArray::fromBase64(text);
        } else if (childName == QLatin1String("md5")) {
            pictureHash = text.left(64);
        } else if (childName == QLatin1String("md5html")) {
            pageHash = text.left(64);
        } else if (childName == QLatin1String("name")) {
            name = child.text();
        }
    }
    // A name the server gives is a plain file name or nothing; the files keep their own names.
    if (!name.isEmpty() && !CHosting::isPlainFileName(name)) {
        QV_LOG_WARNING << "Data corrupted for banner " << qPrintable(quotedMediaText(tag))
                       << ": file name refused" << qPrintable(CHttp::logExcerpt(name.toUtf8(), 64));
        return false;
    }
    const QByteArray pictureSum
        = QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex().toUpper();
    const QByteArray pageSum = QCryptographicHash::hash(page, QCryptographicHash::Md5).toHex().toUpper();
    QV_LOG_DEBUG << qPrintable(quotedMediaText(QString::fromLatin1(pictureHash)))
                 << qPrintable(quotedMediaText(QString::fromLatin1(pictureSum)));
    QV_LOG_DEBUG << qPrintable(quotedMediaText(QString::fromLatin1(pageHash)))
                 << qPrintable(quotedMediaText(QString::fromLatin1(pageSum)));
    if (tooLarge || banner.isNull() || picture.isEmpty() || pictureSum != pictureHash
        || pageSum != pageHash) {
        QV_LOG_WARNING << "Data corrupted for banner " << qPrintable(quotedMediaText(tag));
        return false;
    }
    QV_LOG_DEBUG << qPrintable(quotedMediaText(picturePath));
    const bool pictureWritten = writeMediaFileAtomic(picturePath, picture);
    if (!pictureWritten)
        QV_LOG_WARNING << "Could not write banner " << qPrintable(quotedMediaText(tag));
    const bool pageWritten = writeMediaFileAtomic(htmlPath, page);
    if (!pageWritten)
        QV_LOG_WARNING << "Could not write banner " << qPrintable(quotedMediaText(tag));
    if (pictureWritten && pageWritten) {
        QV2GlobalData()->resetMD5MediaHashes();
        return true;
    }
    return false;
}
