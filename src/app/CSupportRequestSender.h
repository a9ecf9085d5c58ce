#pragma once

#include "app/CQVLogFilesSender.h"
#include "gui/dialogs/ISupportRequestSender.h"

// The program's side of the support request: the log files sender and the thread it runs in,
// started for each showing of the dialog and stopped when it closes. The installation's facts
// (addresses of the spaces, language, versions, device) are read here, not by the dialog.
class CSupportRequestSender : public ISupportRequestSender
{
    Q_OBJECT

public:
    explicit CSupportRequestSender(QObject *parent = nullptr);
    // Waits for the worker's thread to end (its steps end soon after the zip was aborted).
    ~CSupportRequestSender() override;

    void begin(const QString &archiveName) override;
    void pack(const SRequest &request) override;
    void send(const SRequest &request) override;
    void end() override;
    bool isRunning() const override;

private:
    void handOver(const SRequest &request);
    // The end of the thread's last run reaches the sender before anything new.
    void settle();

    CQVLogFilesSender m_Sender;
    CQVLogFilesSenderThread m_Thread;
};
