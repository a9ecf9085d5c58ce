#pragma once

#include <QStandardItemModel>

// The files tree of the spaces. The least the program needs until the file
// models are built: an empty model whose slots log what they were asked.
class CTreeModelFiles : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CTreeModelFiles(QObject *parent = nullptr);
    ~CTreeModelFiles() override;

public slots:
    void onShowInFileSystem(quint32 spaceID, quint32 fileID, bool isVersion);
    void onRefresh(quint32 spaceID);
};
