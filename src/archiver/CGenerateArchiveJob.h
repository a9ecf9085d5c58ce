#pragma once

#include "QV2Interfaces/IArchiveJobProducer.h"
#include "threading/CSingleton.h"

#include <QObject>

// The least the program needs of the archive-job generator until the archiver is built: it takes
// part in the wiring and generates no job.
class CGenerateArchiveJob : public QObject, public IArchiveJobProducer, public CSingleton<CGenerateArchiveJob>
{
    Q_OBJECT
    friend class CSingleton<CGenerateArchiveJob>;

public:
    ~CGenerateArchiveJob() override;
    QObject *getIArchiveJobProducer() const override;

signals:
    void newArchiveJob(CArchiveJob *job);

private:
    CGenerateArchiveJob();
};
