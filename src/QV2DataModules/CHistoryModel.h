#pragma once

#include <QMutex>
#include <QStandardItemModel>

// The history (message) list. The least the program needs until the
// history models are built: an empty model that reports its message count.
class CHistoryModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CHistoryModel(QObject *parent = nullptr);
    ~CHistoryModel() override;

    quint32 getMessageCount() const;

public slots:
    // Emits doMessageCountChanged with the current count, under the model's mutex.
    void onSendMessageCount();

signals:
    void doMessageCountChanged(quint32 count);
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);

private:
    mutable QMutex m_Mutex;
};
