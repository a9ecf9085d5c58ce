#pragma once

#include "CFSFilter.h"
#include "QV2Interfaces/IFSFilterInfoProducer.h"

#include <QObject>

// The filter the program instantiates: besides the exclude lists it rejects names and parent
// paths that cannot exist on every platform members use, and it reports every rejection by a
// signal (emitted in the asking module's thread; no lock is held meanwhile).
class CFSPlatformFilter : public QObject, public CFSFilter, public IFSFilterInfoProducer
{
    Q_OBJECT

public:
    // With the built-in content the options argument has no effect; see CFSFilter.
    explicit CFSPlatformFilter(const TOptions &options = CFSFilterTypes::FilterNone,
        CFSFilterTypes::_FSFilterContent_ content = CFSFilterTypes::ContentBuiltInDefaults);
    // A copy of the filter's lists, options, space ID and root path.
    explicit CFSPlatformFilter(const CFSFilter &filter);
    ~CFSPlatformFilter() override;

    QObject *getIFSFilterInfoProducer() const override;

    using CFSFilter::filter;
    bool filter(const TModule &module, const QString &path, const QString &name, TType &type) override;
    bool filter(const TModule &module, const QString &path, const QString &name, bool isDirectory,
        TType &type) override;
    bool filter(const TModule &module, const QString &path, const QString &name, const TOptions &options,
        TType &type) override;
    bool filter(const TModule &module, const QString &path, const QString &name, const TOptions &options,
        bool isDirectory, TType &type) override;
    bool filter(const TModule &module, const QString &spacePath, const QString &path, const QString &name,
        TType &type) override;
    bool filter(const TModule &module, const QString &spacePath, const QString &path, const QString &name,
        bool isDirectory, TType &type) override;
    bool filter(const TModule &module, const QString &spacePath, const QString &path, const QString &name,
        const TOptions &options, TType &type) override;
    bool filter(const TModule &module, const QString &spacePath, const QString &path, const QString &name,
        const TOptions &options, bool isDirectory, TType &type) override;

    // Log and emit: types 0 and 4 are neither logged nor emitted.
    void signalPathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type);
    void signalPathInvalid(quint32 spaceID, const QString &path, const QString &name);

    // Whether the name or the parent path cannot exist on every platform.
    static bool isInvalidOnSomePlatform(const QString &path, const QString &name);

signals:
    void pathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type);
    void pathInvalid(quint32 spaceID, const QString &path, const QString &name);

private:
    // What every override does after the lists were asked: report an exclusion, or check the
    // names and report an invalid one.
    bool conclude(bool excluded, quint32 spaceID, const QString &path, const QString &name, TType &type);
};
