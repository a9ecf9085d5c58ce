#pragma once

#include "QV2Interfaces/IScanJobProducer.h"

#include <QMutex>
#include <QObject>
#include <QString>

// The least the program needs of the scan trigger until the scanner is built: it takes part in the
// wiring and logs the scan requests it cannot turn into scan jobs yet.
class CScanTrigger : public QObject, public IScanJobProducer
{
    Q_OBJECT

public:
    explicit CScanTrigger(QObject *parent = nullptr);
    ~CScanTrigger() override;

    QObject *getIScanJobProducer() const override;
    // Scan requests received so far.
    int requestCount() const;

public slots:
    void onDoSyncJob(quint32 spaceID, const QString &path, const QString &globalID);

signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);

private:
    mutable QMutex m_Mutex;
    int m_RequestCount;
};
