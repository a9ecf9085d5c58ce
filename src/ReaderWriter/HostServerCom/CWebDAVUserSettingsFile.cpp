/*
 * Keeps the user's WebDAV host settings in one XML file and changes it only by writing it anew as
 * a whole. store and storeRangedWrites check their input and hand an edit function to rewrite,
 * which takes the locks, reads the file through readExisting and settingsHostsOf, applies the edit
 * to the list of HOST elements and replaces the file. readHosts uses the same reading path without
 * the locks. An entry counts only when WebDAVHostTable::mergeDocument accepts it, so one bad entry
 * does not cost the others. A damaged file is copied aside before it is replaced.
 */
#include "CWebDAVUserSettingsFile.h"

#include "CWebDAVSettings.h"
#include "IniFile/CGlobalData.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace {

const char *const cSettingsRoot = "EXPECTEDRESULTS";
const char *const cSettingsHost = "HOST";

// Writers of this process wait for one another here; other processes through the lock file.
QMutex settingsFileMutex;

// Owner only, for the settings file as well as for the copy of a damaged one.
const QFileDevice::Permissions cSettingsFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Whether the reader accepts a HOST element on its own.
bool settingsHostAccepted(const QDomElement &host)
{
    // mergeDocument refuses a whole document for one wrong entry, so the HOST is tried alone under
    // a root of its own. importNode makes a deep copy, which leaves the caller's element where it
    // was; the scratch table is thrown away.
    QDomDocument document;
    QDomElement root = document.createElement(QString::fromLatin1(cSettingsRoot));
    document.appendChild(root);
    root.appendChild(document.importNode(host, true));
    TWebDAVHostTable scratch;
    return WebDAVHostTable::mergeDocument(document, scratch);
}

QString settingsUrlText(const QDomElement &host)
{
    // For a HOST that passed settingsHostAccepted there is exactly one URL; without one, item(0)
    // is a null node and the text is empty.
    return host.elementsByTagName(QStringLiteral("URL")).item(0).toElement().text();
}

QSet<QString> settingsProtocols(const QDomElement &host)
{
    QSet<QString> names;
    const QDomNodeList protocols = host.elementsByTagName(QStringLiteral("PROTOCOL"));
    for (int i = 0; i < protocols.count(); ++i)
        names.insert(protocols.item(i).toElement().attribute(QStringLiteral("name")));
    return names;
}

// One whole HOST element as XML into an element of a document of its own.
bool settingsHostFromXml(const QByteArray &xml, QDomElement &host)
{
    // The document reader recurses once per level: an entry nested too deep is refused.
    QDomDocument document;
    // The bounds are checked before the parser sees the bytes. The false turns namespace
    // processing off, so tagName gives names as they are written.
    if (!CXmlBounds::check(xml, TXmlLimits::document(), nullptr) || !document.setContent(xml, false))
        return false;
    host = document.documentElement();
    return host.tagName() == QLatin1String(cSettingsHost);
}

// The accepted HOST elements below the root, in file order. A document that
// cannot be read to its end, carries a document type, has no or several roots,
// or holds a HOST the reader refuses is not complete; every HOST read whole
// before the damage is still taken.
QList<QDomElement> settingsHostsOf(const QByteArray &bytes, bool &complete)
{
    complete = true;
    QList<QDomElement> hosts;
    QByteArray rest = bytes;
    // A file of nothing but blanks and closing root tags counts as empty and complete, not as
    // damaged. Only this copy is changed; the parser below reads the full bytes.
    rest.replace("</EXPECTEDRESULTS>", "");
    if (rest.trimmed().isEmpty())
        return hosts;
    // The streaming pass below is bounded in all but depth, which costs it nothing; each entry's
    // own document is bounded in depth too.
    TXmlLimits limits = TXmlLimits::document();
    // With the depth limit left in place here, one entry nested too deep would cost the whole
    // file; this way settingsHostFromXml refuses just that entry.
    limits.maxDepth = INT_MAX;
    QString reason;
    if (!CXmlBounds::check(bytes, limits, &reason)) {
        QV_LOG_WARNING << "WebDAV host settings not read:" << reason;
        complete = false;
        return hosts;
    }

    QXmlStreamReader reader(bytes);
    // depth counts the open elements; rootDepth and hostDepth hold the level where the root and
    // the captured HOST began, and rootDepth 0 means that no root is open. With root, HOST and URL
    // at levels 1, 2 and 3, the capture ends at the end tag met at depth 2, so a HOST nested in
    // another stays part of the outer one.
    int roots = 0;
    int depth = 0;
    int rootDepth = 0;
    int hostDepth = 0;
    QByteArray captured;
    std::unique_ptr<QXmlStreamWriter> capture;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Entities are never expanded; what follows is not read.
            QV_LOG_WARNING << "WebDAV host settings with a document type: read up to it";
            complete = false;
            break;
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (!capture && reader.name() == QLatin1String(cSettingsRoot)) {
                ++roots;
                // A root inside a root keeps the outer level, but it raises roots and so makes the
                // result incomplete.
                if (rootDepth == 0)
                    rootDepth = depth;
            } else if (!capture && rootDepth > 0 && reader.name() == QLatin1String(cSettingsHost)) {
                captured.clear();
                capture.reset(new QXmlStreamWriter(&captured));
                hostDepth = depth;
            }
        }
        // This stands between the start and the end handling so that the HOST's own start and end
        // tags are both copied; otherwise the captured text would not be a whole element.
        if (capture)
            capture->writeCurrentToken(reader);
        if (token == QXmlStreamReader::EndElement) {
            if (capture && depth == hostDepth) {
                capture.reset();
                QDomElement host;
                if (settingsHostFromXml(captured, host) && settingsHostAccepted(host)) {
                    hosts << host;
                } else {
                    QV_LOG_WARNING << "WebDAV host settings: an entry the reader refuses is left out";
                    complete = false;
                }
            } else if (!capture && depth == rootDepth && reader.name() == QLatin1String(cSettingsRoot)) {
                rootDepth = 0;
            }
            // Lowered only after the tests above, which need the level of the element that is
            // closing.
            --depth;
        }
    }
    // An entry cut off by the damage never met its end tag, so it is not in the list.
    if (reader.hasError()) {
        QV_LOG_WARNING << "WebDAV host settings damaged at line" << reader.lineNumber() << ":"
                       << reader.errorString().left(200);
        complete = false;
    }
    // Well-formed XML without the expected root is incomplete too.
    if (roots != 1)
        complete = false;
    return hosts;
}

// Sets the RANGEDWRITES text of a PROTOCOL, adding the element when it has none.
void settingsSetRangedWrites(QDomElement &protocol, const QString &text)
{
    const QString tag = QString::fromLatin1(WebDAVHostTable::cRangedWritesElement);
    QDomElement element = protocol.firstChildElement(tag);
    if (element.isNull()) {
        element = protocol.ownerDocument().createElement(tag);
        protocol.appendChild(element);
    }
    // All old children go first: a text merely appended would give "TRUEFALSE", which
    // mergeDocument reads as false.
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    element.appendChild(protocol.ownerDocument().createTextNode(text));
}

// What an old PROTOCOL entry knew of ranged writes goes over to the new entry of that protocol
// (a compatibility test result), unless the new one says it itself.
void settingsTakeOverRangedWrites(const QDomElement &old, const QDomElement &host, const QString &name)
{
    const QString tag = QString::fromLatin1(WebDAVHostTable::cRangedWritesElement);
    const QDomElement known = old.firstChildElement(tag);
    if (known.isNull())
        return;
    // host is const, but a QDomElement is a handle to shared nodes, so the change shows in the
    // entry the caller is about to add.
    const QDomNodeList protocols = host.elementsByTagName(QStringLiteral("PROTOCOL"));
    for (int p = 0; p < protocols.count(); ++p) {
        QDomElement protocol = protocols.item(p).toElement();
        if (protocol.attribute(QStringLiteral("name")) == name && protocol.firstChildElement(tag).isNull())
            settingsSetRangedWrites(protocol, known.text());
    }
}

void settingsWriteElement(QXmlStreamWriter &writer, const QDomElement &element)
{
    writer.writeStartElement(element.tagName());
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        writer.writeAttribute(attribute.name(), attribute.value());
    }
    // Blank text beside child elements is only indentation and is dropped, because the
    // auto-formatting writer makes its own. In an element without child elements blank text is
    // content and stays. Comments and processing instructions are not written back.
    bool hasElements = false;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        hasElements = hasElements || child.isElement();
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            settingsWriteElement(writer, child.toElement());
        else if ((child.isText() || child.isCDATASection())
            && !(hasElements && child.nodeValue().trimmed().isEmpty()))
            writer.writeCharacters(child.nodeValue());
    }
    writer.writeEndElement();
}

} // namespace

CWebDAVUserSettingsFile::CWebDAVUserSettingsFile(const QString &path)
    : m_Path(path)
{
}

QString CWebDAVUserSettingsFile::hostKey(const QUrl &url)
{
    const QString host = url.host().toLower();
    // Any scheme but https is taken to have port 80. An https URL for the host "Depot" gives
    // "depot" with port 443 or none, and "depot:8443" with port 8443.
    const int defaultPort = url.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    const int port = url.port(defaultPort);
    if (port == defaultPort)
        return host;
    // QUrl::host gives an IPv6 host without brackets; they are put back so that its colons stay
    // apart from the one before the port.
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1:%2").arg(shown).arg(port);
}

bool CWebDAVUserSettingsFile::prepareFolder() const
{
    const QString folder = QFileInfo(m_Path).absolutePath();
    // A folder that is already there keeps its permissions; only one created here is narrowed to
    // the owner.
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder)) {
        QV_LOG_WARNING << "cannot create the folder of the WebDAV host settings:" << folder;
        return false;
    }
    // The user's data folder is private to the user.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// False means that an existing file could not be opened. A missing file gives true with present
// false. A file above the size limit gives true with empty bytes, which the callers detect by
// looking at the file size.
bool CWebDAVUserSettingsFile::readExisting(QByteArray &bytes, bool &present) const
{
    bytes.clear();
    present = QFileInfo::exists(m_Path);
    if (!present)
        return true;
    QFile file(m_Path);
    if (!file.open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "cannot read the WebDAV host settings:" << file.errorString();
        return false;
    }
    if (file.size() > cMaxFileSize) {
        QV_LOG_WARNING << "WebDAV host settings larger than" << cMaxFileSize << "bytes: not read";
        return true;
    }
    bytes = file.read(cMaxFileSize);
    file.close();
    QByteArray rest = bytes;
    rest.replace("</EXPECTEDRESULTS>", "");
    if (!CEncryptedXMLReader::isEncryptedData(bytes) || rest.trimmed().isEmpty())
        return true;
    // The reader takes encrypted files too: their entries are kept, written plain.
    CGlobalData *data = QV2GlobalData();
    CStaticDataCrypter crypter(data->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    CEncryptedXMLReader reader;
    QDomDocument document;
    // bytes is replaced only when both steps succeed; otherwise the raw content goes on to
    // settingsHostsOf, which judges it.
    if (reader.readFileEncrypted(m_Path, &crypter) && reader.getDocument(document))
        bytes = document.toByteArray();
    else
        QV_LOG_WARNING << "WebDAV host settings neither plain nor decryptable: read as they are";
    return true;
}

QList<QDomElement> CWebDAVUserSettingsFile::readHosts(bool *complete) const
{
    QByteArray bytes;
    bool present = false;
    bool whole = readExisting(bytes, present);
    QList<QDomElement> hosts;
    // A missing file is no damage: the list stays empty and whole stays true.
    if (whole && present) {
        hosts = settingsHostsOf(bytes, whole);
        // settingsHostsOf calls empty bytes complete, so a file that was too large to be read has
        // to be caught here.
        whole = whole && !(bytes.isEmpty() && QFileInfo(m_Path).size() > 0);
    }
    if (complete)
        *complete = whole;
    return hosts;
}

bool CWebDAVUserSettingsFile::store(const QList<QByteArray> &hostElements)
{
    QList<QDomElement> added;
    // A refused element is left out and the others are still stored; the return value tells only
    // how rewrite went.
    for (const QByteArray &xml : hostElements) {
        QDomElement host;
        if (!settingsHostFromXml(xml, host) || !settingsHostAccepted(host)) {
            qvPrintAssert("host", __FILE__, __LINE__);
            continue;
        }
        added << host;
    }
    return rewrite([&added](QList<QDomElement> &kept) {
        // A new result for a host key and protocol replaces the old one: the reader
        // answers from the first entry it meets.
        for (const QDomElement &host : qAsConst(added)) {
            const QString key = settingsUrlText(host);
            const QSet<QString> protocols = settingsProtocols(host);
            // Both loops run backwards because a removal shifts what lies behind it. When the new
            // entry has only https, an old one with http and https keeps its http part, while an
            // old one with https alone is removed as a whole.
            for (int i = kept.size() - 1; i >= 0; --i) {
                QDomElement &old = kept[i];
                if (settingsUrlText(old) != key)
                    continue;
                const QDomNodeList oldProtocols = old.elementsByTagName(QStringLiteral("PROTOCOL"));
                for (int p = oldProtocols.count() - 1; p >= 0; --p) {
                    QDomElement protocol = oldProtocols.item(p).toElement();
                    const QString name = protocol.attribute(QStringLiteral("name"));
                    if (!protocols.contains(name))
                        continue;
                    settingsTakeOverRangedWrites(protocol, host, name);
                    protocol.parentNode().removeChild(protocol);
                }
                if (old.elementsByTagName(QStringLiteral("PROTOCOL")).isEmpty())
                    kept.removeAt(i);
            }
        }
        // Appended only after the loop, so that new entries are compared with old ones and not
        // with each other.
        kept << added;
    });
}

bool CWebDAVUserSettingsFile::storeRangedWrites(
    const QString &hostKey, const QString &protocol, bool writesRanges)
{
    // The key is compared as text with the URL of the entries, so it has to have the form that
    // hostKey gives.
    if (hostKey.isEmpty() || (protocol != QLatin1String("http") && protocol != QLatin1String("https"))) {
        qvPrintAssert("server", __FILE__, __LINE__);
        return false;
    }
    const QString text = writesRanges ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return rewrite([&](QList<QDomElement> &hosts) {
        // The search goes on after a match, so duplicate entries for the server all get the same
        // text.
        bool found = false;
        for (QDomElement &host : hosts) {
            if (settingsUrlText(host) != hostKey)
                continue;
            const QDomNodeList protocols = host.elementsByTagName(QStringLiteral("PROTOCOL"));
            for (int p = 0; p < protocols.count(); ++p) {
                QDomElement entry = protocols.item(p).toElement();
                if (entry.attribute(QStringLiteral("name")) != protocol)
                    continue;
                settingsSetRangedWrites(entry, text);
                found = true;
            }
        }
        if (found)
            return;
        // The new entry has no REQUEST, so mergeDocument takes only the range value from it. A
        // later store for the same key and protocol replaces it and carries the value over.
        QDomDocument document;
        QDomElement host = document.createElement(QString::fromLatin1(cSettingsHost));
        document.appendChild(host);
        QDomElement url = document.createElement(QStringLiteral("URL"));
        url.appendChild(document.createTextNode(hostKey));
        host.appendChild(url);
        QDomElement entry = document.createElement(QStringLiteral("PROTOCOL"));
        entry.setAttribute(QStringLiteral("name"), protocol);
        host.appendChild(entry);
        settingsSetRangedWrites(entry, text);
        hosts << host;
    });
}

bool CWebDAVUserSettingsFile::rewrite(const std::function<void(QList<QDomElement> &hosts)> &edit)
{
    // Threads queue at the mutex first and so do not use up the lock file's timeout against one
    // another. Both locks are held from reading to writing; otherwise two writers could start from
    // the same old file and one change would be lost.
    QMutexLocker inProcess(&settingsFileMutex);
    // The lock file lies beside the settings file, so the folder has to exist before it.
    if (!prepareFolder())
        return false;
    QLockFile lock(m_Path + QStringLiteral(".lock"));
    if (!lock.tryLock(cLockTimeoutMs)) {
        QV_LOG_WARNING << "WebDAV host settings are locked by another writer; not written:"
                       << int(lock.error());
        return false;
    }

    QByteArray bytes;
    bool present = false;
    // Going on after a failed read would replace entries that were never seen.
    if (!readExisting(bytes, present))
        return false;
    bool complete = true;
    QList<QDomElement> kept = settingsHostsOf(bytes, complete);
    if (present && bytes.isEmpty() && QFileInfo(m_Path).size() > 0)
        complete = false;

    if (present && !complete) {
        const QString copy = damagedCopyPath();
        // QFile::copy refuses an existing target, so a file already at that path has to go first.
        QFile::remove(copy);
        if (QFile::copy(m_Path, copy)) {
            QFile::setPermissions(copy, cSettingsFileMode);
            QV_LOG_WARNING << "damaged WebDAV host settings kept as" << QFileInfo(copy).fileName() << ";"
                           << kept.size() << "entries taken over";
        } else {
            // Without the copy, writing would lose for good whatever was not taken over.
            QV_LOG_WARNING << "damaged WebDAV host settings could not be kept aside: not written";
            return false;
        }
    }

    const int before = kept.size();
    edit(kept);
    // The document is built in memory first, so an error of the writer shows before the file is
    // touched.
    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QString::fromLatin1(cSettingsRoot));
    for (const QDomElement &host : qAsConst(kept))
        settingsWriteElement(writer, host);
    writer.writeEndElement();
    writer.writeEndDocument();
    if (writer.hasError() || !CEncryptedXMLWriter::writeFileAtomically(m_Path, document)) {
        QV_LOG_WARNING << "writing the WebDAV host settings failed; the old file stays";
        return false;
    }
    // The result of this call is not checked: the entries are already written, and rewrite reports
    // success either way.
    QFile::setPermissions(m_Path, cSettingsFileMode);
    QV_LOG_DEBUG << "WebDAV host settings written:" << before << "entries before," << kept.size() << "now";
    return true;
}
