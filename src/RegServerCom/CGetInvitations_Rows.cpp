// The stored messages of the invitation table: signalled to the core, or applied here
// when they are notices for this account (e-mail address, depot access keys).

#include "CGetInvitations.h"

#include "CInvitationDocument.h"
#include "CInvitationSeal.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "RegServerCom/CHosting.h"
#include "RegServerCom/CRegServerAccess.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBUserEntry.h"
#include "dbapi/CInvitationEntry.h"
#include "spaceTypes/EInvitationType.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <exception>
#include <memory>

namespace {

// Declined member status of the member table.
const unsigned int cInvitationRowDeclined = 3;
// The longest encrypted space key of a store-forward invitation taken.
const int cMaxStoreForwardKey = 4096;
// The longest access key taken from a notice.
const int cMaxNoticeKeyFile = 256 * 1024;

// Loads the whole document anew for each value. A text that does not load and an element without a
// value both come back as an empty string, so callers cannot tell the two apart.
QString invitationRowValue(const QString &stored, const char *tag)
{
    CInvitationDocument document;
    return document.load(stored) ? document.value(QString::fromLatin1(tag)) : QString();
}

} // namespace

bool CGetInvitations::isLocalUser(const QString &userName) const
{
    // Notices are taken only from the account itself (its other devices or the server).
    CGlobalData *data = QV2GlobalData();
    const QString local = data->getLocalUserNameAtRegserver();
    if (!local.isEmpty() && userName.compare(local, Qt::CaseInsensitive) == 0)
        return true;
    // A name with the divider in it can match only through the full comparison above, so the same
    // user name at another registration server is not taken as this account. A bare name is
    // compared with the local name, and an empty local name matches nothing.
    const QString divider = data->getRegServerUsernameDivider();
    return !userName.contains(divider) && !data->getLocalUserName().isEmpty()
        && userName.compare(data->getLocalUserName(), Qt::CaseInsensitive) == 0;
}

// Removes one row from the local table. Failures are logged and kept from the caller, so a loop
// over the rows goes on; a row that could not be removed simply comes up again on the next pass.
void CGetInvitations::deleteInvitation(unsigned int id)
{
    try {
        if (m_DataBase)
            m_DataBase->deleteInvitation(id);
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to deleteInvitation!" << e->what();
        // These exceptions are thrown as pointers, so the handler that ends one has to delete it.
        delete e;
    } catch (abi::__forced_unwind &) {
        // Thread cancellation unwinds the stack with this exception. It has to be rethrown, and
        // caught ahead of the catch-all below: swallowing it there would make the runtime abort
        // the process.
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to deleteInvitation!" << e.what();
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to deleteInvitation!. Unkown exception";
    }
}

// Reads the rows first and then handles them one by one in the order the database gave. The flag
// is passed by reference through the whole loop, so one call announces at most one invitation, and
// the caller sees afterwards whether that chance was used.
void CGetInvitations::processInvitationsFromDatabase(bool &mayAnnounceInvitation)
{
    if (!m_DataBase)
        return;
    QList<CInvitationEntry *> rows;
    try {
        if (!m_DataBase->getAllInvitations(rows, QList<_EInvitationType_>()))
            return;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to processInvitationsFromDatabase failed." << e->what();
        delete e;
        return;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to processInvitationsFromDatabase failed." << e.what();
        return;
    } catch (...) {
        QV_LOG_CRITICAL << "Unknown Exception!";
        return;
    }
    // The database hands out raw pointers. From here on the rows have an owner, so they are freed
    // on every way out of the function, a forced unwind included.
    std::vector<std::unique_ptr<CInvitationEntry>> owned;
    for (CInvitationEntry *row : rows)
        owned.emplace_back(row);
    // One try block surrounds the whole loop: an exception that leaves handleStoredRow ends this
    // pass, and the rows behind it wait in the table for the next call.
    try {
        for (const auto &row : owned) {
            const QVariant number = row->getTypeNumber();
            // A row without a type number gets 0, so it still goes through the switch instead of
            // being skipped silently.
            const int command = number.isNull() ? 0 : int(number.toUInt());
            handleStoredRow(row->getID(), row->getServerMessageID(), row->getMessageText(), command,
                mayAnnounceInvitation);
        }
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << e->what();
        delete e;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << e.what();
    } catch (...) {
        QV_LOG_CRITICAL << "Unknown Exception!";
    }
}

// A row ends in one of two ways. What is settled here is deleted here; what is signalled stays in
// the table, because the receiver gets its id, and it is signalled again on later passes until
// something deletes it.
void CGetInvitations::handleStoredRow(
    unsigned int id, unsigned int messageID, const QString &text, int command, bool &mayAnnounceInvitation)
{
    switch (command) {
    case INV_TYPE_INVITE:
    case INV_TYPE_INVITE_ENCRYPTED:
        // Further invitations are passed over, not dropped. With three such rows and the flag
        // true, the first is signalled and clears the flag; the other two return here and stay
        // stored for a later call.
        if (mayAnnounceInvitation) {
            mayAnnounceInvitation = false;
            emit doGotInvitation(id, messageID, text);
        }
        return;
    case INV_TYPE_DECLINE: {
        try {
            QString user = invitationRowValue(text, "UserName");
            const QString globalID = invitationRowValue(text, "GlobalSpaceID");
            QString regServer;
            const QString divider = QV2GlobalData()->getRegServerUsernameDivider();
            // The part before the divider is the user, the part after it the registration server.
            // Without a divider the server name stays empty, and value() yields an empty string
            // instead of failing when a part is absent.
            if (user.contains(divider)) {
                const QStringList parts = user.split(divider, Qt::KeepEmptyParts);
                user = parts.value(0);
                regServer = parts.value(1);
            }
            unsigned int spaceID = 0;
            // With no local space there is no member whose status could change, so the row is
            // finished and removed.
            if (!findSpace(globalID, spaceID)) {
                QV_LOG_DEBUG << "got Decliend for unknown Space"
                             << qPrintable(QLatin1Char('"') + CHttp::logExcerpt(globalID.toUtf8(), 64)
                                    + QLatin1Char('"'));
                deleteInvitation(id);
                return;
            }
            CDBUserEntry entry;
            entry.setSpaceID(spaceID);
            entry.setUserName(user);
            entry.setRegServerName(regServer);
            entry.setUserStatus(cInvitationRowDeclined);
            // The status is written before the signal goes out, so a receiver that reads the
            // member table finds the new state. If the update throws, no signal is sent and the
            // row stays; the handlers below keep the exception inside this case, so the remaining
            // rows are still handled.
            m_DataBase->updateUserStatusByUserNameExceptActive(entry);
            emit doGotDeclination(id, messageID, text);
        } catch (CException *e) {
            QV_LOG(CException::logLevelOf(e)) << "failed to create Decl DLG!" << e->what();
            delete e;
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (std::exception &e) {
            QV_LOG_CRITICAL << "failed to create Decl DLG" << e.what();
        } catch (...) {
            QV_LOG_CRITICAL << "failed to create Decl DLG. Unkown exception";
        }
        return;
    }
    case INV_TYPE_KICK:
        emit doGotUserKicked(id, messageID, text);
        return;
    // Rows of this type stay stored without a signal. The case keeps them away from the default
    // branch, which would delete them.
    case 4:
        return;
    case INV_TYPE_SPACE_DELETED: {
        const QString globalID = invitationRowValue(text, "GlobalSpaceID");
        const QString device = invitationRowValue(text, "GlobalDeviceID");
        unsigned int spaceID = 0;
        // A deletion that this device started itself needs no notice. The test for an empty id
        // comes first: without it a document lacking the device id would count as this device's
        // own whenever the local id is empty too.
        if (!device.isEmpty() && device == QV2GlobalData()->getGlobalDeviceID())
            deleteInvitation(id);
        else if (!findSpace(globalID, spaceID))
            deleteInvitation(id);
        else
            emit doGotSpaceOnServerDeleted(id, messageID, text);
        return;
    }
    case INV_TYPE_EMAIL_CHANGED:
        // The result means "finished with", not "applied": true removes the row, false keeps it
        // for another try on the next pass. The two depot key notices below follow the same rule.
        if (changeUserEmail(text))
            deleteInvitation(id);
        return;
    case INV_TYPE_DEPOT_CHANGED:
        emit doGotDepotDataChanged(id, messageID, text);
        return;
    case INV_TYPE_DEPOT_FILE_ADD:
        if (newDepotFile(text))
            deleteInvitation(id);
        return;
    case INV_TYPE_DEPOT_FILE_REMOVE:
        if (removeDepotFile(text))
            deleteInvitation(id);
        return;
    default:
        QV_LOG_WARNING << "Unhandled Invitation Type" << command;
        // Without the deletion an unknown type would be logged again on every pass.
        deleteInvitation(id);
        return;
    }
}

// Turns the stored text into an ordinary invitation by putting the decrypted key in place of the
// encrypted one. The key is read from the parsed document but replaced in the raw text, so both
// must be the same message. On false the text is unchanged, because nothing is edited before the
// last check has passed.
bool CGetInvitations::convertStoreForward(QString &stored, const CInvitationDocument &document)
{
    CGlobalData *data = QV2GlobalData();
    const QString passwordHash = data->getLocalUserPasswordSHA256();
    if (passwordHash.isEmpty()) {
        QV_LOG_CRITICAL << "User has no SHA256 password. Storeforward invitation will be skipped";
        return false;
    }
    const QString keyTag = data->cXMLIniTagKey();
    const QString encryptedText = document.value(keyTag).trimmed();
    // Two hex digits make one byte, so the limit of 4096 characters allows at most 2048 encrypted
    // bytes. Longer text is cut, not refused, at this point.
    const QByteArray encrypted = QByteArray::fromHex(encryptedText.left(cMaxStoreForwardKey).toLatin1());
    if (encrypted.isEmpty()) {
        QV_LOG_WARNING << "SpaceKey should not be empty!!!";
        return false;
    }
    CStaticDataCrypter crypter(passwordHash,
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray plain;
    if (!crypter.decrypt(encrypted, plain) || plain.isEmpty()) {
        QV_LOG_WARNING << "Decryption of Storeforward invitation failed, because password does not match!";
        return false;
    }
    // Only the text before the first null byte counts as the key; the check below has to see it
    // already cut.
    const int zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    // A wrong password passes the padding about once in 256 tries: what opens must be a key.
    if (!CInvitationSeal::isSpaceKey(plain)) {
        plain.fill('\0');
        QV_LOG_WARNING << "Decryption of Storeforward invitation failed, because password does not match!";
        return false;
    }
    const QString element = QLatin1Char('<') + keyTag + QLatin1Char('>');
    const QString endElement = QStringLiteral("</") + keyTag + QLatin1Char('>');
    // The tag is sought literally, so an element written with attributes is not found and the
    // invitation is refused. The end tag is sought from the start tag onwards; an earlier stray
    // one would give a negative length.
    const int start = stored.indexOf(element);
    const int end = start < 0 ? -1 : stored.indexOf(endElement, start);
    if (start < 0 || end < 0) {
        QV_LOG_WARNING << "SpaceKey should not be empty!!!";
        return false;
    }
    // The replaced stretch includes both tags. For <K>AB</K> at position 10 the end tag lies at 15
    // and is 4 long, so 15 + 4 - 10 = 9 characters go. The key is escaped because it becomes XML
    // text again.
    stored.replace(start, end + endElement.size() - start,
        element + QString::fromLatin1(CRegServerAccess::xmlEscape(plain)) + endElement);
    // The command has to change together with the key, or the text would still announce an
    // encrypted one.
    stored.replace(QStringLiteral("<Command>10</Command>"), QStringLiteral("<Command>1</Command>"));
    return true;
}

// Adds one entry for each HTTP key file: the file name, and the host URL directly followed by the
// repository id. Host "h/" and id 7 give "h/7". Both depot notices build their search text in this
// form, so a change here must be made there too.
void CGetInvitations::getDepotList(QMap<QString, QString> &depots)
{
    CServerAccessKeyManager *manager = CServerAccessKeyManager::instance();
    manager->loadFiles();
    QMap<QString, CServerAccessKeyFile> files;
    manager->getLocalFiles(files);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.value().getType() != CServerAccessKeyFile::eHttp)
            continue;
        depots.insert(it.key(), it.value().getHostUrl() + QString::number(it.value().getRepositoryID()));
    }
}

QString CGetInvitations::movedAsidePath(const QString &path) const
{
    // A key file is never deleted on a server's word: it moves aside under a free name.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
    // The stamp counts whole seconds; a second move within the same second gets "-1", the next
    // "-2". If all names up to "-999" are taken, the last one is returned nevertheless, and
    // QFile::rename then fails because it does not overwrite.
    QString target = path + QStringLiteral(".removed-") + stamp;
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = path + QStringLiteral(".removed-") + stamp + QLatin1Char('-') + QString::number(n);
    return target;
}

// When this returns false, the callers pass done on as their own result: an unreadable notice
// keeps its row, one from another account loses it.
bool CGetInvitations::readAccountNotice(
    const QString &document, CInvitationDocument &notice, QString &user, bool &done) const
{
    // Unreadable: not done; from another account: done with, nothing applied.
    done = false;
    if (!notice.load(document))
        return false;
    user = notice.value(QStringLiteral("UserName"));
    if (!isLocalUser(user)) {
        QV_LOG_WARNING << "depot key notice of another user dropped";
        done = true;
        return false;
    }
    return true;
}

// A key that does not load or cannot be written gives false and is tried again. A duplicate, an
// oversized or empty key and a refused name give true, since another try would end the same way.
bool CGetInvitations::newDepotFile(const QString &document)
{
    CInvitationDocument notice;
    QString user;
    bool done = false;
    if (!readAccountNotice(document, notice, user, done))
        return done;
    const QString encoded = notice.value(QStringLiteral("File")).trimmed();
    // The limit applies to the Base64 text, before anything is decoded: 262144 characters stand
    // for at most 196608 bytes.
    if (encoded.size() > cMaxNoticeKeyFile) {
        QV_LOG_WARNING << "depot key notice too large: dropped";
        return true;
    }
    QByteArray keyBytes = QByteArray::fromBase64(encoded.toLatin1());
    const int zero = keyBytes.indexOf('\0');
    if (zero >= 0)
        keyBytes.truncate(zero);
    const QString keyText = QString::fromUtf8(keyBytes);
    if (keyText.isEmpty())
        return true;
    CGlobalData *data = QV2GlobalData();
    CServerAccessKeyFile key;
    key.setCryptUserName(data->getLocalUserName());
    key.setCryptPassPhrase(data->getQuorvexMasterPassPhrase());
    if (!key.loadFromString(keyText))
        return false;
    QMap<QString, QString> depots;
    getDepotList(depots);
    const QString wanted = key.getHostUrl() + QString::number(key.getRepositoryID());
    // The depot decides, not the file name, so a repeated notice does not create a second key file
    // for a depot already known.
    for (const QString &known : qAsConst(depots)) {
        if (known.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    const QString name = notice.value(QStringLiteral("DepotFileName"));
    const QString divider = data->getRegServerUsernameDivider();
    const QString userPart = user.contains(divider) ? user.left(user.indexOf(divider)) : user;
    const QString fileName = userPart + QLatin1Char('_') + name + data->getHttpSAKFileExtension();
    // The parts are tested singly because the joined name would hide an empty one: "_work" looks
    // valid although the user part is missing. The extra search for ".." also refuses names such
    // as "a..b", which isPlainFileName accepts.
    if (!CHosting::isPlainFileName(userPart) || !CHosting::isPlainFileName(name)
        || name.contains(QLatin1String("..")) || userPart.contains(QLatin1String(".."))) {
        QV_LOG_WARNING << "depot key file name refused:"
                       << qPrintable(CHttp::logExcerpt(fileName.toUtf8(), 64));
        return true;
    }
    const QString path = data->getLocalSAKFileFolder(true) + fileName;
    // Reached when the name is taken but the list showed no key for this depot. The existing file
    // wins and the notice is finished.
    if (QFileInfo::exists(path))
        return true;
    // Saved as the user's own key file: encrypted for the user, never over an existing one.
    key.setCryptUserName(data->getLocalUserName());
    key.setCryptPassPhrase(data->getQuorvexMasterPassPhrase());
    if (!key.save(path, true, false)) {
        QV_LOG_WARNING << "depot key file could not be written:"
                       << qPrintable(CHttp::logExcerpt(fileName.toUtf8(), 64));
        return false;
    }
    emit doAutomaticDepotFileChanged(true, user, fileName);
    return true;
}

bool CGetInvitations::removeDepotFile(const QString &document)
{
    CInvitationDocument notice;
    QString user;
    bool done = false;
    if (!readAccountNotice(document, notice, user, done))
        return done;
    const QString host = notice.value(QStringLiteral("HostUrl"));
    const QString depot = notice.value(QStringLiteral("DepotID"));
    if (host.isEmpty())
        return true;
    QMap<QString, QString> depots;
    getDepotList(depots);
    // The depot id is compared as text, so "07" does not match a repository id of 7.
    const QString wanted = host + depot;
    const QString folder = QV2GlobalData()->getLocalSAKFileFolder(true);
    done = true;
    // Several key files may belong to the same depot, so the loop does not stop at the first
    // match. When none matches, nothing is left to remove and the notice is finished.
    for (auto it = depots.cbegin(); it != depots.cend(); ++it) {
        if (it.value().compare(wanted, Qt::CaseInsensitive) != 0 || !CHosting::isPlainFileName(it.key()))
            continue;
        const QString path = folder + it.key();
        if (!QFileInfo::exists(path))
            continue;
        const QString aside = movedAsidePath(path);
        if (!QFile::rename(path, aside)) {
            QV_LOG_WARNING << "depot key file could not be moved aside:"
                           << qPrintable(CHttp::logExcerpt(it.key().toUtf8(), 64));
            // One failed move keeps the row, but the other files are still tried. On the next pass
            // those already moved no longer exist under their old names, so only the failed ones
            // are left.
            done = false;
            continue;
        }
        emit doAutomaticDepotFileChanged(false, user, it.key());
    }
    return done;
}

bool CGetInvitations::changeUserEmail(const QString &document)
{
    CInvitationDocument notice;
    if (!notice.load(document))
        return false;
    const QString email = notice.value(QStringLiteral("NewEmail")).trimmed();
    const QString user = notice.value(QStringLiteral("UserName"));
    CGlobalData *data = QV2GlobalData();
    // Only the full name at the registration server is accepted here; a bare user name, which
    // isLocalUser would take, finishes the notice without a change.
    if (user.compare(data->getLocalUserNameAtRegserver(), Qt::CaseInsensitive) != 0)
        return true;
    if (email.isEmpty() || email.size() > cMaxColumnText || email.contains(QLatin1Char('<'))
        || !email.contains(QLatin1Char('@'))) {
        QV_LOG_WARNING << "e-mail change notice without a usable address: dropped";
        return true;
    }
    // The address must be set before saving, since the save writes the global data. If it fails,
    // the old value returns, so memory and stored settings agree, and false keeps the row for
    // another try.
    const QString before = data->getLocalUserEmail();
    data->setLocalUserEmail(email);
    if (!data->saveStartupSettings()) {
        QV_LOG_WARNING << "failed saveStartupSettings";
        data->setLocalUserEmail(before);
        return false;
    }
    emit doEmailChangeSuccess(email);
    return true;
}
