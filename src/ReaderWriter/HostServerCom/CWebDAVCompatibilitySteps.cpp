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
const char *const cTestFileD = "d2a7c05e8b3f4d61a9e4c7b0f2d58e36";
// The first halves of the first two differ: a read of the first half tells them apart.
const char *const cTestContent1 = "1e4b7a0d3c6f49e2b8d1a5c7e0f3b6d9";
const char *const cTestContent2 = "9d2c5f8a1e4b47c0a6e3d9b2f5c8a1e4";
const char *const cTestContent3 = "5a8d1c4f7b0e43a6c9f2e5b8d1a4c7f0";
const char *const cLockModelAttribute = "LOCKMODEL";
const char *const cLockNull = "LOCKNULL";
const char *const cLockCreates = "CREATES";
const char *const cNoLocks = "NONE";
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

#define QV_COMPAT_CLEANUP(Name, Target)                                                                      \
    void Name::start(QUrl url)                                                                               \
    {                                                                                                        \
        m_WebDav->setRequestURL(Target);                                                                     \
        m_WebDav->del();                                                                                     \
    }                                                                                                        \
    bool Name::evaluate(bool error, int status)                                                              \
    {                                                                                                        \
        return compatDoneOrMissing(error, status);                                                           \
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

namespace {

QUrl compatChild(const QUrl &url, const QString &name)
{
    QUrl child(url);
    child.setPath(url.path() + name);
    return child;
}

// A file inside the new folder: a server that answers a second MKCOL of the folder
// like the first is usable only when the folder keeps what it holds.
QUrl compatInnerUrl(const QUrl &url)
{
    return compatChild(
        url, compatFolder(WebDAVCompatibility::cTestFolderA) + compatName(WebDAVCompatibility::cTestFileC));
}

} // namespace

void CInnerPutTest::start(QUrl url)
{
    m_WebDav->setRequestURL(compatInnerUrl(url));
    m_WebDav->put(QByteArray(WebDAVCompatibility::cTestContent3), true);
}

bool CInnerPutTest::evaluate(bool error, int status)
{
    return !error && (status == 201 || status == 204);
}

void CInnerHeadTest::start(QUrl url)
{
    m_WebDav->setRequestURL(compatInnerUrl(url));
    m_WebDav->head();
}

bool CInnerHeadTest::evaluate(bool error, int status)
{
    return !error && status == 200;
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
    // A move to a free name: 201, or 204 from servers that answer every move alike
    // (RFC 4918 allows it); the log's move onto a free slot takes both.
    return !error && (status == 201 || status == 204);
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
    const QRegularExpressionMatch range
        = rangeForm.match(m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Range")).trimmed());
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
    return body == QByteArray(WebDAVCompatibility::cTestContent1)
        || body == QByteArray(WebDAVCompatibility::cTestContent2);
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
    const QSet<QString> expected = {compatFolder(WebDAVCompatibility::cTestFolderA),
        compatName(WebDAVCompatibility::cTestFileB), compatName(WebDAVCompatibility::cTestFileC)};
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
    return !body.isEmpty() && readPropfindContentLength(body, length)
        && length == WebDAVCompatibility::cTestContentLength;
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

// ---- Lock probe -------------------------------------------------------------------------------------

namespace {

bool compatNoLocks(int status)
{
    return status == 400 || status == 405 || status == 501;
}

QUrl compatProbeUrl(const QUrl &url)
{
    return compatChild(url, compatName(WebDAVCompatibility::cTestFileD));
}

} // namespace

void CLockProbeTest::start(QUrl url)
{
    m_WebDav->setRequestURL(compatProbeUrl(url));
    m_WebDav->lock(WebDAVCompatibility::cProbeLockSeconds, url.path().toUtf8());
}

bool CLockProbeTest::evaluate(bool, int status)
{
    if (compatNoLocks(status))
        return true;
    if (status != 200 && status != 201)
        return false;
    // A lock that cannot be named again can be neither used nor released.
    m_Result.m_LockToken = m_WebDav->lastLockToken();
    return !m_Result.m_LockToken.isEmpty();
}

void CLockHeadTest::start(QUrl url)
{
    m_WebDav->setRequestURL(compatProbeUrl(url));
    m_WebDav->head();
}

bool CLockHeadTest::evaluate(bool error, int status)
{
    const CWebDavTestStep *probe = sibling("Lock1");
    if (!probe || status <= 0 || (status >= 500 && probe->result().m_LockToken.isEmpty()))
        return false;
    const int locked = probe->result().m_Status;
    qint64 length = 0;
    const QString lengthText = m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Length"));
    // A server that sends no sizes with HEAD may still have made an empty resource.
    const bool empty = !error && status == 200
        && (lengthText.trimmed().isEmpty() || (compatDecimal(lengthText, length) && length == 0));
    QString model;
    if (compatNoLocks(locked)) {
        if (status == 404 || empty)
            model = QString::fromLatin1(WebDAVCompatibility::cNoLocks);
    } else if (locked == 200 && status == 404) {
        model = QString::fromLatin1(WebDAVCompatibility::cLockNull);
    } else if ((locked == 200 || locked == 201) && empty) {
        model = QString::fromLatin1(WebDAVCompatibility::cLockCreates);
    }
    // 201 with nothing there, or a name that holds content after a LOCK, is no model the log
    // can use: the evaluation fails the server for the missing model. The step itself passes
    // on any answer, so that the lock it may hold is released by the next step and not left
    // to block the cleanup of a retry.
    if (!model.isEmpty())
        setAttribute(QString::fromLatin1(WebDAVCompatibility::cLockModelAttribute), model);
    return true;
}

void CLockReleaseTest::start(QUrl url)
{
    const CWebDavTestStep *probe = sibling("Lock1");
    const QByteArray token = probe ? probe->result().m_LockToken : QByteArray();
    m_WebDav->setRequestURL(compatProbeUrl(url));
    if (token.isEmpty())
        m_WebDav->del();
    else
        m_WebDav->unlock(token);
}

bool CLockReleaseTest::retryToBeDone()
{
    // A retry starts over with the cleanup, which a lock not given back would block.
    return false;
}

bool CLockReleaseTest::evaluate(bool error, int status)
{
    const CWebDavTestStep *probe = sibling("Lock1");
    if (probe && !probe->result().m_LockToken.isEmpty())
        return !error && compat2xx(status);
    return compatDoneOrMissing(error, status);
}

void CLockDeleteTest::start(QUrl url)
{
    m_WebDav->setRequestURL(compatProbeUrl(url));
    m_WebDav->del();
}

bool CLockDeleteTest::evaluate(bool error, int status)
{
    return compatDoneOrMissing(error, status);
}
