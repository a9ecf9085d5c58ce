#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

// The history views' filters: each proxy lets through the rows of certain history types whose
// texts contain the search pattern (a plain substring, case-insensitive). Sorting goes to the
// history model itself; the proxy follows the model's row order.
class CHistoryFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CHistoryFilterProxy(QObject *parent = nullptr);
    // A proxy with a rule: the types that pass (any when empty) and the source columns whose
    // display text is searched (none: the proxy accepts no row).
    CHistoryFilterProxy(QObject *parent, QList<unsigned int> types, QList<int> columns);
    ~CHistoryFilterProxy() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Stores the pattern and filters again at once.
    void setPattern(QString pattern);
    QString getPattern() const;
    void reset();

protected:
    // The rule; a plain history proxy accepts nothing.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

    // The history type of a source row (0 when it is not a number).
    unsigned int typeOf(int sourceRow, const QModelIndex &sourceParent) const;
    // Whether the display text of a source column contains the pattern.
    bool columnMatches(int sourceRow, int column, const QModelIndex &sourceParent) const;

private:
    QString m_Pattern;
    const QList<unsigned int> m_Types;
    const QList<int> m_Columns;
};

// The seven history proxies differ only in their rule: which history types pass (any when none
// are named) and in which texts the pattern is looked for (the first match accepts).
#define QV_HISTORY_PROXY(Name)                                                                               \
    class Name : public CHistoryFilterProxy                                                                  \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Name(QObject *parent = nullptr);                                                            \
    }

// Messages (type 41) by message text.
QV_HISTORY_PROXY(CHistoryProxyMsgTxt);
// Any type, by user name.
QV_HISTORY_PROXY(CHistoryProxyUser);
// Any type, by space name.
QV_HISTORY_PROXY(CHistoryProxySpace);
// Any type, by message text, space name or user name.
QV_HISTORY_PROXY(CHistoryProxyAll);
// Downloads (type 0) by text.
QV_HISTORY_PROXY(CHistoryProxyDownload);
// Uploads (type 1) by text.
QV_HISTORY_PROXY(CHistoryProxyUpload);
// Errors (types 54, 56, 57) by text.
QV_HISTORY_PROXY(CHistoryProxyError);

#undef QV_HISTORY_PROXY
