#pragma once

#include <QMap>
#include <QPixmap>
#include <QString>
#include <QUrl>

class CServerAccessKeyFile;
class QLabel;
class QObject;
class QValidator;

// What the two depot dialogs (personal server and WebDAV) share: their info images, the
// progress dots, the texts of protocol failures and the steps after a key file was written.
namespace DepotDialog {

// The info row's images: information, error and ok.
struct CPixmaps
{
    CPixmaps();
    QPixmap info;
    QPixmap error;
    QPixmap ok;
};

// The progress dots advance at this interval (ms).
const int cProgressInterval = 500;

// A case-insensitive validator of the pattern (QRegExp syntax).
QValidator *regExpValidator(const QString &pattern, QObject *parent);
// Access names, which name the key file: no leading blank or dot, none of < > : " \ / | * ?,
// no control character, no two dots in a row, no trailing blank or dot.
QValidator *accessNameValidator(QObject *parent);

// One more dot up to 21, then back to one; shows the label.
void advanceProgressDots(QLabel *label);
// The message for a transport failure (the transport's error number) in create or edit mode.
QString internalErrorText(int error, bool createNew);
// The depot's line for a proxy that asks for a login of its own (407), in the words the rest of
// the program tells it in: the depot's password is not at fault.
QString proxyLoginText(const QString &depotUrl);
// Finish and closing a saved dialog: the new key becomes the default depot, or else the standard
// default key file when it exists; otherwise the setting stays.
void applyDefaultDepot(bool makeDefault, const QString &keyFilePath);
// Seals a copy of the key file into the backup folder when backups are configured, replacing an
// older copy of the same name (written beside it first, then renamed over it); without the
// backup's pass phrase nothing is written there.
bool backupKeyFile(const QString &keyFilePath);
// The running program's version for a key's "clientVersion"; empty when unreadable (logged).
QString clientVersion();
// "http://" or "https://" in front in lower case, however the user typed the scheme.
QString lowerCaseScheme(const QString &url);

// "user@host" of a depot's address (the host alone without a user name); empty without a host.
QString depotAccount(const CServerAccessKeyFile &key);
// The depot's name as a person reads it: the name given to the access, else "user@host" of its
// address, else the key file's name without its extension.
QString depotName(const CServerAccessKeyFile &key, const QString &fileName);
// The names of the depots of a list of keys (by key file name) for a list a person picks from:
// depotName, and where two depots share one, "name – user@host".
QMap<QString, QString> depotNames(const QMap<QString, CServerAccessKeyFile> &keys);

} // namespace DepotDialog
