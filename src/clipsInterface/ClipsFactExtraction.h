#pragma once

#include <QtGlobal>

// What the rules concluded, read back from the fact list: one record per "file" or "dir" fact and
// one per "sts" fact. Texts point into the fact and stay valid only during the callback.
struct _FACT_FS_STATE_
{
    const char *newPath;
    const char *newName;
    const char *path;
    const char *name;
    qint64 newfsIDh;
    qint64 newfsIDl;
    qint64 fsIDh;
    qint64 fsIDl;
    quint32 spaceID;
    quint32 state;
    quint32 isDir;
};

struct _FACT_STSMOVE_STATE_
{
    const char *text1;
    const char *text2;
    const char *text3;
    const char *text4;
    qint64 number1;
    qint64 number2;
    qint64 number3;
    qint64 number4;
    const char *text5;
    quint32 flag;
};

// Fact state bits of _FACT_FS_STATE_::state.
enum : quint32
{
    _STATE_CREATED = 0x1,
    _STATE_CREATEDMOVED = 0x2,
    _STATE_MODIFIED = 0x4,
    _STATE_REMOVED = 0x8,
    _STATE_RENAMED = 0x10,
    _STATE_MOVED = 0x20
};

typedef void (*FactFSStateCallback)(_FACT_FS_STATE_ *);
typedef void (*FactStSMoveStateCallback)(_FACT_STSMOVE_STATE_ *);

// The walk over the fact list. The callbacks are process-wide: one environment at a time may
// extract. Environment, template and fact pointers are the library's opaque handles.
extern "C" {
void setFactExtractDestination(FactFSStateCallback callback);
void setStSMoveExtractDestination(FactStSMoveStateCallback callback);
// 1 when the walk ended normally, 0 when the halt flag stopped it. A null module: all modules;
// -1 for start, end or max: no bound.
int EnvExtractFactsToPostProcessor(
    void *environment, void *module, long long start, long long end, long long max);
void extractFact(void *environment, void *fact);
void extractTemplateFact(void *environment, void *fact);
void extractSTSFact(void *environment, void *theTemplate, void *fact);
int checkStateFact(void *environment, void *theTemplate);
}
