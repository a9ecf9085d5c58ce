/*
 * Works out a download's address, local target and sizes in two steps that must run in order on
 * the same object. planTarget takes the command's URL, picks the local file and measures what an
 * earlier try left there; planSource then extends that URL's path and sets the start position, for
 * which it reads the url and localSize set before. Message downloads branch on the protocol type,
 * while blobs leave the path to a look-up passed in by the caller. Each refusal passes through
 * refuse, which stores the reason and gives back the false that the steps return.
 */
#include "CDownloadPlan.h"

#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "misc/CPath.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CSpaceSpellLog.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A WebDAV space whose page size cannot be read still gets this one filled in.
const unsigned long long cPlanDefaultPageSize = 2000;

// A refused download is planned again at each of its tries: its reason is told once a spell.
CSpaceSpellLog &planRefusals()
{
    // Static, so the spells outlive the single plan object; a log kept per plan would be fresh at
    // each try and hold nothing back.
    static CSpaceSpellLog log;
    return log;
}

} // namespace

// Cuts at the first underscore only: "12_34_5" gives "12", and an id that begins with one gives an
// empty string.
QString CDownloadPlan::prefixOf(const QString &globalID)
{
    const int cut = globalID.indexOf(QLatin1Char('_'));
    return cut < 0 ? globalID : globalID.left(cut);
}

// "12_34" becomes "12M", the key planSource hands to the log position look-up.
QByteArray CDownloadPlan::logEntryIDOf(const QString &globalID)
{
    return (prefixOf(globalID) + QLatin1Char('M')).toLatin1();
}

// Has a side effect on disk: a partial file that is too long is truncated here, during planning. A
// missing file, or a path that is no regular file, counts as 0 bytes.
quint64 CDownloadPlan::takeLocalSize(const QString &target, quint64 expectedSize)
{
    const QString partial = CDownload::temporaryPathFor(target);
    const QFileInfo info(partial);
    if (!info.isFile())
        return 0;
    const quint64 size = quint64(info.size());
    // Without a known size the general limit serves as the bound, so an oversized leftover is
    // still caught.
    const quint64 bound
        = expectedSize == CDownload::cUnknownSize ? CDownload::cUnknownSizeLimit : expectedSize;
    // Equality passes: with 1000 bytes expected, a partial file of 1000 is kept and 1000 returned,
    // while one of 1001 is emptied and the download begins at 0.
    if (size <= bound)
        return size;
    // Continuing behind the object's end would only ask the depot for bytes it does not have.
    QV_LOG_WARNING << "partial download longer than expected, started again:" << partial << size << bound;
    QFile file(partial);
    if (!file.resize(0))
        QV_LOG_WARNING << "Could not truncate" << partial << file.errorString();
    return 0;
}

// Always returns false, so a caller can refuse and leave in one statement. An empty text records
// the failure without a log line; the callers that pass one have just printed an assert. Only
// warnings go through the spell log, other levels are written each time.
bool CDownloadPlan::refuse(const QString &text, EFailure failure, QtMsgType level)
{
    m_Failure = failure;
    m_FailureText = text;
    int held = 0;
    if (text.isEmpty())
        return false;
    if (level != QtWarningMsg)
        QV_LOG(level) << text;
    else if (planRefusals().admit(text, &held))
        QV_LOG_WARNING << text << CSpaceSpellLog::THeldBack {held};
    return false;
}

// Starts a new plan by clearing the failure of an earlier one; planSource does not do that itself.
// The id is checked before any path is built from it, because both targets append it unchanged to
// a folder.
bool CDownloadPlan::planTarget(const CTransferCommandDownloadBlob &command, const SInputs &inputs)
{
    m_Failure = eNone;
    m_FailureText.clear();
    const QString globalID = command.getGlobalID();
    // The id comes from another member or a depot and becomes a file name.
    if (!CSpacePathGuard::isSafeGlobalID(globalID))
        return refuse(QStringLiteral("refusing download of unsafe global id: ") + globalID.left(80));
    url = command.getSpaceURL();
    blockSize = inputs.blockSize;
    webDav = url.getType() == CTransferUrl2::eDAV;
    if (command.isMessage()) {
        // The space's id is part of the folder, so equal global ids in two spaces get separate
        // files.
        localTarget = QStringLiteral("%1transferIn/%2/%3")
                          .arg(inputs.userAppPath, QString::number(command.getSpaceID()), globalID);
        // A message file is never empty: 0 is as unknown as -1.
        expectedSize = command.getSize() > 0 ? quint64(command.getSize()) : CDownload::cUnknownSize;
    } else {
        localTarget = inputs.tempArchiveFolder + globalID;
        // Unlike a message, a blob may have 0 bytes; any leftover partial file is then longer than
        // expected and gets emptied.
        expectedSize = command.getSize() >= 0 ? quint64(command.getSize()) : CDownload::cUnknownSize;
    }
    // Needs localTarget and expectedSize in their final form, as the size decides whether the
    // partial file is kept.
    localSize = takeLocalSize(localTarget, expectedSize);
    return true;
}

// Validity is tested only after the path is in place, since the new path can be what makes the URL
// invalid.
bool CDownloadPlan::setPath(const CPath &path)
{
    url.setPath(path);
    if (!url.isValid()) {
        qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
        return refuse(QString());
    }
    return true;
}

// Fills in the depot side according to the protocol type. A type without a case ends in a refusal,
// and so does a position that does not have the form its protocol needs.
bool CDownloadPlan::planSource(const CTransferCommandDownloadBlob &command, const SInputs &inputs)
{
    const QString globalID = command.getGlobalID();
    const int type = url.getType();
    if (!command.isMessage()) {
        // The look-up writes the blob's path into url directly, hence the validity check here
        // instead of through setPath. expectedSize and blockSize stay as planTarget set them.
        inputs.blobPath(url, globalID);
        if (!url.isValid()) {
            qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
            return refuse(QString());
        }
        objectType = 0;
        seekPos = localSize;
        return true;
    }

    QByteArray position;
    unsigned long long messageSize = 0;
    // An eQV1 message is addressed by its global id alone; for the other types the log entry's
    // position is needed to find it.
    if (type != CTransferUrl2::eQV1) {
        if (!inputs.logPosition(command.getSpaceID(), logEntryIDOf(globalID), position, messageSize))
            return refuse(QStringLiteral("No Log-Position found, cancel!"));
        if (position.isEmpty()) {
            qvPrintAssert("!logPosition.isEmpty()", __FILE__, __LINE__);
            return refuse(QString());
        }
    }

    // Works on a copy of the depot's root path; url changes only when setPath is reached, so a
    // refusal before that leaves it as it was.
    CPath path = url.getPath();
    switch (type) {
    case CTransferUrl2::eQV1:
        path.append(CPath(QStringLiteral("messages/")));
        path.append(CPath(globalID));
        objectType = 0;
        seekPos = localSize;
        return setPath(path);
    case CTransferUrl2::eQV2:
    case CTransferUrl2::eQVP: {
        // The position has the form page_offset: "12_3456" leads to protolog/12.log, read from
        // byte 3456.
        const QString text = QString::fromLatin1(position);
        if (!text.contains(QLatin1Char('_')))
            return refuse(QStringLiteral("no _ not supported for QV2!"), eRefused, QtCriticalMsg);
        const QStringList parts = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
        if (parts.size() != 2) {
            qvPrintAssert("(l.size() == 2)", __FILE__, __LINE__);
            return refuse(QString());
        }
        bool ok = false;
        const quint64 offset = parts.at(1).toULongLong(&ok);
        // The page names a file on the depot: only a number may.
        bool pageOk = false;
        // Only the success flag matters; the path below uses the text of the part itself.
        parts.at(0).toULongLong(&pageOk);
        if (!ok || !pageOk) {
            qvPrintAssert("ok", __FILE__, __LINE__);
            return refuse(QString());
        }
        // The stored size is the server's: one that no reply could satisfy is refused.
        if (messageSize == 0 || messageSize > CDownload::cUnknownSizeLimit)
            return refuse(QStringLiteral("message size out of range: ") + QString::number(messageSize));
        path.append(CPath(QStringLiteral("protolog/")));
        path.append(CPath(QStringLiteral("%1.log").arg(parts.at(0))));
        objectType = 3;
        loadFromLog = true;
        // Here the start is the message's offset inside the log file, not the number of bytes
        // already received.
        seekPos = offset;
        expectedSize = messageSize;
        // One block covers the whole message, and both sizes come from the log entry, replacing
        // the command's. The range check above therefore has to come first.
        blockSize = messageSize;
        return setPath(path);
    }
    case CTransferUrl2::eDAV: {
        if (position.contains('_'))
            return refuse(QStringLiteral("_ not supported for WebDAV!"), eRefused, QtCriticalMsg);
        // The preset value is used only if the look-up answers true without writing a size. A
        // false answer is refused with its own failure code, so that the caller can tell it from
        // other refusals.
        unsigned long long pageSize = cPlanDefaultPageSize;
        // A page size of 0 would divide by zero: it counts as unknown.
        if (!inputs.pageSize(command.getSpaceID(), pageSize) || pageSize == 0)
            return refuse(QStringLiteral("Could not get LogPageSize for Space ")
                    + QString::number(command.getSpaceID()),
                ePageSizeUnknown);
        bool ok = false;
        const quint64 number = QString::fromLatin1(position).toULongLong(&ok);
        if (!ok) {
            qvPrintAssert("ok", __FILE__, __LINE__);
            return refuse(QString());
        }
        // The running number is split into a page folder and an entry: with a page size of 2000,
        // position 4321 becomes log/2L/321M, and position 1999 is still log/0L/1999M.
        path.append(CPath(QStringLiteral("log/")));
        path.append(CPath(QStringLiteral("%1L/").arg(number / pageSize)));
        path.append(CPath(QStringLiteral("%1M").arg(number % pageSize)));
        objectType = 2;
        // Starts at the beginning whatever localSize says, and drops the size planTarget took from
        // the command.
        seekPos = 0;
        expectedSize = 0;
        return setPath(path);
    }
    default:
        break;
    }
    return refuse(QStringLiteral("unsupported logical protocol type ") + QString::number(type), eRefused,
        QtCriticalMsg);
}
