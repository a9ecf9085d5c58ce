#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/AEvent.h"
#include "threading/CBasicThread.h"

namespace {
const char *const cFileSystemFile = "CDBFileSystemAPI";
}

CDBFileSystemAPI::CDBFileSystemAPI(const QString &ownerTag)
    : CDBAPI(ownerTag, QString())
    , m_ConnectionTag(ownerTag)
{
}

CDBFileSystemAPI::CDBFileSystemAPI(QString ownerTag, QString dataBaseName)
    : CDBAPI(ownerTag, dataBaseName)
    , m_ConnectionTag(ownerTag)
{
}

CDBFileSystemAPI::~CDBFileSystemAPI() { }

QString CDBFileSystemAPI::threadConnectionName()
{
    return QStringLiteral("%1_%2")
        .arg(QString::fromLatin1(CBasicThread::getCurrentThreadName()))
        .arg(CBasicThread::getCurrentThreadId());
}

void CDBFileSystemAPI::discardEvents(QList<AEvent *> &events)
{
    for (AEvent *event : events)
        IGuardedEmit::deleteEvent(event);
    events.clear();
}

void CDBFileSystemAPI::throwFileSystemError(
    const char *function, const QString &message, const char *subText) const
{
    const QByteArray bytes = message.toLatin1();
    Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBFileSystemException(
        function, cFileSystemFile, 0, bytes.constData(), -1, -1, nullptr, subText);
}

void CDBFileSystemAPI::throwDirectoryExists(const char *function, const QString &message) const
{
    const QByteArray bytes = message.toLatin1();
    Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBDirectoryExists(
        function, cFileSystemFile, 0, bytes.constData(), -1, -1, nullptr);
}

void CDBFileSystemAPI::checkVersionNumberDuplicate(
    const char *function, unsigned int spaceID, unsigned int fileID)
{
    if (multipleVersionNumbersExist(spaceID, fileID))
        throwConcurrentDuplicate(function, nullptr);
}

void CDBFileSystemAPI::checkEntryDuplicate(
    const char *function, unsigned int spaceID, const QString &path, const QString &name, bool isDirectory)
{
    try {
        unsigned int id = 0;
        if (isDirectory)
            directoryExists(spaceID, path, name, id, true);
        else
            fileExists(spaceID, path, name, id, true);
    } catch (Exceptions::CDBAPIException *e) {
        if (e->getPrimaryErrorCode() == CDBAPIErrorCodes::ePrimaryUnexpectedRows
            && e->getSecondaryErrorCode() == CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries) {
            // The new exception takes the look-up's over as its cause.
            throwConcurrentDuplicate(function, e);
        }
        // Any other statement failure of the re-read says nothing about a
        // duplicate: the insert stands.
        delete e;
    } catch (CException *e) {
        // Two workers inserting the same entry can also end in the server's
        // deadlock detection between their re-reads: the same answer.
        if (!isConcurrentDuplicate(e))
            throw;
        throwConcurrentDuplicate(function, e);
    }
}
