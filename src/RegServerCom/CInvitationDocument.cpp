#include "CInvitationDocument.h"

#include "IniFile/CXMLReader.h"

#include <QRegularExpression>

namespace {

const char cInvitationBegin[] = "-----BEGIN INVITATION DOCUMENT-----";
const char cInvitationEnd[] = "-----END INVITATION DOCUMENT-----";
// The line separator of the document: four characters, not a line break.
const char cInvitationLineEnd[] = "\\r\\n";

} // namespace

QString CInvitationDocument::armour(const QByteArray &xml)
{
    const QString lineEnd = QString::fromLatin1(cInvitationLineEnd);
    return QString::fromLatin1(cInvitationBegin) + lineEnd + QStringLiteral("Version: 1.0") + lineEnd
        + lineEnd + QString::fromLatin1(xml.toHex()) + lineEnd + QString::fromLatin1(cInvitationEnd)
        + lineEnd;
}

bool CInvitationDocument::hexDigits(const QString &armoured, QString &hex)
{
    if (armoured.size() > cMaxTextSize)
        return false;
    // Anchored with \z, not $: a $ would still match before a final line feed.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:-----BEGIN INVITATION DOCUMENT-----)(?:\\\\r\\\\n)(?:Version: "
                       "(\\d)\\.(\\d))(?:\\\\r\\\\n\\\\r\\\\n)"
                       "([0-9a-fA-F]*)(?:\\\\r\\\\n)(?:-----END INVITATION DOCUMENT-----)(?:\\\\r\\\\n)\\z"));
    const QRegularExpressionMatch match = pattern.match(armoured);
    if (!match.hasMatch())
        return false;
    hex = match.captured(3);
    return hex.size() % 2 == 0;
}

bool CInvitationDocument::extract(const QString &armoured, QString &stored)
{
    QString hex;
    if (!hexDigits(armoured, hex))
        return false;
    QString xml = QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
    xml.remove(QStringLiteral("<?xml version=\"1.0\"?>"));
    stored = QStringLiteral(
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><document distributor=\"Zek\" version=\"1.0\">")
        + xml + QStringLiteral("</document>");
    return true;
}

bool CInvitationDocument::load(const QString &stored)
{
    CXMLReader reader;
    m_Loaded = stored.size() <= 2 * cMaxTextSize && reader.loadInXMLByString(stored);
    m_Stored = m_Loaded ? stored : QString();
    return m_Loaded;
}

QString CInvitationDocument::value(const QString &tag) const
{
    if (!m_Loaded)
        return QString();
    CXMLReader reader;
    if (!reader.loadInXMLByString(m_Stored))
        return QString();
    return reader.getValue(tag);
}

int CInvitationDocument::command() const
{
    bool ok = false;
    const int value = this->value(QStringLiteral("Command")).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}
