#pragma once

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
    ~CHistoryFilterProxy() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Stores the pattern and filters again at once.
    void setPattern(QString pattern);
    QString getPattern() const;
    void reset();

protected:
    // A plain history proxy accepts nothing.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

    // The history type of a source row (0 when it is not a number).
    unsigned int typeOf(int sourceRow, const QModelIndex &sourceParent) const;
    // Whether the display text of a source column contains the pattern.
    bool columnMatches(int sourceRow, int column, const QModelIndex &sourceParent) const;

private:
    QString m_Pattern;
};

// Messages (type 41) by message text.
class CHistoryProxyMsgTxt : public CHistoryFilterProxy
{
    Q_OBJECT

public:
    explicit CHistoryProxyMsgTxt(QObject *parent = nullptr);
    ~CHistoryProxyMsgTxt() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Any type, by user name.
class CHistoryProxyUser : public CHistoryFilterProxy
{
    Q_OBJECT

public:
    explicit CHistoryProxyUser(QObject *parent = nullptr);
    ~CHistoryProxyUser() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Any type, by space name.
class CHistoryProxySpace : public CHistoryFilterProxy
{
    Q_OBJECT

public:
    explicit CHistoryProxySpace(QObject *parent = nullptr);
    ~CHistoryProxySpace() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Any type, by message text, space name or user name.
class CHistoryProxyAll : public CHistoryFilterProxy
{
    Q_OBJECT

public:
    explicit CHistoryProxyAll(QObject *parent = nullptr);
    ~CHistoryProxyAll() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Downloads (type 0) by text.
class CHistoryProxyDownload : public CHistoryFilterProxy
{
    Q_OBJECT

public:
    explicit CHistoryProxyDownload(QObject *parent = nullptr);
    ~CHistoryProxyDownload() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Uploads (type 1) by text.
class CHistoryProxyUpload : public CHistoryFilterProxy
{
    Q_OBJECT

public:
    explicit CHistoryProxyUpload(QObject *parent = nullptr);
    ~CHistoryProxyUpload() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Errors (types 54, 56, 57) by text.
class CHistoryProxyError : public CHistoryFilterProxy
{
    Q_OBJECT

public:
    explicit CHistoryProxyError(QObject *parent = nullptr);
    ~CHistoryProxyError() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Keeps the rows of one transfer state of the transfer list: uploads (0) or downloads (2).
class CTransferProgressFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    CTransferProgressFilterProxy(unsigned int status, QObject *parent = nullptr);
    // The cell that carries a row's transfer state: column 11 with role 63 by default.
    void setStateCell(int column, int role);
    ~CTransferProgressFilterProxy() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void reset();
    unsigned int status() const { return m_Status; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const unsigned int m_Status;
    int m_StateColumn = 11;
    int m_StateRole = 63;
};
