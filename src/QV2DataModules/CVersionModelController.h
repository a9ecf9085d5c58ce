#pragma once

#include <QObject>
#include <QString>

class QStandardItemModel;

// The controller of the versions of the selected file. The least the
// program needs until the file models are built: an empty model and the
// signals and slots the core connects; the slot logs what it was asked.
class CVersionModelController : public QObject
{
    Q_OBJECT

public:
    explicit CVersionModelController(QObject *parent = nullptr);
    ~CVersionModelController() override;

    QStandardItemModel *getModel() const { return m_Model; }

public slots:
    void onUpdateVersionsByPath(quint32 spaceID, QString path);

signals:
    void doVersionOpen(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doVersionOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doVersionDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doUnPublishVersion(
        quint32 spaceID, quint32 versionID, quint32 fileID, QString path, bool forEmptyTrash);

private:
    QStandardItemModel *m_Model;
};
