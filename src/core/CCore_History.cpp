// The core's road from an event to the history list.
#include "CCore.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/ICoreViews.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"

#include <QMutexLocker>

namespace {

// A warning in the tray or the main window's notice box; good news is a plain notice.
const quint32 cDamagedNoticeType = 2;
const quint32 cArrivedNoticeType = 1;
const quint32 cDamagedNoticeMs = 10000;

} // namespace

void CCore::addEventToDB(AEvent *event)
{
    CHistoryItem entry;
    if (m_HistoryFactory.eventToDatabase(event, entry) != CHistoryFactory::eStored)
        return;
    // What the window tells once, with its one history entry, naming the file: a blob given up as
    // damaged (given up is not for good: the box says what happens next), one given up before that
    // came sound after all, a received change given up because the earlier change it needs never
    // arrived.
    struct SNotice
    {
        const CHistoryText::SMessage &message;
        quint32 type;
        const char *text;
    };
    static const SNotice cNotices[] = {
        {CHistoryText::cCorrupted, cDamagedNoticeType,
            QT_TR_NOOP(
                "Die Datei %1 kam mehrmals beschaedigt vom Depot und liegt noch nicht in ihrem Ordner. "
                "Quorvex "
                "sieht bei jedem Start und dazwischen in immer laengeren Abstaenden wieder nach: sie "
                "kommt, "
                "sobald das Depot sie unbeschaedigt liefert, oder mit ihrer naechsten Version.")},
        {CHistoryText::cArrivedAfterAll, cArrivedNoticeType,
            QT_TR_NOOP("Die Datei %1 kam nun doch unbeschaedigt vom Depot und liegt in ihrem Ordner.")},
        {CHistoryText::cNeverCame, cDamagedNoticeType,
            QT_TR_NOOP("Eine Aenderung an %1 wurde aufgegeben: die fruehere Aenderung, die sie braucht, kam "
                       "nie an.")},
    };
    if (auto *blobError = dynamic_cast<CEventBlobError *>(event)) {
        for (const SNotice &notice : cNotices) {
            if (blobError->getErrorMessage() != CHistoryText::source(notice.message))
                continue;
            CEventFileInfo *info = event->getFileInfo();
            const QString name = info ? info->getFilePath() + info->getFileName() : blobError->getGlobalID();
            emit doShowMessage(notice.type, tr(notice.text).arg(name), event->getSpaceID(), cDamagedNoticeMs);
            break;
        }
    }
    const quint32 flags = entry.data(CHistoryItem::eRawFlags, CHistoryItem::cRawFieldRole).toUInt();
    if ((flags & CHistoryItem::eFlagDisplayable) && m_Views)
        m_Views->historyPrepend(entry);
}

void CCore::onHistoryEntriesStored(QList<CHistoryItem> entries)
{
    QMutexLocker lock(&m_Mutex);
    // A burst goes into the list as one insertion.
    QList<CHistoryItem> shown;
    shown.reserve(entries.size());
    for (const CHistoryItem &entry : qAsConst(entries)) {
        const quint32 flags = entry.data(CHistoryItem::eRawFlags, CHistoryItem::cRawFieldRole).toUInt();
        if (flags & CHistoryItem::eFlagDisplayable)
            shown.append(entry);
    }
    if (!shown.isEmpty() && m_Views)
        m_Views->historyPrependAll(shown);
    m_HistoryFactory.countStoredElsewhere(entries.size());
}

void CCore::onAddEventToDB(AEvent *event)
{
    QMutexLocker lock(&m_Mutex);
    addEventToDB(event);
    IGuardedEmit::deleteEvent(event);
}
