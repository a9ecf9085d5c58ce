#pragma once

#include "QV2Interfaces/IArchiveCacheProgressInfoConsumer.h"
#include "gui/dialogs/CDepotDialogCommon.h"
#include "gui/dialogs/IArchiveMaintenance.h"
#include "ui_CChangeArchivePathDialog.h"

#include <QDialog>
#include <QString>

// Runs one maintenance job of the local archive through the archive service it was given (check, clean-up
// to the configured size, move to another folder; safe move, export, import and delete are
// offered by the manager but not carried out yet) and follows it through the archive cache
// worker's progress signals.
class CDialogChangeArchivePath : public QDialog, public IArchiveCacheProgressInfoConsumer
{
    Q_OBJECT

public:
    static const int cProgressTimerInterval = 500;

    // The archive stays the caller's and outlives the dialog.
    explicit CDialogChangeArchivePath(IArchiveMaintenance &archive, QWidget *parent = nullptr);
    ~CDialogChangeArchivePath() override;

    QObject *getIArchiveCacheProgressInfoConsumer() const override;
    virtual int doShowDlg(IArchiveMaintenance::EJob jobType);
    virtual void setupDlgCheckArchive();
    virtual void setupDlgCleanupArchiveCache();
    virtual void setupDlgMoveArchive();
    virtual void setupDlgSafeMoveArchive();
    virtual void setupDlgExportArchive();
    virtual void setupDlgImportArchive();
    virtual void setupDlgDeleteArchive();
    virtual void resetDlg();
    void reset();

    // Prepares the job as doShowDlg does, without the modal loop (tests); false for a job type
    // the dialog does not know.
    bool prepare(IArchiveMaintenance::EJob jobType);
    Ui_CChangeArchivePathDialog &form() { return m_Ui; }
    bool isIdle() const { return m_Idle; }
    QString targetPath() const { return m_TargetPath; }

    static QString getDisplayArchiveSize(qint64 size);
    // The bar's percentage of actual of total; 0 for a total of 0.
    static int percentage(quint32 total, quint32 actual);

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void onStart();
    void onAbort();
    void onClose();
    void onChangeArchivePath();
    QString selectPath(
        const QString &dlgText, const QString &startDir, bool filesysCheck = true, bool showFiles = false);

    void onArchiveProcessingStarted() override;
    void onArchiveProcessingFinished() override;
    void onCheckArchiveStarted() override;
    void onCheckArchiveFinished() override;
    void onCleanUpFragmentsStarted() override;
    void onCleanUpFragmentsFinished() override;
    void onCheckArchiveProgress(quint32 total, quint32 actual, qint64 bytes) override;
    void onCleanUpArchiveCacheStarted(qint64 archiveSize) override;
    void onCleanUpArchiveCacheFinished(qint64 archiveSize) override;
    void onCleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes) override;
    void onScanArchiveStarted(quint32 type) override;
    void onScanArchiveFinished(quint32 type) override;
    void onMoveArchiveStarted(quint32 type, qint64 size) override;
    void onMoveArchiveFinished(quint32 type, qint64 size) override;
    void onMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onSafeMoveArchiveStarted(quint32 type, qint64 size) override;
    void onSafeMoveArchiveFinished(quint32 type, qint64 size) override;
    void onSafeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onExportArchiveStarted(quint32 type, qint64 size) override;
    void onExportArchiveFinished(quint32 type, qint64 size) override;
    void onExportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onImportArchiveStarted(quint32 type, qint64 size) override;
    void onImportArchiveFinished(quint32 type, qint64 size) override;
    void onImportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;
    void onDeleteArchiveStarted(quint32 type, qint64 size) override;
    void onDeleteArchiveFinished(quint32 type, qint64 size) override;
    void onDeleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override;

private:
    void initialize();
    bool checkPaths();
    void displayError(const QString &text);
    void stopTimer();
    void setActualSize(qint64 size);
    void showPath(const QString &path);
    // The set-up every job shares: title, paths and sizes.
    void setupJob(const QString &title);
    // The set-up of a job with a target folder (move, safe move, export, import).
    void setupTargetJob(const QString &title);
    void setBar(quint32 total, quint32 actual);
    void leave();

    Ui_CChangeArchivePathDialog m_Ui;
    DepotDialog::CPixmaps m_Pixmaps;
    int m_TimerId = 0;
    bool m_Idle = true;
    QString m_SourcePath;
    QString m_TargetPath;
    qint64 m_ArchiveCacheSize = 0;
    qint64 m_ActualArchiveSize = 0;
    quint32 m_JobType = 0;
    IArchiveMaintenance &m_Archive;
};
