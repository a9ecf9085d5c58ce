#pragma once

#include "gui/dialogs/CMessageFrame.h"
#include "ui_FrameRecover.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CDBAPI;
class ISpaceAccessFiles;
class CInvitationEntry;
class CSideWindowInvitationProfile;
class CSideWindowInvitationsList;
class InvitationInfo;
class QGridLayout;

// The invitation inbox of the main window, and the page on which a space is recovered or rejoined
// from a space access file. Its form is built into a container of the main window. Answers leave
// as signals; each receiver holds an emitted record once and releases it (IGuardedEmit).
class CDialogInvitation : public QObject
{
    Q_OBJECT

public:
    enum EMode
    {
        eInvitation = 0,
        eRecover = 1,
        eRejoin = 2
    };
    enum EColor
    {
        eDefault = 0,
        eGreen = 1
    };

    // The accessor and the access files stay the caller's and must outlive the inbox.
    CDialogInvitation(CDBAPI *dataBase, ISpaceAccessFiles &accessFiles, CSideWindowInvitationsList *list,
        CSideWindowInvitationProfile *profile, QObject *parent);
    // The inbox owns its accessor and access files: they live as long as the window that owns the inbox.
    CDialogInvitation(std::unique_ptr<CDBAPI> dataBase, std::unique_ptr<ISpaceAccessFiles> accessFiles,
        CSideWindowInvitationsList *list, CSideWindowInvitationProfile *profile, QObject *parent);
    ~CDialogInvitation() override;

    void setupUi(QWidget *container, QGridLayout *layout);
    bool init();
    bool recoverSpaceByPSS(const QString &pss);
    bool reenterSpaceByPSS(const QString &pss);

    Ui_FrameRecover &form() { return m_Ui; }
    EMode mode() const { return m_Mode; }
    qint32 currentIndex() const { return m_CurrentIndex; }
    const QList<CInvitationEntry *> &invitations() const { return m_Invitations; }
    QString spacePath() const { return m_SpacePath; }
    QString spaceName() const { return m_SpaceName; }
    QString pssFile() const { return m_PSSFile; }
    int showNextDelay() const { return m_ShowNextDelay; }
    CMessageFrame &messageFrame() { return m_MessageFrame; }

signals:
    // The access file to rejoin from and the folder the person confirmed for the space.
    void doReenterSpaceByPSS(QString pssFile, QString spaceFolder);
    void doRecoverSpace(QString pssFile, bool deleteSpaceFolder);
    void doAccept(InvitationInfo *info, QString pssFile);
    void doDecline(InvitationInfo *info);
    void doIgnoreInvitation(quint32 id);
    void doClose();
    void doInvitationsCount(qint32 count);
    void doCheckForInvitations(bool force);

protected slots:
    void onRejoinSpace();
    void onRecoverSpace();
    void onAccept();
    void onDecline();
    void onPrevious();
    void onNext();
    void onClose();
    void onChkBoxMetadataOnlyClicked(bool checked);
    void onChkBoxCurrentVersionOnlyClicked(bool checked);
    void onChkBoxBackupSpaceFolder(bool checked);
    void onPasswordChanged(QString password);
    void onShowPasswordToggled(bool on);
    void onChangeSpacePath();
    void onShowInvitationEntry(qint32 index = -1);

protected:
    void setMode(EMode mode);
    void showError(const QString &text, EColor color);
    void enableAcceptButtons(const QString &password);
    bool fillByCurrentInvitation();
    void deleteSelectedInvitation(bool successful);

    bool decryptInvitation();
    bool isPasswordCorrect(const QString &password) const;
    bool fillFormByPss(QString pss);
    bool setDataBySelectedPSS();

private:
    void clearInvitations();
    static QString defaultSpaceFolder();
    void showPath(const QString &path);

    QString m_SpaceName;
    QString m_SpacePath;
    Ui_FrameRecover m_Ui;
    QString m_PSSFile;
    QList<CInvitationEntry *> m_Invitations;
    ISpaceAccessFiles &m_AccessFiles;
    qint32 m_CurrentIndex;
    CSideWindowInvitationsList *m_SideWindowList;
    CSideWindowInvitationProfile *m_SideWindowProfile;
    std::unique_ptr<CDBAPI> m_OwnDataBase;
    std::unique_ptr<ISpaceAccessFiles> m_OwnAccessFiles;
    CDBAPI *m_DataBase;
    CMessageFrame m_MessageFrame;
    EMode m_Mode;
    int m_ShowNextDelay;
    bool m_FormBuilt;
};
