// Upload of 64 MiB through the upload transfer to a loopback server of our own,
// in blocks of 256,000 bytes and of 2 MiB, beside curl -T of the same file to
// the same server. The server speaks just enough of the own hosting protocol
// for the upload (login, block uploads at a seek position, the one-byte
// measuring download) and keeps what it receives in memory.
//
// The protocol on the client side is a small HTTP protocol of this benchmark
// (one request at a time through a network access manager), not the program's
// own protocol class.

#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CUpload.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// 64 MiB is 67,108,864 bytes: 262 full blocks of 256,000 and a last one of 36,864, or exactly 32
// blocks of 2 MiB. The value also fits an int, which the casts to int in the server rely on.
const qint64 cFileSize = 64 * 1024 * 1024;

// ---- Server --------------------------------------------------------------------------------

// A blocking server on its own thread, one connection at a time (the upload and curl each use
// one), so that what is measured is the client's side.
class CBenchServer
{
public:
    CBenchServer()
    {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one; getsockname() below reads back
        // which it was.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(m_Listener, 4);
        socklen_t length = sizeof(address);
        ::getsockname(m_Listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_Port = ntohs(address.sin_port);
        // Room for the whole file up front, so that appending blocks does not regrow the array
        // while the upload is being timed.
        m_Content.reserve(int(cFileSize));
        // Started last: run() uses the listener and the buffer, and both must be ready before the
        // thread touches them.
        m_Thread = std::thread([this]() { run(); });
    }
    // Shutting the listener down wakes the blocking accept() in run(), which then returns. join()
    // also waits for a connection still being served, so the clients have to be gone by then.
    ~CBenchServer()
    {
        ::shutdown(m_Listener, SHUT_RDWR);
        ::close(m_Listener);
        m_Thread.join();
    }
    quint16 port() const { return m_Port; }
    qint64 stored() const { return m_Stored.loadAcquire(); }

private:
    // A second client sits in the listen backlog until serve() returns for the first, so one
    // benchmark's connection must be closed before the next one gets an answer.
    void run()
    {
        for (;;) {
            const int connection = ::accept(m_Listener, nullptr, nullptr);
            if (connection < 0)
                return;
            const int one = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            serve(connection);
            ::close(connection);
        }
    }

    // Requests one after the other on a kept-alive connection, until the client closes it.
    void serve(int connection)
    {
        QByteArray buffer;
        QByteArray chunk(1 << 20, '\0');
        // Appends whatever has arrived, up to 1 MiB, to the buffer; false means the peer closed or
        // the read failed, and serve() then gives the connection up. The quick acknowledge is set
        // before every read because Linux does not keep that mode on permanently.
        const auto receive = [&]() {
            // The client's network access manager leaves Nagle on and writes a request's head
            // and body apart: acknowledge at once, or each request waits 40 ms.
            const int one = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
            const ssize_t n = ::recv(connection, chunk.data(), size_t(chunk.size()), 0);
            if (n > 0)
                buffer.append(chunk.constData(), int(n));
            return n > 0;
        };
        for (;;) {
            // The buffer may already hold a whole head left over from the last read, so it is
            // searched before anything more is received.
            int end;
            while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
                if (!receive())
                    return;
            }
            QMap<QByteArray, QByteArray> headers;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // takes off the values. Names are stored in lower case, so a lookup has to use lower
            // case too.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QByteArray method = lines.value(0).split(' ').value(0);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    headers.insert(
                        lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
            }
            buffer.remove(0, end + 4);
            const qint64 bodyLength = headers.value("content-length", "0").toLongLong();
            const qint64 seek = headers.value("seek-pos", "0").toLongLong();
            // Cutting the content back to the seek position makes a block sent twice replace
            // itself instead of being appended twice. With blocks of 256,000, a seek of 256,000
            // keeps the first block and drops the rest. A request without the header, such as
            // curl's, counts as 0 and starts a new file.
            if (method == "PUT")
                m_Content.resize(int(seek));
            qint64 received = 0;
            for (;;) {
                // Takes no more than this request's body and leaves further bytes for the next
                // request. If 1,000 bytes of a 256,000 byte body came with the head, 1,000 are
                // taken now and 255,000 remain. Without a body, take is 0 and the loop ends before
                // it waits for data that will not come.
                const qint64 take = qMin<qint64>(buffer.size(), bodyLength - received);
                if (method == "PUT")
                    m_Content.append(buffer.constData(), int(take));
                buffer.remove(0, int(take));
                received += take;
                if (received >= bodyLength)
                    break;
                if (!receive())
                    return;
            }
            QByteArray reply
                = "HTTP/1.1 200 OK\r\nK1Session: BENCH\r\nK1NextCode: 00112233445566778899aabbccddeeff\r\n";
            QByteArray body;
            if (method == "PUT") {
                // Published only after the whole body is in and before the reply goes out, so a
                // client that has its reply finds this block counted in stored().
                m_Stored.storeRelease(m_Content.size());
            } else if (headers.contains("range")) {
                // The measuring download gets one byte as its body and the full size in K1Length.
                // A login is a GET without a Range header and gets an empty body.
                body = m_Content.left(1);
                reply += "K1Length: " + QByteArray::number(m_Content.size()) + "\r\n";
            }
            reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            // MSG_NOSIGNAL turns a send to a closed connection into an error return; otherwise
            // SIGPIPE would end the whole benchmark process.
            if (::send(connection, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL) < 0)
                return;
        }
    }

    int m_Listener = -1;
    quint16 m_Port = 0;
    QByteArray m_Content;
    // Written by the server thread and read by the benchmark's thread, hence atomic. m_Content
    // itself is touched by the server thread alone once that runs.
    QAtomicInteger<qint64> m_Stored {0};
    std::thread m_Thread;
};

// ---- Client side ---------------------------------------------------------------------------

class CBenchProtocol : public CPrototype<CBenchProtocol, 0, AProtocol, AProtocol>
{
public:
    CBenchProtocol()
        : m_Base(QStringLiteral("http://127.0.0.1:%1/blob").arg(s_Port))
    {
    }
    // A network access manager cannot be copied, so each copy of the protocol gets its own, with
    // its own connections; only the address is carried over.
    CBenchProtocol(const CBenchProtocol &other)
        : CPrototype<CBenchProtocol, 0, AProtocol, AProtocol>(other)
        , m_Base(other.m_Base)
    {
    }
    // Read once, in the constructor, so it must be set before a protocol object is created.
    static inline quint16 s_Port = 0;

    void login(const CTransferUrl2 &) override
    {
        send(m_Network.get(QNetworkRequest(m_Base)), &AProtocol::doLoginSuccessful,
            SIGNAL(doLoginSuccessful(ITransferData *)));
    }

    void upload(quint64 seekPos, quint64, const CTransferUrl2 &, ITransferData *data, QByteArray &body, bool,
        bool) override
    {
        QNetworkRequest request(m_Base);
        if (auto *host = dynamic_cast<CHostServerTransferData *>(data)) {
            request.setRawHeader("K1Session", host->getSession());
            request.setRawHeader("K1KeyCode", host->getKeyCode());
            if (!host->getMD5Check().isEmpty())
                request.setRawHeader("K1MD5Check", host->getMD5Check().toHex());
        }
        // The session, key code and digest were read above because data must not be used after
        // this call.
        IGuardedEmit::deleteEvent(data);
        request.setRawHeader("Seek-Pos", QByteArray::number(seekPos));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        send(m_Network.put(request, body), &AProtocol::doUploadComplete,
            SIGNAL(doUploadComplete(ITransferData *)));
    }

    void download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &, bool) override
    {
        QNetworkRequest request(m_Base);
        // Both ends of a byte range are inclusive, hence the minus one: position 0 with length 1
        // asks for bytes=0-0.
        request.setRawHeader("Range",
            "bytes=" + QByteArray::number(seekPos) + "-" + QByteArray::number(seekPos + maxLength - 1));
        send(m_Network.get(request), &AProtocol::doDownloadComplete,
            SIGNAL(doDownloadComplete(ITransferData *)));
    }

private:
    // Shared end of all three requests. The member pointer and the signature text must name the
    // same signal.
    void send(QNetworkReply *reply, void (AProtocol::*signal)(ITransferData *), const char *signature)
    {
        // With this as the context object, the handler is dropped if the protocol is destroyed
        // before the reply finishes.
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, signal, signature]() {
            // The reply is still emitting finished here, so it is deleted later from the event
            // loop, not on the spot.
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                emit doInternalError(eUnknownError);
                return;
            }
            auto *data = new CHostServerTransferData;
            data->setSession(reply->rawHeader("K1Session"));
            data->setKeyCode(QByteArray::fromHex(reply->rawHeader("K1NextCode")));
            data->setLengthFromHeaders(reply->rawHeader("K1Length"), reply->rawHeader("Content-Range"),
                reply->rawHeader("Content-Length"));
            data->setData(reply->readAll());
            emitTransferData(data, signature, [&](ITransferData *copy) { (this->*signal)(copy); });
        });
    }

    QUrl m_Base;
    QNetworkAccessManager m_Network;
};

// The local file read block by block at its position, with the digest of what was read.
class CBenchFileObject : public CPrototype<CBenchFileObject, 10, ATransferObject, ATransferObject>
{
public:
    CBenchFileObject()
        : m_Hash(QCryptographicHash::Md5)
    {
    }
    // The digest object cannot be copied and the file is not carried over, so a copy starts with
    // an empty digest and needs its own init() before it can read.
    CBenchFileObject(const CBenchFileObject &other)
        : CPrototype<CBenchFileObject, 10, ATransferObject, ATransferObject>(other)
        , m_Hash(QCryptographicHash::Md5)
    {
    }

    bool init(quint64 seekPos, QString pathName, quint64 size) override
    {
        m_SeekPos = seekPos;
        m_PathName = pathName;
        m_Size = size;
        m_File.setFileName(pathName);
        return m_File.open(QIODevice::ReadOnly);
    }
    void reset() override { }
    void rollBack() override { }
    // Advances by what was really read, so the short last block (36,864 bytes with blocks of
    // 256,000) leaves the position at the end of the file, and a further read yields an empty
    // buffer. The digest follows the order of the reads.
    void getBuffer(quint64 length, QByteArray &buffer) override
    {
        m_File.seek(qint64(m_SeekPos));
        buffer = m_File.read(qint64(length));
        m_Hash.addData(buffer);
        m_SeekPos += quint64(buffer.size());
    }
    bool addToBuffer(QByteArray &) override { return false; }
    bool flush() override { return false; }
    // The single assignment clears damaged and returns false as well.
    bool isComplete(bool &damaged) override { return damaged = false; }
    QByteArray getHash() const override { return m_Hash.result(); }

private:
    QFile m_File;
    QCryptographicHash m_Hash;
};

struct SFixture
{
    // Declared first and so destroyed last: the server is stopped before the folder and its file
    // are removed.
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<CBenchServer> server;

    SFixture()
    {
        file = dir.filePath(QStringLiteral("upload.bin"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        // Repeats every 251 bytes, starting 0, 131, 11 (262 less 251). The largest product, about
        // 137 million, still fits an int.
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 131 % 251);
        for (qint64 n = 0; n < cFileSize; n += chunk.size())
            f.write(chunk);
        // Closed before any benchmark runs, so that buffered data is on file for the other
        // readers, curl among them.
        f.close();
        server = std::make_unique<CBenchServer>();
    }
};

// The benchmark functions take only a state, so they reach the fixture through this; it is valid
// only while main() runs the benchmarks.
SFixture *s_Fixture = nullptr;

// Each round builds a new transfer, drives it with a local event loop until it reports an end, and
// deletes it, setup included in the measured time.
void uploadTransfer(benchmark::State &state)
{
    const quint64 blockSize = quint64(state.range(0));
    for (auto _ : state) {
        auto *object = new CBenchFileObject;
        object->init(0, s_Fixture->file, quint64(cFileSize));
        CBenchProtocol::s_Port = s_Fixture->server->port();
        auto *upload = new CUpload(object, new CBenchProtocol,
            CTransferUrl2(QStringLiteral("qv2://bench:00@127.0.0.1/blob?K1RID=1")), blockSize, 1, 1, nullptr);
        QEventLoop loop;
        bool finished = false;
        QObject::connect(upload, &ITransfer::doTransferFinished, &loop, [&]() {
            finished = true;
            loop.quit();
        });
        // Every failure signal also quits the loop but leaves finished false, so a failed upload
        // is reported instead of hanging the run.
        for (auto signal : {&ITransfer::doTransferFailed, &ITransfer::doTimeOut})
            QObject::connect(upload, signal, &loop, &QEventLoop::quit);
        QObject::connect(upload, &ITransfer::doTransferFailedInternal, &loop, &QEventLoop::quit);
        upload->processObject();
        loop.exec();
        delete upload;
        // Success needs both the transfer's own word and the full size on the server.
        // SkipWithError() does not leave the loop by itself, hence the break.
        if (!finished || s_Fixture->server->stored() != cFileSize) {
            state.SkipWithError("the upload did not finish whole");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * cFileSize);
}

void curlPut(benchmark::State &state)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/curl").arg(s_Fixture->server->port());
    for (auto _ : state) {
        QProcess curl;
        // The empty Expect header stops curl from asking for a 100 Continue, which this server
        // never sends; curl would otherwise pause before the body.
        curl.start(QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-T"), s_Fixture->file, url});
        // False also when curl could not be started. The measured time includes starting the
        // process.
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0
            || s_Fixture->server->stored() != cFileSize) {
            state.SkipWithError("curl did not put the whole file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * cFileSize);
}

} // namespace

// Wall-clock time, since part of the work happens in the server thread, or for curl in another
// process, and the main thread's CPU time would miss it.
BENCHMARK(uploadTransfer)
    ->Arg(256000)
    ->Arg(2 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(curlPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Created after the application object and so destroyed before it; the server thread has been
    // joined by the time Qt's application goes.
    SFixture fixture;
    s_Fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    s_Fixture = nullptr;
    return 0;
}
