#pragma once

#include "gui/dialogs/ISupportRequestSender.h"
#include "ui_CSendLogfilesDialogClass.h"

#include <QDialog>
#include <QMutex>
#include <QStringList>

#include <memory>

class IFileShower;
class QRegExpValidator;
class QTableWidgetItem;

// The support request: shows this installation's support data, takes the contact data, a
// description and attachments, and has the program's sender pack the logs and post the request.
// "Next" packs, "Send" posts; without logs "Send" comes at once. Closing in any way (buttons,
// Escape, the window's close, the warning's Cancel) stops the packing and the sender.
class CDialogSendLogFiles : public QDialog
{
    Q_OBJECT

public:
    enum _DialogState_
    {
        eEditing = 0,
        eProcessing = 1,
        eProcessed = 2,
        eSending = 3,
        eFinished = 4,
        eFailed = 5
    };

    // The listed files are opened and shown through `files`, which stays the caller's; the
    // dialog owns the sender.
    CDialogSendLogFiles(
        IFileShower &files, std::unique_ptr<ISupportRequestSender> sender, QWidget *parent = nullptr);
    ~CDialogSendLogFiles() override;

    // One showing from a clean form; the result of the modal run.
    virtual int doShowDlg();
    // What doShowDlg does before the modal run (tests show the dialog without a modal loop).
    void prepareShowing();

    Ui_CSendLogfilesDialogClass &form() { return m_Ui; }
    int state() const { return m_State; }
    QString zipFileName() const { return m_ZipFileName; }
    QStringList attachments() const { return m_Attachments; }
    bool senderThreadRunning() const { return m_Sender->isRunning(); }

public slots:
    void onZipError(quint32 errorCode);
    void onZipStarted();
    void onZipFinished();
    void onZipProgress(quint32 total, quint32 actual, qint64 bytes, QString fileName);
    void onInternalError(int error);
    void onProxyAuthenticationFailed();
    void onTimeOut();
    void onAllFinished();
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    bool validateInput();
    bool isValidPerson();
    bool isValidEmail();
    bool isValidDescription();
    // Escape and the warning's Cancel finalise too.
    void reject() override;

protected slots:
    void onStartThread();
    void onStopThread();
    void onProcess();
    void onSend();
    void onCancel();
    void onClose();
    void onChooseFile();
    void onCellClicked(int row, int column);
    void onCellDoubleClicked(int row, int column);
    void onChkBoxLogFilesChanged(int state);
    void onAborted();
    void onPreparingLogFiles();
    void onSendingLogFiles();
    void onSendingLogsFailed();
    void onChangeInputEnabledState(int state);
    void onDescriptionTextEdited();
    void onEMailChanged(const QString &text);
    void onPersonChanged(const QString &text);
    void onLinkActivated(const QString &link);
    void onWarningMessage();

protected:
    void initialize();
    void reset();
    void finalize();
    void fillSupportData();
    QTableWidgetItem *attachmentDeleteItemPrototype();
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setState(int state);
    void fitAttachmentColumns();
    ISupportRequestSender::SRequest request(bool trimmed) const;
    void enableSendButtons();
    void markField(QWidget *field, bool valid);
    bool isLogFolderPath(const QString &path) const;

    Ui_CSendLogfilesDialogClass m_Ui;
    QRegExpValidator *m_EmailValidator = nullptr;
    const std::unique_ptr<ISupportRequestSender> m_Sender;
    int m_State = eEditing;
    QString m_ZipFileName;
    QStringList m_Attachments;
    QTableWidgetItem *m_DeleteItemPrototype = nullptr;
    QMutex m_PrototypeMutex;
    IFileShower &m_Files;
};
