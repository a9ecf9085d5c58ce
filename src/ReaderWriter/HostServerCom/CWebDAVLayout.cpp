/*
 * Turns blob ids, part names and log positions into the depot's relative WebDAV paths, and turns a
 * server's XML answers back into names, slots, sizes and lock tokens. On the way out, an id or
 * part name is checked before it becomes part of a path, and a refused one gives an empty path
 * that the dependent path builders pass on. On the way in, an answer first passes the XML bound,
 * is then walked by a stream reader that gives up at a document type, and hrefs count only when
 * they lie directly below the listed folder. The slot numbers found this way can go through
 * getNextFreeSlot to pick the next slot to write. No result is kept between calls.
 */
#include "CWebDAVLayout.h"

#include "misc/CSpacePathGuard.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

// Blobs are spread over subfolders of data/ named by three characters of their id, those at index
// 16 to 18. Changing this or the count below would make existing blobs unreachable under their
// computed path.
const int cLayoutFolderCharStart = 16;

// A server's answer passes the XML bound before a reader sees it: Qt's reader checks each new
// attribute against all earlier ones of its element and follows a declared encoding.
bool layoutBounded(const QByteArray &response)
{
    QString reason;
    if (CXmlBounds::check(response, TXmlLimits::document(), &reason))
        return true;
    QV_LOG_WARNING << "WebDAV answer refused:" << reason;
    return false;
}
const int cLayoutFolderCharCount = 3;

// Reads the PROPFIND answer and calls `onText` for the text of every element whose
// local-name path from the root is `path`. False for a malformed answer or one that
// declares a document type (no entity is ever expanded).
template <class F> bool layoutWalkMultistatus(const QByteArray &response, const QStringList &path, F onText)
{
    // The reader is built only after the whole answer passed the bound, so an oversized or
    // over-nested document costs no parsing here.
    if (!layoutBounded(response))
        return false;
    // The stack holds the local names from the root down to the current element. Namespaces and
    // prefixes are ignored, so "D:href" and "href" compare alike.
    QXmlStreamReader reader(response);
    QStringList stack;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            QV_LOG_WARNING << "WebDAV answer with a document type refused";
            return false;
        case QXmlStreamReader::StartElement:
            stack << reader.name().toString();
            if (stack == path) {
                // readElementText moves the reader past the matching end tag, so the EndElement
                // case does not see it. The name has to be taken off the stack by hand below, or
                // later paths would be one level too deep.
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
                // This break leaves only the switch. The error also ends the loop, since atEnd()
                // is true after one, and is logged and reported below.
                if (reader.hasError())
                    break;
                stack.removeLast();
                // A callback that returns false has what it wanted: the walk counts as a success
                // and the rest of the answer is not read.
                if (!onText(text))
                    return true;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (!stack.isEmpty())
                stack.removeLast();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        QV_LOG_WARNING << "error!"
                       << "\"" << reader.errorString() << "\"";
        return false;
    }
    return true;
}

// The next token of a server answer; false for a document type (entities are never expanded).
bool layoutReadNext(QXmlStreamReader &reader, QXmlStreamReader::TokenType &token)
{
    token = reader.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
        QV_LOG_WARNING << "WebDAV answer with a document type refused";
        return false;
    }
    return true;
}

bool layoutSameHostOrNone(const QUrl &href)
{
    return href.scheme().isEmpty() || href.scheme() == QLatin1String("http")
        || href.scheme() == QLatin1String("https");
}

} // namespace

// The length must reach 19 (16 + 3), so that the mid() in blobFolder yields three full characters
// and not a shorter or empty folder name.
bool CWebDAVLayout::isUsableGlobalID(const QString &globalID)
{
    return globalID.size() >= cLayoutFolderCharStart + cLayoutFolderCharCount
        && CSpacePathGuard::isSafeGlobalID(globalID);
}

// An accepted id with "7A2" at index 16 to 18 gives data/7A2/. An empty path means the id was
// refused; blobPath, blobTempPath and blobFailedMovePath hand that on, so callers must test for it
// before sending a request.
CPath CWebDAVLayout::blobFolder(const QString &globalID)
{
    if (!isUsableGlobalID(globalID)) {
        QV_LOG_WARNING << "Global id not usable as a depot name, refused:" << globalID.left(80);
        return CPath();
    }
    CPath folder(
        QStringLiteral("data/%1/").arg(globalID.mid(cLayoutFolderCharStart, cLayoutFolderCharCount)));
    folder.setIsDir(true);
    return folder;
}

CPath CWebDAVLayout::blobPath(const QString &globalID)
{
    const CPath folder = blobFolder(globalID);
    if (folder.isEmpty())
        return CPath();
    return CPath(folder.toString() + globalID);
}

// The emptiness test comes before the suffix is added; otherwise a refused id would yield a path
// made of the suffix alone, which no longer looks empty.
CPath CWebDAVLayout::blobTempPath(const QString &globalID)
{
    const CPath blob = blobPath(globalID);
    return blob.isEmpty() ? CPath() : blob + CPath(QStringLiteral("_part"));
}

CPath CWebDAVLayout::blobFailedMovePath(const QString &globalID)
{
    const CPath blob = blobPath(globalID);
    return blob.isEmpty() ? CPath() : blob + CPath(QStringLiteral(".part"));
}

// The 16 bytes of a fresh UUID become 32 upper-case hex digits, the form isUsableBlobPartName
// demands. The two must change together, or blobPartPath refuses every new name.
QString CWebDAVLayout::newBlobPartName()
{
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper()) + QStringLiteral("_part");
}

bool CWebDAVLayout::isUsableBlobPartName(const QString &name)
{
    // \A and \z bind the match to the whole string, where $ would also let a trailing line break
    // through.
    static const QRegularExpression form(QStringLiteral("\\A[0-9A-F]{32}_part\\z"));
    return form.match(name).hasMatch();
}

CPath CWebDAVLayout::blobPartFolder()
{
    CPath folder(QStringLiteral("parts/"));
    folder.setIsDir(true);
    return folder;
}

CPath CWebDAVLayout::blobPartPath(const QString &name)
{
    if (!isUsableBlobPartName(name)) {
        QV_LOG_CRITICAL << "blob part name not usable as a depot name, refused:" << name.left(80);
        return CPath();
    }
    return CPath(blobPartFolder().toString() + name);
}

// Position 2503 with 1000 slots to a page is page 2, slot 503. A page size of 0 is reported and
// answered with (0, 0), which is also the valid pair of position 0, so callers cannot tell them
// apart.
QPair<quint32, quint32> CWebDAVLayout::pageAndSlot(quint64 position, quint32 pageSize)
{
    if (pageSize == 0) {
        qvPrintAssert("pageSize != 0", __FILE__, __LINE__);
        return qMakePair(0u, 0u);
    }
    const quint64 page = position / pageSize;
    // A page number beyond 32 bits is held at the largest value instead of wrapping round to a low
    // page. positionOf does not lead back to the original position from there.
    return qMakePair(
        quint32(qMin<quint64>(page, std::numeric_limits<quint32>::max())), quint32(position % pageSize));
}

quint64 CWebDAVLayout::positionOf(quint32 page, quint32 slot, quint32 pageSize)
{
    // The cast widens the product before it is formed: page 5000000 at 1000 slots is 5000000000,
    // more than 32 bits hold. With 32-bit inputs the 64-bit sum cannot overflow.
    return quint64(page) * pageSize + slot;
}

CPath CWebDAVLayout::logPageFolder(quint32 page)
{
    CPath folder(QStringLiteral("log/%1L/").arg(page));
    folder.setIsDir(true);
    return folder;
}

CPath CWebDAVLayout::logSlotPath(quint32 page, quint32 slot)
{
    // Page 2 and slot 503 give log/2L/503M, the forms that isPageName and isSlotName read back.
    return CPath(QStringLiteral("log/%1L/%2M").arg(page).arg(slot));
}

CPath CWebDAVLayout::logMessagePath(quint64 position, quint32 pageSize)
{
    const QPair<quint32, quint32> ps = pageAndSlot(position, pageSize);
    return logSlotPath(ps.first, ps.second);
}

// The message's temporary name lies in the same page folder as its slot, and only the page of the
// position is used. With an id of more than nine characters, isSlotName does not take the name for
// a slot when the page is listed.
CPath CWebDAVLayout::logTempPath(quint64 position, quint32 pageSize, const QString &packageGlobalID)
{
    if (!CSpacePathGuard::isSafeGlobalID(packageGlobalID)) {
        QV_LOG_CRITICAL << "Package id not usable as a depot name, refused:" << packageGlobalID.left(80);
        return CPath();
    }
    const QPair<quint32, quint32> ps = pageAndSlot(position, pageSize);
    return CPath(logPageFolder(ps.first).toString() + packageGlobalID + QLatin1Char('M'));
}

bool CWebDAVLayout::isSlotName(const QString &name, quint32 &slot)
{
    // Without leading zeros each number has just one name, so "0503M" is no slot. At most nine
    // digits keep the value at 999999999 or less, which toUInt always fits. `slot` is left alone
    // when the name is refused.
    static const QRegularExpression slotForm(QStringLiteral("^(0|[1-9][0-9]{0,8})M$"));
    const QRegularExpressionMatch match = slotForm.match(name);
    if (!match.hasMatch())
        return false;
    slot = match.captured(1).toUInt();
    return true;
}

bool CWebDAVLayout::isPageName(const QString &name, quint32 &page)
{
    // Same number form as a slot's, but a trailing slash is allowed, since a folder may be listed
    // as "12L" or "12L/".
    static const QRegularExpression pageForm(QStringLiteral("^(0|[1-9][0-9]{0,8})L/?$"));
    const QRegularExpressionMatch match = pageForm.match(name);
    if (!match.hasMatch())
        return false;
    page = match.captured(1).toUInt();
    return true;
}

// Much looser than isSlotName and isPageName: the pattern is not anchored, so the first run of
// digits anywhere counts and "x12y34" gives 12. No digits, or a number too large for uint, give 0
// with `ok` false, which sets them apart from a real 0.
uint logOrMessagePosToInt(const QString &name, bool &ok)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+).*"));
    ok = false;
    const QRegularExpressionMatch match = digits.match(name);
    if (!match.hasMatch())
        return 0;
    const uint value = match.captured(1).toUInt(&ok);
    return ok ? value : 0;
}

namespace {

// The name an href of a depth 1 listing of the folder `base` gives directly below it;
// false for the folder itself, hrefs elsewhere, other hosts and malformed hrefs.
bool layoutListedEntry(const QString &text, const QStringList &base, const QString &host, CPath &relative)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        QV_LOG_WARNING << "empty text";
        return false;
    }
    const QUrl href(trimmed, QUrl::StrictMode);
    if (!href.isValid() || !layoutSameHostOrNone(href)) {
        QV_LOG_DEBUG << "href skipped:" << trimmed.left(120);
        return false;
    }
    // The check applies only when both sides name a host; a path-only href or an empty `host`
    // argument skips it. Ports are not compared.
    if (!host.isEmpty() && !href.host().isEmpty() && href.host().compare(host, Qt::CaseInsensitive) != 0) {
        QV_LOG_DEBUG << "href of another host skipped:" << trimmed.left(120);
        return false;
    }
    // The path is decoded once, before it is split, so that "%2e%2e" meets the checks below as
    // ".." and "%2F" as a separator.
    const QString path = QUrl::fromPercentEncoding(href.path(QUrl::FullyEncoded).toLatin1());
    if (path.contains(QChar(0)))
        return false;
    const QStringList raw = path.split(QLatin1Char('/'));
    // Index 0 is what stands before the leading slash, empty for "/depot/log/". An empty last
    // piece is just the trailing slash of a folder; an empty piece in between, as in
    // "/depot//log", is refused.
    for (int i = 1; i < raw.size(); ++i) {
        const QString &segment = raw.at(i);
        const bool trailingSlash = i == raw.size() - 1 && segment.isEmpty();
        if ((segment.isEmpty() && !trailingSlash) || segment == QLatin1String(".")
            || segment == QLatin1String("..")) {
            QV_LOG_DEBUG << "href with an odd segment skipped:" << path.left(120);
            return false;
        }
    }
    CPath entry(path);
    const QStringList segments = entry.segments();
    if (segments.size() == base.size() && segments == base)
        return false; // the folder itself
    // With the base depot, log, 2L, the href "/depot/log/2L/503M" has one segment more and the
    // same beginning, so it gives "503M". Deeper entries and siblings are dropped here.
    if (segments.size() != base.size() + 1 || segments.mid(0, base.size()) != base) {
        QV_LOG_DEBUG << "href outside the listed folder skipped:" << path.left(120);
        return false;
    }
    const QString name = segments.last();
    // The loop above starts at index 1, so the first piece of an href without a leading slash has
    // not been checked for dots yet.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    relative = CPath(name);
    // The bare name has lost the mark of a folder, so it is carried over from the full path.
    // parseSlotListing and extractIntsFromLogNames skip folders by it.
    relative.setIsDir(entry.isDir());
    return true;
}

} // namespace

bool parseListDirContent(
    const QByteArray &response, const CPath &folder, QList<CPath> &list, const QString &host)
{
    // An empty answer leaves `list` as it was, whereas a refused or malformed one leaves it empty.
    if (response.isEmpty()) {
        qvPrintAssert("!response.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    list.clear();
    const QStringList base = folder.segments();
    // Entries gather apart from `list` and are handed over only once the whole answer was read, so
    // a broken answer never yields half a folder.
    QList<CPath> entries;
    const bool ok = layoutWalkMultistatus(response,
        {QStringLiteral("multistatus"), QStringLiteral("response"), QStringLiteral("href")},
        [&](const QString &text) {
            CPath relative;
            if (layoutListedEntry(text, base, host, relative))
                entries << relative;
            // Skipped hrefs do not fail the listing, as the folder's own entry is normally among
            // them.
            return true;
        });
    if (!ok)
        return false;
    list = entries;
    return true;
}

QDateTime parseHttpDate(const QString &text)
{
    // The C locale makes the English day and month names parse whatever the user's language is.
    // 'GMT' is matched as plain text only, so the zone must be set separately.
    QDateTime at = QLocale::c().toDateTime(text.trimmed(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!at.isValid())
        return QDateTime();
    // Relabels the time without shifting it: "Sun, 06 Nov 1994 08:49:37 GMT" stays 08:49:37, now
    // in UTC.
    at.setTimeSpec(Qt::UTC);
    return at;
}

// Collects href, size and time while inside a response element and decides at its end tag, because
// the properties may come before or after each other. The depths are those of
// multistatus/response/href (3) and multistatus/response/propstat/prop/<property> (5).
bool parseSlotListing(const QByteArray &response, const CPath &folder,
    QMap<quint32, CWebDAVSlotEntry> &listing, const QString &host)
{
    listing.clear();
    if (response.isEmpty())
        return false;
    if (!layoutBounded(response))
        return false;
    const QStringList base = folder.segments();
    QXmlStreamReader reader(response);
    QStringList stack;
    QString href;
    CWebDAVSlotEntry entry;
    while (!reader.atEnd()) {
        QXmlStreamReader::TokenType token;
        if (!layoutReadNext(reader, token))
            return false;
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            stack << name;
            if (stack.size() == 2 && name == QLatin1String("response")) {
                // Each response starts from nothing, or a property missing here would be taken
                // from the previous entry.
                href.clear();
                entry = CWebDAVSlotEntry();
            } else if (stack.size() == 3 && name == QLatin1String("href")) {
                href = reader.readElementText(QXmlStreamReader::SkipChildElements).left(4096);
                stack.removeLast();
            } else if (stack.size() == 5 && name == QLatin1String("getcontentlength")) {
                bool parsed = false;
                const qint64 v = reader.readElementText(QXmlStreamReader::SkipChildElements)
                                     .trimmed()
                                     .toLongLong(&parsed);
                if (parsed && v >= 0)
                    entry.length = v;
                stack.removeLast();
            } else if (stack.size() == 5 && name == QLatin1String("getlastmodified")) {
                entry.modified
                    = parseHttpDate(reader.readElementText(QXmlStreamReader::SkipChildElements).left(100));
                stack.removeLast();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (stack.size() == 2 && stack.last() == QLatin1String("response")) {
                CPath relative;
                quint32 slot = 0;
                // When a slot is listed twice, the longer entry stays, and with equal lengths the
                // later one: 120 bytes followed by 80 keeps 120. A slot not listed yet is compared
                // with a default entry.
                if (layoutListedEntry(href, base, host, relative) && !relative.isDir()
                    && CWebDAVLayout::isSlotName(relative.toString(), slot)
                    && entry.length >= listing.value(slot).length)
                    listing.insert(slot, entry);
            }
            if (!stack.isEmpty())
                stack.removeLast();
        }
    }
    if (reader.hasError()) {
        QV_LOG_WARNING << "error!"
                       << "\"" << reader.errorString() << "\"";
        // Slots read before the error must not pass for the full page, where a missing slot would
        // look free.
        listing.clear();
        return false;
    }
    return true;
}

// `length` stays -1 when no usable size is given, and `lockToken` stays empty when no lock is
// reported. Both are meaningful only when the result is true, as a later error can follow values
// already stored.
bool parseSlotState(const QByteArray &response, qint64 &length, QByteArray &lockToken)
{
    length = -1;
    lockToken.clear();
    if (response.isEmpty() || !layoutBounded(response))
        return false;
    QXmlStreamReader reader(response);
    QStringList stack;
    bool inLock = false;
    while (!reader.atEnd()) {
        QXmlStreamReader::TokenType token;
        if (!layoutReadNext(reader, token))
            return false;
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            stack << name;
            // Unlike in parseSlotListing, elements are matched at any depth, since this answer is
            // about one resource. The first valid size wins.
            if (name == QLatin1String("activelock"))
                inLock = true;
            else if (name == QLatin1String("getcontentlength") && length < 0) {
                bool parsed = false;
                const qint64 v = reader.readElementText(QXmlStreamReader::SkipChildElements)
                                     .trimmed()
                                     .toLongLong(&parsed);
                if (parsed && v >= 0)
                    length = v;
                // The end tag was already consumed with the text, so the name is removed here.
                stack.removeLast();
            } else if (inLock && name == QLatin1String("href") && stack.contains(QLatin1String("locktoken"))
                && lockToken.isEmpty()) {
                // The cut at 300 lies above the limit of 256 on purpose of the check below: a
                // token that is too long remains too long after the cut and becomes "?", not a
                // shortened token that names no lock.
                const QByteArray candidate = reader.readElementText(QXmlStreamReader::SkipChildElements)
                                                 .trimmed()
                                                 .left(300)
                                                 .toLatin1();
                bool printable = !candidate.isEmpty() && candidate.size() <= 256;
                for (const char c : candidate)
                    printable = printable && c > 0x20 && c < 0x7f && c != '<' && c != '>';
                // A lock whose token cannot be named still counts as a lock.
                lockToken = printable ? candidate : QByteArrayLiteral("?");
                stack.removeLast();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == QLatin1String("activelock")) {
                inLock = false;
                // A lock that gave no token at all still has to show as locked. A token found
                // earlier is kept, so with several locks the first one decides.
                if (lockToken.isEmpty())
                    lockToken = QByteArrayLiteral("?");
            }
            if (!stack.isEmpty())
                stack.removeLast();
        }
    }
    if (reader.hasError()) {
        QV_LOG_WARNING << "error!"
                       << "\"" << reader.errorString() << "\"";
        return false;
    }
    return true;
}

// Takes the first size that is a number of 0 or more and stops there; unusable ones are passed
// over. `length` is written only on success, so a caller's preset value survives a failure.
bool readPropfindContentLength(const QByteArray &response, qint64 &length)
{
    bool found = false;
    qint64 value = 0;
    const bool ok = layoutWalkMultistatus(response,
        {QStringLiteral("multistatus"), QStringLiteral("response"), QStringLiteral("propstat"),
            QStringLiteral("prop"), QStringLiteral("getcontentlength")},
        [&](const QString &text) {
            bool parsed = false;
            const qint64 v = text.trimmed().toLongLong(&parsed);
            if (parsed && v >= 0) {
                value = v;
                found = true;
                return false;
            }
            return true;
        });
    if (!ok || !found)
        return false;
    length = value;
    return true;
}

// Gathers the owner and token texts of each activelock and compares them at its end tag, so their
// order does not matter. False covers no matching lock as well as a refused or malformed answer;
// `token` is empty in all these cases.
bool findOwnLockToken(const QByteArray &response, const QByteArray &owner, QByteArray &token)
{
    token.clear();
    if (owner.isEmpty() || !layoutBounded(response))
        return false;
    QXmlStreamReader reader(response);
    int depthInLock = 0;
    int ownerDepth = 0;
    int tokenDepth = 0;
    QString ownerText;
    QString tokenText;
    while (!reader.atEnd()) {
        QXmlStreamReader::TokenType t;
        if (!layoutReadNext(reader, t))
            return false;
        if (t == QXmlStreamReader::StartElement) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("activelock")) {
                // Depth 1 is the activelock itself and its children are at 2. An owner at depth 2
                // holding an href at depth 3 thus keeps collecting text until the end tag at depth
                // 2.
                depthInLock = 1;
                ownerText.clear();
                tokenText.clear();
                continue;
            }
            if (depthInLock > 0) {
                ++depthInLock;
                if (name == QLatin1String("owner"))
                    ownerDepth = depthInLock;
                else if (name == QLatin1String("locktoken"))
                    tokenDepth = depthInLock;
            }
        } else if (t == QXmlStreamReader::Characters && depthInLock > 0) {
            // Bounded: an answer is at most a memory body, and only two texts are kept.
            if (ownerDepth > 0 && ownerText.size() < 4096)
                ownerText += reader.text();
            else if (tokenDepth > 0 && tokenText.size() < 4096)
                tokenText += reader.text();
        } else if (t == QXmlStreamReader::EndElement && depthInLock > 0) {
            if (reader.name() == QLatin1String("activelock")) {
                depthInLock = 0;
                const QByteArray candidate = tokenText.trimmed().toLatin1();
                bool printable = !candidate.isEmpty() && candidate.size() <= 256;
                for (const char c : candidate)
                    printable = printable && c > 0x20 && c < 0x7f && c != '<' && c != '>';
                // Surrounding white space from the server's formatting is ignored, otherwise the
                // owner must match exactly. A lock of ours with an unusable token is passed over
                // and the search goes on.
                if (ownerText.trimmed() == QString::fromUtf8(owner) && printable) {
                    token = candidate;
                    return true;
                }
                continue;
            }
            // Compared before the depth is lowered, as the start tag recorded it after raising it.
            if (depthInLock == ownerDepth)
                ownerDepth = 0;
            if (depthInLock == tokenDepth)
                tokenDepth = 0;
            --depthInLock;
        }
    }
    if (reader.hasError())
        QV_LOG_WARNING << "error!"
                       << "\"" << reader.errorString() << "\"";
    return false;
}

// Keeps the order and duplicates of the listing; getNextFreeSlot copes with both. Folders and
// names such as temporary files that are not slot names are left out.
QList<uint> extractIntsFromLogNames(const QList<CPath> &entries)
{
    QList<uint> numbers;
    for (const CPath &entry : entries) {
        if (entry.isDir())
            continue;
        const QStringList segments = entry.segments();
        if (segments.isEmpty())
            continue;
        quint32 slot = 0;
        if (CWebDAVLayout::isSlotName(segments.last(), slot))
            numbers << slot;
    }
    return numbers;
}

// Reads the last two path segments, so log/2L/503M gives (2, 503) whatever precedes it. A failure
// gives (0, 0), which is also the first slot of the first page.
QPair<uint, uint> getLogMessageNumber(const CTransferUrl2 &url)
{
    const QStringList segments = url.getPath().segments();
    if (segments.size() < 2) {
        qvPrintAssert("path.size() == 2", __FILE__, __LINE__);
        return qMakePair(0u, 0u);
    }
    bool logPageOk = false;
    bool logMessageOk = false;
    const uint page = logOrMessagePosToInt(segments.at(segments.size() - 2), logPageOk);
    const uint slot = logOrMessagePosToInt(segments.last(), logMessageOk);
    if (!(logPageOk && logMessageOk)) {
        qvPrintAssert("logPageOk && logMessageOk", __FILE__, __LINE__);
        return qMakePair(0u, 0u);
    }
    return qMakePair(page, slot);
}

// The smallest number from `start` on that is not taken: {3, 1, 0, 1} with start 0 gives 2, and
// {0, 1} with start 5 gives 5. The list is passed by value, so sorting leaves the caller's alone.
uint getNextFreeSlot(QList<uint> numbers, uint start)
{
    std::sort(numbers.begin(), numbers.end());
    // Duplicates have to go, because the search below ends at the first mismatch: with {1, 1, 2}
    // and start 1 the second 1 would end it at 2, which is taken. Running backwards keeps the
    // remaining indexes valid after a removal.
    for (int i = numbers.size() - 1; i > 0; --i) {
        if (numbers.at(i) == numbers.at(i - 1)) {
            QV_LOG_DEBUG << "removing doubled" << numbers.at(i);
            numbers.removeAt(i);
        }
    }
    uint candidate = start;
    for (const uint n : qAsConst(numbers)) {
        if (n < start)
            continue;
        // In sorted order a number other than the candidate lies above it, so the candidate is a
        // gap.
        if (n != candidate)
            break;
        // Adding 1 here would wrap to 0, so the search ends at the largest value.
        if (candidate == std::numeric_limits<uint>::max())
            break;
        candidate = n + 1;
    }
    return candidate;
}
