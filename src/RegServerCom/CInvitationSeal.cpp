#include "CInvitationSeal.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "cryptography/CCrypter.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"

#include <QTextCodec>

namespace {

// The eleven right flags of the rights word.
const quint32 cRightFlagBits = 0x7FF;
// Longer than any address, key or rights word the sender writes.
const int cMostSealedBytes = 16 * 1024;

CEncryptionSettings invitationSettings()
{
    return CEncryptionSettings(
        CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7);
}

bool isControl(uint code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// The plain bytes of one sealed element, cut at a closing zero byte as the sender's older forms
// wrote it; false when the element is not there or does not decrypt.
bool openElement(
    CStaticDataCrypter &crypter, const CEncryptedXMLReader &reader, const QString &tag, QByteArray &plain)
{
    plain.clear();
    QString value;
    if (!reader.getValue(tag, value) || value.size() > 2 * cMostSealedBytes)
        return false;
    const QByteArray sealed = QByteArray::fromHex(value.trimmed().toLatin1());
    if (sealed.isEmpty() || !crypter.decrypt(sealed, plain))
        return false;
    const int end = plain.indexOf('\0');
    if (end >= 0)
        plain.truncate(end);
    return true;
}

bool hasForm(const QString &tag, const QByteArray &plain)
{
    const CGlobalData *data = QV2GlobalData();
    if (tag == data->cXMLIniTagUrl())
        return CInvitationSeal::isDepotAddress(plain);
    if (tag == data->cXMLIniTagKey())
        return CInvitationSeal::isSpaceKey(plain);
    if (tag == data->cXMLIniTagSpaceRights())
        return CInvitationSeal::isSpaceRights(QString::fromLatin1(plain));
    return false;
}

} // namespace

QStringList CInvitationSeal::sealedTags()
{
    const CGlobalData *data = QV2GlobalData();
    return {data->cXMLIniTagUrl(), data->cXMLIniTagKey(), data->cXMLIniTagSpaceRights()};
}

bool CInvitationSeal::isDepotAddress(const QByteArray &utf8)
{
    if (utf8.isEmpty() || utf8.size() > cMostSealedBytes)
        return false;
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(utf8.constData(), utf8.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0 && isDepotAddress(text);
}

bool CInvitationSeal::isDepotAddress(const QString &url)
{
    if (url.isEmpty() || url.size() > cMostSealedBytes)
        return false;
    for (const QChar c : url) {
        if (isControl(c.unicode()) || c.category() == QChar::Other_Format)
            return false;
    }
    const int end = url.indexOf(QLatin1String("://"));
    if (end <= 0 || !CTransferUrl2::isSupportedProtocol(url.left(end)))
        return false;
    const CTransferUrl2 address(url);
    return address.isValid() && address.getType() != CTransferUrl2::eUnknown && !address.getHost().isEmpty();
}

bool CInvitationSeal::isSpaceKey(const QByteArray &key)
{
    for (const char c : key) {
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return !key.isEmpty() && CCrypter().isValidKeyLength(key.size());
}

bool CInvitationSeal::isSpaceRights(const QString &text)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const quint32 rights = text.toUInt(&ok);
    return ok && (rights & ~cRightFlagBits) == 0;
}

bool CInvitationSeal::holdsAccess(
    const QString &url, const QByteArray &key, const QString &rights, QString *refused)
{
    const CGlobalData *data = QV2GlobalData();
    QString failed;
    if (!isDepotAddress(url))
        failed = data->cXMLIniTagUrl();
    else if (!isSpaceKey(key))
        failed = data->cXMLIniTagKey();
    else if (!isSpaceRights(rights.trimmed()))
        failed = data->cXMLIniTagSpaceRights();
    if (refused)
        *refused = failed;
    return failed.isEmpty();
}

bool CInvitationSeal::open(CEncryptedXMLReader &reader, const QString &password)
{
    if (password.isEmpty())
        return false;
    CStaticDataCrypter crypter(password, invitationSettings());
    const QStringList tags = sealedTags();
    QList<QByteArray> plain;
    for (const QString &tag : tags) {
        QByteArray value;
        if (!openElement(crypter, reader, tag, value) || !hasForm(tag, value)) {
            value.fill('\0');
            for (QByteArray &opened : plain)
                opened.fill('\0');
            return false;
        }
        plain << value;
    }
    bool written = true;
    for (int i = 0; i < tags.size(); ++i) {
        written = reader.replaceText(tags.at(i), QString::fromUtf8(plain.at(i))) && written;
        plain[i].fill('\0');
    }
    return written;
}

bool CInvitationSeal::opens(const QString &document, const QString &password)
{
    CEncryptedXMLReader reader;
    return reader.loadInUnencryptedXMLByString(document) && open(reader, password);
}
