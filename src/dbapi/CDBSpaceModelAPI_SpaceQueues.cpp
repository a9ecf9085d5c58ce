// The space-model access object's reads of the message-download, blob
// download, server-deletion and notification queues.
#include "CDBSpaceModelAPI.h"
#include "CDBTransferInEntry.h"
#include "CQDateTimeConverter.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlQuery>
#include <QVariant>

#include <cxxabi.h>
#include <exception>
#include <memory>

namespace {

// A column of bytes as bytes; a text column as its UTF-8 form.
QByteArray columnBytes(const QVariant &value)
{
    if (value.type() == QVariant::ByteArray)
        return value.toByteArray();
    return value.toString().toUtf8();
}

// A column of bytes as Latin-1 text, a text column as it is; either cut at
// the first zero.
QString columnTextUpToZero(const QVariant &value)
{
    const QString text
        = value.type() == QVariant::ByteArray ? QString::fromLatin1(value.toByteArray()) : value.toString();
    const int zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// Runs `body`; whatever escapes it is logged in the program's catch-all form (at the level its
// exception calls for: an outage is no fault), with `operation` in the line prefix, and thrown
// on unchanged.
template <typename Body>
auto logAndRethrow(const char *operation, const char *failure, Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (CException *e) {
        QV_LOG_IN(operation, CException::logLevelOf(e)) << "Failed to" << failure;
        if (e)
            QV_LOG_IN(operation, CException::logLevelOf(e)) << e->what();
        throw;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (std::exception &e) {
        QV_LOG_IN(operation, QtCriticalMsg) << "Failed to" << failure;
        QV_LOG_IN(operation, QtCriticalMsg) << e.what();
        throw;
    } catch (int i) {
        QV_LOG_IN(operation, QtCriticalMsg) << "Failed to" << failure;
        QV_LOG_IN(operation, QtCriticalMsg) << "catched int:" << i;
        throw;
    } catch (...) {
        QV_LOG_IN(operation, QtCriticalMsg) << "Failed to" << failure << "! Unkown exception.";
        throw;
    }
}

} // namespace

int CDBSpaceModelAPI::getNewMessagesDownload(QList<CDBTransferInEntry *> &list, quint32 status)
{
    list.clear();
    QSqlQuery &query = getPreparedTransferInTable();
    query.bindValue(QStringLiteral(":tinStatus"), status);
    if (!executeQuery(query))
        return 0;
    int read = 0;
    while (query.next()) {
        auto entry = std::make_unique<CDBTransferInEntry>();
        entry->ID = query.value(0).toUInt();
        entry->SpaceID = query.value(1).toUInt();
        entry->File = query.value(2).toString();
        list.append(entry.release());
        ++read;
    }
    return read;
}

bool CDBSpaceModelAPI::getAllDownloads(QList<CDBDownloadEntry *> &list)
{
    return logAndRethrow(__FUNCTION__, "getAllDownloads failed.", [&]() {
        QSqlQuery &query = getPreparedGetAllDownloads();
        if (!executeQuery(query))
            return false;
        while (query.next()) {
            auto entry = std::make_unique<CDBDownloadEntry>();
            entry->setSpaceID(query.value(0).toUInt());
            entry->setGlobalID(columnBytes(query.value(1)));
            entry->setFileName(columnBytes(query.value(2)));
            entry->setSize(static_cast<qint64>(query.value(3).toULongLong()));
            list.append(entry.release());
        }
        return true;
    });
}

int CDBSpaceModelAPI::getAllDeletes(QList<CDBTransferDeleteEntry *> &list)
{
    list.clear();
    QSqlQuery &query = getPreparedTransferDeleteTable();
    if (!executeQuery(query))
        return 0;
    int read = 0;
    while (query.next()) {
        auto entry = std::make_unique<CDBTransferDeleteEntry>();
        entry->setID(query.value(0).toUInt());
        entry->setSpaceID(query.value(1).toUInt());
        // The column holds UTC; the driver hands it over without a zone.
        entry->setCreated(CQDateTimeConverter::fromDataBaseDateTime(query.value(2)));
        entry->setGlobalID(columnBytes(query.value(3)));
        entry->setStatus(query.value(4).toUInt());
        entry->setFlags(query.value(5).toUInt());
        list.append(entry.release());
        ++read;
    }
    return read;
}

bool CDBSpaceModelAPI::getNotificationMessagesByTypeAndStatus(
    quint32 type, quint32 status, QList<CDBNotificationMessageEntry *> &list)
{
    return logAndRethrow(__FUNCTION__, "getNotificationMessagesByTypeAndStatus failed.", [&]() {
        QSqlQuery &query = getPreparedGetNotificationMessagesByTypeAndStatus();
        query.bindValue(QStringLiteral(":nmType"), type);
        query.bindValue(QStringLiteral(":nmStatus"), status);
        if (!executeQuery(query))
            return false;
        while (query.next()) {
            auto entry = std::make_unique<CDBNotificationMessageEntry>();
            entry->setID(query.value(0).toUInt());
            entry->setSpaceID(query.value(1).toUInt());
            entry->setFileID(query.value(2).toUInt());
            entry->setVersionID(query.value(3).toUInt());
            entry->setType(query.value(4).toUInt());
            entry->setStatus(query.value(5).toUInt());
            entry->setVariantCreated(query.value(6));
            // The subject is a text column: taken as text (its bytes read as
            // Latin-1 would garble every character beyond ASCII), cut at a zero.
            entry->setSubject(columnTextUpToZero(query.value(7)));
            entry->setMessageText(query.value(8).toString());
            entry->setReceivers(query.value(9).toString());
            list.append(entry.release());
        }
        return true;
    });
}
