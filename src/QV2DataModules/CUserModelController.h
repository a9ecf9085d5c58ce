#pragma once

#include <QObject>
#include <QString>

class QSortFilterProxyModel;
class QStandardItemModel;

// The controller of the members tree. The least the program needs until
// the member models are built: an empty model with its filter proxy and
// the operations the start-up and the core call.
class CUserModelController : public QObject
{
    Q_OBJECT

public:
    explicit CUserModelController(QObject *parent = nullptr);
    ~CUserModelController() override;

    void finalize();
    void setProxyPattern(QString pattern);
    QString getProxyPattern() const { return m_Pattern; }
    QStandardItemModel *getModel() const { return m_Model; }
    QSortFilterProxyModel *getProxy() const { return m_Proxy; }

public slots:
    void onInitModel();

private:
    QStandardItemModel *m_Model;
    QSortFilterProxyModel *m_Proxy;
    QString m_Pattern;
};
