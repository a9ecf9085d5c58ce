#pragma once

#include "CSVarbin.h"

class CSErrorBuffer;
class CSRWLock;
class KVLMCache;

// One record of the key file: ID, device name, date added and armoured key block.
class KVLMCacheEntry
{
public:
    KVLMCacheEntry();
    ~KVLMCacheEntry();

    bool setEntry(int id, const char *deviceName, const char *date, const char *keyBlock);
    // Releases the read lock a look-up returned the entry with.
    void release();

    int getID() const { return m_ID; }
    const CSVarchar &getDeviceName() const { return m_DeviceName; }
    const CSVarchar &getDate() const { return m_Date; }
    const CSVarchar &getKeyBlock() const { return m_KeyBlock; }

private:
    friend class KVLMCache;
    KVLMCacheEntry(const KVLMCacheEntry &) = delete;
    KVLMCacheEntry &operator=(const KVLMCacheEntry &) = delete;

    int m_ID;
    CSVarchar m_DeviceName;
    CSVarchar m_Date;
    CSVarchar m_KeyBlock;
    KVLMCacheEntry *m_Next;
    KVLMCache *m_Owner;
};

// The key file in memory: newest entry first, read once when the store opens
// and rewritten whole after every change. Records are "ID;device;date;key;"
// CR LF, the key being the Base64 of the block in 76-character lines. The
// file is replaced atomically and readable by the owner only.
class KVLMCache
{
public:
    KVLMCache();
    virtual ~KVLMCache();

    // Takes ownership of the lock.
    bool loadKeyFile(const char *path, CSRWLock *lock, CSErrorBuffer &error);
    bool saveKeyFile(CSErrorBuffer &error);
    // Found entries come back read-locked (when asked for); release them.
    KVLMCacheEntry *getEntryByKey(int id, bool lock);
    KVLMCacheEntry *getEntryByDevice(const char *deviceName);
    int getNextID();
    int getMaxEntry() const { return m_HighestID; }
    bool newEntry(int id, const char *deviceName, const char *keyBlock);
    void addEntry(KVLMCacheEntry *entry);
    void removeEntry(int id);
    void freeAll();
    int count() const;

private:
    friend class KVLMCacheEntry;
    KVLMCache(const KVLMCache &) = delete;
    KVLMCache &operator=(const KVLMCache &) = delete;

    void readLock();
    void writeLock();
    void unLock();
    bool parse(const char *text, int size, CSErrorBuffer &error);

    CSRWLock *m_Lock;
    CSVarchar m_Path;
    KVLMCacheEntry *m_Head;
    int m_HighestID;
};
