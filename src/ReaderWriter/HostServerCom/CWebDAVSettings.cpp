/*
 * Keeps what WebDAV hosts are expected to answer and fills that knowledge from a host-settings
 * document. mergeDocument walks the HOST, PROTOCOL and REQUEST elements and passes what it finds
 * to the setters of the host's CWebDAVSettings; the lookups read it back by protocol, or by
 * keyword and protocol. The first value wins throughout: the flag setters leave a stored value
 * alone and findConfiguration stops at the first match, so the order in which documents are merged
 * decides which one counts. Merging works on copies, which replace the caller's tables only at the
 * end.
 */
#include "CWebDAVSettings.h"

#include "threading/LogMessageTemplate.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>

// ---- CHostConfiguration ----------------------------------------------------------

CHostConfiguration::CHostConfiguration() = default;

CHostConfiguration::CHostConfiguration(
    const QString &protocol, const QList<quint16> &success, const QList<quint16> &fail)
    : m_Protocol(protocol)
    , m_Success(success)
    , m_Fail(fail)
{
}

CHostConfiguration::CHostConfiguration(const CHostConfiguration &other) = default;
CHostConfiguration &CHostConfiguration::operator=(const CHostConfiguration &other) = default;
CHostConfiguration::~CHostConfiguration() = default;

// ---- CWebDAVSettings -------------------------------------------------------------

CWebDAVSettings::CWebDAVSettings() = default;
CWebDAVSettings::CWebDAVSettings(const CWebDAVSettings &other) = default;
CWebDAVSettings &CWebDAVSettings::operator=(const CWebDAVSettings &other) = default;
CWebDAVSettings::~CWebDAVSettings() = default;

void CWebDAVSettings::setProgress(const QString &protocol, bool enabled)
{
    // The test is for the key, not its value, so a stored false blocks a later true as well: after
    // setProgress("https", false) and setProgress("https", true), isProgressEnabled("https") is
    // still false.
    if (!m_Progress.contains(protocol))
        m_Progress.insert(protocol, enabled);
}

void CWebDAVSettings::setUploadOverwrite(const QString &protocol, bool enabled)
{
    if (!m_UploadOverwrite.contains(protocol))
        m_UploadOverwrite.insert(protocol, enabled);
}

void CWebDAVSettings::setVerificationWithHead(const QString &protocol, bool enabled)
{
    if (!m_VerificationWithHead.contains(protocol))
        m_VerificationWithHead.insert(protocol, enabled);
}

void CWebDAVSettings::setRequest(const QString &keyword, const CHostConfiguration &configuration)
{
    // The index operator creates the list when a keyword is first used. A second configuration for
    // the same protocol stays behind the first, where findConfiguration does not reach it.
    m_Requests[keyword].append(configuration);
}

CWebDAVSettings::ELockModel CWebDAVSettings::lockModelFromText(const QString &text)
{
    // The comparison is exact: "locknull", or a text with blanks around it, gives
    // eLockModelUnknown and not an error.
    if (text == QLatin1String("LOCKNULL"))
        return eLockNull;
    if (text == QLatin1String("CREATES"))
        return eLockCreates;
    if (text == QLatin1String("NONE"))
        return eNoLocks;
    return eLockModelUnknown;
}

QString CWebDAVSettings::lockModelText(ELockModel model)
{
    // eLockModelUnknown and values outside the enum leave the switch and get a null string; the
    // other three turn back into the same value through lockModelFromText.
    switch (model) {
    case eLockNull:
        return QStringLiteral("LOCKNULL");
    case eLockCreates:
        return QStringLiteral("CREATES");
    case eNoLocks:
        return QStringLiteral("NONE");
    case eLockModelUnknown:
        break;
    }
    return QString();
}

void CWebDAVSettings::setLockModel(const QString &protocol, ELockModel model)
{
    // An explicit eLockModelUnknown counts as stored too and keeps its place against a later
    // model.
    if (!m_LockModel.contains(protocol))
        m_LockModel.insert(protocol, model);
}

CWebDAVSettings::ELockModel CWebDAVSettings::lockModel(const QString &protocol) const
{
    return m_LockModel.value(protocol, eLockModelUnknown);
}

bool CWebDAVSettings::isProgressEnabled(const QString &protocol) const
{
    return m_Progress.value(protocol, true);
}

bool CWebDAVSettings::isUploadOverwriteEnabled(const QString &protocol) const
{
    return m_UploadOverwrite.value(protocol, false);
}

bool CWebDAVSettings::verificationWithHead(const QString &protocol) const
{
    return m_VerificationWithHead.value(protocol, false);
}

// The result points into m_Requests and holds only while that table is not changed. The two result
// getters use it at once and hand out copies of the lists.
const CHostConfiguration *CWebDAVSettings::findConfiguration(
    const QString &keyword, const QString &protocol) const
{
    const auto requests = m_Requests.constFind(keyword);
    if (requests == m_Requests.constEnd())
        return nullptr;
    for (const CHostConfiguration &configuration : *requests) {
        if (configuration.getProtocol() == protocol)
            return &configuration;
    }
    return nullptr;
}

QList<quint16> CWebDAVSettings::getSuccessResult(const QString &keyword, const QString &protocol) const
{
    const CHostConfiguration *configuration = findConfiguration(keyword, protocol);
    // An empty list can also mean that the configuration is there but names no success code.
    return configuration ? configuration->getSuccess() : QList<quint16>();
}

QList<quint16> CWebDAVSettings::getFailResult(const QString &keyword, const QString &protocol) const
{
    const CHostConfiguration *configuration = findConfiguration(keyword, protocol);
    return configuration ? configuration->getFail() : QList<quint16>();
}

bool CWebDAVSettings::containsHostAndProtocol(const QString &protocol) const
{
    // Only the requests are searched: a protocol that has flags but no setRequest call is not
    // known here.
    for (const QList<CHostConfiguration> &configurations : m_Requests) {
        for (const CHostConfiguration &configuration : configurations) {
            if (configuration.getProtocol() == protocol)
                return true;
        }
    }
    return false;
}

// ---- reading a host-settings document --------------------------------------------

namespace WebDAVHostTable {

const char *const cSpecialHosts[2] = {"webdav.provider-one.example", "dav.provider-two.example"};
const char *const cRangedWritesElement = "RANGEDWRITES";

QString rangeKey(const QString &host, const QString &protocol)
{
    // A port is part of the key only where the host text carries it, so one host with and without
    // a port has two entries.
    return protocol + QStringLiteral("://") + host;
}

QString specialHostCheck(const QString &host)
{
    // The name may stand at any place in the host, not just at its end; the first match in array
    // order is returned.
    for (const char *special : cSpecialHosts) {
        const QString name = QLatin1String(special);
        if (host.contains(name, Qt::CaseSensitive))
            return name;
    }
    return host;
}

namespace {

// A flag element of a PROTOCOL: absent gives the default, one gives true only
// for the exact text "TRUE", more than one is a count error.
bool readHostFlag(const QDomElement &protocol, const char *tag, bool absent, const char *error, bool &value)
{
    // elementsByTagName searches all levels below the PROTOCOL, so a flag nested deeper, in a
    // REQUEST say, counts as well and can cause the count error.
    const QDomNodeList flags = protocol.elementsByTagName(QLatin1String(tag));
    if (flags.count() > 1) {
        QV_LOG_WARNING << error;
        return false;
    }
    // An element that is present but empty, or says "true", gives false even where the default for
    // an absent one is true, as with PROGRESSENABLED.
    value = flags.isEmpty() ? absent : (flags.at(0).toElement().text() == QLatin1String("TRUE"));
    return true;
}

// The status codes of one kind: a text that is no number gives 0, larger
// numbers keep their low 16 bits.
QList<quint16> readHostCodes(const QDomElement &request, const char *tag)
{
    QList<quint16> codes;
    const QDomNodeList elements = request.elementsByTagName(QLatin1String(tag));
    for (int i = 0; i < elements.count(); ++i) {
        bool ok = false;
        const uint code = elements.at(i).toElement().text().toUInt(&ok);
        // A bad text still takes its place in the list, which therefore has one code per element:
        // "200", "abc" and "65736" become 200, 0 and 200 (65736 - 65536).
        codes.append(ok ? quint16(code) : quint16(0));
    }
    return codes;
}

} // namespace

bool mergeDocument(const QDomDocument &document, TWebDAVHostTable &table, TWebDAVRangeTable *ranges)
{
    const QDomNodeList results = document.elementsByTagName(QStringLiteral("EXPECTEDRESULTS"));
    if (results.isEmpty()) {
        QV_LOG_WARNING << "Empty Settings!";
        return false;
    }
    if (results.count() > 1) {
        QV_LOG_WARNING << "Wrong Settings, more than one WebDAV-Config for expected Results!";
        return false;
    }

    // Filled on copies: a file with an error changes nothing.
    TWebDAVHostTable merged = table;
    // Starting from the caller's entries lets the contains test below see them. Without ranges a
    // scratch table is filled and dropped, and a repeated RANGEDWRITES still refuses the document.
    TWebDAVRangeTable mergedRanges = ranges ? *ranges : TWebDAVRangeTable();
    const QDomNodeList hosts = results.at(0).toElement().elementsByTagName(QStringLiteral("HOST"));
    for (int h = 0; h < hosts.count(); ++h) {
        const QDomElement host = hosts.at(h).toElement();
        const QDomNodeList urls = host.elementsByTagName(QStringLiteral("URL"));
        // A HOST without a URL is refused too, since the URL text is the key in both tables.
        if (urls.count() != 1) {
            QV_LOG_WARNING << "Wrong Settings, more than one URL!";
            return false;
        }
        const QString hostName = urls.at(0).toElement().text();

        const QDomNodeList protocols = host.elementsByTagName(QStringLiteral("PROTOCOL"));
        for (int p = 0; p < protocols.count(); ++p) {
            const QDomElement protocol = protocols.at(p).toElement();
            const QString protocolName = protocol.attribute(QStringLiteral("name"));
            bool progress = true;
            bool uploadOverwrite = false;
            bool verificationWithHead = false;
            if (!readHostFlag(protocol, "PROGRESSENABLED", true,
                    "Wrong Settings, more than one PROGRESSENABLED!", progress)
                || !readHostFlag(protocol, "UPLOADOVERWRITEENABLED", false,
                    "Wrong Settings, more than one UPLOADOVERWRITEENABLED!", uploadOverwrite)
                || !readHostFlag(protocol, "VERIFICATIONWITHHEAD", false,
                    "Wrong Settings, more than one VERIFICATIONWITHHEAD!", verificationWithHead))
                return false;
            const QDomNodeList lockModels = protocol.elementsByTagName(QStringLiteral("LOCKMODEL"));
            if (lockModels.count() > 1) {
                QV_LOG_WARNING << "Wrong Settings, more than one LOCKMODEL!";
                return false;
            }
            // A text that lockModelFromText does not know is no reason to refuse the document;
            // only a repeated element is.
            const CWebDAVSettings::ELockModel lockModel = lockModels.isEmpty()
                ? CWebDAVSettings::eLockModelUnknown
                : CWebDAVSettings::lockModelFromText(lockModels.at(0).toElement().text());
            const QDomNodeList rangedWrites = protocol.elementsByTagName(QLatin1String(cRangedWritesElement));
            if (rangedWrites.count() > 1) {
                QV_LOG_WARNING << "Wrong Settings, more than one RANGEDWRITES!";
                return false;
            }
            // This happens before the requests are read, so a PROTOCOL without a REQUEST still
            // adds to the range table while it leaves nothing in the host table.
            const QString rangeEntry = rangeKey(hostName, protocolName);
            if (!rangedWrites.isEmpty() && !mergedRanges.contains(rangeEntry))
                mergedRanges.insert(
                    rangeEntry, rangedWrites.at(0).toElement().text() == QLatin1String("TRUE"));

            const QDomNodeList requests = protocol.elementsByTagName(QStringLiteral("REQUEST"));
            for (int r = 0; r < requests.count(); ++r) {
                const QDomElement request = requests.at(r).toElement();
                const QDomNodeList keywords = request.elementsByTagName(QStringLiteral("KEYWORD"));
                if (keywords.count() != 1) {
                    QV_LOG_WARNING << "Wrong Settings, more than one KEYWORD!";
                    return false;
                }
                const CHostConfiguration configuration(protocolName, readHostCodes(request, "RESULTSUCCESS"),
                    readHostCodes(request, "RESULTFAIL"));
                // The host's entry is created here, by its first REQUEST. With a PUT and a HEAD
                // request under one PROTOCOL, the flags are stored at PUT, the same calls at HEAD
                // change nothing, and each keyword gets its own configuration.
                CWebDAVSettings &settings = merged[hostName];
                settings.setProgress(protocolName, progress);
                settings.setUploadOverwrite(protocolName, uploadOverwrite);
                settings.setVerificationWithHead(protocolName, verificationWithHead);
                settings.setLockModel(protocolName, lockModel);
                settings.setRequest(keywords.at(0).toElement().text(), configuration);
            }
        }
    }
    // No check follows from here on, so a refused document has touched neither table.
    table = merged;
    if (ranges)
        *ranges = mergedRanges;
    return true;
}

} // namespace WebDAVHostTable
