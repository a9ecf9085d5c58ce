#pragma once

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CTransferCommandDownloadBlob;

// Where one download comes from and where it goes, worked out from its command before any
// protocol or transfer object is made. The transfer manager builds the operation from it; kept
// apart so that every address and size rule can be checked on its own.
//
// Local targets: a blob goes to the archive's temporary download folder (never into the archive
// or a space directly; completing the download moves it into the archive), a message file to the
// space's "transferIn/" folder. The download writes into the target's partial file first
// (CDownload::temporaryPathFor) and continues a cut download from there.
class CDownloadPlan
{
public:
    enum EFailure
    {
        eNone = 0,
        eRefused, // logged (text in failureText), nothing else to do
        ePageSizeUnknown // a WebDAV space whose log page size is unknown
    };

    // Look-ups the plan needs; each answers false when it has nothing.
    using TLogPositionLookup = std::function<bool(quint32 spaceID, const QByteArray &logEntryID,
        QByteArray &position, unsigned long long &messageSize)>;
    using TPageSizeLookup = std::function<bool(quint32 spaceID, unsigned long long &pageSize)>;
    using TBlobPath = std::function<void(CTransferUrl2 &url, const QString &globalID)>;

    struct SInputs
    {
        quint64 blockSize = 0;
        // The user's data folder and the archive's temporary download folder, each ending in "/".
        QString userAppPath;
        QString tempArchiveFolder;
        TLogPositionLookup logPosition;
        TPageSizeLookup pageSize;
        TBlobPath blobPath;
    };

    // The part of a global id before its first "_" (all of it without one).
    static QString prefixOf(const QString &globalID);
    // The id of the log entry that carries a message: the prefix followed by "M".
    static QByteArray logEntryIDOf(const QString &globalID);
    // The bytes of the target already received, from its partial file. A partial file longer
    // than `expectedSize` (CDownload::cUnknownSize: its limit) cannot be continued: it is cut to
    // nothing and the download starts from the beginning.
    static quint64 takeLocalSize(const QString &target, quint64 expectedSize);

    // Step one: the local target of the command and the bytes already there. False (logged) for
    // a global id that cannot name a file.
    bool planTarget(const CTransferCommandDownloadBlob &command, const SInputs &inputs);
    // Step two, once a protocol exists for the URL: the depot path, the transfer object and the
    // sizes. False with failure() set when the download cannot be addressed.
    bool planSource(const CTransferCommandDownloadBlob &command, const SInputs &inputs);

    EFailure failure() const { return m_Failure; }
    QString failureText() const { return m_FailureText; }

    CTransferUrl2 url; // the depot URL with its path set
    QString localTarget; // the file the download produces
    quint64 localSize = 0; // bytes of it already received
    int objectType = 0; // prototype id of the transfer object: 0 CBlob, 2 CLogMessage, 3 CQV2Message
    bool loadFromLog = false; // a message read straight out of a log file
    quint64 seekPos = 0;
    quint64 expectedSize = 0; // CDownload::cUnknownSize when nobody knows it
    quint64 blockSize = 0;
    bool webDav = false; // fetched by the WebDAV download

private:
    // Logs `text` (unless empty) at `level`: a Warning, once a spell per text, for what another
    // member, a depot or the person's setup gives; Critical for a form the program never stores.
    bool refuse(const QString &text, EFailure failure = eRefused, QtMsgType level = QtWarningMsg);
    bool setPath(const CPath &path);

    EFailure m_Failure = eNone;
    QString m_FailureText;
};
