#include "ClipsFactExtraction.h"

#include <cstring>

// The library's headers are C without linkage guards, and define TRUE, FALSE, STRING ... as
// macros: they stay inside this file and the wrapper's.
// Qt's "slots" keyword would rename a member of the library's structures.
#undef slots
extern "C" {
#include <clips/clips.h>
#include <clips/tmpltdef.h>
}

namespace {
FactFSStateCallback s_FactDestinationFunction = nullptr;
FactStSMoveStateCallback s_StSMoveDestinationFunction = nullptr;

bool isText(const DATA_OBJECT &value)
{
    return GetType(value) == SYMBOL || GetType(value) == STRING;
}

const char *textOf(const DATA_OBJECT &value)
{
    return isText(value) ? DOToString(value) : nullptr;
}

bool isTrue(const DATA_OBJECT &value)
{
    const char *text = textOf(value);
    return text && std::strcmp(text, "TRUE") == 0;
}

// A slot value of the wrong kind is reported like a multislot: the fact is not delivered.
bool readInteger(const DATA_OBJECT &value, qint64 &out)
{
    if (GetType(value) != INTEGER)
        return false;
    out = DOToLong(value);
    return true;
}

bool readText(const DATA_OBJECT &value, const char *&out)
{
    if (!isText(value))
        return false;
    out = DOToString(value);
    return true;
}

// Walks the slot names of a template; calls `read(index, value)` for each slot in declaration
// order. False (with the evaluation error set) for a multislot, a slot past `lastIndex` or a
// value `read` refuses.
template <class Reader>
bool readSlots(void *environment, void *theTemplate, void *fact, int lastIndex, Reader read)
{
    DATA_OBJECT names;
    EnvDeftemplateSlotNames(environment, theTemplate, &names);
    if (GetType(names) != MULTIFIELD)
        return true;
    const long count = GetDOLength(names);
    void *fields = GetValue(names);
    for (long i = 0; i < count; ++i) {
        const char *slotName = ValueToString(GetMFValue(fields, GetDOBegin(names) + i));
        if (i > lastIndex || EnvDeftemplateSlotMultiP(environment, theTemplate, slotName)) {
            SetEvaluationError(environment, TRUE);
            return false;
        }
        DATA_OBJECT value;
        if (!EnvGetFactSlot(environment, fact, slotName, &value) || !read(static_cast<int>(i), value)) {
            SetEvaluationError(environment, TRUE);
            return false;
        }
    }
    return true;
}
} // namespace

extern "C" {

void setFactExtractDestination(FactFSStateCallback callback)
{
    s_FactDestinationFunction = callback;
}

void setStSMoveExtractDestination(FactStSMoveStateCallback callback)
{
    s_StSMoveDestinationFunction = callback;
}

int checkStateFact(void *environment, void *theTemplate)
{
    const char *name = EnvGetDeftemplateName(environment, theTemplate);
    return name
        && (std::strcmp(name, "file") == 0 || std::strcmp(name, "dir") == 0 || std::strcmp(name, "sts") == 0);
}

void extractSTSFact(void *environment, void *theTemplate, void *fact)
{
    _FACT_STSMOVE_STATE_ record;
    std::memset(&record, 0, sizeof(record));
    const bool ok
        = readSlots(environment, theTemplate, fact, 9, [&record](int index, const DATA_OBJECT &value) {
              switch (index) {
              case 0:
                  return readText(value, record.text1);
              case 1:
                  return readText(value, record.text2);
              case 2:
                  return readText(value, record.text3);
              case 3:
                  return readText(value, record.text4);
              case 4:
                  return readText(value, record.text5);
              case 5:
                  record.flag = GetType(value) == SYMBOL && isTrue(value) ? 1 : 0;
                  return true;
              case 6:
                  return readInteger(value, record.number1);
              case 7:
                  return readInteger(value, record.number2);
              case 8:
                  return readInteger(value, record.number3);
              default:
                  return readInteger(value, record.number4);
              }
          });
    if (ok && s_StSMoveDestinationFunction)
        s_StSMoveDestinationFunction(&record);
}

void extractTemplateFact(void *environment, void *fact)
{
    void *theTemplate = EnvFactDeftemplate(environment, fact);
    if (!theTemplate || !checkStateFact(environment, theTemplate))
        return;
    const char *templateName = EnvGetDeftemplateName(environment, theTemplate);
    if (std::strcmp(templateName, "sts") == 0) {
        extractSTSFact(environment, theTemplate, fact);
        return;
    }
    _FACT_FS_STATE_ record;
    std::memset(&record, 0, sizeof(record));
    const bool isDir = std::strcmp(templateName, "dir") == 0;
    record.isDir = isDir ? 1 : 0;
    const bool ok = readSlots(
        environment, theTemplate, fact, 14, [&record, isDir](int index, const DATA_OBJECT &value) {
            if (index <= 5) {
                if (isTrue(value))
                    record.state |= 1u << index;
                return true;
            }
            qint64 number = 0;
            switch (index) {
            case 6:
                if (!readInteger(value, number))
                    return false;
                record.spaceID = static_cast<quint32>(number & 0xffffffffLL);
                return true;
            case 7:
                return readInteger(value, record.newfsIDh);
            case 8:
                return readInteger(value, record.newfsIDl);
            case 9:
                return readInteger(value, record.fsIDh);
            case 10:
                return readInteger(value, record.fsIDl);
            case 11:
                return readText(value, record.newPath);
            case 12:
                return readText(value, isDir ? record.path : record.newName);
            case 13:
                return readText(value, record.path);
            default:
                return readText(value, record.name);
            }
        });
    if (ok && s_FactDestinationFunction)
        s_FactDestinationFunction(&record);
}

void extractFact(void *environment, void *fact)
{
    void *theTemplate = EnvFactDeftemplate(environment, fact);
    if (!theTemplate || static_cast<struct deftemplate *>(theTemplate)->implied) {
        // An ordered fact has no slot layout to read; it ends the walk.
        SetEvaluationError(environment, TRUE);
        return;
    }
    extractTemplateFact(environment, fact);
}

int EnvExtractFactsToPostProcessor(
    void *environment, void *module, long long start, long long end, long long max)
{
    void *remembered = EnvGetCurrentModule(environment);
    if (module)
        EnvSetCurrentModule(environment, module);
    void *fact = module ? GetNextFactInScope(environment, nullptr) : EnvGetNextFact(environment, nullptr);
    int result = 1;
    while (fact) {
        if (GetHaltExecution(environment)) {
            result = 0;
            break;
        }
        const long long index = EnvFactIndex(environment, fact);
        if (end != -1 && index > end)
            break;
        if (max == 0)
            break;
        if (index >= start) {
            extractFact(environment, fact);
            if (max > 0)
                --max;
        }
        fact = module ? GetNextFactInScope(environment, fact) : EnvGetNextFact(environment, fact);
    }
    // A halt raised by the last fact still counts as a halted walk.
    if (result == 1 && GetHaltExecution(environment))
        result = 0;
    EnvSetCurrentModule(environment, remembered);
    return result;
}
}
