#pragma once

#include "QV2Interfaces/IFSNotificationConsumer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CFSNotification;

// One received notification, by value.
struct SNote
{
    int type = 0;
    quint32 spaceId = 0;
    QString path;
    QString name;
    QString newPath;
    QString newName;
    quint64 fsid = 0;
    quint64 newFsid = 0;

    // "Type /path/name -> /newPath/newName" (the arrow part only when there is a target).
    QString text() const;
};

// A consumer of the listener's notifications that keeps what it receives.
class CNoteRecorder : public QObject, public IFSNotificationConsumer
{
    Q_OBJECT

public:
    explicit CNoteRecorder(QObject *parent = nullptr);
    QObject *getIFSNotificationConsumer() const override;

    QList<SNote> notes;
    // The notes' texts of one space, leaving out names that start with `skipPrefix`.
    QStringList texts(quint32 spaceId, const QString &skipPrefix = QStringLiteral(".probe")) const;
    int count(int type, quint32 spaceId) const;

public slots:
    void onNewFSNotification(CFSNotification *notification) override;
};

// Helpers on real folders.
namespace DaemonSupport
{
// The test's temporary folder root (below the build tree).
QString testRoot();
bool writeFile(const QString &path, const QByteArray &content);
quint64 inodeOf(const QString &path);
// mkdir -p of every path; false at the first failure.
bool makePaths(const QStringList &paths);
}
