// Cost of the binary form: a typical file event (a new file's version with its
// file record) written and read through the serialiser, beside a plain QDataStream
// write and read of the same fields in the same run.
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "IniFile/CGlobalData.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The four benchmarks below all take this as a fixed iteration count, so a write and its
// counterpart run for the same number of rounds and their times per round compare directly.
const int cEvents = 1000000;

// Builds the event on the heap with constant values, so repeated runs handle identical fields. The
// caller has to release it: the benchmarks do so with IGuardedEmit::deleteEvent once their loop is
// over. The file record is handed over through setFileInfo and is not freed separately here.
CEventVersionCreated *typicalEvent()
{
    auto *event = new CEventVersionCreated();
    event->setSpaceID(3);
    event->setEventID(4711);
    event->setEventTimeStamp(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC));
    event->setGlobalCreatorID(QStringLiteral("2f6c1e4a-device-0001"));
    event->setGlobalSpaceID(QStringLiteral("9a3b77c2-space-0042"));
    event->setGlobalUserID(QStringLiteral("51d0aa13-user-0007"));
    event->setCreatorType(2);
    event->setLocalID(1201);
    event->setGlobalID(QStringLiteral("c0ffee00-version-9876"));
    event->setParentGlobalID(QStringLiteral("d00dfeed-folder-0012"));
    event->setLocalParentID(88);
    event->setRelatedFileGlobalID(QStringLiteral("beefcafe-file-5555"));
    event->setRelatedFileLocalID(1200);
    event->setPrevVersionGlobalID(QStringLiteral("c0ffee00-version-9875"));
    event->setPrevVersionLocalID(1199);
    auto *info = new CEventFileInfo();
    info->setFileName(QStringLiteral("Quarterly report.docx"));
    info->setFilePath(QStringLiteral("Projects/2024/Reports"));
    info->setFileSize(734211);
    info->setFileTimeStamp(QDateTime(QDate(2024, 5, 6), QTime(7, 0), Qt::UTC));
    info->setModificationTimeStamp(QDateTime(QDate(2024, 5, 6), QTime(7, 5), Qt::UTC));
    // The two archive sizes describe one archive in different units: 700 KiB × 1024 = 716,800
    // bytes. Change them together.
    info->setArchiveSize(700);
    info->setArchiveSizeInBytes(716800);
    info->setCompressed(true);
    // 32 hex digits decode to a fingerprint of 16 raw bytes.
    info->setFingerPrint(QByteArray::fromHex("8d777f385d3dfec8815d20f7496026dc"));
    event->setFileInfo(info);
    return event;
}

// The same fields as plain values.
struct PlainEvent
{
    // The initialisers matter: plainFrom leaves crypted, attributes, permissions, filePlatform,
    // platform and archived alone, yet writePlain streams them, so they must hold defined values.
    bool compressed = false, crypted = false;
    QString path, name;
    qint64 size = 0;
    quint32 attributes = 0, permissions = 0;
    QDateTime fileTime, modificationTime;
    qint32 filePlatform = 0;
    qint64 archiveSize = 0, archiveBytes = 0;
    QByteArray fingerPrint;
    quint32 spaceID = 0, eventID = 0;
    qint32 platform = 0;
    QDateTime timeStamp;
    QString creator, globalSpace, globalUser;
    qint32 creatorType = 0;
    quint32 localID = 0;
    QString globalID, parentGlobalID;
    quint32 localParentID = 0;
    bool archived = false;
    QString relatedFile;
    quint32 relatedFileLocal = 0, prevLocal = 0;
    QString prevVersion;
};

// Reads the fields back through the getters, so both forms start from the same values. The event
// must carry a file record, since the pointer is used without a check; typicalEvent sets one. The
// benchmarks call this outside their timed loops.
PlainEvent plainFrom(CEventVersionCreated *e)
{
    PlainEvent p;
    CEventFileInfo *i = e->getFileInfo();
    p.compressed = i->isCompressed();
    p.path = i->getFilePath();
    p.name = i->getFileName();
    p.size = i->getFileSize();
    p.fileTime = i->getFileTimeStamp();
    p.modificationTime = i->getModifiactionTimeStamp();
    p.archiveSize = i->getArchiveSize();
    p.archiveBytes = i->getArchiveSizeInBytes();
    p.fingerPrint = i->getFingerPrint();
    p.spaceID = e->getSpaceID();
    p.eventID = e->getEventID();
    p.timeStamp = e->getEventTimeStamp();
    p.creator = e->getGlobalCreatorID();
    p.globalSpace = e->getGlobalSpaceID();
    p.globalUser = e->getGlobalUserID();
    p.creatorType = e->getCreatorType();
    p.localID = e->getLocalID();
    p.globalID = e->getGlobalID();
    p.parentGlobalID = e->getParentGlobalID();
    p.localParentID = e->getLocalParentID();
    p.relatedFile = e->getRelatedFileGlobalID();
    p.relatedFileLocal = e->getRelatedFileLocalID();
    p.prevVersion = e->getPrevVersionGlobalID();
    p.prevLocal = e->getPrevVersionLocalID();
    return p;
}

// The stream carries neither names nor tags, only values in this order, and the order is not that
// of the struct: permissions follows fingerPrint. Each type fixes its own width: size takes 8
// bytes, and the name "Quarterly report.docx" a 4-byte length plus 21 × 2 bytes, 46 in all.
void writePlain(QDataStream &s, const PlainEvent &p)
{
    s << p.compressed << p.crypted << p.path << p.name << p.size << p.attributes << p.fileTime
      << p.modificationTime << p.filePlatform << p.archiveSize << p.archiveBytes << p.fingerPrint
      << p.permissions << p.spaceID << p.eventID << p.platform << p.timeStamp << p.creator << p.globalSpace
      << p.globalUser << p.creatorType << p.localID << p.globalID << p.parentGlobalID << p.localParentID
      << p.archived << p.relatedFile << p.relatedFileLocal << p.prevLocal << p.prevVersion;
}

// Must mirror writePlain field by field. One swap shifts everything after it: reading prevVersion
// ahead of prevLocal, for example, would take the number's four bytes as a string length.
void readPlain(QDataStream &s, PlainEvent &p)
{
    s >> p.compressed >> p.crypted >> p.path >> p.name >> p.size >> p.attributes >> p.fileTime
        >> p.modificationTime >> p.filePlatform >> p.archiveSize >> p.archiveBytes >> p.fingerPrint
        >> p.permissions >> p.spaceID >> p.eventID >> p.platform >> p.timeStamp >> p.creator >> p.globalSpace
        >> p.globalUser >> p.creatorType >> p.localID >> p.globalID >> p.parentGlobalID >> p.localParentID
        >> p.archived >> p.relatedFile >> p.relatedFileLocal >> p.prevLocal >> p.prevVersion;
}

// The event, the factory and the byte array are created before the loop, so their construction
// stays out of the measured time.
void BM_SerializeEvent(benchmark::State &state)
{
    CEventVersionCreated *event = typicalEvent();
    ASerializeFactory factory;
    QByteArray bytes;
    for (auto _ : state) {
        factory.writeToByteArray(event, bytes);
        benchmark::DoNotOptimize(bytes.constData());
    }
    // Size after the last round, reported beside the same counter of BM_PlainWrite to compare the
    // two encodings in length as well as in time.
    state.counters["bytes"] = bytes.size();
    IGuardedEmit::deleteEvent(event);
}
BENCHMARK(BM_SerializeEvent)->Iterations(cEvents)->Unit(benchmark::kNanosecond);

void BM_PlainWrite(benchmark::State &state)
{
    CEventVersionCreated *event = typicalEvent();
    const PlainEvent plain = plainFrom(event);
    QByteArray bytes;
    for (auto _ : state) {
        // clear() drops the old buffer, so every round also pays for growing a new one.
        bytes.clear();
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The version decides how QDataStream encodes types such as QDateTime. BM_PlainRead sets
        // the same constant on both its writer and its reader, without which the fields could be
        // misread.
        stream.setVersion(ASerializeFactory::cStreamVersion);
        writePlain(stream, plain);
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = bytes.size();
    IGuardedEmit::deleteEvent(event);
}
BENCHMARK(BM_PlainWrite)->Iterations(cEvents)->Unit(benchmark::kNanosecond);

void BM_DeserializeEvent(benchmark::State &state)
{
    CEventVersionCreated *event = typicalEvent();
    ASerializeFactory factory;
    QByteArray bytes;
    // Written once ahead of the loop; the rounds then read the same bytes over and over.
    factory.writeToByteArray(event, bytes);
    for (auto _ : state) {
        ISerializable *read = factory.readFromByteArray(bytes);
        benchmark::DoNotOptimize(read);
        // Releasing the object belongs to the measured round, just as BM_PlainRead deletes its
        // PlainEvent inside the loop. Moving only one of them out would make the pair unequal.
        ASerializeFactory::discard(read);
    }
    IGuardedEmit::deleteEvent(event);
}
BENCHMARK(BM_DeserializeEvent)->Iterations(cEvents)->Unit(benchmark::kNanosecond);

void BM_PlainRead(benchmark::State &state)
{
    CEventVersionCreated *event = typicalEvent();
    QByteArray bytes;
    {
        // The inner block ends the writing stream before the loop opens readers on the same bytes.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(ASerializeFactory::cStreamVersion);
        writePlain(stream, plainFrom(event));
    }
    for (auto _ : state) {
        // A new stream per round starts at the first byte again; a stream kept across rounds would
        // already stand at the end.
        QDataStream stream(bytes);
        stream.setVersion(ASerializeFactory::cStreamVersion);
        auto *plain = new PlainEvent();
        readPlain(stream, *plain);
        benchmark::DoNotOptimize(plain);
        delete plain;
    }
    IGuardedEmit::deleteEvent(event);
}
BENCHMARK(BM_PlainRead)->Iterations(cEvents)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The event base asks the global data for this device's id: keep it off the real home.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qvbench-events-XXXXXX"));
    // Has to come before the first QV2GlobalData() call below, so that a lookup of the home
    // directory there finds the temporary one. That directory is removed when main returns, after
    // the benchmarks have finished.
    qputenv("HOME", home.path().toLocal8Bit());
    // The same id that typicalEvent sets as creator, so the event appears to come from this
    // device.
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("2f6c1e4a-device-0001"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
