#include "CSpaceEntry.h"

#include <QUrl>

#include "IniFile/CGlobalData.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "threading/LogMessageTemplate.h"

#include <QMutex>
#include <QMutexLocker>

#include <mutex>

IEncryption *CSpaceEntry::s_Crypter = nullptr;

namespace {

// The crypter keeps state within one decryption, so every use of it (and its
// creation) runs under this lock; the space model may fill records on the
// GUI thread while a worker reads the space list.
QMutex &crypterLock()
{
    static QMutex lock;
    return lock;
}

std::once_flag &crypterOnce()
{
    static std::once_flag once;
    return once;
}

// The bytes up to the first zero byte, one Latin-1 character each: keys and
// credentials are bytes, never UTF-8 text.
QString latin1UpToZero(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(bytes.constData(), end < 0 ? bytes.size() : end);
}

// Where the host part of an address begins and ends (the end excludes a port).
struct SHostSpan
{
    int begin = 0;
    int end = 0;
    int authorityEnd = 0;
};

// Index of the port's colon within [begin, end), or -1.
int portColon(const QString &text, int begin, int end)
{
    int from = begin;
    if (begin < end && text.at(begin) == QLatin1Char('[')) {
        const int close = text.indexOf(QLatin1Char(']'), begin);
        if (close < 0 || close >= end)
            return -1;
        from = close;
    }
    const int colon = text.indexOf(QLatin1Char(':'), from);
    return (colon >= 0 && colon < end) ? colon : -1;
}

SHostSpan hostSpan(const QString &url)
{
    SHostSpan span;
    int slash = url.indexOf(QLatin1Char('/'));
    const int scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0 && (slash < 0 || scheme < slash)) {
        span.begin = scheme + 3;
        slash = url.indexOf(QLatin1Char('/'), span.begin);
    }
    span.authorityEnd = slash < 0 ? url.size() : slash;
    // Credentials may hold '@' themselves: the host follows the last one.
    const int at = url.lastIndexOf(QLatin1Char('@'), span.authorityEnd - 1);
    if (at >= span.begin)
        span.begin = at + 1;
    const int colon = portColon(url, span.begin, span.authorityEnd);
    span.end = colon < 0 ? span.authorityEnd : colon;
    return span;
}

} // namespace

CSpaceEntry::CSpaceEntry() = default;

CSpaceEntry::~CSpaceEntry() = default;

QString CSpaceEntry::getSpacekey() const
{
    return latin1UpToZero(m_Spacekey);
}

QString CSpaceEntry::getDepotUserName() const
{
    return latin1UpToZero(m_DepotUserName);
}

QString CSpaceEntry::getDepotPassword() const
{
    return latin1UpToZero(m_DepotPassword);
}

void CSpaceEntry::setDepotUserName(QByteArray stored)
{
    decryptInto(stored, m_DepotUserName, "setDepotUserName");
}

void CSpaceEntry::setDepotPassword(QByteArray stored)
{
    decryptInto(stored, m_DepotPassword, "setDepotPassword");
}

IEncryption *CSpaceEntry::sharedCrypter()
{
    QMutexLocker locker(&crypterLock());
    return s_Crypter;
}

void CSpaceEntry::decryptInto(const QByteArray &stored, QByteArray &field, const char *operation)
{
    if (stored.isEmpty())
        return;

    QMutexLocker locker(&crypterLock());
    // Keyed once per process with the local user name of that moment; never
    // with an empty one, which would fix a key no other run can reproduce:
    // until the name is known, every decryption fails and nothing is keyed.
    const QString userName = QV2GlobalData()->getLocalUserName();
    if (userName.isEmpty()) {
        QV_LOG_IN(operation, QtCriticalMsg)
            << "No local user name yet: the depot credentials cannot be read.";
        QV_LOG_IN(operation, QtCriticalMsg) << "Could not decrypt!";
        return;
    }
    std::call_once(crypterOnce(), [&userName]() {
        s_Crypter = new CUserSpecificDataCrypter(userName, QV2GlobalData()->getQuorvexMasterPassPhrase(),
            CEncryptionSettings(
                CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    });

    QByteArray clear;
    if (!s_Crypter->decrypt(stored, clear)) {
        QV_LOG_IN(operation, QtCriticalMsg) << "Could not decrypt!";
        return;
    }
    field = clear;
}

QString CSpaceEntry::schemeForDepotType(unsigned int depotType)
{
    switch (depotType) {
    case 1:
        return QStringLiteral("http");
    case 2:
        return QStringLiteral("qv2");
    case 3:
        return QStringLiteral("dav");
    case 4:
        return QStringLiteral("davs");
    case 5:
        return QStringLiteral("qvp");
    default:
        return QString();
    }
}

QString CSpaceEntry::getCompleteURL() const
{
    // One pass over the pattern: a credential holding "%3" or "%4" must not
    // pull the password or the address into itself.
    return QStringLiteral("%1://%2:%3@%4")
        .arg(schemeForDepotType(m_DepotType), getDepotUserName(), getDepotPassword(), m_URL);
}

QString CSpaceEntry::getCompleteURLMasked() const
{
    return QStringLiteral("%1://%2:%3@%4")
        .arg(schemeForDepotType(m_DepotType), secretMark(!getDepotUserName().isEmpty()),
            secretMark(!getDepotPassword().isEmpty()), m_URL);
}

QString CSpaceEntry::getDepotServerText() const
{
    const QUrl url(QStringLiteral("%1://%2").arg(schemeForDepotType(m_DepotType), m_URL));
    if (url.host().isEmpty())
        return QString();
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

QString CSpaceEntry::secretMark(bool isSet)
{
    return isSet ? QStringLiteral("<set>") : QStringLiteral("<not set>");
}

QString CSpaceEntry::maskURLCredentials(const QString &url)
{
    int begin = 0;
    const int scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        begin = scheme + 3;
    // The last '@' of the whole text: a credential may hold '/' and '@', and
    // hiding a part of the path is better than showing a part of a password.
    const int at = url.lastIndexOf(QLatin1Char('@'));
    if (at < begin)
        return url;
    const QString credentials = url.mid(begin, at - begin);
    const int colon = credentials.indexOf(QLatin1Char(':'));
    QString masked = secretMark(!(colon < 0 ? credentials : credentials.left(colon)).isEmpty());
    if (colon >= 0)
        masked += QLatin1Char(':') + secretMark(colon + 1 < credentials.size());
    return url.left(begin) + masked + url.mid(at);
}

QString CSpaceEntry::replaceURLHost(const QString &url, const QString &newHost)
{
    const SHostSpan span = hostSpan(url);
    // A new host that brings its own port replaces the old port as well.
    const bool newHasPort = portColon(newHost, 0, newHost.size()) >= 0;
    const int end = newHasPort ? span.authorityEnd : span.end;
    return url.left(span.begin) + newHost + url.mid(end);
}

QString CSpaceEntry::toString() const
{
    const QString sep = QStringLiteral("\n\t");
    QString text = QStringLiteral("\n\t\n\t ID: ") + QString::number(m_SpaceID);
    auto add = [&text, &sep](
                   const char *label, const QString &value) { text += sep + QLatin1String(label) + value; };
    add("LocalUser: ", QString::number(m_LocalUser));
    add("SpaceOwner: ", QString::number(m_SpaceOwner));
    add("PollInterval: ", QString::number(m_PollInterval));
    add("Priority: ", QString::number(m_Priority));
    add("SpaceVersion: ", QString::number(m_SpaceVersion));
    add("LastSuccess: ", QString::number(static_cast<unsigned int>(m_LastSuccess)));
    add("LastFailure: ", QString::number(static_cast<unsigned int>(m_LastFailure)));
    add("TransferEnabled: ", QString::number(getTransferEnabled()));
    add("DownloadContent: ", QString::number(getDownloadContent()));
    add("SyncState: ", QString::number(getSyncStatus()));
    add("SpaceStatus: ", QString::number(m_SpaceStatus));
    add("SpaceError: ", QString::number(m_SpaceError));
    add("Deleted: ", QString::number(getDeleted()));
    add("VersionCount: ", QString::number(m_VersionCount));
    add("DepotType: ", QString::number(m_DepotType));
    add("RestoreID: ", QString::number(m_RestoreID));
    add("SpaceType: ", m_SpaceType);
    add("SpacePassword: ", secretMark(!m_SpacePassword.isEmpty()));
    add("GlobalSpaceID: ", m_GlobalSpaceID);
    add("GlobalDepotID: ", m_DepotGlobalID);
    // The stored address carries no credentials; should one ever hold them,
    // the log shows only whether they are set.
    add("URL: ", maskURLCredentials(m_URL));
    add("SpaceName: ", m_SpaceName);
    add("OriginalName: ", m_OrignalName);
    add("LocalName: ", m_LocalName);
    add("SpaceRoot: ", m_SpaceRoot);
    add("Spacekey: ", secretMark(!m_Spacekey.isEmpty()));
    // The depot user name is a credential too: only whether it is set.
    add("DepotUserName: ", secretMark(!getDepotUserName().isEmpty()));
    add("DepotPassword: ", secretMark(!m_DepotPassword.isEmpty()));
    text += sep;
    return text;
}
