#pragma once

// The steps of the WebDAV compatibility test. Every verdict names the HTTP
// statuses it accepts: the request object reports every HTTP answer without
// its error flag, so a redirect, 412 or 423 where none is expected fails.
// The steps add no signals or slots of their own (no meta-object).

#include "CWebDAVCompatibilityTest.h"

namespace WebDAVCompatibility {
// Folders and files inside a test's own folder (32 lower-case hex digits each).
extern const char *const cTestFolderA; // created, listed, created again
extern const char *const cTestFolderB; // never exists; listed
extern const char *const cTestFileA; // written, overwritten, moved away
extern const char *const cTestFileB; // written; the occupied target of a move
extern const char *const cTestFileC; // target of the move; inspected, read, deleted; also the
                                     // file inside cTestFolderA that its second MKCOL must keep
extern const char *const cTestFileD; // unmapped name the lock probe locks
extern const char *const cTestContent1;
extern const char *const cTestContent2;
extern const char *const cTestContent3;
// The length of every content, and so of each test file.
const int cTestContentLength = 32;
// The lifetime asked for the probe's lock: a run that dies holding it blocks the
// next run's cleanup no longer than that.
const int cProbeLockSeconds = 30;

// What a LOCK of an unmapped name does on a server, as the lock probe finds it.
// The texts are those of the host settings' LOCKMODEL element.
extern const char *const cLockModelAttribute; // "LOCKMODEL"
extern const char *const cLockNull; // "LOCKNULL": 200, the name stays unmapped (RFC 2518)
extern const char *const cLockCreates; // "CREATES": 200/201, a locked empty resource (RFC 4918)
extern const char *const cNoLocks; // "NONE": 400, 405 or 501, no locks
} // namespace WebDAVCompatibility

#define QV_COMPAT_STEP(Name, Keyword)                                                                        \
    class Name : public CWebDavTestStep                                                                      \
    {                                                                                                        \
    public:                                                                                                  \
        static constexpr const char *cRequest = Keyword;                                                     \
        using CWebDavTestStep::CWebDavTestStep;                                                              \
                                                                                                             \
    protected:                                                                                               \
        void start(QUrl url) override;                                                                       \
        bool evaluate(bool error, int status) override;                                                      \
    };

// DELETE of a leftover of an earlier run: done, or not there.
QV_COMPAT_STEP(CCleanup1Test, "CLEANUP")
QV_COMPAT_STEP(CCleanup2Test, "CLEANUP")
QV_COMPAT_STEP(CCleanup3Test, "CLEANUP")
QV_COMPAT_STEP(CCleanup4Test, "CLEANUP")
QV_COMPAT_STEP(CCleanup5Test, "CLEANUP")
QV_COMPAT_STEP(CCleanup6Test, "CLEANUP")
// MKCOL of the folder the step works in (the given folder, then the own folder inside it).
QV_COMPAT_STEP(CPre1, "PRE")
QV_COMPAT_STEP(CTest1, "PROPFIND")
QV_COMPAT_STEP(CTest2, "MKCOL")
QV_COMPAT_STEP(CTest3, "PROPFIND")
// A file inside the new folder, and after its second MKCOL a look that it is still there.
QV_COMPAT_STEP(CInnerPutTest, "PUT")
QV_COMPAT_STEP(CInnerHeadTest, "HEAD")
QV_COMPAT_STEP(CTest5, "PUT")
QV_COMPAT_STEP(CTest6, "PUT")
QV_COMPAT_STEP(CTest7, "PUT")
QV_COMPAT_STEP(CTest8, "MOVE")
QV_COMPAT_STEP(CTest9, "MOVE")
QV_COMPAT_STEP(CTest10, "HEAD")
QV_COMPAT_STEP(CTest11, "GET")
QV_COMPAT_STEP(CTest12, "GET")
// Depth 1 listing of the own folder: exactly the entries the run left there.
QV_COMPAT_STEP(CListTest, "PROPFIND")
// The size of a file as a listing reports it.
QV_COMPAT_STEP(CSizeTest, "PROPFIND")
QV_COMPAT_STEP(CTest13, "DELETE")
// The lock probe: LOCK of an unmapped name, HEAD of it (which tells the lock model),
// UNLOCK with the token (a DELETE of the name when the server has no locks), DELETE.
QV_COMPAT_STEP(CLockProbeTest, "LOCK")
QV_COMPAT_STEP(CLockHeadTest, "HEAD")
QV_COMPAT_STEP(CLockDeleteTest, "DELETE")

#undef QV_COMPAT_STEP

// UNLOCK of the probe's lock (a DELETE of the name when the server has no locks); not
// retried: a retry starts with the cleanup, which the lock would block.
class CLockReleaseTest : public CWebDavTestStep
{
public:
    static constexpr const char *cRequest = "UNLOCK";
    using CWebDavTestStep::CWebDavTestStep;

protected:
    void start(QUrl url) override;
    bool evaluate(bool error, int status) override;
    bool retryToBeDone() override;
};

// The same MKCOL again: the evaluation compares its status with the first one's.
class CTest4 : public CTest2
{
public:
    using CTest2::CTest2;
};
