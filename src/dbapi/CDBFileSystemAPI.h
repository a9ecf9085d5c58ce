#pragma once

#include "CDBAPI.h"
#include "CFileTreeEntry.h"
#include "threading/QVAssert.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

class AEvent;
class CEventFileInfo;
class CEventsFile;
class CQVFileInfo;

// The database access object through which the file tree of the spaces is
// read and changed: look-ups, the recording of local changes (with the
// outgoing events that announce them) and the application of received events.
// Each worker builds its own on its own thread and never shares it.
class CDBFileSystemAPI : public CDBAPI
{
public:
    // An empty database name stands for the configured one.
    explicit CDBFileSystemAPI(const QString &ownerTag);
    CDBFileSystemAPI(QString ownerTag, QString dataBaseName);
    ~CDBFileSystemAPI() override;

    // "<thread name>_<thread number>" of the calling thread ("MainThread_-1"
    // outside a worker thread): the connection name every user passes.
    static QString threadConnectionName();

    // The name given at construction, as the "Error..." messages show it (the
    // connection adds a stamp of its own when it opens).
    const QString &connectionName() const { return m_ConnectionTag; }

    // Where the events of local changes take the space's global id from: the
    // space facade lives above this library and installs its look-up once at
    // start-up. Without one (or for an unknown space) the id stays empty.
    typedef std::function<bool(unsigned int spaceID, QString &globalSpaceID)> SpaceGlobalIDLookup;
    static void setSpaceGlobalIDLookup(const SpaceGlobalIDLookup &lookup);

#include "CDBFileSystemAPILocalChangeMembers.h"
#include "CDBFileSystemAPILocalCreateMembers.h"
#include "CDBFileSystemAPILookupMembers.h"
#include "CDBFileSystemAPIReceivedTreeMembers.h"
#include "CDBFileSystemAPIReceivedVersionMembers.h"

protected:
    // The space's global id through the installed look-up; empty when unknown.
    static QString spaceGlobalID(unsigned int spaceID);
    // Creator type of the events of local changes.
    static constexpr unsigned char cLocalChangeCreatorType = 2;
    // A creator id as the events' user id: its bytes up to the first zero byte.
    static QString creatorIDText(const QByteArray &creatorID);
    // The fields every event of a local change carries: user, entry, space,
    // parent and a file record with the entry's folder path and name (its
    // record is returned for further values).
    static CEventFileInfo *fillLocalChangeEvent(CEventsFile *event, unsigned int spaceID,
        unsigned int entryID, unsigned int parentID, const QString &path, const QString &name,
        const QByteArray &creatorID);
    // Writes the event to tbl_eventout as a new outgoing event and gives it
    // the row's id; false when the insert reported a failure.
    bool queueOutgoingEvent(unsigned int spaceID, AEvent *event);

    // The frame of every changing operation: joins an open transaction or owns
    // a new one (committed at the end, rolled back when anything escapes), and
    // for event-producing operations hands back no events after a failure.
    template <typename Body> auto inFileTreeFrame(Body &&body) -> decltype(body())
    {
        return inTransaction(std::forward<Body>(body));
    }
    template <typename Body> auto inFileTreeFrame(QList<AEvent *> &events, Body &&body) -> decltype(body())
    {
        if (!events.isEmpty())
            qvThrowAssert("events.isEmpty()", __FILE__, __LINE__);
        try {
            return inTransaction([&]() -> decltype(body()) {
                events.clear();
                return body();
            });
        } catch (...) {
            discardEvents(events);
            throw;
        }
    }
    static void discardEvents(QList<AEvent *> &events);

    // "Error..." messages: the filled template as Latin-1, codes -1/-1.
    [[noreturn]] void throwFileSystemError(
        const char *function, const QString &message, const char *subText) const;
    [[noreturn]] void throwDirectoryExists(const char *function, const QString &message) const;

    // After inserting a version row: two versions of the file with one number
    // mean another worker numbered at the same time.
    void checkVersionNumberDuplicate(const char *function, unsigned int spaceID, unsigned int fileID);
    // After inserting a folder or file row: a second live row at the place,
    // or a deadlock of the re-read, means a concurrent insert (30/301).
    void checkEntryDuplicate(const char *function, unsigned int spaceID, const QString &path,
        const QString &name, bool isDirectory);

private:
    QString m_ConnectionTag;
};
