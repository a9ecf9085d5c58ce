#include "CWebDAVLayout.h"

#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

const int cLayoutFolderCharStart = 16;
const int cLayoutFolderCharCount = 3;

// Reads the PROPFIND answer and calls `onText` for the text of every element whose
// local-name path from the root is `path`. False for a malformed answer or one that
// declares a document type (no entity is ever expanded).
template <class F> bool layoutWalkMultistatus(const QByteArray &response, const QStringList &path, F onText)
{
    QXmlStreamReader reader(response);
    QStringList stack;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            QV_LOG_CRITICAL << "WebDAV answer with a document type refused";
            return false;
        case QXmlStreamReader::StartElement:
            stack << reader.name().toString();
            if (stack == path) {
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
                if (reader.hasError())
                    break;
                stack.removeLast();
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
        QV_LOG_CRITICAL << "error!" << "\"" << reader.errorString() << "\"";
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

bool CWebDAVLayout::isUsableGlobalID(const QString &globalID)
{
    return globalID.size() >= cLayoutFolderCharStart + cLayoutFolderCharCount
        && CSpacePathGuard::isSafeGlobalID(globalID);
}

CPath CWebDAVLayout::blobFolder(const QString &globalID)
{
    if (!isUsableGlobalID(globalID)) {
        QV_LOG_CRITICAL << "Global id not usable as a depot name, refused:" << globalID.left(80);
        return CPath();
    }
    CPath folder(QStringLiteral("data/%1/").arg(globalID.mid(cLayoutFolderCharStart, cLayoutFolderCharCount)));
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

QPair<quint32, quint32> CWebDAVLayout::pageAndSlot(quint64 position, quint32 pageSize)
{
    if (pageSize == 0) {
        qvPrintAssert("pageSize != 0", __FILE__, __LINE__);
        return qMakePair(0u, 0u);
    }
    const quint64 page = position / pageSize;
    return qMakePair(quint32(qMin<quint64>(page, std::numeric_limits<quint32>::max())), quint32(position % pageSize));
}

quint64 CWebDAVLayout::positionOf(quint32 page, quint32 slot, quint32 pageSize)
{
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
    return CPath(QStringLiteral("log/%1L/%2M").arg(page).arg(slot));
}

CPath CWebDAVLayout::logMessagePath(quint64 position, quint32 pageSize)
{
    const QPair<quint32, quint32> ps = pageAndSlot(position, pageSize);
    return logSlotPath(ps.first, ps.second);
}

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
    static const QRegularExpression slotForm(QStringLiteral("^([0-9]{1,9})M$"));
    const QRegularExpressionMatch match = slotForm.match(name);
    if (!match.hasMatch())
        return false;
    slot = match.captured(1).toUInt();
    return true;
}

bool CWebDAVLayout::isPageName(const QString &name, quint32 &page)
{
    static const QRegularExpression pageForm(QStringLiteral("^([0-9]{1,9})L/?$"));
    const QRegularExpressionMatch match = pageForm.match(name);
    if (!match.hasMatch())
        return false;
    page = match.captured(1).toUInt();
    return true;
}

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

bool parseListDirContent(const QByteArray &response, const CPath &folder, QList<CPath> &list)
{
    if (response.isEmpty()) {
        qvPrintAssert("!response.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    list.clear();
    const QStringList base = folder.segments();
    QList<CPath> entries;
    const bool ok = layoutWalkMultistatus(response,
        {QStringLiteral("multistatus"), QStringLiteral("response"), QStringLiteral("href")},
        [&](const QString &text) {
            const QString trimmed = text.trimmed();
            if (trimmed.isEmpty()) {
                QV_LOG_CRITICAL << "empty text";
                return true;
            }
            const QUrl href(trimmed, QUrl::StrictMode);
            if (!href.isValid() || !layoutSameHostOrNone(href)) {
                QV_LOG_DEBUG << "href skipped:" << trimmed.left(120);
                return true;
            }
            const QString path = QUrl::fromPercentEncoding(href.path(QUrl::FullyEncoded).toLatin1());
            if (path.contains(QChar(0)))
                return true;
            CPath entry(path);
            const QStringList segments = entry.segments();
            if (segments.size() == base.size() && segments == base)
                return true; // the folder itself
            if (segments.size() != base.size() + 1 || segments.mid(0, base.size()) != base) {
                QV_LOG_DEBUG << "href outside the listed folder skipped:" << path.left(120);
                return true;
            }
            const QString name = segments.last();
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                return true;
            CPath relative(name);
            relative.setIsDir(entry.isDir());
            entries << relative;
            return true;
        });
    if (!ok)
        return false;
    list = entries;
    return true;
}

bool readPropfindContentLength(const QByteArray &response, qint64 &length)
{
    bool found = false;
    qint64 value = 0;
    const bool ok = layoutWalkMultistatus(response,
        {QStringLiteral("multistatus"), QStringLiteral("response"), QStringLiteral("propstat"), QStringLiteral("prop"),
            QStringLiteral("getcontentlength")},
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

uint getNextFreeSlot(QList<uint> numbers, uint start)
{
    std::sort(numbers.begin(), numbers.end());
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
        if (n != candidate)
            break;
        if (candidate == std::numeric_limits<uint>::max())
            break;
        candidate = n + 1;
    }
    return candidate;
}
