#pragma once

#include "ui_SideWindowSharedSpaceInfo.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;

// What the space's depot did with its latest request, and the space's waiting transfers.
struct SSpaceDepotState
{
    bool connected = true; // false: the depot did not answer its latest request
    bool loginRefused = false; // it refused the space's login
    QString server; // the depot's server, as a person names it
    bool waits = false; // transfers of the space wait after failures
    QDateTime nextTry; // when they are tried next (invalid: not by themselves)
    // Why the depot does not answer, where the person can act on it (a page of the network, a
    // wait asked for, a move, a storage server away): its few words and its sentence; empty for
    // a plain lost connection.
    QString cause;
    QString causeDetail;
};

// The details of the space selected in the main window: name, owner, size, files, id, type,
// name as created, local path, depot address (never with credentials), state and the depot's
// storage and traffic figures. It only displays.
class CSideWindowSharedSpaceInfo : public QWidget
{
    Q_OBJECT

public:
    explicit CSideWindowSharedSpaceInfo(QWidget *parent);
    ~CSideWindowSharedSpaceInfo() override;

    void setSpaceNameLabel(QString name);
    void setSpaceOwner(QString owner);
    void setLocalPath(QString path);
    void setOrigSpaceName(QString name);
    void setFilesSize(quint64 bytes);
    void setFileCount(quint64 count);
    void setSpaceServerID(QString id);
    void setSpaceURL(QString url);
    // What setSpaceURL shows, from the parts displayUrl gives: the address without credentials,
    // the depot frame, and the Space-ID (hidden for WebDAV; kept as it is when empty).
    void setSpaceAddress(const QString &shownUrl, int selector, const QString &serverID, bool hideId);
    void setSpaceType(quint32 versionCount, quint32 rights, bool onlyMetaData);
    // What the depot did with the space's latest request, and the space's waiting transfers.
    using SDepotState = SSpaceDepotState;
    void setSpaceStatus(quint32 syncStatus, int stateFlags, int errorCode, quint32 depotType,
        const SDepotState &depot = SDepotState());
    void setSpaceStatus(
        quint32 syncStatus, int stateFlags, int errorCode, quint32 depotType, bool depotConnected)
    {
        SDepotState depot;
        depot.connected = depotConnected;
        setSpaceStatus(syncStatus, stateFlags, errorCode, depotType, depot);
    }
    void setDepotStatus(quint32 spaceID, quint64 trafficLimit, quint64 trafficAct, quint64 volumeLimit,
        quint64 volumeAct, quint32 depotType);
    void setDepotStatusFields(quint32 selector);
    void resetForm();

    quint32 getSpaceID() const { return m_SpaceID; }
    // The space the page shows (its depot's dialog is the one the page's button asks for).
    void setShownSpace(quint32 spaceID) { m_SpaceID = spaceID; }
    int getDepotSelector() const { return m_DepotSelector; }
    QString getDisplayUrl() const { return m_DisplayUrl; }
    // The address shown for a depot URL: scheme, user and password left out (see setSpaceURL).
    static QString displayUrl(const QString &url, int &selector, QString &user, bool &hideId);
    Ui_frmSideWindowSharedSpaceInfo &form() { return m_Ui; }
    QProgressBar *storageBar() const { return m_ProgressSpace; }
    QProgressBar *trafficBar() const { return m_ProgressTraffic; }
    QProgressBar *storageBarQVPS() const { return m_ProgressSpaceQVPS; }
    QLabel *sizeValue() const { return m_SizeValue; }
    QLabel *usedValue() const { return m_UsedValue; }
    QLabel *trafficLimitValue() const { return m_TrafficLimitValue; }
    QLabel *trafficValue() const { return m_TrafficValue; }
    QLabel *sizeValueQVPS() const { return m_SizeValueQVPS; }
    QLabel *usedValueQVPS() const { return m_UsedValueQVPS; }

signals:
    // The person asked to mend the login of the shown space's depot.
    void doEditDepot(quint32 spaceID);

public slots:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createLayout();
    void showElided(QLineEdit *field, const QString &text);
    static void colourBar(QProgressBar *bar, quint64 amount, quint64 limit);

    quint32 m_SpaceID = 0;
    int m_DepotSelector = 1;
    QString m_Owner;
    QString m_LocalPath;
    QString m_DisplayUrl;
    QString m_OrigSpaceName;
    QString m_SpaceName;
    Ui_frmSideWindowSharedSpaceInfo m_Ui;
    QProgressBar *m_ProgressSpace = nullptr;
    QProgressBar *m_ProgressTraffic = nullptr;
    QProgressBar *m_ProgressSpaceQVPS = nullptr;
    QLabel *m_SizeValue = nullptr;
    QLabel *m_UsedValue = nullptr;
    QLabel *m_TrafficLimitValue = nullptr;
    QLabel *m_TrafficValue = nullptr;
    QLabel *m_SizeValueQVPS = nullptr;
    QLabel *m_UsedValueQVPS = nullptr;
};
