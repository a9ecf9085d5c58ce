/*
 * Writes and reads protocol log pages for the own-server tests and drives log transfers against
 * that server. New entries gather in the page "last", which is closed by renaming it to a number;
 * entries() reads all pages back by the layout that entry() writes. The poll driver makes a new
 * transfer for each poll and carries page and offset on in its members, while the append driver
 * can run one transfer twice. Both connect their recorders first, then start the transfer, wait in
 * an event loop and finish through endTransfer().
 */
#include "OwnServerLogSupport.h"

#include "OwnServerSupport.h"

#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "ReaderWriter/HostServerCom/CQV2.h"
#include "misc/CPrototypeFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Each array holds a fifth byte, the literal's closing zero, so the code passes the length 4 and
// must not use sizeof.
const char cLogStart[] = "\xFA\x01\xAB\x02";
const char cLogEnd[] = "\xFA\x02\xCD\xFE";

} // namespace

// ---- Entries ------------------------------------------------------------------------------

bool OwnServerLog::answersEmptyAtEnd(const QString &file)
{
    // Expects a path relative to the space, in the form pagePath() gives: "protolog/last.log" and
    // "protolog/12.log" match, "protolog/last.txt" doesn't.
    return file.startsWith(QLatin1String("protolog/")) && file.endsWith(QLatin1String(".log"));
}

quint16 OwnServerLog::checksumByRule(const QByteArray &id, const QByteArray &message)
{
    // The id is padded with zero bytes or cut to 32, exactly as entry() stores it. That is why
    // entries() can pass in the stored 32-byte field and get the same sum as for the short id.
    const QByteArray bytes = id.leftJustified(32, '\0', true) + message;
    quint32 h = 0;
    for (const char c : bytes) {
        // The cast keeps bytes above 0x7F from being added as negative numbers where char is
        // signed.
        h = (h << 4) + quint8(c);
        const quint32 g = h & 0xF0000000u;
        // The shift works on a signed value and so copies the top bit downwards: g = 0x80000000
        // becomes 0xFFFFFF80, where an unsigned shift would give 0x80. For g = 0x10000000 both
        // give 0x10. Dropping the inner cast would change the sums of some entries.
        if (g != 0)
            h = (h ^ quint32(qint32(g) >> 24)) ^ g;
    }
    // Folds the upper half into the lower one: h = 0x00012345 gives 0x2344.
    return quint16((h ^ (h >> 16)) & 0xFFFFu);
}

// Layout by offset: start mark at 0, checksum at 4, message length at 6, id at 10, message at 42,
// then the end mark. An entry is thus 46 bytes longer than its message; 5 message bytes make 51.
// Both numbers are little-endian, and entries() depends on these offsets.
QByteArray OwnServerLog::entry(const QByteArray &id, const QByteArray &message)
{
    QByteArray bytes(cLogStart, 4);
    char number[4];
    qToLittleEndian<quint16>(checksumByRule(id, message), number);
    bytes.append(number, 2);
    qToLittleEndian<quint32>(quint32(message.size()), number);
    bytes.append(number, 4);
    bytes.append(id.leftJustified(32, '\0', true));
    bytes.append(message);
    bytes.append(cLogEnd, 4);
    return bytes;
}

// Gives 31 hex digits, so 26 becomes "1A" behind 29 zeros. In the 32-byte id field of an entry
// this leaves one closing zero byte.
QByteArray OwnServerLog::globalId(int n)
{
    return QByteArray::number(n, 16).toUpper().rightJustified(31, '0');
}

// ---- The server's log ---------------------------------------------------------------------

COwnServerLog::COwnServerLog(COwnServer &server, const QString &space)
    : m_Server(server)
    , m_Space(space)
{
}

QString COwnServerLog::pagePath(const QString &page)
{
    return QStringLiteral("protolog/%1.log").arg(page);
}

// The page's place on disk, for the steps that append, rename or measure directly instead of
// asking m_Server.
QString COwnServerLog::filePath(const QString &page) const
{
    return QDir(m_Server.rootPath())
        .filePath(QStringLiteral("spaces/") + m_Space + QLatin1Char('/') + pagePath(page));
}

QByteArray COwnServerLog::page(const QString &page) const
{
    return m_Server.fileContent(m_Space, pagePath(page));
}

bool COwnServerLog::hasPage(const QString &page) const
{
    return m_Server.fileExists(m_Space, pagePath(page));
}

bool COwnServerLog::setPage(const QString &page, const QByteArray &bytes)
{
    return m_Server.putFile(m_Space, pagePath(page), bytes);
}

// Adds the bytes without any framing, so a test can also place broken or partial entries. The
// folder and the page are created if they don't exist yet.
bool COwnServerLog::appendRaw(const QByteArray &bytes)
{
    const QString path = filePath(QStringLiteral("last"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

bool COwnServerLog::append(const QByteArray &id, const QByteArray &message)
{
    return appendRaw(OwnServerLog::entry(id, message));
}

// Returns false and changes nothing if there is no "last" page or the number is already taken.
// After a success there is no "last" page until the next append creates one.
bool COwnServerLog::closePage(quint64 number)
{
    const QString target = filePath(QString::number(number));
    return QFileInfo(filePath(QStringLiteral("last"))).isFile() && !QFileInfo::exists(target)
        && QFile::rename(filePath(QStringLiteral("last")), target);
}

// The size is checked after an entry is written, so an entry is not split and a closed page is
// larger than the limit. With a limit of 100 and five entries of 60 bytes, starting at page 1,
// pages 1 and 2 get two entries each, the fifth stays in "last" and 3 is returned: the number for
// the next page to close.
quint64 COwnServerLog::writePages(const QList<SEntry> &entries, qint64 pageLimit, quint64 firstPage)
{
    quint64 next = firstPage;
    for (const SEntry &item : entries) {
        append(item.id, item.message);
        if (QFileInfo(filePath(QStringLiteral("last"))).size() > pageLimit && closePage(next))
            ++next;
    }
    return next;
}

QStringList COwnServerLog::pages() const
{
    const QDir dir(QFileInfo(filePath(QStringLiteral("last"))).path());
    QList<quint64> numbers;
    bool last = false;
    for (const QString &name : dir.entryList(QStringList() << QStringLiteral("*.log"), QDir::Files)) {
        const QString base = name.left(name.size() - 4);
        bool ok = false;
        const quint64 number = base.toULongLong(&ok);
        if (ok)
            numbers << number;
        else if (base == QLatin1String("last"))
            last = true;
    }
    // Sorted as numbers, since as text "10" would come before "2". With "last" added at the end,
    // the list runs from the oldest page number to the open page, and entries() relies on that
    // order.
    std::sort(numbers.begin(), numbers.end());
    QStringList names;
    for (quint64 number : numbers)
        names << QString::number(number);
    if (last)
        names << QStringLiteral("last");
    return names;
}

QList<COwnServerLog::SEntry> COwnServerLog::entries() const
{
    QList<SEntry> found;
    for (const QString &name : pages()) {
        const QByteArray bytes = page(name);
        int pos = 0;
        // 46 bytes is an entry with an empty message; with less than that left, the length field
        // and marks can't all be there.
        while (pos + 46 <= bytes.size()) {
            const quint32 n = qFromLittleEndian<quint32>(bytes.constData() + pos + 6);
            // The order of these conditions matters. The length is first held against the page
            // size, then the whole entry against the bytes left, in 64 bits so that the sum can't
            // overflow; after that the end mark can be read without leaving the page.
            const bool fits = memcmp(bytes.constData() + pos, cLogStart, 4) == 0 && n <= quint32(bytes.size())
                && qint64(pos) + 46 + n <= bytes.size()
                && memcmp(bytes.constData() + pos + 42 + n, cLogEnd, 4) == 0;
            if (!fits) {
                // Moves on by a single byte, so an entry that follows damaged bytes is still
                // found.
                ++pos;
                continue;
            }
            SEntry item;
            item.id = bytes.mid(pos + 10, 32);
            item.message = bytes.mid(pos + 42, int(n));
            // An entry with sound framing but a wrong checksum is left out of the result, yet
            // still skipped as a whole. The id returned keeps its padding to 32 bytes.
            if (OwnServerLog::checksumByRule(item.id, item.message)
                == qFromLittleEndian<quint16>(bytes.constData() + pos + 4))
                found << item;
            pos += 46 + int(n);
        }
    }
    return found;
}

// ---- Poll driver ----------------------------------------------------------------------------

QStringList CQv2PollDriver::SPoll::files() const
{
    QStringList names;
    for (const SMessage &message : messages) {
        if (!message.fileName.isEmpty())
            names << message.fileName;
    }
    return names;
}

CQv2PollDriver::CQv2PollDriver(const QString &url, const QString &transferIn, quint64 spaceId)
    : m_Url(url)
    , m_TransferIn(transferIn)
    , m_SpaceId(spaceId)
{
}

CQv2PollDriver::~CQv2PollDriver() = default;

// Sets where the next poll starts; from there run() moves the position on with what it receives.
void CQv2PollDriver::setPosition(quint64 page, quint64 offset)
{
    m_Page = page;
    m_Offset = offset;
}

// A new transfer is made for each poll, starting at the current page and offset. A read limit of 0
// leaves the protocol's own setting alone. The caller has to pass the result to endTransfer(),
// which deletes it, and must expect null.
ITransfer *CQv2PollDriver::makeTransfer()
{
    ALogicalProtocol *qv2 = OwnServerLog::makeProtocol(
        m_Url, m_Offset, m_TransferIn, 0, QString::number(m_Page), QString(), m_BlockSize, m_SpaceId);
    if (!qv2)
        return nullptr;
    if (m_ReadLimit > 0) {
        if (auto *own = dynamic_cast<CQV2 *>(qv2))
            own->setReadLimit(m_ReadLimit);
    }
    return new CGetLog(qv2);
}

CQv2PollDriver::SPoll CQv2PollDriver::poll(int timeoutMs)
{
    return run(timeoutMs, nullptr);
}

CQv2PollDriver::SPoll CQv2PollDriver::pollAborted(COwnServer &server, int timeoutMs)
{
    return run(timeoutMs, &server);
}

// Stops at a time-out, at a poll without new data, or when "next false" was the one event. A poll
// with "page" and "next false" goes on, as the next page may hold more. Reaching maxPolls also
// returns, so the last poll tells whether the log really went quiet.
QList<CQv2PollDriver::SPoll> CQv2PollDriver::pollUntilQuiet(int maxPolls)
{
    QList<SPoll> polls;
    for (int i = 0; i < maxPolls; ++i) {
        polls << poll();
        const SPoll &last = polls.last();
        // A poll that failed reports why; one that found no log at all only ends.
        if (!last.ended || last.noNewData || last.events == QStringList {QStringLiteral("next false")})
            break;
    }
    return polls;
}

// Runs one transfer until its first doNextTransfer or the time-out. The lambdas refer to locals of
// this call, so the transfer must be disconnected before the return, which endTransfer() does.
CQv2PollDriver::SPoll CQv2PollDriver::run(int timeoutMs, COwnServer *abortOnRequest)
{
    SPoll result;
    ITransfer *transfer = makeTransfer();
    if (!transfer)
        return result;
    bool ended = false;
    QEventLoop *loop = nullptr;
    auto add = [&](const QString &event) { (ended ? result.lateEvents : result.events) << event; };
    connect(transfer, &ITransfer::doNewMessage, this,
        [&](quint32 id, const QString &file, quint64 offset, const QByteArray &globalId) {
            Q_UNUSED(id)
            add(QStringLiteral("message %1 %2").arg(file).arg(offset));
            if (ended)
                return;
            SMessage message;
            message.fileName = file;
            message.offset = offset;
            message.globalId = globalId;
            result.messages << message;
            // The signal's offset is a distance to move on, not a place in the page: from 100, two
            // messages with 51 each lead to 202. Late messages return above and leave the position
            // alone.
            m_Offset += offset;
        });
    connect(transfer, &ITransfer::doChangeLogPage, this, [&](quint64) {
        add(QStringLiteral("page"));
        if (ended)
            return;
        // The next page is read from its beginning, so page and offset have to change together.
        ++m_Page;
        m_Offset = 0;
    });
    OwnServerLog::recordOutcomes(transfer, this, add);
    connect(transfer, &ITransfer::doNextTransfer, this, [&](bool noNewData) {
        add(QStringLiteral("next %1").arg(noNewData ? QStringLiteral("true") : QStringLiteral("false")));
        ++result.nextTransfers;
        if (!ended)
            result.noNewData = noNewData;
        // Set after add(), so the first "next" still counts among the regular events and what
        // follows goes to lateEvents. loop can still be null if the signal comes from within
        // processObject().
        ended = true;
        if (loop)
            loop->quit();
    });
    const QMetaObject::Connection abortLink = OwnServerLog::abortOnRequest(transfer, abortOnRequest);
    transfer->processObject();
    result.ended = OwnServer::waitInLoop(loop, timeoutMs, [&]() { return ended; });
    OwnServerLog::endTransfer(transfer, this, abortLink);
    return result;
}

// ---- Append driver --------------------------------------------------------------------------

CQv2AppendDriver::CQv2AppendDriver(const QString &url, quint64 commandId)
    : m_Url(url)
    , m_CommandId(commandId)
{
}

CQv2AppendDriver::SAppend CQv2AppendDriver::append(
    const QString &messageFile, const QString &globalId, int timeoutMs, COwnServer *abortOnRequest)
{
    return run(messageFile, globalId, 1, timeoutMs, abortOnRequest);
}

CQv2AppendDriver::SAppend CQv2AppendDriver::appendTwice(
    const QString &messageFile, const QString &globalId, int timeoutMs)
{
    return run(messageFile, globalId, 2, timeoutMs, nullptr);
}

CQv2AppendDriver::SAppend CQv2AppendDriver::run(
    const QString &messageFile, const QString &globalId, int runs, int timeoutMs, COwnServer *abortOn)
{
    SAppend result;
    ALogicalProtocol *qv2 = OwnServerLog::makeProtocol(m_Url, 0, messageFile,
        quint64(QFileInfo(messageFile).size()), QString(), globalId, 256000, m_CommandId);
    if (!qv2)
        return result;
    auto *transfer = new CPutLog(qv2);
    // The number of outcomes due so far, raised before each run. With 1 due, a first "finished"
    // goes to outcomes and a second report from the same run to lateOutcomes. A proxy report is
    // kept apart and doesn't end the wait.
    int expected = 0;
    QEventLoop *loop = nullptr;
    auto add = [&](const QString &outcome) {
        if (outcome == QLatin1String("proxy")) {
            result.reports << outcome;
            return;
        }
        (result.outcomes.size() < expected ? result.outcomes : result.lateOutcomes) << outcome;
        if (loop && result.outcomes.size() >= expected)
            loop->quit();
    };
    OwnServerLog::recordOutcomes(transfer, this, add);
    const QMetaObject::Connection abortLink = OwnServerLog::abortOnRequest(transfer, abortOn);
    for (int i = 0; i < runs; ++i) {
        expected = i + 1;
        transfer->processObject();
        OwnServer::waitInLoop(loop, timeoutMs, [&]() { return result.outcomes.size() >= expected; });
        // Gives stragglers of the first run time to be filed as late before expected rises;
        // afterwards they would pass for the second run's outcome.
        if (i + 1 < runs)
            OwnServerLog::drain();
    }
    OwnServerLog::endTransfer(transfer, this, abortLink);
    return result;
}

// ---- Helpers --------------------------------------------------------------------------------

ALogicalProtocol *OwnServerLog::makeProtocol(const QString &url, quint64 seekPos, const QString &path,
    quint64 size, const QString &page, const QString &globalId, quint64 blockSize, quint64 id)
{
    // Until init() the parts belong to this function, so if one of the three can't be made the
    // others are freed and null is returned. The part is filled before it is handed over.
    std::unique_ptr<CHttp> http = OwnServer::makeHttp();
    std::unique_ptr<ATransferObject> part(CPrototypeFactory<ATransferObject, false>::instance()->make(1));
    ALogicalProtocol *qv2 = CPrototypeFactory<ALogicalProtocol, false>::instance()->make(1);
    if (!http || !part || !qv2) {
        delete qv2;
        return nullptr;
    }
    part->init(seekPos, path, size);
    qv2->init(http.release(), part.release(), CTransferUrl2(url), page, globalId, blockSize, id, 0, nullptr);
    return qv2;
}

QMetaObject::Connection OwnServerLog::abortOnRequest(ITransfer *transfer, COwnServer *server)
{
    if (!server)
        return QMetaObject::Connection();
    // Queued, so the abort runs from the event loop and not inside the server's signal. With the
    // transfer as context the link ends when the transfer is deleted. Without a server the empty
    // connection returned is harmless to disconnect later.
    return QObject::connect(
        server, &COwnServer::requestReceived, transfer, [transfer]() { transfer->abort(); },
        Qt::QueuedConnection);
}

void OwnServerLog::endTransfer(
    ITransfer *transfer, QObject *receiver, const QMetaObject::Connection &abortLink)
{
    // What still arrives is recorded as late; then the transfer goes as its owner lets it go.
    drain();
    // The recorders are cut before the delete, so signals from the transfer's destructor aren't
    // recorded. The second drain gives deferred deletions a chance to run before the next transfer
    // starts.
    QObject::disconnect(abortLink);
    transfer->disconnect(receiver);
    delete transfer;
    drain(5);
}

// Turns the transfer's end signals into short texts, such as "restore 1 2 3", leaving out the
// command id. Each connection keeps a copy of add, but what add refers to must live until the
// connections are cut.
void OwnServerLog::recordOutcomes(
    ITransfer *transfer, QObject *context, const std::function<void(QString)> &add)
{
    QObject::connect(transfer, &ITransfer::doProxyAuthenticationFailed, context,
        [add]() { add(QStringLiteral("proxy")); });
    QObject::connect(transfer, &ITransfer::doTransferFinished, context,
        [add](quint64) { add(QStringLiteral("finished")); });
    QObject::connect(
        transfer, &ITransfer::doTransferFailed, context, [add](quint64) { add(QStringLiteral("failed")); });
    QObject::connect(transfer, &ITransfer::doTransferFailedInternal, context,
        [add](quint64, AProtocol::TInternalErrorType error) {
            add(QStringLiteral("failed-internal %1").arg(int(error)));
        });
    QObject::connect(
        transfer, &ITransfer::doTimeOut, context, [add](quint64) { add(QStringLiteral("time-out")); });
    QObject::connect(
        transfer, &ITransfer::doCorrectRestoreID, context, [add](quint64, quint64 r, quint64 n, quint64 p) {
            add(QStringLiteral("restore %1 %2 %3").arg(r).arg(n).arg(p));
        });
}

void OwnServerLog::drain(int rounds)
{
    // Long enough for a reply already on its way; nothing the tests wait for depends on it.
    for (int i = 0; i < rounds; ++i) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        // Entering and leaving a nested loop doesn't by itself carry out an earlier deleteLater(),
        // so these events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Lists files with paths relative to the folder, hidden ones included, so leftover temporary files
// show up. The iterator promises no order; sorting makes two listings comparable. Empty folders
// don't appear.
QStringList OwnServerLog::treeOf(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext())
        files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}
