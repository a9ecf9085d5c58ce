/*
 * Lets the main window's views reach shared models through const getters of a singleton. Each
 * getter returns a plain QAbstractItemModel pointer, so a view needs none of the proxy headers.
 * The models are static members owned by the class, so a caller must not delete what it gets.
 */
#pragma once

#include "threading/CSingleton.h"

#include <QObject>
#include <QReadWriteLock>

class CHistoryProxyAll;
class CHistoryProxyDownload;
class CHistoryProxyError;
class CHistoryProxyMsgTxt;
class CHistoryProxySpace;
class CHistoryProxyUpload;
class CHistoryProxyUser;
class CTransferProgressFilterProxy;
class QAbstractItemModel;

// The read side of the history: hands out the history's seven filter proxies and the two
// transfer-list proxies, which are the program's one set, for the main window's views.
class CExternalHistoryController : public QObject, public CSingleton<CExternalHistoryController>
{
    Q_OBJECT
    friend class CSingleton<CExternalHistoryController>;

public:
    ~CExternalHistoryController() override;

    QAbstractItemModel *getMsgTxtProxy() const;
    QAbstractItemModel *getUserProxy() const;
    QAbstractItemModel *getSpaceProxy() const;
    QAbstractItemModel *getAllProxy() const;
    QAbstractItemModel *getDownloadSearchProxy() const;
    QAbstractItemModel *getUploadSearchProxy() const;
    QAbstractItemModel *getErrorProxy() const;
    QAbstractItemModel *getDownLoadProxy() const;
    QAbstractItemModel *getUpLoadProxy() const;

protected:
    CExternalHistoryController();

    // Mutable, so that the const getters can take it.
    mutable QReadWriteLock m_Lock;

    // A static member may be declared with a class that is only forward declared; the source file
    // that defines these needs the full headers.
    static CHistoryProxyMsgTxt s_ProxyMsgTxt;
    static CHistoryProxyUser s_ProxyUser;
    static CHistoryProxySpace s_ProxySpace;
    static CHistoryProxyAll s_ProxyAll;
    static CHistoryProxyDownload s_ProxyDownload;
    static CHistoryProxyUpload s_ProxyUpload;
    static CHistoryProxyError s_ProxyError;
    static CTransferProgressFilterProxy s_TransferProxyUpload;
    static CTransferProgressFilterProxy s_TransferProxyDownLoad;
};
