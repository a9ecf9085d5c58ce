/*
 * Stands in for the registration server without sending anything: the overrides ignore their
 * arguments, and the recorded ones pass through record(), which appends a command word to calls
 * and hands back a fixed or scripted result at once. A test sets the result fields, drives the
 * core, then reads calls to see what was asked for and in which order. Overloads of one request
 * share a command word, so calls does not tell which of them was taken.
 */
#pragma once

#include "RegServerCom/IRegServerCom.h"

#include <QStringList>

// A registration client for the core's tests: every request is recorded by its
// command word and answers the scripted result (failure unless set).
class CScriptedRegServerCom : public IRegServerCom
{
public:
    // Repeats are kept and nothing here empties the list: two activation attempts leave "activate"
    // twice. It has no lock, so requests and the test's reading must not overlap on different
    // threads.
    QStringList calls;
    // Read anew at each getActivationMail() call, so a test can change it between two requests.
    int activationMailResult = -1;
    // The answer of both isActivatedbyLink() overloads, also read at the moment of the call.
    int activatedResult = -1;
    // The answer of both getDepot() overloads; a null string until a test sets it.
    QString depot;
    // Filled by setRegServerUrl(), not by the test; a later URL replaces the earlier one.
    QString host;

    QString tryRegistration(QString, QString, QString, qvVarCharMD5, QString, bool, QString, QString, QString,
        QString, QString) override
    {
        return record("register", QString());
    }
    int tryActivation(QString, unsigned int, qvVarCharMD5, QString) override
    {
        return record("activate", -1);
    }
    int tryActivation(QString, unsigned int, QString, QString) override { return record("activate", -1); }
    QString searchByPhrase(unsigned int, QString, QString, QString, QString) override
    {
        return record("search", QString());
    }
    int invite(unsigned int, QString, QString, QString, QString, QString) override
    {
        return record("send", -1);
    }
    int revoke(unsigned int, QString, QString, QString, QString, bool) override
    {
        return record("revoke", -1);
    }
    QString getDepot(unsigned int, qvVarCharMD5, QString) override { return record("getrepository", depot); }
    QString getDepot(unsigned int, QString, QString) override { return record("getrepository", depot); }
    QString getinfo(unsigned int, qvVarCharMD5, unsigned int, QString) override
    {
        return record("getinfo", QString());
    }
    int sendEmail(
        unsigned int, QString, QString, QString, QString, QString, QString, _EInvitationType_) override
    {
        return record("sendEmail", -1);
    }
    int sendsf(unsigned int, QString, QString, QString, QString, QString) override
    {
        return record("sendsf", -1);
    }
    int sendfd(unsigned int, QString, unsigned int, QString, QString, QString) override
    {
        return record("sendfd", -1);
    }
    QString recieve(unsigned int, QString, QString, QString, QString, QString, int) override
    {
        return record("getMessage", QString());
    }
    int deleteMessage(unsigned int, QString, unsigned int, QString) override
    {
        return record("deleteMessage", -1);
    }
    int removeRegistration(unsigned int, qvVarCharMD5, QString) override { return record("remove", -1); }
    int sendPassword(QString, QString, QString) override { return record("sendPasswd", -1); }
    int getActivationMail(unsigned int, qvVarCharMD5, QString) override
    {
        return record("getactivation", activationMailResult);
    }
    int getActivationMail(unsigned int, QString, QString) override
    {
        return record("getactivation", activationMailResult);
    }
    int isActivatedbyLink(unsigned int, qvVarCharMD5, QString) override
    {
        return record("isActivated", activatedResult);
    }
    int isActivatedbyLink(unsigned int, QString, QString) override
    {
        return record("isActivated", activatedResult);
    }
    QString tryConnect(
        QString, QString, qvVarCharMD5, QString, QString, QString, QString, QString, bool) override
    {
        return record("connect", QString());
    }
    // The QString pointer at the end is never written, so the caller's string keeps what it held
    // before.
    int createSpace(unsigned int, QString, QString, unsigned int, QString, QString, QString, unsigned int,
        QString, QString, QString, QString, QString, unsigned int, QString *) override
    {
        return record("newspace", -1);
    }
    QString getSpaceStatistic(unsigned int, QString, QString, QString) override
    {
        return record("getSpaceStatistic", QString());
    }
    int changeEmail(unsigned int, QString, QString, QString) override { return record("changeEmail", -1); }
    int notifyEMailChange(unsigned int, QString, QString, QString, QString) override
    {
        return record("notify", -1);
    }
    int setTicket(unsigned int, QString, QString, QString) override { return record("setTicket", -1); }
    int getMediaUpdate(unsigned int, QString, QString, QString, QString, QString) override
    {
        // The one recorded int request whose fixed answer is not -1; no field changes it.
        return record("getMediaUpdate", 1);
    }
    QString sendNotification(
        unsigned int, QString, QString, QString, QString, unsigned int, QString, QString, QString) override
    {
        return record("sendNotification", QString());
    }
    void setRegServerUrl(QString url) override { host = url; }
    QString decrypt(QString) override { return QString(); }
    // The int behind the pointer stays as the caller left it, and the call is not recorded.
    QByteArray encrypt(QString, QString, int *) override { return QByteArray(); }
    // Appends directly because there is no result for record() to return.
    void storeHostServerKey(QString) override { calls << QStringLiteral("serverkey"); }
    QString extractPublicKey(unsigned int) override { return QString(); }
    int checkInternetConnection() override { return record("ping", -1); }
    // Answers 0 and leaves no entry in calls, so a test cannot count these checks there.
    int checkRegServer(QString) override { return 0; }

private:
    // T follows from the second argument: -1 makes it return int, QString() a QString. That
    // argument must therefore have the override's own return type.
    template <class T> T record(const char *command, T result)
    {
        calls << QString::fromLatin1(command);
        return result;
    }
};
