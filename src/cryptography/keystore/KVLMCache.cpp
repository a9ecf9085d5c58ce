/*
 * Holds the key file's records as a singly linked list and converts between the list and the file
 * text. loadKeyFile empties the cache, takes over the lock and has parse add one entry per usable
 * record; saveKeyFile writes the list back in order of ID. The list and the highest ID are shared
 * between threads under that one lock. A look-up that finds an entry can return with the read lock
 * still held, and the caller ends it through the entry's release before calling anything that
 * takes the write lock. Without a lock object the lock calls do nothing.
 */
#include "KVLMCache.h"

#include "CSBase64.h"
#include "CSErrorBuffer.h"
#include "CSFileDump.h"
#include "CSRWLock.h"
#include "CSVarbinGuard.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <strings.h>

namespace {

// First occurrence of `needle` in [from, end), or null.
const char *findIn(const char *from, const char *end, const char *needle)
{
    const size_t length = std::strlen(needle);
    // The bound keeps the comparison inside the range; a needle longer than what is left is simply
    // not found.
    for (const char *p = from; p + length <= end; ++p) {
        if (std::memcmp(p, needle, length) == 0)
            return p;
    }
    return nullptr;
}

const char *findChar(const char *from, const char *end, char c)
{
    const void *p = std::memchr(from, c, size_t(end - from));
    return static_cast<const char *>(p);
}

bool setText(CSVarchar &target, const char *from, const char *to)
{
    return target.setData(from, int(to - from));
}

} // namespace

// ---- KVLMCacheEntry ----------------------------------------------------------------

KVLMCacheEntry::KVLMCacheEntry()
    : m_ID(0)
    , m_Next(nullptr)
    , m_Owner(nullptr)
{
}

KVLMCacheEntry::~KVLMCacheEntry()
{
    m_DeviceName.setNull();
    m_Date.setNull();
    m_KeyBlock.setNull();
}

// Stops at the first copy that fails and may leave the entry half filled; the callers then delete
// it without adding it to the list.
bool KVLMCacheEntry::setEntry(int id, const char *deviceName, const char *date, const char *keyBlock)
{
    m_ID = id;
    return m_DeviceName.setCString(deviceName) && m_Date.setCString(date) && m_KeyBlock.setCString(keyBlock);
}

// The entry must not be used after this call, as another thread may then remove and delete it. An
// entry not yet added has no owner, and the call does nothing.
void KVLMCacheEntry::release()
{
    if (m_Owner)
        m_Owner->unLock();
}

// ---- KVLMCache ---------------------------------------------------------------------

KVLMCache::KVLMCache()
    : m_Lock(nullptr)
    , m_Head(nullptr)
    , m_HighestID(-1)
{
}

KVLMCache::~KVLMCache()
{
    freeAll();
}

void KVLMCache::readLock()
{
    if (m_Lock)
        m_Lock->readLock();
}

void KVLMCache::writeLock()
{
    if (m_Lock)
        m_Lock->writeLock();
}

void KVLMCache::unLock()
{
    if (m_Lock)
        m_Lock->unLock();
}

// Deletes the lock too, so no thread may hold it or wait for it, and no entry from a look-up may
// still be in use.
void KVLMCache::freeAll()
{
    m_Path.setNull();
    while (m_Head) {
        KVLMCacheEntry *next = m_Head->m_Next;
        delete m_Head;
        m_Head = next;
    }
    delete m_Lock;
    m_Lock = nullptr;
    m_HighestID = 0;
}

int KVLMCache::count() const
{
    int n = 0;
    for (const KVLMCacheEntry *e = m_Head; e; e = e->m_Next)
        ++n;
    return n;
}

// A missing or empty file is a valid empty store. On failure the cache is left empty and the lock
// passed in is already deleted.
bool KVLMCache::loadKeyFile(const char *path, CSRWLock *lock, CSErrorBuffer &error)
{
    freeAll();
    m_Lock = lock;
    if (!m_Path.setCString(path)) {
        error.setOutOfMemory("KVLM");
        freeAll();
        return false;
    }
    CSVarbinGuard<CSVarbin> content;
    if (!CSFileDump::readFile(path, &*content, error)) {
        if (error.isFileNotFound()) {
            // No key file yet: the store opens empty and the first save creates it.
            error.clear();
            return true;
        }
        freeAll();
        return false;
    }
    if (content->isNull() || content->getSize() == 0)
        return true;
    if (!parse(content->getData(), content->getSize(), error)) {
        freeAll();
        return false;
    }
    return true;
}

bool KVLMCache::parse(const char *text, int size, CSErrorBuffer &error)
{
    const char *position = text;
    const char *end = text + size;
    CSBase64 coder;
    while (position < end) {
        // The key text has line breaks of its own, but no semicolon before them, so ";\r\n" first
        // occurs at the record's end.
        const char *recordEnd = findIn(position, end, ";\r\n");
        int terminator = 3;
        if (!recordEnd) {
            recordEnd = findIn(position, end, ";\n");
            terminator = 2;
        }
        // A last record without a terminator runs to the end of the text; terminator 0 then ends
        // the loop below.
        if (!recordEnd) {
            recordEnd = end;
            terminator = 0;
        }
        // In "7;srv;d;QUJD;\r\n" the record ends at offset 12 and the separators are found at 1, 5
        // and 7. The search for a fourth stops before offset 12 and finds none, so the key is
        // "QUJD".
        const char *idEnd = findChar(position, recordEnd, ';');
        const char *deviceEnd = idEnd ? findChar(idEnd + 1, recordEnd, ';') : nullptr;
        const char *dateEnd = deviceEnd ? findChar(deviceEnd + 1, recordEnd, ';') : nullptr;
        if (!dateEnd)
            return true; // a malformed record ends the parse; what came before stays
        const char *keyEnd = findChar(dateEnd + 1, recordEnd, ';');
        if (!keyEnd)
            keyEnd = recordEnd;

        int id = 0;
        for (const char *p = position; p < idEnd && *p >= '0' && *p <= '9'; ++p) {
            // Tested before each digit, so the largest result is 1000000009, which still fits an
            // int.
            if (id > 100000000) // far beyond any real key count: keep the number in range
                break;
            id = id * 10 + (*p - '0');
        }

        CSVarbinGuard<CSVarchar> keyText;
        if (!setText(*keyText, dateEnd + 1, keyEnd)) {
            error.setOutOfMemory("KVLM");
            return false;
        }
        CSVarbinGuard<CSVarbin> block(coder.base64_decode(*keyText));
        // The error code decides here, not a null result: a record with an empty key text is
        // passed over below and the parse goes on.
        if (coder.getError().getCode() != 0) {
            error = coder.getError();
            return false;
        }
        if (!block->isNull() && block->getSize() > 0) {
            KVLMCacheEntry *entry = new (std::nothrow) KVLMCacheEntry;
            CSVarbinGuard<CSVarchar> device;
            CSVarbinGuard<CSVarchar> date;
            const bool ok
                = entry && setText(*device, idEnd + 1, deviceEnd) && setText(*date, deviceEnd + 1, dateEnd);
            if (!ok) {
                delete entry;
                error.setOutOfMemory("KVLM");
                return false;
            }
            // setEntry reads the block as a C string, while the decoder delivers counted bytes.
            block->toCString();
            if (!entry->setEntry(id, device->getCString(), date->getCString(), block->getData())) {
                delete entry;
                error.setOutOfMemory("KVLM");
                return false;
            }
            addEntry(entry);
        }
        position = recordEnd + terminator;
        if (terminator == 0)
            break;
    }
    return true;
}

// Holds the write lock from building the text to the end of the file write, so two saves cannot
// overtake each other and no entry changes halfway.
bool KVLMCache::saveKeyFile(CSErrorBuffer &error)
{
    writeLock();
    CSVarbinGuard<CSVarchar> text;
    CSBase64 coder;
    // Starts from an empty text rather than null, so that a store whose last key was deleted is
    // written as an empty file.
    bool ok = text->setCString("");
    if (!ok)
        error.setOutOfMemory("KVLM");
    // Going by ID writes the records in ascending order although the list runs newest first. IDs
    // without an entry are skipped.
    for (int id = 1; ok && id <= m_HighestID; ++id) {
        // Asks for no lock, as this thread already holds the write lock.
        KVLMCacheEntry *entry = getEntryByKey(id, false);
        if (!entry)
            continue;
        CSVarbinGuard<CSVarchar> key(coder.base64_encode(entry->m_KeyBlock, 76));
        if (key->isNull()) {
            if (coder.getError().getCode() != 0)
                error = coder.getError();
            else
                error.setOutOfMemory("KVLM");
            ok = false;
            break;
        }
        ok = text->append(id)
            && text->append(";", entry->m_DeviceName.getCString(), ";", entry->m_Date.getCString())
            && text->append(";") && text->append(*key) && text->append(";\r\n");
        if (!ok)
            error.setOutOfMemory("KVLM");
    }
    // Reached with ok false after any failure above, in which case the file on disk stays as it
    // was.
    if (ok)
        ok = CSFileDump::writeFileAtomic(m_Path.getCString(), *text, error);
    unLock();
    return ok;
}

// With lock set, a found entry comes back with the read lock held; when nothing is found the lock
// has already been given back, so there is nothing to release.
KVLMCacheEntry *KVLMCache::getEntryByKey(int id, bool lock)
{
    if (lock)
        readLock();
    // Newest first: of two records with one ID the later one in the file wins.
    for (KVLMCacheEntry *e = m_Head; e; e = e->m_Next) {
        if (e->m_ID == id)
            return e;
    }
    if (lock)
        unLock();
    return nullptr;
}

// Compares without regard to case. A null name finds nothing, and a null result leaves no lock
// held.
KVLMCacheEntry *KVLMCache::getEntryByDevice(const char *deviceName)
{
    readLock();
    if (deviceName) {
        for (KVLMCacheEntry *e = m_Head; e; e = e->m_Next) {
            if (::strcasecmp(e->m_DeviceName.getCString(), deviceName) == 0)
                return e;
        }
    }
    unLock();
    return nullptr;
}

// Reserves the number by raising the highest ID at once, so two threads cannot get the same one.
// The first ID of an empty store is 1.
int KVLMCache::getNextID()
{
    writeLock();
    if (m_HighestID < 0)
        m_HighestID = 0;
    const int id = ++m_HighestID;
    unLock();
    return id;
}

// Stamps the entry with the current time. The change is in memory only until the caller runs
// saveKeyFile.
bool KVLMCache::newEntry(int id, const char *deviceName, const char *keyBlock)
{
    KVLMCacheEntry *entry = new (std::nothrow) KVLMCacheEntry;
    if (!entry)
        return false;
    CSVarbinGuard<CSVarchar> date;
    if (!date->appendDate(std::time(nullptr))
        || !entry->setEntry(id, deviceName, date->getCString(), keyBlock)) {
        delete entry;
        return false;
    }
    addEntry(entry);
    return true;
}

// Takes ownership of the entry and takes the write lock itself, so the caller must hold no lock.
// Raising the highest ID here is what makes getNextID continue after the IDs read from the file.
void KVLMCache::addEntry(KVLMCacheEntry *entry)
{
    writeLock();
    entry->m_Owner = this;
    entry->m_Next = m_Head;
    m_Head = entry;
    if (entry->m_ID > m_HighestID)
        m_HighestID = entry->m_ID;
    unLock();
}

// The highest ID stays as it is, so a removed ID is not handed out again while this cache stays
// loaded.
void KVLMCache::removeEntry(int id)
{
    writeLock();
    // Points at the pointer that leads to the current entry, so the head and a middle entry are
    // unlinked in the same way.
    KVLMCacheEntry **link = &m_Head;
    while (*link) {
        if ((*link)->m_ID == id) {
            KVLMCacheEntry *gone = *link;
            *link = gone->m_Next;
            delete gone;
            break;
        }
        link = &(*link)->m_Next;
    }
    unLock();
}
