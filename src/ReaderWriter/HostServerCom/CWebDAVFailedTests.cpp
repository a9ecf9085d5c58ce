#include "CWebDAVFailedTests.h"

#include "CWebDAVUserSettingsFile.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>

const char *const CWebDAVFailedTests::cTestRevision = "given-folder-1";

namespace {

const int cDigestIterations = 20000;
const int cSaltBytes = 16;

} // namespace

CWebDAVFailedTests::CWebDAVFailedTests(const QString &userSettingsPath)
    : m_Path(QFileInfo(userSettingsPath).absolutePath() + QStringLiteral("/WebDAVFailedTests.ini"))
{
}

QString CWebDAVFailedTests::groupOf(const QUrl &testUrl)
{
    const QString server
        = testUrl.scheme().toLower() + QStringLiteral("://") + CWebDAVUserSettingsFile::hostKey(testUrl);
    return QString::fromLatin1(
        QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QByteArray CWebDAVFailedTests::settingsDigest(const QUrl &testUrl, const QByteArray &salt)
{
    // Every part is length-prefixed: no two settings give the same text.
    QByteArray material;
    for (const QString &part : {QString::fromLatin1(cTestRevision), testUrl.scheme().toLower(),
             CWebDAVUserSettingsFile::hostKey(testUrl), testUrl.path(), testUrl.userName(),
             testUrl.password()}) {
        const QByteArray bytes = part.toUtf8();
        material += QByteArray::number(bytes.size()) + ':' + bytes;
    }
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, material, salt, cDigestIterations, 32);
}

bool CWebDAVFailedTests::failedBefore(const QUrl &testUrl, const QDateTime &now) const
{
    if (!QFileInfo::exists(m_Path))
        return false;
    QSettings record(m_Path, QSettings::IniFormat);
    record.beginGroup(groupOf(testUrl));
    const QByteArray salt = QByteArray::fromBase64(record.value(QStringLiteral("salt")).toByteArray());
    const QByteArray digest = QByteArray::fromBase64(record.value(QStringLiteral("settings")).toByteArray());
    const QDateTime when
        = QDateTime::fromString(record.value(QStringLiteral("when")).toString(), Qt::ISODate);
    record.endGroup();
    if (salt.size() != cSaltBytes || digest.isEmpty() || !when.isValid())
        return false;
    // A time ahead of now (a clock set back) counts as expired.
    const qint64 age = when.secsTo(now);
    if (age < 0 || age > cRetestAfterSecs)
        return false;
    return settingsDigest(testUrl, salt) == digest;
}

void CWebDAVFailedTests::recordFailure(const QUrl &testUrl, const QDateTime &now)
{
    QByteArray salt(cSaltBytes, '\0');
    for (char &c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    {
        QSettings record(m_Path, QSettings::IniFormat);
        record.beginGroup(groupOf(testUrl));
        record.setValue(QStringLiteral("server"),
            testUrl.scheme().toLower() + QStringLiteral("://") + CWebDAVUserSettingsFile::hostKey(testUrl));
        record.setValue(QStringLiteral("salt"), salt.toBase64());
        record.setValue(QStringLiteral("settings"), settingsDigest(testUrl, salt).toBase64());
        record.setValue(QStringLiteral("when"), now.toUTC().toString(Qt::ISODate));
        record.endGroup();
        record.sync();
        if (record.status() != QSettings::NoError)
            QV_LOG_WARNING << "the failed WebDAV test could not be recorded:" << m_Path;
    }
    QFile::setPermissions(m_Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void CWebDAVFailedTests::forget(const QUrl &testUrl)
{
    if (!QFileInfo::exists(m_Path))
        return;
    QSettings record(m_Path, QSettings::IniFormat);
    record.remove(groupOf(testUrl));
    record.sync();
}
