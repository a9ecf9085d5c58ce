#include "CWebDAVCompatibilitySteps.h"

#include "CWebDAVImpl.h"
#include "CWebDAVLayout.h"

#include <QRegularExpression>
#include <QSet>

namespace WebDAVCompatibility {
const char *const cTestFolderA = "3f9a0c1e5b7d42a8961c0e4f2b8d6a13";
const char *const cTestFolderB = "7c21e8b04d9f4a3c8e5b1f60a2d7c945";
const char *const cTestFileA = "a04e6d2c9b1f47e3a85c0d7f3e9b2c61";
const char *const cTestFileB = "b5d93a7e0c2f4e18b6a4d9c1f7e03a52";
const char *const cTestFileC = "c8f1b24d6e0a4c97d3b5e2a8f1c6d074";
// The first halves of the first two differ: a read of the first half tells them apart.
const char *const cTestContent1 = "1e4b7a0d3c6f49e2b8d1a5c7e0f3b6d9";
const char *const cTestContent2 = "9d2c5f8a1e4b47c0a6e3d9b2f5c8a1e4";
const char *const cTestContent3 = "5a8d1c4f7b0e43a6c9f2e5b8d1a4c7f0";
} // namespace WebDAVCompatibility

namespace {

QString compatName(const char *name)
{
    return QString::fromLatin1(name);
}

QString compatFolder(const char *name)
{
    return QString::fromLatin1(name) + QLatin1Char('/');
}

bool compat2xx(int status)
{
    return status >= 200 && status <= 299;
}

// A header value that is a plain decimal number (no sign, no blanks inside).
bool compatDecimal(const QString &text, qint64 &value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 18)
        return false;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    value = trimmed.toLongLong();
    return true;
}

// A DELETE or a listing: done, or nothing there.
bool compatDoneOrMissing(bool error, int status)
{
    return !error && (compat2xx(status) || status == 404);
}

// A MKCOL: made, or there already (405).
bool compatMadeOrThere(bool error, int status)
{
    return !error && (compat2xx(status) || status == 405);
}

QByteArray compatHalf(const char *content)
{
    return QByteArray(content).left(WebDAVCompatibility::cTestContentLength / 2);
}

} // namespace

// ---- Cleanup --------------------------------------------------------------------------------------

#define QV_COMPAT_CLEANUP(Name, Target)                                                                                \
    void Name::start(QUrl url)                                                                                         \
    {                                                                                                                  \
        m_WebDav->setRequestURL(Target);                                                                               \
        m_WebDav->del();                                                                                               \
    }                                                                                                                  \
    bool Name::evaluate(bool error, int status)                                                                        \
    {                                                                                                                  \
        return compatDoneOrMissing(error, status);                                                                     \
    }

QV_COMPAT_CLEANUP(CCleanup1Test, childUrl(url, compatFolder(WebDAVCompatibility::cTestFolderA)))
QV_COMPAT_CLEANUP(CCleanup2Test, childUrl(url, compatFolder(WebDAVCompatibility::cTestFolderB)))
QV_COMPAT_CLEANUP(CCleanup3Test, childUrl(url, compatName(WebDAVCompatibility::cTestFileA)))
QV_COMPAT_CLEANUP(CCleanup4Test, childUrl(url, compatName(WebDAVCompatibility::cTestFileB)))
QV_COMPAT_CLEANUP(CCleanup5Test, childUrl(url, compatName(WebDAVCompatibility::cTestFileC)))
QV_COMPAT_CLEANUP(CCleanup6Test, url)

#undef QV_COMPAT_CLEANUP

// ---- Folders ----------------------------------------------------------------------------------------

void CPre1::start(QUrl url)
{
    m_WebDav->setRequestURL(url);
    m_WebDav->mkcol();
}

bool CPre1::evaluate(bool error, int status)
{
    return compatMadeOrThere(error, status);
}

void CTest1::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatFolder(WebDAVCompatibility::cTestFolderB)));
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 0);
}

bool CTest1::evaluate(bool error, int status)
{
    return compatDoneOrMissing(error, status);
}

void CTest2::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatFolder(WebDAVCompatibility::cTestFolderA)));
    m_WebDav->mkcol();
}

bool CTest2::evaluate(bool error, int status)
{
    return compatMadeOrThere(error, status);
}

void CTest3::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatFolder(WebDAVCompatibility::cTestFolderA)));
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 0);
}

bool CTest3::evaluate(bool error, int status)
{
    return !error && compat2xx(status);
}

// ---- Files ------------------------------------------------------------------------------------------

void CTest5::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileA)));
    m_WebDav->put(QByteArray(WebDAVCompatibility::cTestContent1), true);
}

bool CTest5::evaluate(bool error, int status)
{
    return !error && compat2xx(status);
}

void CTest6::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileA)));
    m_WebDav->put(QByteArray(WebDAVCompatibility::cTestContent2), true);
}

bool CTest6::evaluate(bool error, int status)
{
    return !error && compat2xx(status);
}

void CTest7::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileB)));
    m_WebDav->put(QByteArray(WebDAVCompatibility::cTestContent3), true);
}

bool CTest7::evaluate(bool error, int status)
{
    return !error && (status == 201 || status == 204);
}

void CTest8::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileA)));
    m_WebDav->move(childUrl(url, compatName(WebDAVCompatibility::cTestFileC)), false);
}

bool CTest8::evaluate(bool error, int status)
{
    return !error && status == 201;
}

void CTest9::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileC)));
    m_WebDav->move(childUrl(url, compatName(WebDAVCompatibility::cTestFileB)), false);
}

bool CTest9::evaluate(bool error, int status)
{
    // A move onto an existing file without overwrite must be refused: the log
    // relies on it to never replace a message another device wrote.
    return !error && status == 412;
}

void CTest10::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileC)));
    m_WebDav->head();
}

bool CTest10::evaluate(bool error, int status)
{
    const bool verdict = !error && status == 200;
    qint64 length = -1;
    const bool sized = verdict
        && compatDecimal(m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Length")), length)
        && length == WebDAVCompatibility::cTestContentLength;
    setAttribute(QStringLiteral("VERIFICATIONWITHHEAD"), sized);
    return verdict;
}

void CTest11::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileC)));
    m_WebDav->get(0, WebDAVCompatibility::cTestContentLength / 2);
}

bool CTest11::evaluate(bool error, int status)
{
    // Downloads resume with ranges: only a partial answer with the range and the
    // file's full size is one.
    static const QRegularExpression rangeForm(QStringLiteral("^bytes\\s+0-(\\d{1,18})/(\\d{1,18})$"));
    const QRegularExpressionMatch range =
        rangeForm.match(m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Range")).trimmed());
    const bool partial = !error && status == 206 && range.hasMatch()
        && range.captured(1).toLongLong() == WebDAVCompatibility::cTestContentLength / 2 - 1
        && range.captured(2).toLongLong() == WebDAVCompatibility::cTestContentLength;
    const QByteArray body = partial ? m_WebDav->getData() : QByteArray();
    const QByteArray prefix1 = compatHalf(WebDAVCompatibility::cTestContent1);
    const QByteArray prefix2 = compatHalf(WebDAVCompatibility::cTestContent2);
    const bool overwritten = partial && body.startsWith(prefix2);
    const bool exact = partial && (overwritten ? body == prefix2 : body == prefix1);
    setAttribute(QStringLiteral("UPLOADOVERWRITEENABLED"), overwritten);
    setAttribute(QStringLiteral("PROGRESSENABLED"), exact);
    return exact;
}

void CTest12::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileC)));
    m_WebDav->get(CWebDAVImpl::CDownloadRange::ALL);
}

bool CTest12::evaluate(bool error, int status)
{
    if (error || status != 200)
        return false;
    const QByteArray body = m_WebDav->getData();
    return body == QByteArray(WebDAVCompatibility::cTestContent1) || body == QByteArray(WebDAVCompatibility::cTestContent2);
}

// ---- Listings ---------------------------------------------------------------------------------------

void CListTest::start(QUrl url)
{
    m_WebDav->setRequestURL(url);
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 1);
}

bool CListTest::evaluate(bool error, int status)
{
    // The log's end is found by listing a page folder: the listing must name
    // exactly what the folder holds, one level deep.
    if (error || status != 207)
        return false;
    const QByteArray body = m_WebDav->getData();
    QList<CPath> entries;
    if (body.isEmpty() || !parseListDirContent(body, CPath(m_WebDav->getUrl().path()), entries))
        return false;
    QSet<QString> names;
    for (const CPath &entry : qAsConst(entries))
        names.insert(entry.toString());
    const QSet<QString> expected = {compatFolder(WebDAVCompatibility::cTestFolderA), compatName(WebDAVCompatibility::cTestFileB), compatName(WebDAVCompatibility::cTestFileC)};
    return entries.size() == expected.size() && names == expected;
}

void CSizeTest::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileC)));
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 0);
}

bool CSizeTest::evaluate(bool error, int status)
{
    // Uploads resume behind the size a listing reports.
    if (error || status != 207)
        return false;
    qint64 length = -1;
    const QByteArray body = m_WebDav->getData();
    return !body.isEmpty() && readPropfindContentLength(body, length) && length == WebDAVCompatibility::cTestContentLength;
}

void CTest13::start(QUrl url)
{
    m_WebDav->setRequestURL(childUrl(url, compatName(WebDAVCompatibility::cTestFileC)));
    m_WebDav->del();
}

bool CTest13::evaluate(bool error, int status)
{
    return compatDoneOrMissing(error, status);
}
