#pragma once

// A registration client for the controller that answers from a script and records every
// command it was given, so tests see what the controller sent without a server.

#include "RegistrationWizard/IRegControllerClient.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class CScriptedRegClient : public IRegControllerClient
{
public:
    struct SCall
    {
        QString command; // the server command ("register", "connect", "ping" ...)
        QStringList texts; // the text arguments in the order of the call
        QString passwordHex; // the digest as the server would get it; empty without one
        unsigned int deviceID = 0;
        bool flag = false; // e-mail searchable ("register"), remove device ("connect")
    };

    // The answer of a command: an int for integer commands, a text for the others.
    // Without one an integer command answers -1 (request failed), a text command "" -
    // but "ping" and the server check answer 0.
    void setAnswer(const QString &command, const QVariant &answer) { m_Answers.insert(command, answer); }
    // Answers of the next calls of a command, in order, before the fixed answer.
    void queueAnswer(const QString &command, const QVariant &answer) { m_Queued[command].append(answer); }
    void clearAnswers()
    {
        m_Answers.clear();
        m_Queued.clear();
    }

    // Runs inside every request, after it is recorded and before it answers (as a user can act
    // while the real client waits in its nested event loop); empty: nothing.
    void setDuringRequest(std::function<void(const SCall &)> hook) { m_DuringRequest = std::move(hook); }

    const QList<SCall> &calls() const { return m_Calls; }
    QStringList commands() const;
    int count(const QString &command) const;
    // The last call of a command (an empty record without one).
    SCall last(const QString &command) const;
    void clearCalls() { m_Calls.clear(); }

    int checkInternetConnection() override;
    int checkRegServer(const QString &server) override;
    QString tryRegistration(const QString &deviceName, const QString &distributor, const QString &userName,
        const qvVarCharMD5 &passwordHash, const QString &email, bool emailSearchable,
        const QString &clientVersion, const QString &language, const QString &session,
        const QString &platform, const QString &inviteCode) override;
    QString tryConnect(const QString &userName, const qvVarCharMD5 &passwordHash, const QString &tmpPassword,
        const QString &deviceName, const QString &distributor, const QString &clientVersion,
        const QString &platform, bool removeDevice) override;
    int sendPassword(const QString &userName, const QString &email, const QString &clientVersion) override;
    int getActivationMail(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;
    int isActivatedbyLink(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;
    int tryActivation(const QString &code, unsigned int deviceID, const qvVarCharMD5 &passwordHash,
        const QString &clientVersion) override;
    QString getDepot(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;
    QString getinfo(unsigned int deviceID, const qvVarCharMD5 &passwordHash, unsigned int askedDeviceID,
        const QString &clientVersion) override;
    int getMediaUpdate(unsigned int deviceID, const QString &host, const QString &version,
        const QString &mediaFolder, const QString &distributor, const QString &language) override;
    int removeRegistration(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;

private:
    QVariant answer(const QString &command, const QVariant &fallback);
    int intCall(const SCall &call, int fallback = -1);
    QString textCall(const SCall &call);

    QMap<QString, QVariant> m_Answers;
    QMap<QString, QList<QVariant>> m_Queued;
    QList<SCall> m_Calls;
    std::function<void(const SCall &)> m_DuringRequest;
};

namespace RegScript {

// "<?xml ...?><quorvex>" + inner + "</quorvex>", the form of the account answers.
QString answer(const QString &inner);
// An account answer with a status, the ids and a url.
QString accountAnswer(
    int status, unsigned int userID = 815, unsigned int deviceID = 4711, const QString &extra = QString());
// A plain server access key document the access key file reads.
QString depotDocument();
// Empties the account of the process-wide global data (distributor "QVX") and deletes the
// start-up files, the key store and the default access key of the user folder.
void clearAccount();

} // namespace RegScript
