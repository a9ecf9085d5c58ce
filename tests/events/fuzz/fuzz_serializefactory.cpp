// libFuzzer target for the binary reader: any bytes are either read into objects or
// refused with CDeserializeException, without crash or leak. Objects that are read
// are written again, and a byte array is also read as a package of frames.
#include "EventSamples.h"

#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void readOne(const QByteArray &bytes)
{
    try {
        EventSamples::Holder object(ASerializeFactory().readFromByteArray(bytes));
        if (object)
            EventSamples::frameOf(object.get());
    } catch (CException *e) {
        delete e;
    }
}

void readPackage(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    try {
        for (int i = 0; i < 64 && !stream.atEnd(); ++i)
            EventSamples::Holder object(ASerializeFactory().getClassInstance(stream));
    } catch (CException *e) {
        delete e;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qvfuzz-XXXXXX"));
    qputenv("HOME", home.path().toLocal8Bit());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("fuzz-device"));
    // Refused end bytes log a critical line each; the fuzzer would drown in them.
    QVLogGate::setLevel(0);
    // Seeds: one frame of every class the reader knows.
    const QByteArray seedDir = qgetenv("QV_FUZZ_SEED_DIR");
    if (!seedDir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(seedDir));
        for (unsigned char id : ASerializeFactory::registeredClassTypes()) {
            EventSamples::Holder sample(EventSamples::makeSample(id));
            QFile file(QString::fromLocal8Bit(seedDir) + QStringLiteral("/seed-%1").arg(int(id)));
            if (sample && file.open(QIODevice::WriteOnly))
                file.write(EventSamples::frameOf(sample.get()));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    readOne(bytes);
    readPackage(bytes);
    return 0;
}
