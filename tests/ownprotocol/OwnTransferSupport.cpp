/*
 * Makes uploads and downloads on a blob object, ready to start, and turns their outcome signals
 * into a list of strings that a test can wait for. Each transfer gets its protocol from the
 * factory by URL. A recorder has to be connected before the transfer starts, and finish() ends the
 * transfer's life.
 */
#include "OwnTransferSupport.h"
#include "OwnServerSupport.h"

#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CUpload.h"
#include "misc/CPrototypeFactory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkProxy>

CTransferRecorder::CTransferRecorder(ITransfer *transfer)
{
    connect(
        transfer, &ITransfer::doTransferFinished, this, [this](quint64) { add(QStringLiteral("finished")); });
    connect(transfer, &ITransfer::doTransferFailed, this, [this](quint64) { add(QStringLiteral("failed")); });
    connect(transfer, &ITransfer::doTransferFailedInternal, this,
        [this](quint64, AProtocol::TInternalErrorType e) {
            add(QStringLiteral("failed-internal %1").arg(int(e)));
        });
    connect(transfer, &ITransfer::doTimeOut, this, [this](quint64) { add(QStringLiteral("time-out")); });
    connect(transfer, &ITransfer::doCorrectRestoreID, this,
        [this](quint64, quint64, quint64, quint64) { add(QStringLiteral("restore-id")); });
}

void CTransferRecorder::add(const QString &outcome)
{
    m_Outcomes.append(outcome);
    // The loop is left only once the awaited number is reached, so earlier outcomes do not wake
    // the wait. Without a running loop the outcome is just kept.
    if (m_Loop && m_Outcomes.size() >= m_WaitTarget)
        m_Loop->quit();
}

bool CTransferRecorder::waitFor(int n, int timeoutMs)
{
    // The number counts all outcomes since the recorder was made: after one outcome, the next one
    // is awaited with 2.
    m_WaitTarget = n;
    return OwnServer::waitInLoop(m_Loop, timeoutMs, [this, n]() { return m_Outcomes.size() >= n; });
}

namespace {

AProtocol *ownTransferProtocol(const CTransferUrl2 &url)
{
    AProtocol *protocol = CProtocolFactory::getProtocol(url);
    // The test servers are reached directly, whatever proxy the environment names.
    if (auto *http = qobject_cast<CHttp *>(protocol))
        http->setProxy(QNetworkProxy::NoProxy);
    return protocol;
}

} // namespace

CUpload *OwnTransfer::makeUpload(
    const QString &url, const QString &source, quint64 blockSize, quint64 seekPos)
{
    ATransferObject *object = CPrototypeFactory<ATransferObject, false>::instance()->make(0);
    // The size is read here, and QFileInfo answers 0 for a file that does not exist, so the source
    // must be complete before this call.
    object->init(seekPos, source, quint64(QFileInfo(source).size()));
    object->initHash();
    const CTransferUrl2 transferUrl(url);
    return new CUpload(object, ownTransferProtocol(transferUrl), transferUrl, blockSize, 42, 7, nullptr);
}

CDownload *OwnTransfer::makeDownload(
    const QString &url, const QString &target, quint64 size, quint64 blockSize, const QByteArray &md5)
{
    ATransferObject *object = CPrototypeFactory<ATransferObject, false>::instance()->make(0);
    object->init(0, target, size);
    const CTransferUrl2 transferUrl(url);
    // The start position is taken from the object, so init() has to come first.
    auto *download = new CDownload(
        object, ownTransferProtocol(transferUrl), transferUrl, blockSize, 43, object->getSeekPos(), false);
    download->setExpectedFingerprint(md5);
    return download;
}

void OwnTransfer::finish(ITransfer *transfer)
{
    // Signals still queued are delivered while the transfer exists; after the delete the caller's
    // pointer is dead.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    delete transfer;
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() alone leaves objects given to deleteLater() alive when no outer loop
        // runs, so their deletion is sent by hand. Several rounds catch what one deletion posts
        // for the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
