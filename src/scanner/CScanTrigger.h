#pragma once

#include "QV2Interfaces/IScanJobProducer.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

// The manual scan trigger: the supervisor's requests to scan a space (on demand, at start-up, after
// a space root moved) become scan jobs of the whole space for the scanner.
class CScanTrigger : public QObject, public IScanJobProducer
{
    Q_OBJECT

public:
    explicit CScanTrigger(QObject *parent = nullptr);
    ~CScanTrigger() override;

    QObject *getIScanJobProducer() const override;

public slots:
    // `forPath` is the space root; `globalID` the space's global ID.
    void onDoSyncJob(quint32 spaceID, const QString &forPath, const QString &globalID);

signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);

private:
    void generateScanJob(quint32 spaceID, const QString &forPath, const QByteArray &globalID);

    QMutex m_Mutex;
};
