// The two problem indicators of a space (host-error state bits and the local error code), the
// history entries of their changes, and whether the log poller keeps polling the space.
#include "CCore.h"

#include "EventsAndMessages/CEventSkippedError.h"
#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CHistoryText.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

namespace {

const qint32 cSpaceErrorUnchanged = -1;
const quint32 cSpaceErrorLogin = 1;
const quint32 cSpaceErrorParser = 5;
const quint32 cSpaceErrorRootPathLost = 6;
const quint32 cParserErrorMessageType = 4;
const quint32 cParserErrorMessageInterval = 10000;
// A warning in the tray or the main window's notice box.
const quint32 cDamagedMessageType = 2;
// A plain notice in the tray or the main window's notice box.
const quint32 cArrivedMessageType = 1;

CEventSpaceErrorSpace *newSpaceErrorEntry(
    quint32 spaceID, const QString &type, const QString &name, const QString &message, bool resolved)
{
    auto *entry = new CEventSpaceErrorSpace;
    entry->setSpaceID(spaceID);
    entry->setErrorMessage(message);
    entry->setType(type);
    entry->setName(name);
    entry->setValue(resolved ? QStringLiteral("1") : QStringLiteral("0"));
    entry->setResolved(resolved);
    return entry;
}

} // namespace

bool CCore::addSpaceError(
    quint32 spaceID, qint32 state, qint32 error, QString type, QString name, QString message, bool resolved)
{
    bool changed = false;

    if (state != cSpaceErrorUnchanged) {
        unsigned int current = 0;
        if (!m_SpaceController->getSpaceStateForSpace(spaceID, current)) {
            QV_LOG_WARNING << "Could not getSpaceState " << current;
        } else {
            const unsigned int wanted = resolved ? 0u : quint32(state);
            if (wanted != current) {
                // The space list shows the new value through the model; the side window's
                // refresh of the selected space waits for the files tree's selection.
                m_SpaceController->setSpaceState(spaceID, wanted);
                if (!type.isEmpty() && !name.isEmpty() && !message.isEmpty()) {
                    CEventSpaceErrorSpace *entry = newSpaceErrorEntry(spaceID, type, name, message, resolved);
                    addEventToDB(entry);
                    IGuardedEmit::deleteEvent(entry);
                }
                changed = true;
            }
        }
    }

    if (error != cSpaceErrorUnchanged) {
        unsigned int toWrite = quint32(error);
        if (resolved) {
            unsigned int current = 0;
            if (m_SpaceController->getSpaceErrorForSpace(spaceID, current) && current != 0
                && current != cSpaceErrorLogin)
                emit doNewSpaceForPolling(spaceID);
            toWrite = 0;
        } else if (quint32(error) != cSpaceErrorLogin) {
            // A wrong login stays polled, so that the poller sees when the login works again.
            emit doRemoveSpaceForPolling(spaceID);
        }
        m_SpaceController->setSpaceError(spaceID, toWrite);
        onAddEventToDB(newSpaceErrorEntry(spaceID, type, name, message, resolved));
        changed = true;
    }
    return changed;
}

bool CCore::resetFileSystemSpaceErrors()
{
    bool done = false;
    qvExceptionGuard(__FUNCTION__, "deleteAllSpaceMetaEntriesByType", "! Unkown exception.", [&] {
        done = dataBase()->deleteAllSpaceMetaEntriesByType(QStringLiteral("QV2_ERROR_FS"));
        if (!done)
            QV_LOG_WARNING << "error resetting filesystem error in tbl_spacemeta";
    });
    return done;
}

void CCore::onSpaceStatusChanged(quint32 spaceID, quint32 status)
{
    addSpaceError(
        spaceID, qint32(status), cSpaceErrorUnchanged, QString(), QString(), QString(), status == 0);
}

void CCore::onFatalParserError(quint32 spaceID)
{
    if (!m_SpaceController->setSpaceError(spaceID, cSpaceErrorParser)) {
        QV_LOG_WARNING << "Could not setParserError " << spaceID;
        return;
    }
    QV_LOG_WARNING << spaceID << "Parser Error";
    QString spaceName;
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    // The history keeps the source text and shows it translated; the notice is read now.
    addSpaceError(spaceID, cSpaceErrorUnchanged, qint32(cSpaceErrorParser), QStringLiteral("QV2_INTERNAL"),
        QStringLiteral("SPACE_ERROR_PARSER"), CHistoryText::source(CHistoryText::cParserError).arg(spaceName),
        false);
    emit doShowMessage(cParserErrorMessageType,
        CHistoryText::shown(CHistoryText::cParserError).arg(spaceName), spaceID, cParserErrorMessageInterval);
    emit doSpacesChanged(spaceID);
}

void CCore::onDamagedMessage(
    quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files)
{
    tellDamagedMessage(spaceID, false, entry, member, device, time, files);
}

void CCore::onDamagedMessageArrived(
    quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files)
{
    // Told as the giving up was: the history's entry and the notice name the same entry.
    tellDamagedMessage(spaceID, true, entry, member, device, time, files);
}

void CCore::tellDamagedMessage(quint32 spaceID, bool arrived, const QString &entry, const QString &member,
    const QString &device, const QDateTime &time, const QStringList &files)
{
    QString spaceName;
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    if (spaceName.isEmpty())
        spaceName = QString::number(spaceID);
    const auto text = [&](bool shown) {
        return arrived
            ? CHistoryText::damagedMessageArrived(shown, spaceName, entry, member, device, time, files)
            : CHistoryText::damagedMessage(shown, spaceName, entry, member, device, time, files);
    };
    // The history keeps the source text and shows it translated; the notice is read now.
    auto *skipped = new CEventSkippedError;
    skipped->setCreatorType(3);
    skipped->setSpaceID(spaceID);
    skipped->setErrorMessage(text(false));
    onAddEventToDB(skipped);
    // Given up is not for good: the box says what happens next.
    const QString told = arrived
        ? text(true)
        : text(true) + QLatin1Char(' ') + CHistoryText::shown(CHistoryText::cLooksAgain);
    emit doShowMessage(
        arrived ? cArrivedMessageType : cDamagedMessageType, told, spaceID, cParserErrorMessageInterval);
}

void CCore::onDepotAway(quint32 spaceID, QString text)
{
    if (text.isEmpty())
        return;
    // The history keeps the source text and shows it translated.
    auto *away = new CEventSkippedError;
    away->setCreatorType(3);
    away->setSpaceID(spaceID);
    away->setErrorMessage(text);
    onAddEventToDB(away);
}

void CCore::onOwnMessageResent(quint32 spaceID, QString entry, QStringList files)
{
    QString spaceName;
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    if (spaceName.isEmpty())
        spaceName = QString::number(spaceID);
    // The history keeps the source text and shows it translated.
    auto *resent = new CEventSkippedError;
    resent->setCreatorType(3);
    resent->setSpaceID(spaceID);
    resent->setErrorMessage(CHistoryText::ownMessageResent(false, spaceName, entry, files));
    onAddEventToDB(resent);
}

void CCore::onInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath)
{
    m_SpaceController->setSpaceError(spaceID, cSpaceErrorRootPathLost);
    emit doInvalidSpaceRootPath(spaceID, spaceRootPath);
}

void CCore::onSynchronizerExchangeError(quint32 SpaceID, quint32 eventID, QString fileName)
{
    emit doShowSynchronizerExchangeError(SpaceID, eventID, fileName);
}
