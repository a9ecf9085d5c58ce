#pragma once

#include <QSortFilterProxyModel>

// The order and the space filter of the files tree: folders, then files, then the trash, by
// natural name order; spaces whose names do not hold the pattern are hidden.
class CFileSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CFileSortProxy(QObject *parent = nullptr);
    ~CFileSortProxy() override;

    void setPattern(QString pattern);
    QString pattern() const { return m_Pattern; }
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    static int naturalCompare(const QString &s1, const QString &s2, Qt::CaseSensitivity cs);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString m_Pattern;
};
