/*
 * Gives callers an abstract client for the registration server and the hosting requests, so that
 * they do not depend on the class behind it. Many requests name the calling device by its id
 * together with a password hash; tryRegistration, tryConnect and sendPassword take no device id
 * and can therefore run before one is known. Several calls exist twice, with the hash as
 * qvVarCharMD5 or as text. The host set with setRegServerUrl is shared by the client objects, so a
 * change reaches beyond the object it is made on.
 */
#pragma once

#include "qvVarCharMD5.h"
#include "spaceTypes/EInvitationType.h"

#include <QByteArray>
#include <QString>

// The synchronous registration-server client as the rest of the program uses
// it. Every call blocks the calling thread (its events keep being delivered)
// until the answer, an error or the time-out. Integer results are the server's
// "intresult" or -1 on any failure; text results are empty on any failure.
// Password hashes are credentials: implementations never log them.
class IRegServerCom
{
public:
    // Virtual, so that deleting an implementation through a pointer to this interface runs its own
    // destructor.
    virtual ~IRegServerCom() { }

    // The hash is passed as a value object; qvVarCharMD5::toHex gives the text form that requests
    // carry.
    virtual QString tryRegistration(QString deviceName, QString distributor, QString userName,
        qvVarCharMD5 passwordHash, QString email, bool emailSearchable, QString clientVersion,
        QString language, QString session, QString platform, QString canvass)
        = 0;
    virtual int tryActivation(
        QString activationCode, unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
        = 0;
    // Differs from the overload above only in the form of the hash. Passing a plain string picks
    // this one, and the text then has to be the hash, not the password.
    virtual int tryActivation(
        QString activationCode, unsigned int deviceID, QString passwordHash, QString clientVersion)
        = 0;
    virtual QString searchByPhrase(unsigned int deviceID, QString passwordHash, QString serverName,
        QString phrase, QString clientVersion)
        = 0;
    // CRegistration sends one encrypted copy to each device of the user. The result is the value
    // that ended the walk, so it is zero or negative, never a device id.
    virtual int invite(unsigned int deviceID, QString passwordHash, QString userAtServer, QString message,
        QString clientVersion, QString spaceHash)
        = 0;
    // emailOrUser takes either form in one parameter; the client does not tell the server which
    // one it is.
    virtual int revoke(unsigned int deviceID, QString passwordHash, QString emailOrUser,
        QString clientVersion, QString spaceHash, bool ownSpace)
        = 0;
    virtual QString getDepot(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion) = 0;
    virtual QString getDepot(unsigned int deviceID, QString passwordHash, QString clientVersion) = 0;
    virtual QString getinfo(
        unsigned int deviceID, qvVarCharMD5 passwordHash, unsigned int unused, QString clientVersion)
        = 0;
    // Unlike invite, this takes readable text and a space name, and needs no key of the recipient.
    virtual int sendEmail(unsigned int deviceID, QString passwordHash, QString emailOrUser, QString text,
        QString clientVersion, QString spaceName, QString distributor, _EInvitationType_ type)
        = 0;
    // For a recipient known only by e-mail address; CRegistration encrypts the message for the
    // main server.
    virtual int sendsf(unsigned int deviceID, QString passwordHash, QString email, QString message,
        QString clientVersion, QString spaceHash)
        = 0;
    // The same for a recipient known by user id, which is not the device id of the first
    // parameter.
    virtual int sendfd(unsigned int deviceID, QString passwordHash, unsigned int userID, QString message,
        QString clientVersion, QString spaceHash)
        = 0;
    // CRegistration returns a newly built XML text, not the server's own, with the message already
    // decrypted. The call can also change the registration host when the server names a new one.
    virtual QString recieve(unsigned int deviceID, QString passwordHash, QString clientVersion,
        QString distributor, QString media, QString platform, int lastMessageID)
        = 0;
    // Takes the message id out of the answer of recieve, so it belongs after the message has been
    // dealt with.
    virtual int deleteMessage(
        unsigned int deviceID, QString passwordHash, unsigned int messageID, QString clientVersion)
        = 0;
    virtual int removeRegistration(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
        = 0;
    virtual int sendPassword(QString userName, QString email, QString clientVersion) = 0;
    virtual int getActivationMail(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
        = 0;
    virtual int getActivationMail(unsigned int deviceID, QString passwordHash, QString clientVersion) = 0;
    virtual int isActivatedbyLink(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
        = 0;
    virtual int isActivatedbyLink(unsigned int deviceID, QString passwordHash, QString clientVersion) = 0;
    virtual QString tryConnect(QString ticket, QString userName, qvVarCharMD5 passwordHash,
        QString tmpPassword, QString deviceName, QString distributor, QString clientVersion, QString platform,
        bool removeDevice)
        = 0;
    // In CRegistration answer may be null; otherwise it receives the server's text in addition to
    // the returned number.
    virtual int createSpace(unsigned int deviceID, QString baseUrl, QString unused, unsigned int repositoryID,
        QString contract, QString password, QString title, unsigned int sizeEstimate, QString version,
        QString keyName, QString userName, QString email, QString language, unsigned int userID,
        QString *answer)
        = 0;
    virtual QString getSpaceStatistic(
        unsigned int deviceID, QString server, QString version, QString spaceList)
        = 0;
    virtual int changeEmail(unsigned int deviceID, QString passwordHash, QString clientVersion, QString email)
        = 0;
    // Takes the same way to the user's devices as invite, with another command and an empty space
    // hash.
    virtual int notifyEMailChange(unsigned int deviceID, QString passwordHash, QString userAtServer,
        QString message, QString clientVersion)
        = 0;
    virtual int setTicket(unsigned int deviceID, QString passwordHash, QString ticket, QString clientVersion)
        = 0;
    // CRegistration returns 1 instead of -1 when the key store is closed, so compare the result
    // with zero.
    virtual int getMediaUpdate(unsigned int deviceID, QString host, QString version, QString mediaFolder,
        QString distributor, QString language)
        = 0;
    virtual QString sendNotification(unsigned int deviceID, QString passwordHash, QString clientVersion,
        QString distributor, QString host, unsigned int type, QString receivers, QString subject,
        QString text)
        = 0;
    // The registration host (host[:port], optionally with a scheme) for every client object.
    virtual void setRegServerUrl(QString host) = 0;
    virtual QString decrypt(QString block) = 0;
    // Test the returned block for being empty to detect a failure. error gives the reason, and
    // CRegistration passes it on only when it is negative.
    virtual QByteArray encrypt(QString text, QString keyName, int *error) = 0;
    virtual void storeHostServerKey(QString host) = 0;
    // Only reads: in CRegistration a device without a key pair gets an empty text and no new key.
    virtual QString extractPublicKey(unsigned int deviceID) = 0;
    virtual int checkInternetConnection() = 0;
    virtual int checkRegServer(QString server) = 0;
};
