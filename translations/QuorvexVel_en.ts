<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AProtocol</name>
    <message>
        <source>NoError</source>
        <translation>No error</translation>
    </message>
    <message>
        <source>ConnectionRefusedError</source>
        <translation>The server refused the connection</translation>
    </message>
    <message>
        <source>RemoteHostClosedError</source>
        <translation>The server closed the connection</translation>
    </message>
    <message>
        <source>HostNotFoundError</source>
        <translation>The server was not found</translation>
    </message>
    <message>
        <source>TimeoutError</source>
        <translation>The connection timed out</translation>
    </message>
    <message>
        <source>OperationCanceledError</source>
        <translation>The request was canceled</translation>
    </message>
    <message>
        <source>SslHandshakeFailedError</source>
        <translation>The secure connection could not be established</translation>
    </message>
    <message>
        <source>ProxyConnectionRefusedError</source>
        <translation>The proxy refused the connection</translation>
    </message>
    <message>
        <source>ProxyConnectionClosedError</source>
        <translation>The proxy closed the connection</translation>
    </message>
    <message>
        <source>ProxyNotFoundError</source>
        <translation>The proxy was not found</translation>
    </message>
    <message>
        <source>ProxyTimeoutError</source>
        <translation>The connection to the proxy timed out</translation>
    </message>
    <message>
        <source>ProxyAuthenticationRequiredError</source>
        <translation>The proxy requires a login</translation>
    </message>
    <message>
        <source>UnknownProxyError</source>
        <translation>Unknown proxy error</translation>
    </message>
    <message>
        <source>ContentAccessDenied</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <source>ContentOperationNotPermittedError</source>
        <translation>The operation is not permitted</translation>
    </message>
    <message>
        <source>ContentNotFoundError</source>
        <translation>Not found on the server</translation>
    </message>
    <message>
        <source>AuthenticationRequiredError</source>
        <translation>The server requires a login</translation>
    </message>
    <message>
        <source>UnknownContentError</source>
        <translation>Unknown error in the server&apos;s answer</translation>
    </message>
    <message>
        <source>ProtocolUnknownError</source>
        <translation>Unknown protocol</translation>
    </message>
    <message>
        <source>ProtocolInvalidOperationError</source>
        <translation>Invalid operation for this protocol</translation>
    </message>
    <message>
        <source>ProtocolFailure</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <source>UnknownNetworkError</source>
        <translation>Unknown network error</translation>
    </message>
</context>
<context>
    <name>CAccessFileDepotPrompt</name>
    <message>
        <source>- the depot&apos;s address: %1 (here: %2)</source>
        <translation>- the depot&apos;s address: %1 (here: %2)</translation>
    </message>
    <message>
        <source>- the user name: %1 (here: %2)</source>
        <translation>- the user name: %1 (here: %2)</translation>
    </message>
    <message>
        <source>- the password</source>
        <translation>- the password</translation>
    </message>
    <message>
        <source>- the depot&apos;s connection options</source>
        <translation>- the depot&apos;s connection options</translation>
    </message>
    <message>
        <source>%1 is the access file of the space &quot;%2&quot;, which is here already. It reaches the space&apos;s depot with other access details than this device holds:
%3

The depot refuses the login held here. Take the file&apos;s access details for the space?</source>
        <translation>%1 is the access file of the space &quot;%2&quot;, which is here already. It reaches the space&apos;s depot with other access details than this device holds:
%3

The depot refuses the login held here. Take the file&apos;s access details for the space?</translation>
    </message>
    <message>
        <source>Already there: %1</source>
        <translation>Already there: %1</translation>
    </message>
    <message>
        <source>Kept: %1 (this device holds the space&apos;s access file with other depot access details, and the space is not joined here: nothing tells which are newer)</source>
        <translation>Kept: %1 (this device holds the space&apos;s access file with other depot access details, and the space is not joined here: nothing tells which are newer)</translation>
    </message>
    <message>
        <source>Kept: %1 (the space &quot;%2&quot; reaches its depot with a depot key file of this device: change the login there, with &quot;Change the login…&quot;)</source>
        <translation>Kept: %1 (the space &quot;%2&quot; reaches its depot with a depot key file of this device: change the login there, with &quot;Change the login…&quot;)</translation>
    </message>
    <message>
        <source>Kept: %1 (its depot access details differ from this device&apos;s, but the depot takes the login held here; the file carries no date, so its details may be older)</source>
        <translation>Kept: %1 (its depot access details differ from this device&apos;s, but the depot takes the login held here; the file carries no date, so its details may be older)</translation>
    </message>
    <message>
        <source>Import space access files</source>
        <translation>Import space access files</translation>
    </message>
    <message>
        <source>Not taken: %1 (the depot access details held here were kept)</source>
        <translation>Not taken: %1 (the depot access details held here were kept)</translation>
    </message>
    <message>
        <source>Not taken: %1 (its depot address cannot be read)</source>
        <translation>Not taken: %1 (its depot address cannot be read)</translation>
    </message>
    <message>
        <source>Depot access updated: %1 (the space &quot;%2&quot; reaches its depot with the file&apos;s login now)</source>
        <translation>Depot access updated: %1 (the space &quot;%2&quot; reaches its depot with the file&apos;s login now)</translation>
    </message>
</context>
<context>
    <name>CAdminPanel</name>
    <message>
        <source>Automatic Proxy</source>
        <translation>Automatic Proxy</translation>
    </message>
    <message>
        <source>No Proxy</source>
        <translation>No Proxy</translation>
    </message>
    <message>
        <source>Manual Proxy</source>
        <translation>Manual Proxy</translation>
    </message>
    <message>
        <source>Unknown Proxy</source>
        <translation>Unknown Proxy</translation>
    </message>
    <message>
        <source>Neuer Eintrag</source>
        <translation>New entry</translation>
    </message>
    <message>
        <source>Ihre Registrierungs-EMail:</source>
        <translation>Your registration email:</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Edit Default Space Profile</source>
        <translation>Edit default Space profile</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>First name:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Surname:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobile:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Miscellaneous:</translation>
    </message>
    <message>
        <source>Verbindungseinstellungen geaendert!</source>
        <translation>Connection settings changed</translation>
    </message>
    <message>
        <source>Sie haben die Verbindungseinstellungen geaendert. Diese Aenderungen werden erst nach dem Neustart von Quorvex aktiv.</source>
        <translation>You have changed the connection settings. The changes take effect when Quorvex is restarted.</translation>
    </message>
    <message>
        <source>No BackUp Option</source>
        <translation>No backup</translation>
    </message>
    <message>
        <source>No BackUp Option because of missing path!</source>
        <translation>No backup is possible because no backup folder is set.</translation>
    </message>
    <message>
        <source>Deaktivieren von Scannen nach Fehler</source>
        <translation>Turn off scanning after an error</translation>
    </message>
    <message>
        <source>Das Scannen nach einem Fehler ist Teil der automatischen Fehlerkorrektur bei Inkonsistenzen Ihrer lokalen Daten im Dateisystem.
Sind Sie sich wirklich sicher, dass Sie diese Option deaktivieren möchten?</source>
        <translation>Scanning after an error is part of the automatic repair of inconsistencies in your local files.
Do you really want to turn this option off?</translation>
    </message>
    <message>
        <source>Deaktivieren von Ersetzte Dateien immer versionieren</source>
        <translation>Turn off always versioning replaced files</translation>
    </message>
    <message>
        <source>Durch die Deaktivierung dieser Einstellung werden im lokalen Dateisystem ersetzte Dateien nach Erkennung in Quorvex gelöscht (Papierkorb) und neu angelegt. Hierbei ensteht immer eine neue Versionshistorie.
Sind Sie sich wirklich sicher, dass Sie diese Option deaktivieren möchten?</source>
        <translation>With this setting turned off, a file replaced in the local file system is moved to the trash in Quorvex and created anew, which always starts a new version history.
Do you really want to turn this option off?</translation>
    </message>
    <message>
        <source>unlimited</source>
        <translation>unlimited</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>The languagesettings have been changed.
To apply settings please restart Quorvex</source>
        <translation>The language setting has been changed.
Please restart Quorvex to apply it.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Invalid path</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>The type of the path could not be recognized.
Please choose a folder on a supported volume.</translation>
    </message>
    <message>
        <source>Volume is not writable</source>
        <translation>Volume is not writable</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>The volume is not writable.
Please choose another volume.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Unsupported volume.
Please choose a folder on a supported volume.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Spaces anlegen soll.</source>
        <translation>Please choose the folder in which Quorvex creates the Spaces.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Depotfiles sichern soll.</source>
        <translation>Please choose the folder in which Quorvex backs up the depot files.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Spacefiles sichern soll.</source>
        <translation>Please choose the folder in which Quorvex backs up the space access files.</translation>
    </message>
    <message>
        <source>EMail aenderung</source>
        <translation>Change of email address</translation>
    </message>
    <message>
        <source>Achtung! Sie sind dabei Ihre Registrierungs-EMail zu aendern. 
 </source>
        <translation>Attention! You are about to change your registration email.
</translation>
    </message>
    <message>
        <source>Commit</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Um die Richtigkeit der neuen Email-Adresse zu verifizieren, wird eine Bestaetigungsmail an %1 verschickt. Die neue Email-Adresse wird erst uebernommen, wenn Sie auf den Link in der Bestaetigungsmail klicken
 </source>
        <translation>To verify the new email address, a confirmation email is sent to %1. The new address takes effect only when you click the link in that email.
</translation>
    </message>
    <message>
        <source>Die Email-Adresse konnte nicht geaendert werden. Bitte versuchen Sie es spaeter noch einmal.</source>
        <translation>The email address could not be changed. Please try again later.</translation>
    </message>
    <message>
        <source>Ihr Benutzer wurde auf dem Server nicht gefunden!</source>
        <translation>Your user was not found on the server.</translation>
    </message>
    <message>
        <source>Die von Ihnen angegebene Email wird bereits von einem anderen Account verwendet!</source>
        <translation>The email address you entered is already used by another account.</translation>
    </message>
    <message>
        <source>k.A.</source>
        <translation>n/a</translation>
    </message>
    <message>
        <source>Depot loeschen</source>
        <translation>Delete depot</translation>
    </message>
    <message>
        <source>Es existieren noch Spaces zu diesem Depot. Wenn Sie das Depot loeschen, koennen die entsprechenden Spaces nicht mehr korrekt arbeiten!</source>
        <translation>There are still Spaces on this depot. If you delete the depot, those Spaces can no longer work correctly.</translation>
    </message>
    <message>
        <source>Das Depotfile wird geloescht.
Sind Sie sich sicher?</source>
        <translation>The depot file will be deleted.
Are you sure?</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie die Dateien welche importiert werden sollen</source>
        <translation>Please choose the files to import</translation>
    </message>
    <message>
        <source>Depotfiles (*.sakh *.sakhs *.sakw *.sakws *.sakp)</source>
        <translation>Depot files (*.sakh *.sakhs *.sakw *.sakws *.sakp)</translation>
    </message>
    <message>
        <source>Spacekeys (*.pss)</source>
        <translation>Space access files (*.pss)</translation>
    </message>
    <message>
        <source>Admin*</source>
        <translation>Admin*</translation>
    </message>
    <message>
        <source> - Default</source>
        <translation> – default</translation>
    </message>
    <message>
        <source>Space access files not backed up</source>
        <translation>Space access files not backed up</translation>
    </message>
    <message>
        <source>The space access files are not backed up: their backup folder needs a pass phrase. Choose the folder again to set one.</source>
        <translation>The space access files are not backed up: their backup folder needs a pass phrase. Choose the folder again to set one.</translation>
    </message>
    <message>
        <source>No key could be made from the pass phrase.</source>
        <translation>No key could be made from the pass phrase.</translation>
    </message>
    <message>
        <source>the file is not there</source>
        <translation>the file is not there</translation>
    </message>
    <message>
        <source>it is no regular file</source>
        <translation>it is no regular file</translation>
    </message>
    <message>
        <source>it is too large for a space access file</source>
        <translation>it is too large for a space access file</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>it cannot be read</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>it is empty</translation>
    </message>
    <message>
        <source>it is not encrypted, so it is no space access file</source>
        <translation>it is not encrypted, so it is no space access file</translation>
    </message>
    <message>
        <source>it cannot be opened: it is damaged, or it was made for another user name</source>
        <translation>it cannot be opened: it is damaged, or it was made for another user name</translation>
    </message>
    <message>
        <source>its content is damaged or no space access file</source>
        <translation>its content is damaged or no space access file</translation>
    </message>
    <message>
        <source>it lacks what a space access file holds (%1)</source>
        <translation>it lacks what a space access file holds (%1)</translation>
    </message>
    <message>
        <source>it is protected by a pass phrase, and none was given</source>
        <translation>it is protected by a pass phrase, and none was given</translation>
    </message>
    <message>
        <source>the pass phrase is wrong, or the file was changed</source>
        <translation>the pass phrase is wrong, or the file was changed</translation>
    </message>
    <message>
        <source>it is damaged (cut or changed)</source>
        <translation>it is damaged (cut or changed)</translation>
    </message>
    <message>
        <source>this device&apos;s file could not be written</source>
        <translation>this device&apos;s file could not be written</translation>
    </message>
    <message>
        <source>Imported: %1</source>
        <translation>Imported: %1</translation>
    </message>
    <message>
        <source>Already there: %1</source>
        <translation>Already there: %1</translation>
    </message>
    <message>
        <source>Not imported: %1 (%2)</source>
        <translation>Not imported: %1 (%2)</translation>
    </message>
    <message>
        <source>Import space access files</source>
        <translation>Import space access files</translation>
    </message>
    <message>
        <source>The space access files and the depot key files are not backed up: their backup folders need a pass phrase. Choose a folder again to set one.</source>
        <translation>The space access files and the depot key files are not backed up: their backup folders need a pass phrase. Choose a folder again to set one.</translation>
    </message>
    <message>
        <source>Depot key files not backed up</source>
        <translation>Depot key files not backed up</translation>
    </message>
    <message>
        <source>The depot key files are not backed up: their backup folder needs a pass phrase. Choose the folder again to set one.</source>
        <translation>The depot key files are not backed up: their backup folder needs a pass phrase. Choose the folder again to set one.</translation>
    </message>
    <message>
        <source>Import depot key files</source>
        <translation>Import depot key files</translation>
    </message>
    <message>
        <source>Nothing was imported: this device&apos;s depot key files cannot be read, or two of them give the same depot.</source>
        <translation>Nothing was imported: this device&apos;s depot key files cannot be read, or two of them give the same depot.</translation>
    </message>
    <message>
        <source>a depot key file of this device opens the same depot</source>
        <translation>a depot key file of this device opens the same depot</translation>
    </message>
    <message>
        <source>it is too large for a depot key file</source>
        <translation>it is too large for a depot key file</translation>
    </message>
    <message>
        <source>its name does not end in the extension of a depot key file</source>
        <translation>its name does not end in the extension of a depot key file</translation>
    </message>
    <message>
        <source>it is not encrypted, so it is no depot key file</source>
        <translation>it is not encrypted, so it is no depot key file</translation>
    </message>
    <message>
        <source>its content is damaged or no depot key file</source>
        <translation>its content is damaged or no depot key file</translation>
    </message>
    <message>
        <source>another depot&apos;s key file has that name here</source>
        <translation>another depot&apos;s key file has that name here</translation>
    </message>
    <message>
        <source>Kept: %1 (this device&apos;s depot key file of the depot has other access details and is not older)</source>
        <translation>Kept: %1 (this device&apos;s depot key file of the depot has other access details and is not older)</translation>
    </message>
    <message>
        <source>Updated: %1 (it is newer than this device&apos;s depot key file of the depot, whose access details it replaced)</source>
        <translation>Updated: %1 (it is newer than this device&apos;s depot key file of the depot, whose access details it replaced)</translation>
    </message>
    <message>
        <source>it asks for %1 key-derivation rounds; this program reads copies of %2 to %3 rounds</source>
        <translation>it asks for %1 key-derivation rounds; this program reads copies of %2 to %3 rounds</translation>
    </message>
    <message>
        <source>no key could be derived from the pass phrase</source>
        <translation>no key could be derived from the pass phrase</translation>
    </message>
    <message>
        <source>Opening %1: its key is being derived from the pass phrase …</source>
        <translation>Opening %1: its key is being derived from the pass phrase …</translation>
    </message>
</context>
<context>
    <name>CAnimatedTray</name>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>Sync an</source>
        <translation>Sync on</translation>
    </message>
    <message>
        <source>Sync aus</source>
        <translation>Sync off</translation>
    </message>
    <message>
        <source>Quorvex offline</source>
        <translation>Quorvex offline</translation>
    </message>
    <message>
        <source>Verbindung verloren</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>Dateien im upload</source>
        <translation>Files being uploaded</translation>
    </message>
    <message>
        <source>Quorvex online</source>
        <translation>Quorvex online</translation>
    </message>
    <message>
        <source>Programm laeuft grade!</source>
        <translation>The program is already running.</translation>
    </message>
    <message>
        <source>Quorvex Notification</source>
        <translation>Quorvex notification</translation>
    </message>
    <message>
        <source>Der Registrierungsserver ist nicht erreichbar.</source>
        <translation>The registration server cannot be reached.</translation>
    </message>
    <message>
        <source>Space %1: %2</source>
        <translation>Space %1: %2</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Login refused: %1</source>
        <translation>Login refused: %1</translation>
    </message>
    <message>
        <source>Transfers wait</source>
        <translation>Transfers wait</translation>
    </message>
    <message>
        <source>Transfers wait, next try at %1</source>
        <translation>Transfers wait, next try at %1</translation>
    </message>
    <message>
        <source>Sync angehalten</source>
        <translation>Sync held</translation>
    </message>
</context>
<context>
    <name>CChangeArchivePathDialog</name>
    <message>
        <source>Change Archive Path</source>
        <translation>Change archive path</translation>
    </message>
    <message>
        <source>..</source>
        <translation>..</translation>
    </message>
    <message>
        <source>Archive Path:</source>
        <translation>Archive path:</translation>
    </message>
    <message>
        <source>Archive Size:</source>
        <translation>Archive size:</translation>
    </message>
    <message>
        <source>Actual Archive Size:</source>
        <translation>Current archive size:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>.............................................................</source>
        <translation>.............................................................</translation>
    </message>
    <message>
        <source>Abbort</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>CConflictDialog</name>
    <message>
        <source>Es wird eine neue Datei mit folgendem Namen erzeugt.</source>
        <translation>A new file is created with the following name.</translation>
    </message>
</context>
<context>
    <name>CController</name>
    <message>
        <source>Der ausgewaehlte Ordner wird bereits von Ihnen ueberwacht! 
 Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>You are already watching the selected folder.
Please choose another folder.</translation>
    </message>
    <message>
        <source>Der zu Ueberwachende Ordner darf nicht innerhalb eines Spaces liegen! 
 Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>The folder to watch must not lie inside a Space.
Please choose another folder.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner darf keine Spaces enthalten. 
 Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>The selected folder must not contain any Spaces.
Please choose another folder.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Invalid path</translation>
    </message>
</context>
<context>
    <name>CCopyDialog</name>
    <message>
        <source>kopiere: %1</source>
        <translation>copying: %1</translation>
    </message>
</context>
<context>
    <name>CCopyDialogClass</name>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Kopiere....</source>
        <translation>Copying…</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CCopyDialogConflict</name>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Eine, oder meherere Dateien stehen in Konflikt zueinander, bitte lösen den Konflikt auf.</source>
        <translation>One or more files are in conflict with each other. Please resolve the conflict.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Eerzeuger</source>
        <translation>Creator</translation>
    </message>
    <message>
        <source>Vorgänger</source>
        <translation>Predecessor</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Ignorieren</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>Ausgewählte Version als neue übernehmen</source>
        <translation>Make the selected version the current one</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CCopyDialogExclamationClass</name>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Es befindet Sich bereits eine Datei desselben Namens an diesem Ort.</source>
        <translation>A file with the same name already exists in this place.</translation>
    </message>
    <message>
        <source>Datei im Zielordner durch eine neue Version ersetzen.</source>
        <translation>Replace the file in the target folder with a new version.</translation>
    </message>
    <message>
        <source>Datei:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Pfad:</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>Neue Version Erzeugen</source>
        <translation>Create new version</translation>
    </message>
    <message>
        <source>Es wird ein neue Datei mit den Namen &quot;...&quot; erzeugt.</source>
        <translation>A new file named &quot;...&quot; is created.</translation>
    </message>
    <message>
        <source>Neue Datei Erzeugen</source>
        <translation>Create new file</translation>
    </message>
    <message>
        <source>Auf alle Konflikte anwenden</source>
        <translation>Apply to all conflicts</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Überspringen</source>
        <translation>Skip</translation>
    </message>
</context>
<context>
    <name>CCopyDialogSpaceErrorClass</name>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Space:</source>
        <translation>Space:</translation>
    </message>
    <message>
        <source>Pfad:</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>Space Neu Verknüpfen</source>
        <translation>Link Space again</translation>
    </message>
    <message>
        <source>Space lokal löschen</source>
        <translation>Delete Space locally</translation>
    </message>
    <message>
        <source>Ignorieren</source>
        <translation>Ignore</translation>
    </message>
</context>
<context>
    <name>CCore</name>
    <message>
        <source>Quorvex Benachrichtigung fuer Datei %1 in Space %2</source>
        <translation>Quorvex notification for file %1 in Space %2</translation>
    </message>
    <message>
        <source>QV Error</source>
        <translation>Quorvex error</translation>
    </message>
    <message>
        <source>Your selected Space default path is not reachable.
Please change your settings!</source>
        <translation>The default path you chose for Spaces cannot be reached.
Please change your settings.</translation>
    </message>
    <message>
        <source>Sie duerfen in diesen Space keine Mitglieder einladen.</source>
        <translation>You may not invite members into this Space.</translation>
    </message>
    <message>
        <source>Der Beitritt zum Space konnte nicht vollstaendig gespeichert werden; die anderen Mitglieder erfahren nicht davon.</source>
        <translation>Joining the Space could not be saved completely; the other members will not learn of it.</translation>
    </message>
    <message>
        <source>Publish fuer WebDAV nicht moeglich</source>
        <translation>Publishing is not possible for WebDAV</translation>
    </message>
    <message>
        <source>Diese Funktion steht nur fuer Quorvex-Server zur Verfuegung!</source>
        <translation>This function is only available for Quorvex servers.</translation>
    </message>
    <message>
        <source>Achtung</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Quorvex ist im Offline-Modus! Um diese Funktion zu nutzen muss Quorvex mit dem Internet verbunden sein. 
 Moechten Sie in den Online-Modus wechsel?</source>
        <translation>Quorvex is offline. To use this function, Quorvex must be connected to the internet.
Do you want to go online?</translation>
    </message>
    <message>
        <source>Der Space ist im Offline-Modus! Um diese Funktion zu nutzen muss der Space aktiviert sein. 
 Moechten Sie den Space aktivieren?</source>
        <translation>The Space is offline. To use this function, the Space must be switched on.
Do you want to switch the Space on?</translation>
    </message>
    <message>
        <source>Space incompatible</source>
        <translation>Space incompatible</translation>
    </message>
    <message>
        <source>Your QV-Client is too old for this Space! To use this space you have to update your QV-Client and rejoin with the pss file!</source>
        <translation>Your Quorvex client is too old for this Space. To use this Space, update Quorvex and join again with its space access file.</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Der Space existiert bereits!</source>
        <translation>The Space already exists.</translation>
    </message>
    <message>
        <source>Fehler beim Ordner erstellen!</source>
        <translation>Error while creating the folder</translation>
    </message>
    <message>
        <source>Der Ordner %1 konnte nicht angelegt werden!</source>
        <translation>The folder %1 could not be created.</translation>
    </message>
    <message>
        <source>Ihre Quorvex-Version unterstuetzt das Protokoll fuer diesen Space nicht.
Bitte fuehren Sie ein Update Ihrer Quorvex Software durch!</source>
        <translation>Your version of Quorvex does not support the protocol of this Space.
Please update Quorvex.</translation>
    </message>
    <message>
        <source>Fehler beim Erstellen der Space-Ordner!</source>
        <translation>Error while creating the Space folders</translation>
    </message>
    <message>
        <source>Der Beitritt zum Space konnte nicht gespeichert werden; der Space wurde nicht angelegt.</source>
        <translation>Joining the Space could not be saved; the Space was not created.</translation>
    </message>
    <message>
        <source>Der Space konnte nicht beigetreten werden: die Beitrittsmeldung wurde nicht gespeichert.</source>
        <translation>Could not join the Space: the join notice was not saved.</translation>
    </message>
    <message>
        <source>Der Space %1 konnte nicht vollstaendig geloescht werden.</source>
        <translation>The Space %1 could not be deleted completely.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Sie wurden aus dem Space entfernt. Sie koennen diesem Space nicht mehr beitreten!</source>
        <translation>You have been removed from the Space. You can no longer join this Space.</translation>
    </message>
    <message>
        <source>Der Space %1 wurde von Ihnen auf dem Server geloescht.</source>
        <translation>You deleted the Space %1 on the server.</translation>
    </message>
    <message>
        <source>Der Space wird auf dem Server geloescht.</source>
        <translation>The Space is being deleted on the server.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!</source>
        <translation>An error occurred while deleting the Space on the server.</translation>
    </message>
    <message>
        <source>Space geloescht</source>
        <translation>Space deleted</translation>
    </message>
    <message>
        <source>Ihr Space wurde auf dem Server umbenannt in SpaceName_deleted. Um die Daten physikalisch zu entfernen, muessen Sie den Ordner loeschen.</source>
        <translation>Your Space was renamed to SpaceName_deleted on the server. To remove the data for good, you have to delete the folder.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Traffic Limit erreicht.</source>
        <translation>An error occurred while deleting the Space on the server: the traffic limit has been reached.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Autorisierung fehlgeschlagen.</source>
        <translation>An error occurred while deleting the Space on the server: authorization failed.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Proxy Autorisierung fehlgeschlagen.</source>
        <translation>An error occurred while deleting the Space on the server: proxy authorization failed.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! TimeOut.</source>
        <translation>An error occurred while deleting the Space on the server: the server did not answer in time.</translation>
    </message>
    <message>
        <source>Space deleted successfully.</source>
        <translation>Space deleted successfully.</translation>
    </message>
    <message>
        <source>Anlegen des Spaces ist fehlgeschlagen</source>
        <translation>Creating the Space failed</translation>
    </message>
    <message>
        <source>Beim Anlegen ist ein Fehler aufgetreten. Sie haben mehrere identische Depotfiles. Bitte loeschen Sie die doppelten SAKH-Files!</source>
        <translation>An error occurred while creating the Space: you have several identical depot files. Please delete the duplicate SAKH files.</translation>
    </message>
    <message>
        <source>Sie haben auf Ihrem QVPS die IP-Adresse/Namen: %1:%2 eingetragen, </source>
        <translation>On your QVPS you entered the IP address/name %1:%2, </translation>
    </message>
    <message>
        <source>Ihr SAKP aber mit der IP-Adresse/Namen: %3:%4 angelegt! </source>
        <translation>but created your SAKP with the IP address/name %3:%4. </translation>
    </message>
    <message>
        <source>Um Verwechslungen zu vermeiden, sollten die IP-Adresse/Name identisch sein! </source>
        <translation>To avoid confusion, the IP address/name should be the same. </translation>
    </message>
    <message>
        <source>Es wird die IP-Adresse/Name: %5:%6 verwendet.</source>
        <translation>The IP address/name %5:%6 is used.</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>You recieved a new Server Access Key from %1. The file was saved under the name %2 on your system and could now be used to create new spaces!</source>
        <translation>You received a new server access key from %1. The file was saved as %2 on your computer and can now be used to create new Spaces.</translation>
    </message>
    <message>
        <source>The user %1 revoked the usage of the Server Access Key %2! It&apos;s not longer possible for you to create new spaces on this server!</source>
        <translation>The user %1 has withdrawn the server access key %2. You can no longer create new Spaces on this server.</translation>
    </message>
    <message>
        <source>Quorvex Space Notification</source>
        <translation>Quorvex Space notification</translation>
    </message>
    <message>
        <source>Space-Folder konnte nicht umbenannt werden</source>
        <translation>The Space folder could not be renamed</translation>
    </message>
    <message>
        <source>Es ist ein Fehler beim Wiederherstellen des Spaces %1 aufgetreten! Bitte wenden Sie sich an den Support!</source>
        <translation>An error occurred while restoring the Space %1. Please contact support.</translation>
    </message>
    <message>
        <source>Space wiederherstellen.</source>
        <translation>Restore Space</translation>
    </message>
    <message>
        <source>Space %1 kann nicht wiederhergestellt werden, da dass PSS-File nicht gefunden wurde!</source>
        <translation>The Space %1 cannot be restored because its space access file was not found.</translation>
    </message>
    <message>
        <source>Wiederherstellen wird abgebrochen!</source>
        <translation>Restoring is canceled.</translation>
    </message>
    <message>
        <source>Der Space %1 wird auf Basis des PSS-Files: %2 wiederhergestellt!</source>
        <translation>The Space %1 is restored from the space access file %2.</translation>
    </message>
    <message>
        <source>Aktivierung</source>
        <translation>Activation</translation>
    </message>
    <message>
        <source>Ihre Quorvex Installation wurde noch nicht aktiviert.
Bitte klicken Sie auf den per EMail zugeschickten Aktivierungslink!

Klicken Sie auf den Hilfe-Button um sich die EMail nochmals zusenden zu lassen!</source>
        <translation>Your Quorvex installation has not been activated yet.
Please click the activation link in the email you were sent.

Click the Help button to have the email sent again.</translation>
    </message>
    <message>
        <source>Zusendung an Ihre Email schlug fehl. Bitte wenden Sie sich an den Quorvex-Support!</source>
        <translation>Sending to your email address failed. Please contact Quorvex support.</translation>
    </message>
    <message>
        <source>Die Email wird an Ihre registrierte EMail-Adresse verschickt!</source>
        <translation>The email is sent to your registered email address.</translation>
    </message>
    <message>
        <source>Ihre Quorvex Installation ist noch nicht aktiviert! Bitte klicken Sie auf den Aktivierungslink!</source>
        <translation>Your Quorvex installation is not activated yet. Please click the activation link.</translation>
    </message>
    <message>
        <source>Ihre Quorvex Installation wurde aktiviert. Alle Quorvex Funktionen stehen zur Verfuegung!</source>
        <translation>Your Quorvex installation has been activated. All Quorvex functions are available.</translation>
    </message>
    <message>
        <source>Sie haben die Aktivierung abgebrochen! Quorvex wird beendet!</source>
        <translation>You canceled the activation. Quorvex will quit.</translation>
    </message>
    <message>
        <source>Neues Passwort erfolgreich geprueft! Alle Quorvex Funktionen stehen wieder zur Verfuegung!</source>
        <translation>The new password was checked successfully. All Quorvex functions are available again.</translation>
    </message>
    <message>
        <source>Falsches Passwort</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>Sie haben das Passwort 3 mal falsch eingegeben! Quorvex wird beendet!</source>
        <translation>You entered a wrong password three times. Quorvex will quit.</translation>
    </message>
    <message>
        <source>Das Passwort fuer den User wurde auf dem Quorvex Registration Server geaendert.
Bitte geben Sie das rcihtige Passwort ein um Quorvex weiter zu nutzen:

Versuch %1 von 3</source>
        <translation>The password of this user was changed on the Quorvex registration server.
Please enter the correct password to go on using Quorvex:

Attempt %1 of 3</translation>
    </message>
    <message>
        <source>Das eingebene Passwort stimmt nicht mit dem Passwort auf dem Quorvex Registration Server ueberein.
Bitte geben Sie das richtige Passwort ein um Quorvex weiter zu nutzen:

Versuch %1 von 3</source>
        <translation>The password you entered does not match the password on the Quorvex registration server.
Please enter the correct password to go on using Quorvex:

Attempt %1 of 3</translation>
    </message>
    <message>
        <source>Sie haben kein Passwort eingegeben! Quorvex wird beendet!</source>
        <translation>You did not enter a password. Quorvex will quit.</translation>
    </message>
    <message>
        <source>Neues Passwort wird ueberprueft! Bitte Rueckmeldung abwarten ... </source>
        <translation>Checking the new password. Please wait for the answer … </translation>
    </message>
    <message>
        <source>Schreiben des neuen Passworts schlug fehl!</source>
        <translation>Saving the new password failed.</translation>
    </message>
    <message>
        <source>Disabled for Maintenance.</source>
        <translation>Switched off for maintenance.</translation>
    </message>
    <message>
        <source>Disabled by Owner.</source>
        <translation>Switched off by the owner.</translation>
    </message>
    <message>
        <source>Space deleted.</source>
        <translation>Space deleted.</translation>
    </message>
    <message>
        <source>Physical Disk Limit reached.</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>Depot limit reached!</source>
        <translation>Depot limit reached.</translation>
    </message>
    <message>
        <source>Trafficlimit reached</source>
        <translation>Traffic limit reached</translation>
    </message>
    <message>
        <source>Space is Read-Only.</source>
        <translation>The Space is read-only.</translation>
    </message>
    <message>
        <source>Disabled by Provider.</source>
        <translation>Switched off by the provider.</translation>
    </message>
    <message>
        <source>Unable to write.</source>
        <translation>Unable to write.</translation>
    </message>
    <message>
        <source>Unable to read.</source>
        <translation>Unable to read.</translation>
    </message>
    <message>
        <source>Critical Log Error: File not found. Please contact Quorvex-Support.</source>
        <translation>Critical log error: file not found. Please contact Quorvex support.</translation>
    </message>
    <message>
        <source>Depot File not found.</source>
        <translation>Depot file not found.</translation>
    </message>
    <message>
        <source>Blob too small.</source>
        <translation>Data block too small.</translation>
    </message>
    <message>
        <source>Waiting for complete syncronisation to write own space join</source>
        <translation>Waiting for the synchronization to complete before recording your own join</translation>
    </message>
    <message>
        <source>Disabled to Restore QVPS.</source>
        <translation>Switched off to restore the QVPS.</translation>
    </message>
    <message>
        <source>Disabled to Restore.</source>
        <translation>Switched off for restoring.</translation>
    </message>
    <message>
        <source>Space %1 muss auf Grund eines Fehlers auf dem Server wiederhergestellt werden. Dies ist nicht moeglich, da dass PSS-File nicht gefunden wurde!</source>
        <translation>The Space %1 has to be restored because of an error on the server. This is not possible because its space access file was not found.</translation>
    </message>
    <message>
        <source>Space %1 muss auf Grund eines Fehlers auf dem Server wiederhergestellt werden.</source>
        <translation>The Space %1 has to be restored because of an error on the server.</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registration</translation>
    </message>
    <message>
        <source>You reregister this Quorvex installation with user %1, but at least one space in the database belongs to the user registration %2. Please register with the correct username!</source>
        <translation>You are registering this Quorvex installation again as the user %1, but at least one Space in the database belongs to the registration of %2. Please register with the correct user name.</translation>
    </message>
    <message>
        <source>Quorvex does not put the space there: %1</source>
        <translation>Quorvex does not put the space there: %1</translation>
    </message>
    <message>
        <source>Space folder refused</source>
        <translation>Space folder refused</translation>
    </message>
    <message>
        <source>Logindaten falsch</source>
        <translation>Wrong login details</translation>
    </message>
    <message>
        <source>Parser veraltet</source>
        <translation>Parser out of date</translation>
    </message>
    <message>
        <source>Filesys</source>
        <translation>File system</translation>
    </message>
    <message>
        <source>Fehler beim Initialisieren</source>
        <translation>Error while initializing</translation>
    </message>
    <message>
        <source>Der Space %1 kann nicht synchronisiert werden! Bitte fuehren Sie ein Update von Quorvex durch.</source>
        <translation>The Space %1 cannot be synchronized. Please update Quorvex.</translation>
    </message>
    <message>
        <source>Aendern der Rechte fuer User %1 fehlgeschlagen! Der letzte Admin darf nicht entfernt werden.</source>
        <translation>Changing the rights of user %1 failed: the last administrator must not be removed.</translation>
    </message>
    <message>
        <source>A damaged message of space %1 (log entry %2) was given up after several reads. Sender: %3 (device %4), time: %5, files: %6</source>
        <translation>A damaged message of space %1 (log entry %2) was given up after several reads. Sender: %3 (device %4), time: %5, files: %6</translation>
    </message>
    <message>
        <source>A damaged message of space %1 (log entry %2) was given up after several reads: nothing of it could be read.</source>
        <translation>A damaged message of space %1 (log entry %2) was given up after several reads: nothing of it could be read.</translation>
    </message>
    <message>
        <source>A message of space %1 (log entry %2) that was given up as damaged arrived after all. Sender: %3 (device %4), time: %5, files: %6</source>
        <translation>A message of space %1 (log entry %2) that was given up as damaged arrived after all. Sender: %3 (device %4), time: %5, files: %6</translation>
    </message>
    <message>
        <source>Die Datei %1 kam nun doch unbeschaedigt vom Depot und liegt in ihrem Ordner.</source>
        <translation>The file %1 came from the depot undamaged after all and is in its folder.</translation>
    </message>
    <message>
        <source>A message this device sent to space %1 (log entry %2) was lost on the depot: it is sent again. Files: %3</source>
        <translation>A message this device sent to space %1 (log entry %2) was lost on the depot: it is sent again. Files: %3</translation>
    </message>
    <message>
        <source>Die Datei %1 kam mehrmals beschaedigt vom Depot und liegt noch nicht in ihrem Ordner. Quorvex sieht bei jedem Start und dazwischen in immer laengeren Abstaenden wieder nach: sie kommt, sobald das Depot sie unbeschaedigt liefert, oder mit ihrer naechsten Version.</source>
        <translation>The file %1 arrived damaged from the depot several times and is not in its folder yet. Quorvex looks at it again at every start and in between at longer and longer intervals: it comes as soon as the depot gives it undamaged, or with its next version.</translation>
    </message>
    <message>
        <source>Quorvex reads it again at every start and meanwhile at longer and longer intervals, and takes it in as soon as it reads undamaged.</source>
        <translation>Quorvex reads it again at every start and meanwhile at longer and longer intervals, and takes it in as soon as it reads undamaged.</translation>
    </message>
    <message>
        <source>Unknown Network Error.</source>
        <translation>Unknown network error.</translation>
    </message>
    <message>
        <source>Error while Uploading.</source>
        <translation>Error while uploading.</translation>
    </message>
    <message>
        <source>Host not reachable.</source>
        <translation>Server not reachable.</translation>
    </message>
    <message>
        <source>Proxy not reachable.</source>
        <translation>Proxy not reachable.</translation>
    </message>
    <message>
        <source>Timeout.</source>
        <translation>No answer in time.</translation>
    </message>
    <message>
        <source>Authentication failed.</source>
        <translation>Login refused.</translation>
    </message>
    <message>
        <source>Internal Server Error.</source>
        <translation>Server error.</translation>
    </message>
    <message>
        <source>Server is incombatible to Quorvex.</source>
        <translation>The server does not support what Quorvex needs.</translation>
    </message>
    <message>
        <source>Redirected to unknown Website.</source>
        <translation>Redirected to an unknown web site.</translation>
    </message>
    <message>
        <source>WebDAV does&apos;t support Redirects.</source>
        <translation>The WebDAV server redirects the request.</translation>
    </message>
    <message>
        <source>Failed to Prepare.</source>
        <translation>Could not be prepared.</translation>
    </message>
    <message>
        <source>Server load to high.</source>
        <translation>The server is busy.</translation>
    </message>
    <message>
        <source>S3 Access failed.</source>
        <translation>Storage access failed.</translation>
    </message>
    <message>
        <source>%1 (Retry %2 of %3)</source>
        <translation>%1 (try %2 of %3)</translation>
    </message>
    <message>
        <source>%1 (Retry %2 of %3 Press Synchronize)</source>
        <translation>%1 (try %2 of %3; press Synchronize)</translation>
    </message>
    <message>
        <source>Depot %1: the network answers with a page of its own (a sign-in page, say) instead of the depot: open a web page in a browser and sign in to the network</source>
        <translation>Depot %1: the network answers with a page of its own (a sign-in page, say) instead of the depot: open a web page in a browser and sign in to the network</translation>
    </message>
    <message>
        <source>Depot %1: the server asks to wait (HTTP status %2)</source>
        <translation>Depot %1: the server asks to wait (HTTP status %2)</translation>
    </message>
    <message>
        <source>Depot %1: the server asks to wait (HTTP status %2) until %3</source>
        <translation>Depot %1: the server asks to wait (HTTP status %2) until %3</translation>
    </message>
    <message>
        <source>Depot %1: the depot moved to %2: change the depot&apos;s address to it</source>
        <translation>Depot %1: the depot moved to %2: change the depot&apos;s address to it</translation>
    </message>
    <message>
        <source>Depot %1: the server %2 that the depot keeps its files on cannot be reached</source>
        <translation>Depot %1: the server %2 that the depot keeps its files on cannot be reached</translation>
    </message>
    <message>
        <source>Eine Aenderung an %1 wurde aufgegeben: die fruehere Aenderung, die sie braucht, kam nie an.</source>
        <translation>A change to %1 was given up: the earlier change it needs never arrived.</translation>
    </message>
    <message>
        <source>Depot %1: the depot sends its files to another server (%2), whose redirects of uploads Quorvex does not follow: give the depot an address that stores the files itself</source>
        <translation>Depot %1: the depot sends its files to another server (%2), whose redirects of uploads Quorvex does not follow: give the depot an address that stores the files itself</translation>
    </message>
    <message>
        <source>Depot %1: the depot sends its files to another server (%2), which asks for its own login: Quorvex gives the depot&apos;s login to the depot alone; let that server take the depot&apos;s requests without a login of its own</source>
        <translation>Depot %1: the depot sends its files to another server (%2), which asks for its own login: Quorvex gives the depot&apos;s login to the depot alone; let that server take the depot&apos;s requests without a login of its own</translation>
    </message>
    <message>
        <source>Depot %1: a proxy on the way to the server asks for a login of its own (HTTP status 407): enter the proxy and its login in the network settings</source>
        <translation>Depot %1: a proxy on the way to the server asks for a login of its own (HTTP status 407): enter the proxy and its login in the network settings</translation>
    </message>
    <message>
        <source>Depot %1: the server asks for a login in another realm at every answer (HTTP status 401): this is no refusal of the depot&apos;s password, something answers in the depot&apos;s place</source>
        <translation>Depot %1: the server asks for a login in another realm at every answer (HTTP status 401): this is no refusal of the depot&apos;s password, something answers in the depot&apos;s place</translation>
    </message>
</context>
<context>
    <name>CDataBase</name>
    <message>
        <source>recovering database: %1</source>
        <translation>Recovering the database: %1</translation>
    </message>
    <message>
        <source>repairing table: %1 [%2/%3] %4</source>
        <translation>Repairing table: %1 [%2/%3] %4</translation>
    </message>
</context>
<context>
    <name>CDepotAwayCause</name>
    <message>
        <source>Page of the network</source>
        <translation>Page of the network</translation>
    </message>
    <message>
        <source>Depot moved</source>
        <translation>Depot moved</translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>Asked to wait</source>
        <translation>Asked to wait</translation>
    </message>
    <message>
        <source>Storage offline</source>
        <translation>Storage offline</translation>
    </message>
    <message>
        <source>Files elsewhere</source>
        <translation>Files elsewhere</translation>
    </message>
    <message>
        <source>Storage login</source>
        <translation>Storage login</translation>
    </message>
    <message>
        <source>Proxy login</source>
        <translation>Proxy login</translation>
    </message>
    <message>
        <source>Realm changes</source>
        <translation>Realm changes</translation>
    </message>
</context>
<context>
    <name>CDepotDialog</name>
    <message>
        <source>Repository traffic limit reached!</source>
        <translation>The depot&apos;s traffic limit has been reached.</translation>
    </message>
    <message>
        <source>Authentication failed!</source>
        <translation>Authentication failed.</translation>
    </message>
    <message>
        <source>Server is not compatible to Quorvex!</source>
        <translation>The server is not compatible with Quorvex.</translation>
    </message>
    <message>
        <source>Depot create failed, could not create Path!</source>
        <translation>Creating the depot failed: the folder could not be created.</translation>
    </message>
    <message>
        <source>Error while creating Depot!</source>
        <translation>Error while creating the depot.</translation>
    </message>
    <message>
        <source>Error while updating Depot!</source>
        <translation>Error while updating the depot.</translation>
    </message>
</context>
<context>
    <name>CDepotDialogBase</name>
    <message>
        <source>Error: aborted.</source>
        <translation>Error: aborted.</translation>
    </message>
</context>
<context>
    <name>CDepotFailure</name>
    <message>
        <source>no error</source>
        <translation>no error</translation>
    </message>
    <message>
        <source>the server name could not be resolved (no such host)</source>
        <translation>the server name could not be resolved (no such host)</translation>
    </message>
    <message>
        <source>the server refused the connection (nothing listens at this address)</source>
        <translation>the server refused the connection (nothing listens at this address)</translation>
    </message>
    <message>
        <source>the server cannot be reached</source>
        <translation>the server cannot be reached</translation>
    </message>
    <message>
        <source>the server did not answer in time</source>
        <translation>the server did not answer in time</translation>
    </message>
    <message>
        <source>the secure connection (TLS) was refused</source>
        <translation>the secure connection (TLS) was refused</translation>
    </message>
    <message>
        <source>the server refused the login (user name or password)</source>
        <translation>the server refused the login (user name or password)</translation>
    </message>
    <message>
        <source>the server refused the login (user name or password; HTTP status %1)</source>
        <translation>the server refused the login (user name or password; HTTP status %1)</translation>
    </message>
    <message>
        <source>the proxy server cannot be reached</source>
        <translation>the proxy server cannot be reached</translation>
    </message>
    <message>
        <source>server error (HTTP status %1)</source>
        <translation>server error (HTTP status %1)</translation>
    </message>
    <message>
        <source>the server refused the request (HTTP status %1)</source>
        <translation>the server refused the request (HTTP status %1)</translation>
    </message>
    <message>
        <source>the server does not support what a depot needs</source>
        <translation>the server does not support what a depot needs</translation>
    </message>
    <message>
        <source>unknown network error</source>
        <translation>unknown network error</translation>
    </message>
    <message>
        <source>Depot %1: %2</source>
        <translation>Depot %1: %2</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is not trusted: %1</source>
        <translation>the server&apos;s certificate is not trusted: %1</translation>
    </message>
    <message>
        <source>the server answered without TLS (plain HTTP) at this https address: use http:// or the server&apos;s https port</source>
        <translation>the server answered without TLS (plain HTTP) at this https address: use http:// or the server&apos;s https port</translation>
    </message>
    <message>
        <source>the network answers with a page of its own (a sign-in page, say) instead of the depot: open a web page in a browser and sign in to the network</source>
        <translation>the network answers with a page of its own (a sign-in page, say) instead of the depot: open a web page in a browser and sign in to the network</translation>
    </message>
    <message>
        <source>the server asks to wait (HTTP status %1) until %2</source>
        <translation>the server asks to wait (HTTP status %1) until %2</translation>
    </message>
    <message>
        <source>the server asks to wait (HTTP status %1)</source>
        <translation>the server asks to wait (HTTP status %1)</translation>
    </message>
    <message>
        <source>the depot moved to %1: change the depot&apos;s address to it</source>
        <translation>the depot moved to %1: change the depot&apos;s address to it</translation>
    </message>
    <message>
        <source>the server %1 that the depot keeps its files on cannot be reached</source>
        <translation>the server %1 that the depot keeps its files on cannot be reached</translation>
    </message>
    <message>
        <source>the depot sends its files to another server (%1), whose redirects of uploads Quorvex does not follow: give the depot an address that stores the files itself</source>
        <translation>the depot sends its files to another server (%1), whose redirects of uploads Quorvex does not follow: give the depot an address that stores the files itself</translation>
    </message>
    <message>
        <source>the depot sends its files to another server (%1), which asks for its own login: Quorvex gives the depot&apos;s login to the depot alone; let that server take the depot&apos;s requests without a login of its own</source>
        <translation>the depot sends its files to another server (%1), which asks for its own login: Quorvex gives the depot&apos;s login to the depot alone; let that server take the depot&apos;s requests without a login of its own</translation>
    </message>
    <message>
        <source>a proxy on the way to the server asks for a login of its own (HTTP status 407): enter the proxy and its login in the network settings</source>
        <translation>a proxy on the way to the server asks for a login of its own (HTTP status 407): enter the proxy and its login in the network settings</translation>
    </message>
    <message>
        <source>the server asks for a login in another realm at every answer (HTTP status 401): this is no refusal of the depot&apos;s password, something answers in the depot&apos;s place</source>
        <translation>the server asks for a login in another realm at every answer (HTTP status 401): this is no refusal of the depot&apos;s password, something answers in the depot&apos;s place</translation>
    </message>
</context>
<context>
    <name>CDialogAddSpaceComment</name>
    <message>
        <source>Send Mail</source>
        <translation>Send email</translation>
    </message>
    <message>
        <source>Quorvex Send Mail</source>
        <translation>Quorvex – send email</translation>
    </message>
    <message>
        <source>Email an Mitglieder versenden</source>
        <translation>Send an email to members</translation>
    </message>
    <message>
        <source>Notification for space: %1</source>
        <translation>Notification for the Space %1</translation>
    </message>
</context>
<context>
    <name>CDialogAddVersionComment</name>
    <message>
        <source>Achtung</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Der von Ihnen eingegebene Text ist laenger als %1 Zeichen. Soll der Text auf %2 Zeichen gekuerzt werden?</source>
        <translation>The text you entered is longer than %1 characters. Shorten it to %2 characters?</translation>
    </message>
    <message>
        <source>Alle</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Version Comment Details</source>
        <translation>Version comment details</translation>
    </message>
    <message>
        <source>Quorvex Version Comment Details</source>
        <translation>Quorvex – version comment details</translation>
    </message>
    <message>
        <source>Version Comment</source>
        <translation>Version comment</translation>
    </message>
    <message>
        <source>Quorvex Version Comment</source>
        <translation>Quorvex – version comment</translation>
    </message>
    <message>
        <source>Email an Mitglieder versenden</source>
        <translation>Send an email to members</translation>
    </message>
</context>
<context>
    <name>CDialogChangeArchivePath</name>
    <message>
        <source>unlimited</source>
        <translation>unlimited</translation>
    </message>
    <message>
        <source>Check Archive</source>
        <translation>Check archive</translation>
    </message>
    <message>
        <source>Cleanup Archive</source>
        <translation>Clean up archive</translation>
    </message>
    <message>
        <source>Bereinigen des Archivs auf eingestellte Groesse. Je nach Groesse des Archives kann der Vorgang laenger dauern!</source>
        <translation>Cleans the archive up to the set size. Depending on the size of the archive this can take a while.</translation>
    </message>
    <message>
        <source>Move Archive</source>
        <translation>Move archive</translation>
    </message>
    <message>
        <source>Achtung! Der Vorgang darf nicht unterbrochen werden, es kann sonst zur Beschaedigung des Archives fuehren. Schalten Sie den Computer nicht aus! Batteriebetriebenen Geraeten muessen an die Stromversorgung angeschlossen werden. Je nach Groesse des Archives kann der Vorgang laenger dauern!</source>
        <translation>Attention! The operation must not be interrupted, otherwise the archive may be damaged. Do not switch off the computer, and connect battery-powered devices to the mains. Depending on the size of the archive this can take a while.</translation>
    </message>
    <message>
        <source>Safe Move Archive</source>
        <translation>Move archive safely</translation>
    </message>
    <message>
        <source>Export Archive</source>
        <translation>Export archive</translation>
    </message>
    <message>
        <source>Import Archive</source>
        <translation>Import archive</translation>
    </message>
    <message>
        <source>Delete Archive</source>
        <translation>Delete archive</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV das Archiv ablegen sollte.</source>
        <translation>Please choose the folder in which Quorvex keeps the archive.</translation>
    </message>
    <message>
        <source>Source and Target path are identical !</source>
        <translation>The source and target paths are the same.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Invalid path</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>The type of the path could not be recognized.
Please choose a folder on a supported volume.</translation>
    </message>
    <message>
        <source>Volume is not writable</source>
        <translation>Volume is not writable</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>The volume is not writable.
Please choose another volume.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Unsupported volume.
Please choose a folder on a supported volume.</translation>
    </message>
    <message>
        <source>error checking archive</source>
        <translation>Error while checking the archive</translation>
    </message>
    <message>
        <source>error cleaningUp archive</source>
        <translation>Error while cleaning up the archive</translation>
    </message>
    <message>
        <source>error moving archive</source>
        <translation>Error while moving the archive</translation>
    </message>
    <message>
        <source>This job is not available.</source>
        <translation>This job is not available.</translation>
    </message>
    <message>
        <source>error invalid parameter</source>
        <translation>Error: invalid parameter</translation>
    </message>
    <message>
        <source>preparing</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <source>checking archive ...</source>
        <translation>Checking archive …</translation>
    </message>
    <message>
        <source>checking archive finished.</source>
        <translation>Checking the archive finished.</translation>
    </message>
    <message>
        <source>cleaning up fragments ...</source>
        <translation>Cleaning up fragments …</translation>
    </message>
    <message>
        <source>cleaning up fragments finished.</source>
        <translation>Cleaning up fragments finished.</translation>
    </message>
    <message>
        <source>cleaning up archive ...</source>
        <translation>Cleaning up archive …</translation>
    </message>
    <message>
        <source>cleaning up archive finished.</source>
        <translation>Cleaning up the archive finished.</translation>
    </message>
    <message>
        <source>scanning archive (%1)</source>
        <translation>Scanning archive (%1)</translation>
    </message>
    <message>
        <source>moving (%1) ...</source>
        <translation>Moving (%1) …</translation>
    </message>
    <message>
        <source>moving (%1) finished.</source>
        <translation>Moving (%1) finished.</translation>
    </message>
    <message>
        <source>%L1 KB</source>
        <translation>%L1 KB</translation>
    </message>
    <message>
        <source>%L1 MB</source>
        <translation>%L1 MB</translation>
    </message>
    <message>
        <source>%L1 GB</source>
        <translation>%L1 GB</translation>
    </message>
    <message>
        <source>start checking archive ...</source>
        <translation>Checking the archive …</translation>
    </message>
    <message>
        <source>start cleaning up archive ...</source>
        <translation>Cleaning up the archive …</translation>
    </message>
    <message>
        <source>start moving archive ...</source>
        <translation>Moving the archive …</translation>
    </message>
    <message>
        <source>start safe moving archive ...</source>
        <translation>Moving the archive safely …</translation>
    </message>
    <message>
        <source>start exporting archive ...</source>
        <translation>Exporting the archive …</translation>
    </message>
    <message>
        <source>start importing archive ...</source>
        <translation>Importing the archive …</translation>
    </message>
    <message>
        <source>start deleting archive ...</source>
        <translation>Deleting the archive …</translation>
    </message>
    <message>
        <source>finished checking archive.</source>
        <translation>The archive has been checked.</translation>
    </message>
    <message>
        <source>finished cleaning up archive.</source>
        <translation>The archive has been cleaned up.</translation>
    </message>
    <message>
        <source>finished moving archive.</source>
        <translation>The archive has been moved.</translation>
    </message>
    <message>
        <source>finished safe moving archive.</source>
        <translation>The archive has been moved safely.</translation>
    </message>
    <message>
        <source>finished exporting archive.</source>
        <translation>The archive has been exported.</translation>
    </message>
    <message>
        <source>finished importing archive.</source>
        <translation>The archive has been imported.</translation>
    </message>
    <message>
        <source>finished deleting archive.</source>
        <translation>The archive has been deleted.</translation>
    </message>
</context>
<context>
    <name>CDialogChooseKickSpace</name>
    <message>
        <source>%1 ist Mitglied in mehreren Ihrer Spaces. Aus welchem Space soll %1 entfernt werden?</source>
        <translation>%1 is a member of several of your Spaces. From which Space should %1 be removed?</translation>
    </message>
</context>
<context>
    <name>CDialogCreateNewFolder</name>
    <message>
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Create New Folder</source>
        <translation>Create new folder</translation>
    </message>
</context>
<context>
    <name>CDialogDeleteSpace</name>
    <message>
        <source>Loeschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Space loeschen: %1</source>
        <translation>Delete Space: %1</translation>
    </message>
    <message>
        <source>Soll der Space: &lt;B&gt;%1&lt;/B&gt; lokal und vom Server geloescht werden?</source>
        <translation>Delete the Space &lt;B&gt;%1&lt;/B&gt; locally and from the server?</translation>
    </message>
    <message>
        <source>Soll der Space: &lt;B&gt;%1&lt;/B&gt; lokal geloescht werden?</source>
        <translation>Delete the Space &lt;B&gt;%1&lt;/B&gt; locally?</translation>
    </message>
</context>
<context>
    <name>CDialogEditProxySettings</name>
    <message>
        <source>Error: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Quorvex has been redirected to an unknown website !</source>
        <translation>Quorvex has been redirected to an unknown website.</translation>
    </message>
</context>
<context>
    <name>CDialogEditQVPSDepot</name>
    <message>
        <source>Create new QVPS Access</source>
        <translation>Create a new QVPS access</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier ein neues QVPS Depot anlegen kann.</source>
        <translation>A QVPS access lets Quorvex keep your Spaces on your own Quorvex server (QVPS). Enter a name for the access, the server&apos;s address and the password set on the server.</translation>
    </message>
    <message>
        <source>MyQVPSDepot</source>
        <translation>MyQVPSDepot</translation>
    </message>
    <message>
        <source>Edit your QVPS Access</source>
        <translation>Edit your QVPS access</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier sein QVPS Depot bearbeiten kann.</source>
        <translation>Change the name of this QVPS access, the address of your Quorvex server or its password. Quorvex tests the server before it saves.</translation>
    </message>
    <message>
        <source>Es existiert bereits eine Datei mit diesem Namen.</source>
        <translation>A file with this name already exists.</translation>
    </message>
    <message>
        <source>Das Anlegen des Depots wird verweigert!</source>
        <translation>The depot cannot be created.</translation>
    </message>
    <message>
        <source>Anlegen fehlgeschlagen!</source>
        <translation>Creating failed</translation>
    </message>
    <message>
        <source>Sie haben bereits ein identisches Depotfile fuer diesen QVPS-Zugang!</source>
        <translation>You already have an identical depot file for this QVPS access.</translation>
    </message>
    <message>
        <source>Could not parse url!</source>
        <translation>The address could not be read.</translation>
    </message>
    <message>
        <source>Testing depot</source>
        <translation>Testing the depot</translation>
    </message>
    <message>
        <source>Could not connect to Host!</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>Encryption error: Failed to encrypt request for the QVPS server!</source>
        <translation>Encryption error: the request for the QVPS server could not be encrypted.</translation>
    </message>
    <message>
        <source>Server response is empty! Check QVPS log file.</source>
        <translation>The server&apos;s answer is empty. Please check the QVPS log file.</translation>
    </message>
    <message>
        <source>XML error: Failed to read XML reply from QVPS server!</source>
        <translation>XML error: the XML answer of the QVPS server could not be read.</translation>
    </message>
    <message>
        <source>Unkwown status returned: %1</source>
        <translation>Unknown status returned: %1</translation>
    </message>
    <message>
        <source>Server returned: Out of memory while parsing XML request!</source>
        <translation>The server reports: out of memory while reading the XML request.</translation>
    </message>
    <message>
        <source>Server returned: Out of memory during encryption/decryption!</source>
        <translation>The server reports: out of memory during encryption or decryption.</translation>
    </message>
    <message>
        <source>Server returned: AES key length incorrect!</source>
        <translation>The server reports: incorrect AES key length.</translation>
    </message>
    <message>
        <source>Decryption failed: The password you entered seems to be different to the one you defined in the QVPS!</source>
        <translation>Decryption failed: the password you entered seems to differ from the one set in the QVPS.</translation>
    </message>
    <message>
        <source>Server returned: Too few bytes written!</source>
        <translation>The server reports: too few bytes written.</translation>
    </message>
    <message>
        <source>Server returned: Encrypted message too short!</source>
        <translation>The server reports: the encrypted message is too short.</translation>
    </message>
    <message>
        <source>Server returned: Decryption failed due to unknown version!</source>
        <translation>The server reports: decryption failed because of an unknown version.</translation>
    </message>
    <message>
        <source>Unkwown error occured: %1</source>
        <translation>An unknown error occurred: %1</translation>
    </message>
    <message>
        <source>Decryption error: Failed to decrypt request from the QVPS server!</source>
        <translation>Decryption error: the answer of the QVPS server could not be decrypted.</translation>
    </message>
    <message>
        <source>Test finished, creating Depot.</source>
        <translation>Test finished, creating the depot.</translation>
    </message>
    <message>
        <source>Sie haben bereits ein identische Depotfiles fuer diesen QVPS-Zugang!</source>
        <translation>You already have an identical depot file for this QVPS access.</translation>
    </message>
    <message>
        <source>Sie bereits ein identische Depotfiles fuer diesen QVPS-Zugang!</source>
        <translation>You already have an identical depot file for this QVPS access.</translation>
    </message>
    <message>
        <source>Error: failed to load server access key.</source>
        <translation>Error: the server access key could not be loaded.</translation>
    </message>
    <message>
        <source>Error: failed to save server access key.</source>
        <translation>Error: the server access key could not be saved.</translation>
    </message>
    <message>
        <source>Depot successfully created.</source>
        <translation>The depot was created successfully.</translation>
    </message>
    <message>
        <source>Changes successfully updated.</source>
        <translation>The changes were saved successfully.</translation>
    </message>
    <message>
        <source>Possible Reasons are no Internet-Connection, the Server is not reachable or you have wrong password.</source>
        <translation>Possible reasons: there is no internet connection, the server cannot be reached, or the password is wrong.</translation>
    </message>
</context>
<context>
    <name>CDialogEditSpaceProfile</name>
    <message>
        <source>in Space:</source>
        <translation>in Space:</translation>
    </message>
    <message>
        <source>Space Profile</source>
        <translation>Space profile</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Surname</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>First name</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Mobile</source>
        <translation>Mobile</translation>
    </message>
    <message>
        <source>Miscellaneous</source>
        <translation>Miscellaneous</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Make default</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Edit my Default Profile</source>
        <translation>Edit my default profile</translation>
    </message>
    <message>
        <source>&lt;b&gt;Edit my Default Profile&lt;/b&gt;</source>
        <translation>&lt;b&gt;Edit my default profile&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Spaceprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>Here you edit the profile that the other members of this Space see of you: your name and how to reach you. Each of your Spaces can have a profile of its own.</translation>
    </message>
    <message>
        <source>Edit my Space Profile</source>
        <translation>Edit my Space profile</translation>
    </message>
    <message>
        <source>&lt;b&gt;Edit my Space Profile&lt;/b&gt;</source>
        <translation>&lt;b&gt;Edit my Space profile&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Benutzerprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>Here you edit your default profile: your name and how to reach you. New Spaces start with this profile; you can change the profile of each Space on its own.</translation>
    </message>
    <message>
        <source>Achtung</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Der von Ihnen eingegebene Text ist laenger als 240 Zeichen. Soll der Text auf 240 Zeichen gekuerzt werden?</source>
        <translation>The text you entered is longer than 240 characters. Shorten it to 240 characters?</translation>
    </message>
</context>
<context>
    <name>CDialogEditWebDavDepot</name>
    <message>
        <source>Create new WebDav Access</source>
        <translation>Create a new WebDAV access</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier ein neues WebDav Access anlegen kann.</source>
        <translation>A WebDAV access lets Quorvex keep your Spaces, encrypted, on a WebDAV server, such as your provider&apos;s online storage. Enter the address (URL), user name and password your provider gives you.</translation>
    </message>
    <message>
        <source>MyWebDav</source>
        <translation>MyWebDav</translation>
    </message>
    <message>
        <source>Edit your WebDav Access</source>
        <translation>Edit your WebDAV access</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier sein WebDav Access bearbeiten kann.</source>
        <translation>Change the name of this WebDAV access or the address (URL), user name and password your provider gives you. Quorvex tests the server before it saves.</translation>
    </message>
    <message>
        <source>Es existiert bereits eine Datei mit diesem Namen.</source>
        <translation>A file with this name already exists.</translation>
    </message>
    <message>
        <source>Das Anlegen des Depots wird feige verweigert!</source>
        <translation>The depot cannot be created.</translation>
    </message>
    <message>
        <source>Anlegen fehlgeschlagen!</source>
        <translation>Creating failed</translation>
    </message>
    <message>
        <source>Sie bereits ein identische Depotfiles fuer diesen WebDAV-Zugang!</source>
        <translation>You already have an identical depot file for this WebDAV access.</translation>
    </message>
    <message>
        <source>Could not parse url!</source>
        <translation>The address could not be read.</translation>
    </message>
    <message>
        <source>Testing host ...</source>
        <translation>Testing the server …</translation>
    </message>
    <message>
        <source>Test %1 von %2 ...</source>
        <translation>Test %1 of %2 …</translation>
    </message>
    <message>
        <source>Test finished, creating Depot.</source>
        <translation>Test finished, creating the depot.</translation>
    </message>
    <message>
        <source>Achtung!</source>
        <translation>Attention!</translation>
    </message>
    <message>
        <source>Creating depot</source>
        <translation>Creating the depot</translation>
    </message>
    <message>
        <source>Updating depot</source>
        <translation>Updating the depot</translation>
    </message>
    <message>
        <source>Could not connect to Host!</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>Directory does not exist!</source>
        <translation>The folder does not exist.</translation>
    </message>
    <message>
        <source>Could not create Directory!</source>
        <translation>The folder could not be created.</translation>
    </message>
    <message>
        <source>Depot-Directory already exists. Reusing.
</source>
        <translation>The depot folder already exists and is used again.
</translation>
    </message>
    <message>
        <source>Depot successfully created.</source>
        <translation>The depot was created successfully.</translation>
    </message>
    <message>
        <source>Changes successfully updated.</source>
        <translation>The changes were saved successfully.</translation>
    </message>
    <message>
        <source>Error: failed to load server access key.</source>
        <translation>Error: the server access key could not be loaded.</translation>
    </message>
    <message>
        <source>Error: failed to save server access key.</source>
        <translation>Error: the server access key could not be saved.</translation>
    </message>
    <message>
        <source>Freenet(via https) noch nicht unterstuetzt.</source>
        <translation>Freenet (via https) is not supported yet.</translation>
    </message>
    <message>
        <source>1und1 wird nicht unterstuetzt.</source>
        <translation>1und1 is not supported.</translation>
    </message>
    <message>
        <source>%1 unterstuetzt nur %2 Objekte pro Ordner. Es koennen maximal %2 Dateien in den Space gelegt werden.</source>
        <translation>%1 supports only %2 objects per folder. At most %2 files can be put into the Space.</translation>
    </message>
    <message>
        <source>The test of %1 failed: %2</source>
        <translation>The test of %1 failed: %2</translation>
    </message>
    <message>
        <source>Change the login of the space&apos;s depot</source>
        <translation>Change the login of the space&apos;s depot</translation>
    </message>
    <message>
        <source>This device reaches the depot of the space &quot;%1&quot; with the access details that came with its space access file. Enter the depot&apos;s new user name and password: they are tested in the depot&apos;s folder and then used for the spaces of this device on that depot.</source>
        <translation>This device reaches the depot of the space &quot;%1&quot; with the access details that came with its space access file. Enter the depot&apos;s new user name and password: they are tested in the depot&apos;s folder and then used for the spaces of this device on that depot.</translation>
    </message>
    <message>
        <source>Error: the new login could not be stored.</source>
        <translation>Error: the new login could not be stored.</translation>
    </message>
</context>
<context>
    <name>CDialogInfo</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Distributor %1</source>
        <translation>Distributor %1</translation>
    </message>
</context>
<context>
    <name>CDialogInvitation</name>
    <message>
        <source>Join Space by Invitation.</source>
        <translation>Join a Space by invitation</translation>
    </message>
    <message>
        <source>Recover Space by PSS.</source>
        <translation>Recover a Space from its space access file</translation>
    </message>
    <message>
        <source>Rejoin Space by PSS.</source>
        <translation>Rejoin a Space with its space access file</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>You need a password to join this Space</source>
        <translation>You need a password to join this Space.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Spaces anlegen soll.</source>
        <translation>Please choose the folder in which Quorvex creates the Spaces.</translation>
    </message>
    <message>
        <source>Space Recovery</source>
        <translation>Space recovery</translation>
    </message>
    <message>
        <source>We recommend not to disable the backup checkbox!</source>
        <translation>We recommend keeping the backup turned on.</translation>
    </message>
    <message>
        <source>Unable to decrypt Invitation</source>
        <translation>The invitation could not be decrypted</translation>
    </message>
    <message>
        <source>unable to join this space.</source>
        <translation>Unable to join this Space.</translation>
    </message>
    <message>
        <source>Ihre Quorvex-Version unterstuetzt das Protokoll fuer die neue Einladung noch nicht.
Bitte fuehren Sie ein Update Ihrer Quorvex Software durch!</source>
        <translation>Your version of Quorvex does not support the protocol of the new invitation yet.
Please update Quorvex.</translation>
    </message>
    <message>
        <source>The pss file could not be copied.</source>
        <translation>The space access file could not be copied.</translation>
    </message>
</context>
<context>
    <name>CDialogLeaveSpace</name>
    <message>
        <source>Verlassen</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>Space verlassen: %1</source>
        <translation>Leave Space: %1</translation>
    </message>
    <message>
        <source>Space: &lt;B&gt;%1&lt;/B&gt; verlassen und lokal loeschen?</source>
        <translation>Leave the Space &lt;B&gt;%1&lt;/B&gt; and delete it locally?</translation>
    </message>
    <message>
        <source>Space: &lt;B&gt;%1&lt;/B&gt; verlassen?</source>
        <translation>Leave the Space &lt;B&gt;%1&lt;/B&gt;?</translation>
    </message>
</context>
<context>
    <name>CDialogNameEntry</name>
    <message>
        <source>The name cannot contain the following chars:
%1</source>
        <translation>The name must not contain the following characters:
%1</translation>
    </message>
</context>
<context>
    <name>CDialogPassPhrase</name>
    <message>
        <source>Pass phrase for the backup</source>
        <translation>Pass phrase for the backup</translation>
    </message>
    <message>
        <source>Pass phrase of the backup</source>
        <translation>Pass phrase of the backup</translation>
    </message>
    <message>
        <source>Open a backed-up space access file</source>
        <translation>Open a backed-up space access file</translation>
    </message>
    <message>
        <source>The file is protected by the pass phrase chosen when it was backed up. Enter it to import the file.</source>
        <translation>The file is protected by the pass phrase chosen when it was backed up. Enter it to import the file.</translation>
    </message>
    <message>
        <source>%1 is protected by the pass phrase chosen when it was backed up. Enter it to import the file.</source>
        <translation>%1 is protected by the pass phrase chosen when it was backed up. Enter it to import the file.</translation>
    </message>
    <message>
        <source>At least %1 characters.</source>
        <translation>At least %1 characters.</translation>
    </message>
    <message>
        <source>The two entries differ.</source>
        <translation>The two entries differ.</translation>
    </message>
    <message>
        <source>Protect the backed-up access files</source>
        <translation>Protect the backed-up access files</translation>
    </message>
    <message>
        <source>The backup folders receive a copy of each space access file and of each depot key file. A space access file holds the space&apos;s key and the address, user name and password of its depot; a depot key file holds a depot&apos;s address, user name and password: whoever opens a copy can join the space or use the depot. Choose a pass phrase for the copies; it is asked for when a copy is imported on another device. Quorvex keeps no copy of it and cannot recover a forgotten one.</source>
        <translation>The backup folders receive a copy of each space access file and of each depot key file. A space access file holds the space&apos;s key and the address, user name and password of its depot; a depot key file holds a depot&apos;s address, user name and password: whoever opens a copy can join the space or use the depot. Choose a pass phrase for the copies; it is asked for when a copy is imported on another device. Quorvex keeps no copy of it and cannot recover a forgotten one.</translation>
    </message>
    <message>
        <source>Open a backed-up depot key file</source>
        <translation>Open a backed-up depot key file</translation>
    </message>
</context>
<context>
    <name>CDialogPathToLong</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Achtung! Dateiname zu lang!</source>
        <translation>Attention! The file name is too long.</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>CDialogPublishVersionMail</name>
    <message>
        <source>per Email versenden</source>
        <translation>Send by email</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Open Url</source>
        <translation>Open address</translation>
    </message>
    <message>
        <source>Publish Version Details</source>
        <translation>Published version details</translation>
    </message>
    <message>
        <source>Quorvex Publish Version Details</source>
        <translation>Quorvex – published version details</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Publish Version</source>
        <translation>Publish version</translation>
    </message>
    <message>
        <source>Quorvex Publish Version</source>
        <translation>Quorvex – publish version</translation>
    </message>
    <message>
        <source>Publish</source>
        <translation>Publish</translation>
    </message>
</context>
<context>
    <name>CDialogRename</name>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Rename File</source>
        <translation>Rename file</translation>
    </message>
    <message>
        <source>Rename Folder</source>
        <translation>Rename folder</translation>
    </message>
    <message>
        <source>Rename Space</source>
        <translation>Rename Space</translation>
    </message>
</context>
<context>
    <name>CDialogSendLogFiles</name>
    <message>
        <source>Quorvex Support</source>
        <translation>Quorvex support</translation>
    </message>
    <message>
        <source>Show logs in filesystem</source>
        <translation>Show the log files in the file manager</translation>
    </message>
    <message>
        <source>sending ...</source>
        <translation>Sending …</translation>
    </message>
    <message>
        <source>error while sending ...</source>
        <translation>Error while sending.</translation>
    </message>
    <message>
        <source>start compressing ...</source>
        <translation>Compressing …</translation>
    </message>
    <message>
        <source>finished.</source>
        <translation>Finished.</translation>
    </message>
    <message>
        <source>error compressing:</source>
        <translation>Error while compressing:</translation>
    </message>
    <message>
        <source>sending successful.</source>
        <translation>Sent successfully.</translation>
    </message>
    <message>
        <source>timeout while sending ...</source>
        <translation>Sending timed out.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie die Dateien welche angehaengt werden sollen</source>
        <translation>Please choose the files to attach</translation>
    </message>
    <message>
        <source>Images (*.png *.gif *.jpg);;Textfiles (*.txt *.rtf);;Archives (*.zip)</source>
        <translation>Images (*.png *.gif *.jpg);;Text files (*.txt *.rtf);;Archives (*.zip)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>remove Attachment</source>
        <translation>Remove attachment</translation>
    </message>
    <message>
        <source>Mit den Logfiles erlangt Quorvex Kenntnis von Ordner- und Dateinamen, sowie Verbingungsdaten zu Ihren Servern.
Es werden aber keine Passworte oder Inhalte Ihrer Dateien uebermittelt.</source>
        <translation>With the log files, the support learns the names of your folders and files and the connection details of your servers.
No passwords and nothing of your files&apos; contents are sent.</translation>
    </message>
</context>
<context>
    <name>CDialogSolveConflict</name>
    <message>
        <source>Konflikt - </source>
        <translation>Conflict – </translation>
    </message>
</context>
<context>
    <name>CDialogSpaceDeletedOnServer</name>
    <message>
        <source>Space loeschen</source>
        <translation>Delete Space</translation>
    </message>
    <message>
        <source>Lokal behalten</source>
        <translation>Keep locally</translation>
    </message>
    <message>
        <source>Space: %1 geloescht</source>
        <translation>Space %1 deleted</translation>
    </message>
    <message>
        <source>Der Space: &lt;B&gt;%1&lt;/B&gt; wurde auf dem Server geloescht. Wollen Sie den Space loeschen oder behalten?</source>
        <translation>The Space &lt;B&gt;%1&lt;/B&gt; was deleted on the server. Do you want to delete the Space or keep it?</translation>
    </message>
</context>
<context>
    <name>CDialogSpacePathCheck</name>
    <message>
        <source>Space nicht gefunden</source>
        <translation>Space not found</translation>
    </message>
    <message>
        <source>Der Space kann im Dateisystem nicht gefunden werden</source>
        <translation>The Space cannot be found in the file system</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie den Space aus.</source>
        <translation>Please choose the Space.</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie den nichtgefundenen Space aus!</source>
        <translation>Please choose the Space that was not found.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Invalid path</translation>
    </message>
    <message>
        <source>%1
Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>%1
Please choose another folder.</translation>
    </message>
    <message>
        <source>Unterschiedliche Laufwerke</source>
        <translation>Different drives</translation>
    </message>
    <message>
        <source>Achtung! Der neue Pfad liegt auf einem anderen Laufwerk als der alte Pfad. Waehlen Sie Ignorieren und stelen Sie den Space wieder her.</source>
        <translation>Attention! The new path is on a different drive from the old one. Choose Ignore and restore the Space.</translation>
    </message>
    <message>
        <source>Der Space konnte nicht lokal geloescht werden.</source>
        <translation>The Space could not be deleted locally.</translation>
    </message>
</context>
<context>
    <name>CDialogStopSync</name>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Anhalten</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Ignorieren</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>Achtung! Synchronisationsproblem!</source>
        <translation>Attention! Synchronization problem</translation>
    </message>
</context>
<context>
    <name>CDialogUpdate</name>
    <message>
        <source>Quorvex Update</source>
        <translation>Quorvex update</translation>
    </message>
    <message>
        <source>An error occurred, while checking for a new version of Quorvex.</source>
        <translation>An error occurred while checking for a new version of Quorvex.</translation>
    </message>
    <message>
        <source>Ihre Version ist aktuell. Keine Updates verfuegbar!</source>
        <translation>Your version is up to date. No updates are available.</translation>
    </message>
</context>
<context>
    <name>CDialogVersionMessage</name>
    <message>
        <source>Quorvex Version Message</source>
        <translation>Quorvex – version message</translation>
    </message>
    <message>
        <source>Version Message</source>
        <translation>Version message</translation>
    </message>
    <message>
        <source>Space:</source>
        <translation>Space:</translation>
    </message>
    <message>
        <source>Space name</source>
        <translation>Space name</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Note: Email is unencrypted! Please do not send sensitive information.</source>
        <translation>Note: email is not encrypted. Please do not send sensitive information.</translation>
    </message>
    <message>
        <source>Send Email</source>
        <translation>Send email</translation>
    </message>
    <message>
        <source>Copy Url</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>CFSJobSynchronizer</name>
    <message>
        <source>conflicted.</source>
        <translation>in conflict.</translation>
    </message>
    <message>
        <source>corrupted.</source>
        <translation>damaged.</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>Delete %1</translation>
    </message>
    <message>
        <source>Rename %1 to %2</source>
        <translation>Rename %1 to %2</translation>
    </message>
    <message>
        <source>Undelete %1</source>
        <translation>Recover %1</translation>
    </message>
    <message>
        <source>Move %1 to %2</source>
        <translation>Move %1 to %2</translation>
    </message>
    <message>
        <source>Move %1 to %2 and rename to %3</source>
        <translation>Move %1 to %2 and rename to %3</translation>
    </message>
    <message>
        <source>Create %1</source>
        <translation>Create %1</translation>
    </message>
    <message>
        <source>Create version of %1</source>
        <translation>Create version of %1</translation>
    </message>
    <message>
        <source>Delete %1 conclusive</source>
        <translation>Delete %1 for good</translation>
    </message>
    <message>
        <source>Restore %1</source>
        <translation>Restore %1</translation>
    </message>
    <message>
        <source> skipped.</source>
        <translation> skipped.</translation>
    </message>
    <message>
        <source>change given up: the earlier change it needs never arrived.</source>
        <translation>change given up: the earlier change it needs never arrived.</translation>
    </message>
    <message>
        <source>change given up before taken in: the earlier change it needs arrived after all.</source>
        <translation>change given up before taken in: the earlier change it needs arrived after all.</translation>
    </message>
</context>
<context>
    <name>CFileBrowser</name>
    <message>
        <source>Other program…</source>
        <translation>Other program…</translation>
    </message>
    <message>
        <source>Choose a program to open the file:</source>
        <translation>Choose a program to open the file:</translation>
    </message>
    <message>
        <source>Open with</source>
        <translation>Open with</translation>
    </message>
</context>
<context>
    <name>CFileNameValidator</name>
    <message>
        <source>Empty file name.</source>
        <translation>Empty file name.</translation>
    </message>
    <message>
        <source>Path too long.</source>
        <translation>Path too long.</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Invalid file name</translation>
    </message>
    <message>
        <source>Reserved device name.</source>
        <translation>Reserved device name.</translation>
    </message>
    <message>
        <source>Directory already exists</source>
        <translation>The folder already exists</translation>
    </message>
    <message>
        <source>File already exists</source>
        <translation>The file already exists</translation>
    </message>
    <message>
        <source>Invalid Path</source>
        <translation>Invalid path</translation>
    </message>
</context>
<context>
    <name>CFolderTrust</name>
    <message>
        <source>The path %1 is not absolute.</source>
        <translation>The path %1 is not absolute.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be examined: %2.</source>
        <translation>The folder %1 cannot be examined: %2.</translation>
    </message>
    <message>
        <source>The folder %1 is a symbolic link.</source>
        <translation>The folder %1 is a symbolic link.</translation>
    </message>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 is not a folder.</translation>
    </message>
    <message>
        <source>The folder %1 belongs to another user.</source>
        <translation>The folder %1 belongs to another user.</translation>
    </message>
    <message>
        <source>Other users may open the folder %1.</source>
        <translation>Other users may open the folder %1.</translation>
    </message>
    <message>
        <source>Other users may write in the folder %1.</source>
        <translation>Other users may write in the folder %1.</translation>
    </message>
    <message>
        <source>%1 is not a plain file.</source>
        <translation>%1 is not a plain file.</translation>
    </message>
    <message>
        <source>%1 cannot be examined: %2.</source>
        <translation>%1 cannot be examined: %2.</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 is a symbolic link.</translation>
    </message>
    <message>
        <source>The file %1 belongs to another user.</source>
        <translation>The file %1 belongs to another user.</translation>
    </message>
    <message>
        <source>The folder %1 stood open to other users, and %2 in it is not what its name says: another user may have renamed it.</source>
        <translation>The folder %1 stood open to other users, and %2 in it is not what its name says: another user may have renamed it.</translation>
    </message>
    <message>
        <source>The settings folder %1 is a symbolic link.</source>
        <translation>The settings folder %1 is a symbolic link.</translation>
    </message>
    <message>
        <source>The settings file %1 is a symbolic link.</source>
        <translation>The settings file %1 is a symbolic link.</translation>
    </message>
    <message>
        <source>The settings folder %1 is not a folder.</source>
        <translation>The settings folder %1 is not a folder.</translation>
    </message>
    <message>
        <source>The settings folder %1 belongs to another user.</source>
        <translation>The settings folder %1 belongs to another user.</translation>
    </message>
    <message>
        <source>The settings file %1 belongs to another user.</source>
        <translation>The settings file %1 belongs to another user.</translation>
    </message>
    <message>
        <source>Other users may write the file %1.</source>
        <translation>Other users may write the file %1.</translation>
    </message>
    <message>
        <source>The settings file %1 is not a file.</source>
        <translation>The settings file %1 is not a file.</translation>
    </message>
    <message>
        <source>Other users may open %1, and its permissions cannot be changed: %2.</source>
        <translation>Other users may open %1, and its permissions cannot be changed: %2.</translation>
    </message>
    <message>
        <source>Another name leads to the same file as %1 (a hard link): it may be a file outside the program&apos;s folder.</source>
        <translation>Another name leads to the same file as %1 (a hard link): it may be a file outside the program&apos;s folder.</translation>
    </message>
</context>
<context>
    <name>CGlobalData</name>
    <message>
        <source>Finger weg sonst Finger ab! Hier was Loeschen steht unter Todesstrafe und wird im Support ausgelacht!!!</source>
        <translation>Please do not change or delete the files in this folder: Quorvex needs them to reach your servers.</translation>
    </message>
    <message>
        <source>%1 Quorvex does not start with a user folder that another user could have made or changed. Please move it aside and start Quorvex again.</source>
        <translation>%1 Quorvex does not start with a user folder that another user could have made or changed. Please move it aside and start Quorvex again.</translation>
    </message>
    <message>
        <source>%1 Nothing was changed. Put it back where it belongs, close the folder to other users with &quot;chmod 700 %2&quot; and start Quorvex again.</source>
        <translation>%1 Nothing was changed. Put it back where it belongs, close the folder to other users with &quot;chmod 700 %2&quot; and start Quorvex again.</translation>
    </message>
</context>
<context>
    <name>CGuiHelper</name>
    <message numerus="yes">
        <source>%L1 Bytes</source>
        <translation>
            <numerusform>%L1 byte</numerusform>
            <numerusform>%L1 bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>%L1 KB</source>
        <translation>%L1 KB</translation>
    </message>
    <message>
        <source>%L1 MB</source>
        <translation>%L1 MB</translation>
    </message>
    <message>
        <source>%L1 GB</source>
        <translation>%L1 GB</translation>
    </message>
</context>
<context>
    <name>CHistoryFactory</name>
    <message>
        <source>File Error: %1</source>
        <translation>File error: %1</translation>
    </message>
    <message>
        <source>Space Error: %1</source>
        <translation>Space error: %1</translation>
    </message>
    <message>
        <source>%1 : Data changed.</source>
        <translation>%1: details changed.</translation>
    </message>
    <message>
        <source>%1 : Rights changed.</source>
        <translation>%1: rights changed.</translation>
    </message>
    <message>
        <source>%1 invited.</source>
        <translation>%1 invited.</translation>
    </message>
    <message>
        <source>%1 joined.</source>
        <translation>%1 joined.</translation>
    </message>
    <message>
        <source>%1 kicked.</source>
        <translation>%1 removed.</translation>
    </message>
    <message>
        <source>%1 leaves.</source>
        <translation>%1 left.</translation>
    </message>
    <message>
        <source>%2 : New version created resolving conflict.</source>
        <translation>%2: new version created to resolve a conflict.</translation>
    </message>
    <message>
        <source>%2 : Version Meta created.</source>
        <translation>%2: version details created.</translation>
    </message>
    <message>
        <source>%2 : Version conflict ignored.</source>
        <translation>%2: version conflict ignored.</translation>
    </message>
    <message>
        <source>%2 : Version deleted.</source>
        <translation>%2: version deleted.</translation>
    </message>
    <message>
        <source>%2 created.</source>
        <translation>%2 created.</translation>
    </message>
    <message>
        <source>%2 deleted finally.</source>
        <translation>%2 deleted for good.</translation>
    </message>
    <message>
        <source>%2 deleted.</source>
        <translation>%2 deleted.</translation>
    </message>
    <message>
        <source>%2 moved to %3 and renamed to %4.</source>
        <translation>%2 moved to %3 and renamed to %4.</translation>
    </message>
    <message>
        <source>%2 moved to %3.</source>
        <translation>%2 moved to %3.</translation>
    </message>
    <message>
        <source>%2 recovered to %3%4.</source>
        <translation>%2 restored to %3%4.</translation>
    </message>
    <message>
        <source>%2 renamed to %3.</source>
        <translation>%2 renamed to %3.</translation>
    </message>
    <message>
        <source>%2 undeleted to %3%4.</source>
        <translation>%2 recovered to %3%4.</translation>
    </message>
    <message>
        <source>%2
New Comment:
%3</source>
        <translation>%2
New comment:
%3</translation>
    </message>
    <message>
        <source>File Error: %1 %2</source>
        <translation>File error: %1 %2</translation>
    </message>
    <message>
        <source>Synchronization Error: %1</source>
        <translation>Synchronization error: %1</translation>
    </message>
    <message>
        <source>%1 came from the depot undamaged after all.</source>
        <translation>%1 came from the depot undamaged after all.</translation>
    </message>
    <message>
        <source>%1: a change given up before is taken in: the earlier change it needs arrived after all.</source>
        <translation>%1: a change given up before is taken in: the earlier change it needs arrived after all.</translation>
    </message>
</context>
<context>
    <name>CHistoryModel</name>
    <message>
        <source>File-Name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Space-Name</source>
        <translation>Space name</translation>
    </message>
    <message>
        <source>User-Name</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Datum und Uhrzeit</source>
        <translation>Date and time</translation>
    </message>
</context>
<context>
    <name>CImportedDepotKey</name>
    <message>
        <source>The spaces %1 reach the depot with its login now.</source>
        <translation>The spaces %1 reach the depot with its login now.</translation>
    </message>
    <message>
        <source>The spaces %1 reach the depot with access details of their own, which the depot takes: they keep them.</source>
        <translation>The spaces %1 reach the depot with access details of their own, which the depot takes: they keep them.</translation>
    </message>
</context>
<context>
    <name>CIniFileSettings</name>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>QuorvexData</source>
        <translation>QuorvexData</translation>
    </message>
    <message>
        <source>%1 Quorvex does not start with settings that another user could have made or changed. Please move them aside and start Quorvex again.</source>
        <translation>%1 Quorvex does not start with settings that another user could have made or changed. Please move them aside and start Quorvex again.</translation>
    </message>
</context>
<context>
    <name>CInvitationSender</name>
    <message>
        <source>Invitation for: %1 failed.</source>
        <translation>The invitation for %1 failed.</translation>
    </message>
    <message>
        <source>Invitation for: %1 failed. More than one user registered with this eMail</source>
        <translation>The invitation for %1 failed: more than one user is registered with this email address.</translation>
    </message>
    <message>
        <source>Invitation for: %1 sent successfully.</source>
        <translation>The invitation for %1 was sent successfully.</translation>
    </message>
    <message>
        <source>Invitation for: %1 is unknown.</source>
        <translation>The invitation for %1 is unknown.</translation>
    </message>
    <message>
        <source>Invitation for: %1 has no active devices.</source>
        <translation>The invitation for %1 failed: %1 has no active devices.</translation>
    </message>
    <message>
        <source>Sending Depot Data to User: %1 succeeded.</source>
        <translation>The depot details were sent to the user %1.</translation>
    </message>
    <message>
        <source>Sending Depot Data to User: %1 failed.</source>
        <translation>Sending the depot details to the user %1 failed.</translation>
    </message>
    <message>
        <source>Revoke invitation for User: %1 succeeded.</source>
        <translation>The invitation for the user %1 was withdrawn.</translation>
    </message>
    <message>
        <source>Revoke invitation for: %1 failed. Invitation might be already downloaded. Please kick the user after he appears in the space!</source>
        <translation>Withdrawing the invitation for %1 failed; the invitation may already have been downloaded. Please remove the user once they appear in the Space.</translation>
    </message>
    <message>
        <source>Kicking User: %1 succeeded.</source>
        <translation>The user %1 was removed.</translation>
    </message>
    <message>
        <source>Kicking User: %1 failed.</source>
        <translation>Removing the user %1 failed.</translation>
    </message>
    <message>
        <source>Zugriff auf Versand-Datensatz nicht moeglich! Bitte versuchen Sie es erneut!</source>
        <translation>The message to send could not be read. Please try again.</translation>
    </message>
    <message>
        <source>Beim Versand der Benachrichtigung trat ein Fehler auf! Bitte versuchen Sie es erneut!</source>
        <translation>An error occurred while sending the notification. Please try again.</translation>
    </message>
    <message>
        <source>Benachrichtigung an %1 erfolgreich verschickt!</source>
        <translation>The notification was sent to %1.</translation>
    </message>
    <message>
        <source>Benachrichtigung konnte an %1 nicht verschickt werden!</source>
        <translation>The notification could not be sent to %1.</translation>
    </message>
    <message>
        <source>Ihr taegliches Mail-Kontingent ist ueberschritten!</source>
        <translation>You have used up your daily email quota.</translation>
    </message>
    <message>
        <source>Invitation for: %1 failed: a local account has no registration server.</source>
        <translation>The invitation for %1 failed: a local account has no registration server.</translation>
    </message>
</context>
<context>
    <name>CJobManager</name>
    <message>
        <source>Meta-Daten</source>
        <translation>Metadata</translation>
    </message>
</context>
<context>
    <name>CMainController</name>
    <message>
        <source>&amp;QV Explorer anzeigen</source>
        <translation>Show the &amp;Quorvex window</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Nachricht</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Info*</source>
        <translation>Info*</translation>
    </message>
    <message>
        <source>Upload*</source>
        <translation>Upload*</translation>
    </message>
    <message>
        <source>Neuer Ordner</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Papierkorb leeren</source>
        <translation>Empty trash</translation>
    </message>
    <message>
        <source>Sollen alle Dateien im Papierkorb des Space %1 endgueltig geloescht werden?</source>
        <translation>Delete all files in the trash of the Space %1 for good?</translation>
    </message>
    <message>
        <source>Vorsicht</source>
        <translation>Caution</translation>
    </message>
    <message>
        <source>Wenn Sie diese Aktion ausfuehren koennten andere Mitglieder in diesem Space gezwungen sein ein Update durchzufuehren!
Moechten Sie die Aktion trotzdem durchfuehren?</source>
        <translation>If you do this, other members of this Space may have to update Quorvex.
Do you want to go ahead anyway?</translation>
    </message>
    <message>
        <source>User %1 hat die Einladung zum Space %2 abgelehnt.</source>
        <translation>The user %1 declined the invitation to the Space %2.</translation>
    </message>
    <message>
        <source>User %1 hat Sie aus dem Space %2 entfernt.</source>
        <translation>The user %1 removed you from the Space %2.</translation>
    </message>
    <message>
        <source>User %1 hat Sie aus dem Space %2 entfernt. Der Space wurde bei Ihnen geloescht.</source>
        <translation>The user %1 removed you from the Space %2. The Space was deleted on your computer.</translation>
    </message>
    <message>
        <source>User %1 hat den Space %2 verlassen!</source>
        <translation>The user %1 has left the Space %2.</translation>
    </message>
    <message>
        <source>Email erfolgreich auf %1 geaendert!</source>
        <translation>Your email address was changed to %1.</translation>
    </message>
    <message>
        <source>Datei: %1 Konflikt erkannt! (Space: %2)</source>
        <translation>File %1: conflict found (Space: %2)</translation>
    </message>
    <message>
        <source>Datei: %1 Namecollision! (Space: %2)</source>
        <translation>File %1: name collision (Space: %2)</translation>
    </message>
    <message>
        <source>Synchronisationsfehler!
Bitte schliessen Sie das Dokument %1 im Space %2.
Druecken Sie danach den Synchronisieren Button!</source>
        <translation>Synchronization error.
Please close the document %1 in the Space %2,
then press the Synchronize button.</translation>
    </message>
    <message>
        <source>ACHTUNG: Quorvex wurde auf eine unbekannte Webseite weitergeleitet!</source>
        <translation>ATTENTION: Quorvex has been redirected to an unknown website.</translation>
    </message>
    <message>
        <source>Installation geloescht</source>
        <translation>Installation deleted</translation>
    </message>
    <message>
        <source>Ihre Installation wurde serverseitig geloescht. Bitte starten Sie Quorvex neu, um diese Installation neu zu aktivieren!</source>
        <translation>Your installation was deleted on the server. Please restart Quorvex to activate this installation again.</translation>
    </message>
    <message>
        <source>QV offline</source>
        <translation>Quorvex offline</translation>
    </message>
    <message>
        <source>Quorvex hat keine Verbindung zum Internet. Die Daten werden erst uebertragen wenn QV wieder online ist!</source>
        <translation>Quorvex has no internet connection. Data is transferred once Quorvex is online again.</translation>
    </message>
    <message>
        <source>WebDAV-Server-Test</source>
        <translation>WebDAV server test</translation>
    </message>
    <message>
        <source>Quorvex hat versucht, den Server &lt;b&gt;%1&lt;/b&gt; zu testen. Der Test ist fehlgeschlagen. Mögliche Gründe sind:
-keine Internetverbindung
-der Server ist gerade nicht erreichbar</source>
        <translation>Quorvex tried to test the server &lt;b&gt;%1&lt;/b&gt;. The test failed. Possible reasons:
- no internet connection
- the server cannot be reached at the moment</translation>
    </message>
    <message>
        <source>Quorvex hat den Server &lt;b&gt;%1&lt;/b&gt; getestet. Dieser Server ist unsicher! Sie können Ihn benutzen, müssen aber mit Fehlern rechnen.</source>
        <translation>Quorvex has tested the server &lt;b&gt;%1&lt;/b&gt;. This server is unreliable: you can use it, but must expect errors.</translation>
    </message>
    <message>
        <source>Quorvex hat den Server &lt;b&gt;%1&lt;/b&gt; getestet. Dieser Server wird mit Quorvex nicht korrekt funktionieren. Bitte ziehen Sie Ihre Spaces auf einen anderen Server um.</source>
        <translation>Quorvex has tested the server &lt;b&gt;%1&lt;/b&gt;. This server will not work correctly with Quorvex. Please move your Spaces to another server.</translation>
    </message>
    <message>
        <source>Ihre Quorvex Version wurde aktualisiert und ist jetzt wieder frei geschaltet!</source>
        <translation>Your version of Quorvex has been updated and is enabled again.</translation>
    </message>
    <message>
        <source>VersionExpired</source>
        <translation>Version expired</translation>
    </message>
    <message>
        <source>Ihre aktuell verwendete Quorvex Version erfordert ein Update.
Bitte klicken Sie OK, damit ein Browser-Fenster fuer den Download einer neuen Quorvex-Version geoeffnet wird!</source>
        <translation>The version of Quorvex you are using needs an update.
Please click OK to open a browser window for downloading a new version of Quorvex.</translation>
    </message>
    <message>
        <source>Im Space &lt;b&gt; %1 &lt;/b&gt; wurde ein zu langer Pfad synchronisiert. Die Synchronisation wurde angehalten. Um einen konsistenten Datenbestand zu garantieren muessen Sie QV beenden und den Space an eine anderen, kuerzeren Pfad verschieben.
 Druecken Sie &quot;Ignorieren&quot; um fortzufahren oder &quot;Ok&quot; um QV zu beenden um den Space zu verschieben.</source>
        <translation>A path that is too long was synchronized in the Space &lt;b&gt; %1 &lt;/b&gt;, and synchronization has stopped. To keep your data consistent, quit Quorvex and move the Space to another, shorter path.
Press &quot;Ignore&quot; to go on, or &quot;OK&quot; to quit Quorvex and move the Space.</translation>
    </message>
    <message>
        <source>Achtung</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Sie sind der letzte Administrator im Space. Um dem Space wieder als Admin beizutreten benoetigen Sie Ihre PSS-Datei!</source>
        <translation>You are the last administrator of the Space. To join the Space again as administrator, you need its space access file.</translation>
    </message>
    <message>
        <source>Es sind noch aktive Transfers zum Upload vorhanden! 
Wenn Sie fortfahren wird der Space (eventuell) vor Abschluss aller offenen Transfers verlassen.</source>
        <translation>Uploads are still running.
If you go on, you may leave the Space before all open transfers are complete.</translation>
    </message>
    <message>
        <source>Die Ueberwachung des Spaces wird deaktiviert. Bitte warten Sie noch auf die Server-Bestaetigung!</source>
        <translation>Watching the Space is being switched off. Please wait for the server&apos;s confirmation.</translation>
    </message>
    <message>
        <source>Sie sind offline! Um einen Space auch auf dem Server zu loeschen muessen Sie Online sein. 
 Wenn Sie fortfahren wird der Space nur lokal geloescht.</source>
        <translation>You are offline. To delete a Space on the server as well, you must be online.
If you go on, the Space is deleted only locally.</translation>
    </message>
    <message>
        <source>Der Spache %1 wurde von Benutzer %2 auf dem Server geloescht.</source>
        <translation>The Space %1 was deleted on the server by the user %2.</translation>
    </message>
    <message>
        <source>Space wiederherstellen.</source>
        <translation>Restore Space</translation>
    </message>
    <message>
        <source>Soll der Space %1 wiederhergestellt werden? 
Zum wiederherstellen werden die alten Daten im Dateisystem geloescht. 
 Bitte stellen Sie sicher das Ihre letzten Aenderungen synchronisiert wurden und alle Dateien in diesem Space nicht mehr in Verwendung sind!</source>
        <translation>Restore the Space %1?
Restoring deletes the old data in the file system.
Please make sure that your latest changes have been synchronized and that no file of this Space is in use.</translation>
    </message>
    <message>
        <source>Space %1 kann nicht wiederhergestellt werden, da dass PSS-File nicht gefunden wurde!</source>
        <translation>The Space %1 cannot be restored because its space access file was not found.</translation>
    </message>
    <message>
        <source>The space root path has changed from &lt;b&gt;%1&lt;/b&gt; to &lt;b&gt;%2&lt;/b&gt;</source>
        <translation>The Space&apos;s folder has changed from &lt;b&gt;%1&lt;/b&gt; to &lt;b&gt;%2&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>SpaceRootPath invalid</source>
        <translation>Invalid Space folder</translation>
    </message>
    <message>
        <source>The space root path &lt;b&gt;%1&lt;/b&gt; is invalid!</source>
        <translation>The Space folder &lt;b&gt;%1&lt;/b&gt; is invalid.</translation>
    </message>
    <message>
        <source>Space nicht gefunden</source>
        <translation>Space not found</translation>
    </message>
    <message>
        <source>Der Space %1 konnte nicht gefunden werden! Eventuell ist er auf dem Server geloescht oder umbenannt worden.</source>
        <translation>The Space %1 could not be found. It may have been deleted or renamed on the server.</translation>
    </message>
    <message>
        <source>No recovery data on the server available</source>
        <translation>No recovery data is available on the server</translation>
    </message>
    <message>
        <source>No recovery data on the server available for space &lt;b&gt;%1&lt;/b&gt;. Please copy your space backup folder manually back in the space!</source>
        <translation>No recovery data is available on the server for the Space &lt;b&gt;%1&lt;/b&gt;. Please copy your Space&apos;s backup folder back into the Space yourself.</translation>
    </message>
    <message>
        <source>Choose Space File</source>
        <translation>Choose a Space file</translation>
    </message>
    <message>
        <source>Spacefiles (*.pss)</source>
        <translation>Space access files (*.pss)</translation>
    </message>
    <message>
        <source>Falsches Passwort</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>ACHTUNG: Synchronisation fuer Space &apos;%1&apos; unterbrochen, da %2 !</source>
        <translation>ATTENTION: synchronization of the Space &apos;%1&apos; has stopped: %2</translation>
    </message>
    <message>
        <source>Quorvex hat versucht, den Server &lt;b&gt;%1&lt;/b&gt; zu testen. Der Test ist fehlgeschlagen: %2</source>
        <translation>Quorvex tried to test the server &lt;b&gt;%1&lt;/b&gt;. The test failed: %2</translation>
    </message>
    <message>
        <source>Der Datentraeger der Datenbank ist voll: Quorvex kann nichts speichern und macht weiter, sobald dort wieder Platz frei ist.</source>
        <translation>The database&apos;s disk is full: Quorvex cannot save anything and goes on as soon as there is room again.</translation>
    </message>
    <message>
        <source>Der Datentraeger ist voll: in %1 kann nichts geschrieben werden. Quorvex macht weiter, sobald dort wieder Platz frei ist.</source>
        <translation>The disk is full: nothing can be written in %1. Quorvex goes on as soon as there is room again.</translation>
    </message>
    <message>
        <source>Auf dem Datentraeger ist wieder Platz: Quorvex macht weiter.</source>
        <translation>There is room on the disk again: Quorvex goes on.</translation>
    </message>
    <message>
        <source>Pfad bzw. Datei-/Verzeichnisname %1 im Space %2 enthaelt ungueltige Zeichen.</source>
        <translation>The path or file or folder name %1 in the Space %2 contains invalid characters.</translation>
    </message>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>Die Datenbank von Quorvex antwortet nicht: Quorvex startet sie neu und macht weiter, sobald sie wieder laeuft.</source>
        <translation>The Quorvex database does not answer: Quorvex starts it again and goes on as soon as it runs.</translation>
    </message>
    <message>
        <source>Die Datenbank von Quorvex laeuft wieder: Quorvex macht weiter.</source>
        <translation>The Quorvex database runs again: Quorvex goes on.</translation>
    </message>
    <message>
        <source>The depot &lt;b&gt;%1&lt;/b&gt; of the space &lt;b&gt;%2&lt;/b&gt; refused the login. This device holds no depot key file of it to change: import the depot&apos;s key file in the settings (&quot;Server access&quot;, &quot;Import server access key&quot;), then change the login there.</source>
        <translation>The depot &lt;b&gt;%1&lt;/b&gt; of the space &lt;b&gt;%2&lt;/b&gt; refused the login. This device holds no depot key file of it to change: import the depot&apos;s key file in the settings (&quot;Server access&quot;, &quot;Import server access key&quot;), then change the login there.</translation>
    </message>
    <message>
        <source>The depot &lt;b&gt;%1&lt;/b&gt; of the space &lt;b&gt;%2&lt;/b&gt; refused the login. The depot is the space owner&apos;s%3, and so is its login: ask the owner for a new space access file, and import it in the settings (&quot;Advanced preferences&quot;, &quot;Import space access files&quot;). It brings the new login.</source>
        <translation>The depot &lt;b&gt;%1&lt;/b&gt; of the space &lt;b&gt;%2&lt;/b&gt; refused the login. The depot is the space owner&apos;s%3, and so is its login: ask the owner for a new space access file, and import it in the settings (&quot;Advanced preferences&quot;, &quot;Import space access files&quot;). It brings the new login.</translation>
    </message>
    <message>
        <source>Auf dem Datentraeger der Datenbank ist wieder Platz: Quorvex macht weiter.</source>
        <translation>There is room on the database&apos;s disk again: Quorvex goes on.</translation>
    </message>
    <message>
        <source>Auf dem Datentraeger ist wieder Platz: in %1 kann wieder geschrieben werden. Quorvex macht weiter.</source>
        <translation>There is room on the disk again: %1 can be written to again. Quorvex goes on.</translation>
    </message>
    <message>
        <source>Ein Proxy auf dem Weg zum Server verlangt eine eigene Anmeldung (HTTP-Status 407). Bitte tragen Sie den Proxy und seine Anmeldedaten in den Netzwerkeinstellungen ein.</source>
        <translation>A proxy on the way to the server asks for a login of its own (HTTP status 407). Please enter the proxy and its login in the network settings.</translation>
    </message>
</context>
<context>
    <name>CMainFormBase</name>
    <message numerus="yes">
        <source>%n new Invitation(s)</source>
        <translation>
            <numerusform>%n new invitation</numerusform>
            <numerusform>%n new invitations</numerusform>
        </translation>
    </message>
    <message>
        <source>&lt;B&gt; %1 MB &lt;/B&gt;</source>
        <translation>&lt;B&gt; %1 MB &lt;/B&gt;</translation>
    </message>
    <message>
        <source>Context Menue</source>
        <translation>Context menu</translation>
    </message>
    <message>
        <source>Context Menue History Search</source>
        <translation>Context menu of the history search</translation>
    </message>
    <message>
        <source>Open sidewindow</source>
        <translation>Open side panel</translation>
    </message>
    <message>
        <source>Spaces Ansicht</source>
        <translation>Spaces view</translation>
    </message>
    <message>
        <source>Mitglieder Ansicht</source>
        <translation>Members view</translation>
    </message>
    <message>
        <source>Packages to be sent</source>
        <translation>Packages to be sent</translation>
    </message>
    <message>
        <source>Packages to be received</source>
        <translation>Packages to be received</translation>
    </message>
    <message>
        <source>online</source>
        <translation>online</translation>
    </message>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>Choose Space File</source>
        <translation>Choose a Space file</translation>
    </message>
    <message>
        <source>Spacefiles (*.pss)</source>
        <translation>Space access files (*.pss)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Invalid PSS-File!</source>
        <translation>Invalid space access file</translation>
    </message>
    <message>
        <source>The pss file could not be read. Possible reasons: it is not</source>
        <translation>The space access file could not be read. Possible reasons: it was not</translation>
    </message>
    <message>
        <source>created for this user or too old!</source>
        <translation>created for this user, or it is too old.</translation>
    </message>
    <message>
        <source>k.a.</source>
        <translation>n/a</translation>
    </message>
    <message>
        <source>Keine neue Nachrichten</source>
        <translation>No new messages</translation>
    </message>
    <message>
        <source>Einladungen abrufen</source>
        <translation>Fetch invitations</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message numerus="yes">
        <source>%n neue Nachrichte(n)</source>
        <translation>
            <numerusform>%n new message</numerusform>
            <numerusform>%n new messages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Pakete im Upload</source>
        <translation>
            <numerusform>%n package uploading</numerusform>
            <numerusform>%n packages uploading</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Pakete im Download</source>
        <translation>
            <numerusform>%n package downloading</numerusform>
            <numerusform>%n packages downloading</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n gesperrte Dateien</source>
        <translation>
            <numerusform>%n locked file</numerusform>
            <numerusform>%n locked files</numerusform>
        </translation>
    </message>
    <message>
        <source>A local account has no registration server to send invitations through. Your other devices join a space from its space access file.</source>
        <translation>A local account has no registration server to send invitations through. Your other devices join a space from its space access file.</translation>
    </message>
    <message>
        <source>%1 is a backed-up copy, protected by a pass phrase. Import it first: settings window, &quot;Advanced preferences&quot;, &quot;Import space access files&quot;; then join from the imported file.</source>
        <translation>%1 is a backed-up copy, protected by a pass phrase. Import it first: settings window, &quot;Advanced preferences&quot;, &quot;Import space access files&quot;; then join from the imported file.</translation>
    </message>
</context>
<context>
    <name>CNetworkSettings</name>
    <message>
        <source>Automatic proxy: taken from the environment variables http_proxy (https_proxy for https addresses, falling back to http_proxy) and no_proxy, in lower case, for the address of the ping service; all_proxy, upper-case names and the desktop&apos;s proxy settings are not read, and only an HTTP proxy is used. A proxy password found there is stored encrypted.</source>
        <translation>Automatic proxy: taken from the environment variables http_proxy (https_proxy for https addresses, falling back to http_proxy) and no_proxy, in lower case, for the address of the ping service; all_proxy, upper-case names and the desktop&apos;s proxy settings are not read, and only an HTTP proxy is used. A proxy password found there is stored encrypted.</translation>
    </message>
</context>
<context>
    <name>CRightMap</name>
    <message>
        <source>andere Mitglieder sichtbar machen</source>
        <translation>make other members visible</translation>
    </message>
    <message>
        <source>Mitglieder einladen</source>
        <translation>Invite members</translation>
    </message>
    <message>
        <source>Mitglieder loeschen</source>
        <translation>Remove members</translation>
    </message>
    <message>
        <source>Rechte aendern</source>
        <translation>Change rights</translation>
    </message>
    <message>
        <source>Space umbenennen</source>
        <translation>Rename Space</translation>
    </message>
    <message>
        <source>Space entgueltig loeschen</source>
        <translation>Delete Space for good</translation>
    </message>
    <message>
        <source>Version publizieren</source>
        <translation>Publish version</translation>
    </message>
    <message>
        <source>Datei entgueltig loeschen</source>
        <translation>Delete file for good</translation>
    </message>
    <message>
        <source>Datei veraendern</source>
        <translation>Change file</translation>
    </message>
    <message>
        <source>Datei wiederherstellen</source>
        <translation>Recover file</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Read / Write</source>
        <translation>Read / Write</translation>
    </message>
    <message>
        <source>SuperUser</source>
        <translation>Superuser</translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation>Administrator</translation>
    </message>
</context>
<context>
    <name>CSendLogfilesDialogClass</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Quorvex Support</source>
        <translation>Quorvex support</translation>
    </message>
    <message>
        <source>Supportdaten:</source>
        <translation>Support details:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Registration Email:</source>
        <translation>Registration email:</translation>
    </message>
    <message>
        <source>OS:</source>
        <translation>Operating system:</translation>
    </message>
    <message>
        <source>Quorvex Version:</source>
        <translation>Quorvex version:</translation>
    </message>
    <message>
        <source>Log-File:</source>
        <translation>Log file:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Contact Data / Error Description</source>
        <translation>Contact details / description of the error</translation>
    </message>
    <message>
        <source>Name*:</source>
        <translation>Name*:</translation>
    </message>
    <message>
        <source>Email*:</source>
        <translation>Email*:</translation>
    </message>
    <message>
        <source>Tel.:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Fehlerbeschreibung*: </source>
        <translation>Description of the error*: </translation>
    </message>
    <message>
        <source> *Erforderlich</source>
        <translation> *Required</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Attachments</translation>
    </message>
    <message>
        <source>Attachment hinzufügen</source>
        <translation>Add attachment</translation>
    </message>
    <message>
        <source>New Column</source>
        <translation>New column</translation>
    </message>
    <message>
        <source>Filename:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Describe the problem: it goes to the support, with the log files when &quot;Log file&quot; is ticked.</source>
        <translation>Describe the problem: it goes to the support, with the log files when &quot;Log file&quot; is ticked.</translation>
    </message>
</context>
<context>
    <name>CSideWindowInvitationsList</name>
    <message>
        <source>Spacename</source>
        <translation>Space name</translation>
    </message>
    <message>
        <source>Invitor</source>
        <translation>Invited by</translation>
    </message>
</context>
<context>
    <name>CSideWindowSharedSpaceInfo</name>
    <message>
        <source>k.a.</source>
        <translation>n/a</translation>
    </message>
    <message>
        <source>&lt;B&gt; %1 MB &lt;/B&gt;</source>
        <translation>&lt;B&gt; %1 MB &lt;/B&gt;</translation>
    </message>
    <message>
        <source>Updates every 15 minutes</source>
        <translation>Updates every 15 minutes</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Used:</source>
        <translation>Used:</translation>
    </message>
    <message>
        <source>Traffic Limit:</source>
        <translation>Traffic limit:</translation>
    </message>
    <message>
        <source>Traffic:</source>
        <translation>Traffic:</translation>
    </message>
    <message>
        <source>Unlimited versioning</source>
        <translation>Unlimited versions</translation>
    </message>
    <message>
        <source>, Read only</source>
        <translation>, read-only</translation>
    </message>
    <message>
        <source>, Only MetaData</source>
        <translation>, metadata only</translation>
    </message>
    <message>
        <source>Disabled for maintenance</source>
        <translation>Switched off for maintenance</translation>
    </message>
    <message>
        <source>Disabled by owner</source>
        <translation>Switched off by the owner</translation>
    </message>
    <message>
        <source>Auf Server geloescht</source>
        <translation>Deleted on the server</translation>
    </message>
    <message>
        <source>Physical Disk Limit reached</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>Speicherlimit erreicht</source>
        <translation>Storage limit reached</translation>
    </message>
    <message>
        <source>Transferlimit erreicht</source>
        <translation>Traffic limit reached</translation>
    </message>
    <message>
        <source>Deaktiviert</source>
        <translation>Switched off</translation>
    </message>
    <message>
        <source>Space is Read-Only</source>
        <translation>The Space is read-only</translation>
    </message>
    <message>
        <source>Disabled by Provider</source>
        <translation>Switched off by the provider</translation>
    </message>
    <message>
        <source>Disabled to Restore QVPS</source>
        <translation>Switched off to restore the QVPS</translation>
    </message>
    <message>
        <source>Disabled to Restore</source>
        <translation>Switched off for restoring</translation>
    </message>
    <message>
        <source>Logindaten falsch</source>
        <translation>Wrong login details</translation>
    </message>
    <message>
        <source>Parser veraltet</source>
        <translation>Parser out of date</translation>
    </message>
    <message>
        <source>Filesys</source>
        <translation>File system</translation>
    </message>
    <message>
        <source>Fehler beim Initialisieren</source>
        <translation>Error while initializing</translation>
    </message>
    <message>
        <source>Fehler: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Beitritt</source>
        <translation>Joining</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Verbindung verloren</source>
        <translation>Connection lost</translation>
    </message>
    <message numerus="yes">
        <source>%n versions on server</source>
        <translation>
            <numerusform>%n version on the server</numerusform>
            <numerusform>%n versions on the server</numerusform>
        </translation>
    </message>
    <message>
        <source>Login refused</source>
        <translation>Login refused</translation>
    </message>
    <message>
        <source>%1 refused the login (user name or password).</source>
        <translation>%1 refused the login (user name or password).</translation>
    </message>
    <message>
        <source>Connection lost, next try at %1</source>
        <translation>Connection lost, next try at %1</translation>
    </message>
    <message>
        <source>Transfers wait</source>
        <translation>Transfers wait</translation>
    </message>
    <message>
        <source>Transfers wait, next try at %1</source>
        <translation>Transfers wait, next try at %1</translation>
    </message>
</context>
<context>
    <name>CSideWindowSpaceUser</name>
    <message>
        <source>Contexmenue</source>
        <translation>Context menu</translation>
    </message>
    <message>
        <source>Change Rights</source>
        <translation>Change rights</translation>
    </message>
    <message>
        <source>Mitglieder</source>
        <translation>Members</translation>
    </message>
</context>
<context>
    <name>CSpaceCreateNew</name>
    <message>
        <source>Achtung</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>%1
Waehlen Sie einen anderen Ordner</source>
        <translation>%1
Choose another folder.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem Sie den Space anlegen moechten.</source>
        <translation>Please choose the folder in which you want to create the Space.</translation>
    </message>
    <message>
        <source>%1
Bitte waehlen Sie einen anderen Namen</source>
        <translation>%1
Please choose another name.</translation>
    </message>
    <message>
        <source>SpaceName schon vergeben</source>
        <translation>Space name already taken</translation>
    </message>
    <message>
        <source>Ungueltiger Name fuer einen Space</source>
        <translation>Invalid name for a Space</translation>
    </message>
    <message>
        <source>Der von Ihnen gewaehlte Pfad fuer den Space liegt auf einem Netzwerkpfad. Bitte waehlen Sie einen Pfad der lokal auf diesem Rechner liegt!</source>
        <translation>The path you chose for the Space is on a network drive. Please choose a path on this computer.</translation>
    </message>
</context>
<context>
    <name>CSpaceCreator</name>
    <message>
        <source>Error creating space ...</source>
        <translation>Error while creating the Space.</translation>
    </message>
    <message>
        <source>Error invalid server access key file ...</source>
        <translation>Error: invalid server access key file.</translation>
    </message>
    <message>
        <source>Failed to create space.</source>
        <translation>The Space could not be created.</translation>
    </message>
    <message>
        <source>Spacecreation Canceled</source>
        <translation>Creating the Space was canceled</translation>
    </message>
    <message>
        <source>Encryption error: Failed to encrypt request for the QVPS server!</source>
        <translation>Encryption error: the request for the QVPS server could not be encrypted.</translation>
    </message>
    <message>
        <source>XML error: Failed to read XML reply from QVPS server!</source>
        <translation>XML error: the XML answer of the QVPS server could not be read.</translation>
    </message>
    <message>
        <source>Unkwown status returned: %1</source>
        <translation>Unknown status returned: %1</translation>
    </message>
    <message>
        <source>Out of memory while parsing XML request!</source>
        <translation>Out of memory while reading the XML request.</translation>
    </message>
    <message>
        <source>Out of memory during encryption/decryption!</source>
        <translation>Out of memory during encryption or decryption.</translation>
    </message>
    <message>
        <source>Decryption failed: AES key length incorrect!</source>
        <translation>Decryption failed: incorrect AES key length.</translation>
    </message>
    <message>
        <source>The password in your SAKP file does not match the server password!</source>
        <translation>The password in your SAKP file does not match the server&apos;s password.</translation>
    </message>
    <message>
        <source>Too few bytes written!</source>
        <translation>Too few bytes written.</translation>
    </message>
    <message>
        <source>Encrypted message too short!</source>
        <translation>The encrypted message is too short.</translation>
    </message>
    <message>
        <source>Decryption failed due to unknown version!</source>
        <translation>Decryption failed because of an unknown version.</translation>
    </message>
    <message>
        <source>Unkwown error occured: %1</source>
        <translation>An unknown error occurred: %1</translation>
    </message>
    <message>
        <source>Decryption error: Failed to decrypt request from the QVPS server!</source>
        <translation>Decryption error: the answer of the QVPS server could not be decrypted.</translation>
    </message>
    <message>
        <source>Error creating space.</source>
        <translation>Error while creating the Space.</translation>
    </message>
    <message>
        <source>Space already exists.</source>
        <translation>The Space already exists.</translation>
    </message>
    <message>
        <source>Repository traffic limit reached!</source>
        <translation>The depot&apos;s traffic limit has been reached.</translation>
    </message>
    <message>
        <source>Authentication failed!</source>
        <translation>Authentication failed.</translation>
    </message>
    <message>
        <source>Server is not compatible to Quorvex!</source>
        <translation>The server is not compatible with Quorvex.</translation>
    </message>
    <message>
        <source>Space create failed, could not create Path!</source>
        <translation>Creating the Space failed: the folder could not be created.</translation>
    </message>
    <message>
        <source>Error while creating Space!</source>
        <translation>Error while creating the Space.</translation>
    </message>
    <message>
        <source>Error timed out.</source>
        <translation>Error: the server did not answer in time.</translation>
    </message>
</context>
<context>
    <name>CSpaceDeleter</name>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>The folder in the filesystem is still used as an Quorvex Space by one ore more different Quorvex installations.Delete the folder anyway ?</source>
        <translation>The folder in the file system is still used as a Quorvex Space by one or more other Quorvex installations. Delete the folder anyway?</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>The folder in the filesystem is still used as an Quorvex Space by one ore more different Quorvex installations.</source>
        <translation>The folder in the file system is still used as a Quorvex Space by one or more other Quorvex installations.</translation>
    </message>
</context>
<context>
    <name>CSpaceDepotChoice</name>
    <message>
        <source>Keep all versions on server (default)</source>
        <translation>Keep all versions on the server (default)</translation>
    </message>
    <message>
        <source>Keep only 1 version on server (current)</source>
        <translation>Keep only one version on the server (the current one)</translation>
    </message>
    <message numerus="yes">
        <source>Keep %1 versions on server (maximum)</source>
        <translation>
            <numerusform>Keep %1 version on the server (maximum)</numerusform>
            <numerusform>Keep %1 versions on the server (maximum)</numerusform>
        </translation>
    </message>
    <message>
        <source> - Default</source>
        <translation> – default</translation>
    </message>
    <message>
        <source>Create new WebDav Access ...</source>
        <translation>Create a new WebDAV access …</translation>
    </message>
    <message>
        <source>Create new QVPS Access ...</source>
        <translation>Create a new QVPS access …</translation>
    </message>
</context>
<context>
    <name>CSpaceExistingChoose</name>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis welches Sie von Quorvex ueberwachen lassen moechten.</source>
        <translation>Please choose the folder you want Quorvex to watch.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Invalid path</translation>
    </message>
    <message>
        <source>%1
Bitte waehlen Sie einen anderen Pfad!</source>
        <translation>%1
Please choose another path.</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>The type of the path could not be recognized.
Please choose a folder on a supported volume.</translation>
    </message>
    <message>
        <source>Volume is not writable</source>
        <translation>Volume is not writable</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>The volume is not writable.
Please choose another volume.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Unsupported volume.
Please choose a folder on a supported volume.</translation>
    </message>
</context>
<context>
    <name>CSpaceNameValidator</name>
    <message>
        <source>Empty Space name.</source>
        <translation>The Space name is empty.</translation>
    </message>
    <message>
        <source>Space name too long.</source>
        <translation>The Space name is too long.</translation>
    </message>
    <message>
        <source>Path too long.</source>
        <translation>Path too long.</translation>
    </message>
    <message>
        <source>Invalid space name.</source>
        <translation>Invalid Space name.</translation>
    </message>
    <message>
        <source>Reserved device name.</source>
        <translation>Reserved device name.</translation>
    </message>
    <message>
        <source>Directory already exists</source>
        <translation>The folder already exists</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner wird bereits von Ihnen ueberwacht!</source>
        <translation>You are already watching the selected folder.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Pfad befindet sich in einem ueberwachten Ordner!</source>
        <translation>The selected path lies inside a watched folder.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner darf keine Spaces enthalten.</source>
        <translation>The selected folder must not contain any Spaces.</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>The type of the path could not be recognized.
Please choose a folder on a supported volume.</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>The volume is not writable.
Please choose another volume.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume.</source>
        <translation>Unsupported volume.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner ist momentan als Standardpfad fuer Quorvex-Spaces reserviert!</source>
        <translation>The selected folder is currently reserved as the default path for Quorvex Spaces.</translation>
    </message>
</context>
<context>
    <name>CSpaceSummaryBase</name>
    <message>
        <source>&lt;b&gt;Verbinde mit Server&lt;/b&gt;</source>
        <translation>&lt;b&gt;Connecting to the server&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Step: 3/3     Space: %1</source>
        <translation>Step 3 of 3     Space: %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;Space erfolgreich auf Server angelegt&lt;/b&gt;</source>
        <translation>&lt;b&gt;Space created on the server&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Es ist ein Fehler aufgetreten:&lt;/b&gt; </source>
        <translation>&lt;b&gt;An error occurred:&lt;/b&gt; </translation>
    </message>
</context>
<context>
    <name>CStartUp</name>
    <message>
        <source>	Pruefe Startup Settings...
</source>
        <translation>	Checking the start-up settings …
</translation>
    </message>
    <message>
        <source>StartUpSettings</source>
        <translation>Start-up settings</translation>
    </message>
    <message>
        <source>No startup settings found.</source>
        <translation>No start-up settings were found.</translation>
    </message>
    <message>
        <source>	Pruefe Registrierungsdaten...
</source>
        <translation>	Checking the registration …
</translation>
    </message>
    <message>
        <source>	Pruefe Dateisystemueberwachung...
</source>
        <translation>	Checking the file system watcher …
</translation>
    </message>
    <message>
        <source>Quorvex wird beendet!</source>
        <translation>Quorvex will quit.</translation>
    </message>
    <message>
        <source>Daemon konnte nicht gestartet werden! Quorvex wird daher beendet!</source>
        <translation>The background service could not be started, so Quorvex will quit.</translation>
    </message>
    <message>
        <source>	Pruefe Datenbank Version...
</source>
        <translation>	Checking the database version …
</translation>
    </message>
    <message>
        <source>	Pruefe auf Datenbankwiederherstellung...
</source>
        <translation>	Checking whether the database needs recovery …
</translation>
    </message>
    <message>
        <source>Wiederherstellen der Datenbank fehlgeschlagen!</source>
        <translation>Recovering the database failed</translation>
    </message>
    <message>
        <source>Das Wiederherstellen der Datenbank nach vorherigem Fehler ist fehlgeschlagen. Bitte wenden Sie sich an den Support!</source>
        <translation>Recovering the database after an earlier error failed. Please contact support.</translation>
    </message>
    <message>
        <source>	Pruefe Updates...
</source>
        <translation>	Checking for updates …
</translation>
    </message>
    <message>
        <source>	Starte Datenbank...
</source>
        <translation>	Starting the database …
</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Quorvex Datenbank konnte nicht gestartet werden.</source>
        <translation>The Quorvex database could not be started.</translation>
    </message>
    <message>
        <source>	Pruefe Client und Server Version...
</source>
        <translation>	Checking the client and server versions …
</translation>
    </message>
    <message>
        <source>Quorvex Datenbank Client- (%1) und Server-Komponente (%2) stimmen nicht ueberein.</source>
        <translation>The Quorvex database&apos;s client (%1) and server (%2) components do not match.</translation>
    </message>
    <message>
        <source>	Konsistenzcheck...
</source>
        <translation>	Checking consistency …
</translation>
    </message>
    <message>
        <source>	Pruefe Server-Zugangs-Dateien...
</source>
        <translation>	Checking the server access files …
</translation>
    </message>
    <message>
        <source>	Pruefe WebDAV Parameter...
</source>
        <translation>	Checking the WebDAV settings …
</translation>
    </message>
    <message>
        <source>	Initialisiere Daten...
</source>
        <translation>	Preparing data …
</translation>
    </message>
    <message>
        <source>	Pruefe Spaces...
</source>
        <translation>	Checking Spaces …
</translation>
    </message>
    <message>
        <source>	Initialisiere Anwendung...
</source>
        <translation>	Starting the application …
</translation>
    </message>
    <message>
        <source>	Fertig...
</source>
        <translation>	Done.
</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte starten Sie QV fuer ein erneutes Update noch einmal oder wenden Sie sich an den Support!</source>
        <translation>An error occurred while updating Quorvex. Please start Quorvex again to repeat the update, or contact support.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Sie haben mehrer identische Depotfiles fuer Ihre WebDAV-Zugaenge. Bitte loeschen Sie die doppelten SAKH-Files und starten Sie das Update erneut!</source>
        <translation>An error occurred while updating Quorvex: you have several identical depot files for your WebDAV accesses. Please delete the duplicate SAKH files and start the update again.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Die Datenbank konnte nicht gestartet werden. Bitte starten Sie QV noch einmal!</source>
        <translation>An error occurred while updating Quorvex: the database could not be started. Please start Quorvex again.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Ihre Version ist zu alt. Bitte machen Sie erst ein Update auf die Version 2.1.xxx!</source>
        <translation>An error occurred while updating Quorvex: your version is too old. Please first update to version 2.1.xxx.</translation>
    </message>
    <message>
        <source>Ihre Datenbank ist beschädigt. Bitte wenden Sie sich an den Support!</source>
        <translation>Your database is damaged. Please contact support.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte wenden Sie sich an den Support!</source>
        <translation>An error occurred while updating Quorvex. Please contact support.</translation>
    </message>
    <message>
        <source>Update fehlgeschlagen!</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>VersionExpired</source>
        <translation>Version expired</translation>
    </message>
    <message>
        <source>Ihre aktuell verwendete Quorvex Version erfordert ein Update.
Bitte klicken Sie OK, damit ein Browser-Fenster fuer den Download einer neuen Quorvex-Version geoeffnet wird!</source>
        <translation>The version of Quorvex you are using needs an update.
Please click OK to open a browser window for downloading a new version of Quorvex.</translation>
    </message>
    <message>
        <source>Quorvex Datenbank konnte nicht gestartet werden: der Datentraeger ihres Ordners %1 ist voll. Bitte schaffen Sie dort Platz und starten Sie Quorvex erneut.</source>
        <translation>The Quorvex database could not be started: the disk of its folder %1 is full. Please make room there and start Quorvex again.</translation>
    </message>
    <message>
        <source>Quorvex konnte die Spaces nicht aus der Datenbank lesen. Es wurde nichts veraendert. Bitte pruefen Sie, ob auf dem Datentraeger ihres Ordners %1 Platz ist, und starten Sie Quorvex erneut.</source>
        <translation>Quorvex could not read the spaces from the database. Nothing was changed. Please check that there is free space on the drive of your folder %1, and start Quorvex again.</translation>
    </message>
    <message>
        <source>Der Ordner %1 der Dateisystemueberwachung wurde nicht von Quorvex fuer Ihren Benutzer allein angelegt oder ist anderen zugaenglich und wird daher nicht verwendet (%2). Bitte entfernen Sie den Ordner und starten Sie Quorvex erneut.</source>
        <translation>The folder %1 of the file system watcher was not made by Quorvex for your user alone, or others can reach it, so it is not used (%2). Please remove the folder and start Quorvex again.</translation>
    </message>
    <message>
        <source>Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde beiseitegelegt: %1</source>
        <translation>The Quorvex database&apos;s option file was not the program&apos;s own and was set aside: %1</translation>
    </message>
    <message>
        <source>Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde entfernt; Quorvex hat sie neu geschrieben: %1</source>
        <translation>The Quorvex database&apos;s option file was not the program&apos;s own and was removed; Quorvex wrote it anew: %1</translation>
    </message>
</context>
<context>
    <name>CThreadedReceiver</name>
    <message>
        <source>Repository not found.</source>
        <translation>Depot not found.</translation>
    </message>
    <message>
        <source>Contract number incorrect.</source>
        <translation>Incorrect contract number.</translation>
    </message>
    <message>
        <source>Password incorrect.</source>
        <translation>Incorrect password.</translation>
    </message>
    <message>
        <source>No active Host-Server found. Please contact the provider.</source>
        <translation>No active host server found. Please contact the provider.</translation>
    </message>
    <message>
        <source>Device not found.</source>
        <translation>Device not found.</translation>
    </message>
    <message>
        <source>Please update your Quorvex Client version.</source>
        <translation>Please update Quorvex.</translation>
    </message>
    <message>
        <source>You are not allowed to create a space in this account. Please contact the owner.</source>
        <translation>You may not create a Space in this account. Please contact its owner.</translation>
    </message>
    <message>
        <source>Service not currently not available.</source>
        <translation>The service is currently not available.</translation>
    </message>
    <message>
        <source>Failed to create a Space due to an unexpected error.</source>
        <translation>The Space could not be created because of an unexpected error.</translation>
    </message>
</context>
<context>
    <name>CToolTipWidget</name>
    <message>
        <source>%1%2%3</source>
        <translation>%1%2%3</translation>
    </message>
</context>
<context>
    <name>CTransferBarDelegate</name>
    <message>
        <source>in Vorbereitung</source>
        <translation>being prepared</translation>
    </message>
    <message>
        <source>Starte</source>
        <translation>Starting</translation>
    </message>
    <message>
        <source>No Progress available for this Host.</source>
        <translation>No progress is available for this server.</translation>
    </message>
</context>
<context>
    <name>CTransferManager</name>
    <message>
        <source>Meta-Daten</source>
        <translation>Metadata</translation>
    </message>
    <message>
        <source>Fatal Upload-Error.</source>
        <translation>upload failed for good.</translation>
    </message>
    <message>
        <source>File not found on Server.</source>
        <translation>not found on the server.</translation>
    </message>
    <message>
        <source>arrived sound after all.</source>
        <translation>arrived undamaged after all.</translation>
    </message>
</context>
<context>
    <name>CTransferProgressModel</name>
    <message>
        <source>%L1 KB</source>
        <translation>%L1 KB</translation>
    </message>
    <message>
        <source>%L1 MB</source>
        <translation>%L1 MB</translation>
    </message>
    <message>
        <source>%L1 GB</source>
        <translation>%L1 GB</translation>
    </message>
    <message>
        <source>Space ist offline</source>
        <translation>The Space is offline</translation>
    </message>
    <message>
        <source>Quorvex ist offline</source>
        <translation>Quorvex is offline</translation>
    </message>
    <message>
        <source>File-Name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Space-Name</source>
        <translation>Space name</translation>
    </message>
</context>
<context>
    <name>CTransferUrl2</name>
    <message>
        <source>upload.php</source>
        <translation>upload.php</translation>
    </message>
</context>
<context>
    <name>CTreeItemUser</name>
    <message>
        <source>active (self)</source>
        <translation>active (you)</translation>
    </message>
    <message>
        <source>active</source>
        <translation>active</translation>
    </message>
    <message>
        <source>not registered</source>
        <translation>not registered</translation>
    </message>
    <message>
        <source>invited</source>
        <translation>invited</translation>
    </message>
    <message>
        <source>kicked</source>
        <translation>removed</translation>
    </message>
</context>
<context>
    <name>CTreeItemUserBase</name>
    <message>
        <source>Member</source>
        <translation>Member</translation>
    </message>
</context>
<context>
    <name>CTreeItemUserRights</name>
    <message>
        <source>UserDefined</source>
        <translation>User-defined</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Not set</translation>
    </message>
</context>
<context>
    <name>CUpdateDialogClass</name>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Eine neue Quorvex Version ist verfügbar.</source>
        <translation>A new version of Quorvex is available.</translation>
    </message>
    <message>
        <source>TR...Text Update</source>
        <translation>A new version of Quorvex is ready. Install it now to get the latest improvements and fixes.</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <translation>Don&apos;t show again</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
</context>
<context>
    <name>CWiz</name>
    <message>
        <source>Page %1 of %2</source>
        <translation>Page %1 of %2</translation>
    </message>
</context>
<context>
    <name>CWizardMaster</name>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>Quorvex Wizard</source>
        <translation>Quorvex assistant</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>56%</source>
        <translation>56%</translation>
    </message>
    <message>
        <source>requesting Server</source>
        <translation>Asking the server</translation>
    </message>
    <message>
        <source>Page 1/3</source>
        <translation>Page 1 of 3</translation>
    </message>
    <message>
        <source>Make default</source>
        <translation>Make default</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>Space wählen</source>
        <translation>Choose a Space</translation>
    </message>
    <message>
        <source>Bitte wählen Sie den SharedSpace aus in den Sie Mitglieder einladen möchten.</source>
        <translation>Please choose the Space into which you want to invite members.</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>DialogChooseKickSpace</name>
    <message>
        <source>Mitglied entfernen</source>
        <translation>Remove member</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>DialogDelete</name>
    <message>
        <source>Delete Space</source>
        <translation>Delete Space</translation>
    </message>
    <message>
        <source>Soll der Space wirklich geloescht werden?</source>
        <translation>Do you really want to delete the Space?</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Space Löschen</source>
        <translation>Delete Space</translation>
    </message>
    <message>
        <source>Der Ordnerüberwachung Löschen</source>
        <translation>Delete the folder on this computer too</translation>
    </message>
    <message>
        <source>Den Space aus dem Archiv löschen</source>
        <translation>Delete the Space from the archive</translation>
    </message>
    <message>
        <source>Den Space auf dem Server löschen</source>
        <translation>Delete the Space on the server</translation>
    </message>
</context>
<context>
    <name>DialogEditProxySettings</name>
    <message>
        <source>Edit Proxy Settings</source>
        <translation>Edit proxy settings</translation>
    </message>
    <message>
        <source>No Proxy</source>
        <translation>No Proxy</translation>
    </message>
    <message>
        <source>Automatic Proxy</source>
        <translation>Automatic Proxy</translation>
    </message>
    <message>
        <source>Manual Proxy configuration</source>
        <translation>Manual proxy configuration</translation>
    </message>
    <message>
        <source>Http-Proxy:</source>
        <translation>HTTP proxy:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>Automatic Proxy configuration URl</source>
        <translation>Address for automatic proxy configuration</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>testing proxy settings ...</source>
        <translation>Testing the proxy settings …</translation>
    </message>
</context>
<context>
    <name>DialogEditQVPSDepot</name>
    <message>
        <source>Edit Space Depot</source>
        <translation>Edit Space depot</translation>
    </message>
    <message>
        <source>Edit QVPS Access</source>
        <translation>Edit QVPS access</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Benutzerprofil / Spaceprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>A QVPS access holds the details with which Quorvex reaches your own Quorvex server (QVPS) to store Spaces on it: the server&apos;s address and the password set on the server.</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Access</translation>
    </message>
    <message>
        <source>Acces Name:</source>
        <translation>Access name:</translation>
    </message>
    <message>
        <source>QVPS Passwort:</source>
        <translation>QVPS password:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>QVPS URL:*</source>
        <translation>QVPS URL:*</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>...........................................</source>
        <translation>...........................................</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Make default</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>DialogEditSpaceProfile</name>
    <message>
        <source>Edit My Profile</source>
        <translation>Edit my profile</translation>
    </message>
    <message>
        <source>Edit your default Space Profile</source>
        <translation>Edit your default Space profile</translation>
    </message>
    <message>
        <source>Space Profile</source>
        <translation>Space profile</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>in Space:</source>
        <translation>in Space:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>First name:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Surname:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobile:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Miscellaneous:</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Make default</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>DialogEditWebDavDepot</name>
    <message>
        <source>Edit Space Depot</source>
        <translation>Edit Space depot</translation>
    </message>
    <message>
        <source>Edit WebDAV Access</source>
        <translation>Edit WebDAV access</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Benutzerprofil / Spaceprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>A WebDAV access lets Quorvex store your Spaces, encrypted, on a WebDAV server, for example the online storage of your internet provider. Enter the details your provider gives you: the WebDAV address (URL), your user name and your password.</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Access</translation>
    </message>
    <message>
        <source>Acces Name:</source>
        <translation>Access name:</translation>
    </message>
    <message>
        <source>WebDAV Username:</source>
        <translation>WebDAV user name:</translation>
    </message>
    <message>
        <source>WebDAV Passwort:</source>
        <translation>WebDAV password:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>WebDAV URL:*</source>
        <translation>WebDAV URL:*</translation>
    </message>
    <message>
        <source>Advanced Options</source>
        <translation>Advanced options</translation>
    </message>
    <message>
        <source>Startverzeichnis:</source>
        <translation>Start folder:</translation>
    </message>
    <message>
        <source>Authentification:</source>
        <translation>Authentication:</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>Object Depth:</source>
        <translation>Objects per folder:</translation>
    </message>
    <message>
        <source>default (2000)</source>
        <translation>default (2000)</translation>
    </message>
    <message>
        <source>999</source>
        <translation>999</translation>
    </message>
    <message>
        <source>500</source>
        <translation>500</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>...........................................</source>
        <translation>...........................................</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Make default</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>DialogNoShow</name>
    <message>
        <source>Delete Space</source>
        <translation>Delete Space</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Do not show again</source>
        <translation>Do not show again</translation>
    </message>
</context>
<context>
    <name>DialogPassPhrase</name>
    <message>
        <source>Pass phrase</source>
        <translation>Pass phrase</translation>
    </message>
    <message>
        <source>Pass phrase:</source>
        <translation>Pass phrase:</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>Repeat:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DialogRename</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
</context>
<context>
    <name>DialogSpacePathChange</name>
    <message>
        <source>Undelete</source>
        <translation>Recover</translation>
    </message>
    <message>
        <source>Change Space Path</source>
        <translation>Change Space path</translation>
    </message>
    <message>
        <source>Text about the two check Boxes</source>
        <translation>Choose how the new path is set up:</translation>
    </message>
    <message>
        <source>Create Space Folder</source>
        <translation>Create Space folder</translation>
    </message>
    <message>
        <source>Copy Spaces in Folder</source>
        <translation>Copy Spaces into the folder</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Change</translation>
    </message>
</context>
<context>
    <name>Form</name>
    <message>
        <source>Locked Files</source>
        <translation>Locked files</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>FormMainSideWindow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>FormMemberWizardSideWindow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>FrameRecover</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Recovery, Rejoin or Invitation Infotext</source>
        <translation>Choose how much of the Space to download and where to keep it, then accept to join the Space.</translation>
    </message>
    <message>
        <source>(.../...)</source>
        <translation>(.../...)</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>Space Name:</source>
        <translation>Space name:</translation>
    </message>
    <message>
        <source>Space Size:</source>
        <translation>Space size:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>Space Path:</source>
        <translation>Space path:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>Download Metadata Only</source>
        <translation>Download metadata only</translation>
    </message>
    <message>
        <source>Download Current Version Only</source>
        <translation>Download current versions only</translation>
    </message>
    <message>
        <source>Backup space folder</source>
        <translation>Back up the Space folder</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
</context>
<context>
    <name>MemberInviteWizard</name>
    <message>
        <source>TR..Mitglieder einladen</source>
        <translation>Invite members into a Space</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Mitglieder einladen</source>
        <translation>Invite members</translation>
    </message>
    <message>
        <source>You may not invite members into the space %1.</source>
        <translation>You may not invite members into the Space %1.</translation>
    </message>
</context>
<context>
    <name>MemberInviteWizardPage</name>
    <message>
        <source>User to invite</source>
        <translation>Users to invite</translation>
    </message>
    <message>
        <source>%1 &gt;&gt;</source>
        <translation>%1 &gt;&gt;</translation>
    </message>
    <message>
        <source>Userlist</source>
        <translation>User list</translation>
    </message>
    <message>
        <source>Bitte treten sie meinem Space bei.</source>
        <translation>Please join my Space.</translation>
    </message>
    <message>
        <source>Rechte</source>
        <translation>Rights</translation>
    </message>
    <message>
        <source>%1 &lt;&lt;</source>
        <translation>%1 &lt;&lt;</translation>
    </message>
    <message>
        <source>EMail check</source>
        <translation>Email check</translation>
    </message>
    <message>
        <source>EMail is invalid.</source>
        <translation>The email address is invalid.</translation>
    </message>
    <message>
        <source>The EMail &lt;b&gt; %1 &lt;/b&gt; is not valid!</source>
        <translation>The email address &lt;b&gt; %1 &lt;/b&gt; is not valid.</translation>
    </message>
    <message>
        <source>Own rights not editable</source>
        <translation>Your own rights cannot be changed</translation>
    </message>
    <message>
        <source>Die Rechte des Admins koennnen nicht veraendert werden</source>
        <translation>The administrator&apos;s rights cannot be changed</translation>
    </message>
    <message>
        <source>Mitglied bereits mit diesem Recht in diesem Space</source>
        <translation>The member already has this right in this Space</translation>
    </message>
    <message>
        <source>Click to change rights</source>
        <translation>Click to change rights</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Space: %1</source>
        <translation>Space: %1</translation>
    </message>
    <message>
        <source>From User: %1
Space: %2

Message: Please join my Space.</source>
        <translation>From user: %1
Space: %2

Message: Please join my Space.</translation>
    </message>
</context>
<context>
    <name>MemberInviteWizardPageUI</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Userlist</source>
        <translation>User list</translation>
    </message>
    <message>
        <source>Note: Email is unencrypted! Please do not send sensitive information.</source>
        <translation>Note: email is not encrypted. Please do not send sensitive information.</translation>
    </message>
    <message>
        <source>Space mit Passwort schützen (optional) </source>
        <translation>Protect the Space with a password (optional) </translation>
    </message>
    <message>
        <source>Passwort anzeigen</source>
        <translation>Show password</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>heute </source>
        <translation>today </translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Creator</source>
        <translation>Creator</translation>
    </message>
    <message>
        <source>Status: Space wird initialisiert</source>
        <translation>Status: preparing the Space</translation>
    </message>
    <message>
        <source>Status: Joining ...</source>
        <translation>Status: joining …</translation>
    </message>
    <message>
        <source>Status: Deleting ...</source>
        <translation>Status: deleting …</translation>
    </message>
    <message>
        <source>Status: Recovering ...</source>
        <translation>Status: recovering …</translation>
    </message>
    <message>
        <source>Status: Syncing ...</source>
        <translation>Status: synchronizing …</translation>
    </message>
    <message>
        <source>Status: Scanning ...</source>
        <translation>Status: scanning …</translation>
    </message>
    <message>
        <source>Status: Archiving ...</source>
        <translation>Status: archiving …</translation>
    </message>
    <message>
        <source>Status: Ok</source>
        <translation>Status: OK</translation>
    </message>
    <message>
        <source>Status: Geloescht</source>
        <translation>Status: deleted</translation>
    </message>
    <message>
        <source>Logindaten falsch</source>
        <translation>Wrong login details</translation>
    </message>
    <message>
        <source>Status: Parser Fehler</source>
        <translation>Status: parser error</translation>
    </message>
    <message>
        <source>Status: Fehler im Dateisystem</source>
        <translation>Status: file system error</translation>
    </message>
    <message>
        <source>Status: Disabled for Maintenance</source>
        <translation>Status: switched off for maintenance</translation>
    </message>
    <message>
        <source>Status: Disabled by Owner</source>
        <translation>Status: switched off by the owner</translation>
    </message>
    <message>
        <source>Status: Auf Server geloescht</source>
        <translation>Status: deleted on the server</translation>
    </message>
    <message>
        <source>Status: Physical Disk Limit reached</source>
        <translation>Status: the disk is full</translation>
    </message>
    <message>
        <source>Status: Depot limit reached</source>
        <translation>Status: depot limit reached</translation>
    </message>
    <message>
        <source>Status: Limit erreicht</source>
        <translation>Status: limit reached</translation>
    </message>
    <message>
        <source>Status: Disabled by Provider</source>
        <translation>Status: switched off by the provider</translation>
    </message>
    <message>
        <source>Status: Space is Read-Only</source>
        <translation>Status: the Space is read-only</translation>
    </message>
    <message>
        <source>Status: Disabled to Restore</source>
        <translation>Status: switched off for restoring</translation>
    </message>
    <message>
        <source>Status: Beitritt</source>
        <translation>Status: joining</translation>
    </message>
    <message>
        <source>Status: Synchronisation deaktiviert</source>
        <translation>Status: synchronization switched off</translation>
    </message>
    <message>
        <source>Wird geloescht</source>
        <translation>Being deleted</translation>
    </message>
    <message>
        <source>Papierkorb (%1)</source>
        <translation>Trash (%1)</translation>
    </message>
    <message>
        <source>File ID</source>
        <translation>File ID</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Parent</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source> (%1*)</source>
        <translation> (%1*)</translation>
    </message>
    <message>
        <source>Comment (%1)</source>
        <translation>Comment (%1)</translation>
    </message>
    <message>
        <source>Public URL: (%1)</source>
        <translation>Public link (%1)</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Betreiber zwecks Wartung deaktiviert!</source>
        <translation>The Space was switched off by the host operator for maintenance.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Betreiber nach der Wartung wieder aktiviert!</source>
        <translation>The Space was switched on again by the host operator after maintenance.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Space-Besitzer deaktiviert!</source>
        <translation>The Space was switched off by its owner.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Space-Besitzer wieder aktiviert!</source>
        <translation>The Space was switched on again by its owner.</translation>
    </message>
    <message>
        <source>Der Space wurde geloscht!</source>
        <translation>The Space was deleted.</translation>
    </message>
    <message>
        <source>Der Space wurde wieder hergestellt!</source>
        <translation>The Space was restored.</translation>
    </message>
    <message>
        <source>Das Speicherlimit Ihres Depots wurde erreicht!</source>
        <translation>The storage limit of your depot has been reached.</translation>
    </message>
    <message>
        <source>Das Speicherlimit Ihres Depots ist ok!</source>
        <translation>The storage limit of your depot is no longer reached.</translation>
    </message>
    <message>
        <source>Das Transferlimit Ihres Depots fuer diesen Monat wurde erreicht!</source>
        <translation>The traffic limit of your depot for this month has been reached.</translation>
    </message>
    <message>
        <source>Das Transferlimit Ihres Depots ist ok!</source>
        <translation>The traffic limit of your depot is no longer reached.</translation>
    </message>
    <message>
        <source>Der Space wurde deaktiviert!</source>
        <translation>The Space was switched off.</translation>
    </message>
    <message>
        <source>Der Space wurde wieder aktiviert!</source>
        <translation>The Space was switched on again.</translation>
    </message>
    <message>
        <source>Der Space wurde auf Read-Only gesetzt. Keine Uploads mehr moeglich!</source>
        <translation>The Space was made read-only. Uploads are no longer possible.</translation>
    </message>
    <message>
        <source>Uploads zum Space sind wieder moeglich!</source>
        <translation>Uploads to the Space are possible again.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Admin deaktiviert!</source>
        <translation>The Space was switched off by the host administrator.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Admin wieder aktiviert!</source>
        <translation>The Space was switched on again by the host administrator.</translation>
    </message>
    <message>
        <source>Der Space wurde zwecks Restore eines Backups verruebergehend deaktiviert!</source>
        <translation>The Space was switched off for a while to restore a backup.</translation>
    </message>
    <message>
        <source>Der Space wurde geloescht!</source>
        <translation>The Space was deleted.</translation>
    </message>
    <message>
        <source>Logindaten sind falsch!</source>
        <translation>The login details are wrong.</translation>
    </message>
    <message>
        <source>Logindaten werden wieder akzeptiert!</source>
        <translation>The login details are accepted again.</translation>
    </message>
    <message>
        <source>Ueberpruefung des Benutzernames: </source>
        <translation>Checking the user name: </translation>
    </message>
    <message>
        <source>Member</source>
        <translation>Member</translation>
    </message>
    <message>
        <source>active (self)</source>
        <translation>active (you)</translation>
    </message>
    <message>
        <source>active</source>
        <translation>active</translation>
    </message>
    <message>
        <source>not registered</source>
        <translation>not registered</translation>
    </message>
    <message>
        <source>invited</source>
        <translation>invited</translation>
    </message>
    <message>
        <source>kicked</source>
        <translation>removed</translation>
    </message>
    <message>
        <source>UserDefined</source>
        <translation>User-defined</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>heute %1</source>
        <translation>today %1</translation>
    </message>
    <message>
        <source>Status: Verbindung verloren</source>
        <translation>Status: Connection lost</translation>
    </message>
    <message>
        <source>Status: %1 refused the login (user name or password)</source>
        <translation>Status: %1 refused the login (user name or password)</translation>
    </message>
    <message>
        <source>Status: transfers wait</source>
        <translation>Status: transfers wait</translation>
    </message>
    <message>
        <source>Status: connection lost, next try at %1</source>
        <translation>Status: connection lost, next try at %1</translation>
    </message>
    <message>
        <source>Status: transfers wait, next try at %1</source>
        <translation>Status: transfers wait, next try at %1</translation>
    </message>
    <message>
        <source>transfers wait</source>
        <translation>transfers wait</translation>
    </message>
    <message>
        <source>transfers wait, next try at %1</source>
        <translation>transfers wait, next try at %1</translation>
    </message>
</context>
<context>
    <name>QVWizardBase</name>
    <message>
        <source>Fertig</source>
        <translation>Finish</translation>
    </message>
</context>
<context>
    <name>RegWizard</name>
    <message>
        <source>Quorvex Registrierungs Wizard</source>
        <translation>Quorvex registration assistant</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurueck</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Next &gt;</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RegWizardActivationPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Ihnen wurde eine Aktivierungsemail geschickt</source>
        <translation>An activation email has been sent to you</translation>
    </message>
    <message>
        <source>Die Aktivierung wurde durchgefuehrt. Bitte druecken Sie &quot;Weiter &gt;&gt;&quot; um die Registrierung ab zu schliessen.</source>
        <translation>The activation is done. Please press &quot;Next &gt;&quot; to finish the registration.</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Sollte die EMail bei Ihnen nicht angekommen sein druecken Sie bitte auf den &apos;EMail erneut senden&apos; Button.</source>
        <translation>If the email has not reached you, please press the button below to have it sent again.</translation>
    </message>
    <message>
        <source>QPushButton { border: none; background: none; color: blue; text-align: left; }
QPushButton:pressed { border: none; background: none; color: blue; }</source>
        <translation>QPushButton { border: none; background: none; color: blue; text-align: left; }
QPushButton:pressed { border: none; background: none; color: blue; }</translation>
    </message>
    <message>
        <source>Activation-Link erneut an Ihre registrierte EMail-Adresse senden</source>
        <translation>Send the activation link to your registered email address again</translation>
    </message>
    <message>
        <source>Ihre Aktivierung wurde an &lt;b&gt; %1 &lt;/b&gt; geschickt. </source>
        <translation>Your activation was sent to &lt;b&gt; %1 &lt;/b&gt;. </translation>
    </message>
    <message>
        <source>Activation-Link erneut senden an: %1</source>
        <translation>Send the activation link again to: %1</translation>
    </message>
    <message>
        <source>Sie muessen Quorvex aktivieren um Ihre Indentitaet zu gewaehrleisten. Dies geschieht in dem Sie auf den Bestaetigungs-Link klicken welchen Sie per Email erhalten haben. Klicken Sie anschliessend auf &apos;Weiter&apos;.</source>
        <translation>You have to activate Quorvex to confirm your identity. To do so, click the confirmation link in the email you received, then click &apos;Next&apos;.</translation>
    </message>
    <message>
        <source>Aktvierung noch nicht erfolgt</source>
        <translation>Not activated yet</translation>
    </message>
    <message>
        <source>Ihre Aktvierung ist noch nicht erfolgt. Bitte klicken Sie auf den Bestaetigungslink in der zugesandten Email.</source>
        <translation>You have not been activated yet. Please click the confirmation link in the email you were sent.</translation>
    </message>
    <message>
        <source>Die Aktivierung wurde durchgefuehrt. Bitte druecken Sie </source>
        <translation>The activation is done. Please press </translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Next &gt;</translation>
    </message>
    <message>
        <source> um die Registrierung ab zu schliessen.</source>
        <translation> to finish the registration.</translation>
    </message>
    <message>
        <source>Die Aktivierung wurde noch nicht durchgefuehrt. Bitte aktivieren Sie Ihre Installation indem Sie auf den Bestaetigungslink in der zugesandten Email klicken.</source>
        <translation>The activation has not been done yet. Please activate your installation by clicking the confirmation link in the email you were sent.</translation>
    </message>
</context>
<context>
    <name>RegWizardConclusionPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Sie haben die Quorvex Registrierung abgeschlossen, viel Spass mit Quorvex.</source>
        <translation>You have completed the Quorvex registration. Enjoy Quorvex!</translation>
    </message>
    <message>
        <source>Quorvex jetzt starten</source>
        <translation>Start Quorvex now</translation>
    </message>
</context>
<context>
    <name>RegWizardInstallationCheckPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Es ist eine vorhandene Quorvex Installation auf diesem Device entdeckt worden! &lt;br&gt;&lt;br&gt;
Es kann immer nur eine Quorvex Installation pro Device vorgenommen werden, um Quorvex erneut zu Installieren wird Ihere vorhandene Installation Deaktiviert.&lt;br&gt;</source>
        <translation>An existing Quorvex installation was found on this device.&lt;br&gt;&lt;br&gt;
There can be only one Quorvex installation per device; to install Quorvex again, your existing installation will be deactivated.&lt;br&gt;</translation>
    </message>
    <message>
        <source>Deaktivieren der vorhandenen Installation.</source>
        <translation>Deactivate the existing installation.</translation>
    </message>
    <message>
        <source>Es ist eine vorhandene Quorvex Installation auf diesem Device entdeckt worden! &lt;br&gt;&lt;br&gt;Es kann immer nur eine Quorvex Installation pro Device vorgenommen werden, um Quorvex erneut zu Installieren wird Ihere vorhandene Installation Deaktiviert.&lt;br&gt;</source>
        <translation>An existing Quorvex installation was found on this device.&lt;br&gt;&lt;br&gt;There can be only one Quorvex installation per device; to install Quorvex again, your existing installation will be deactivated.&lt;br&gt;</translation>
    </message>
    <message>
        <source>Wenn Sie dieses Deaktivieren ist eine erneute Installation von Quorvex auf diesem Device nicht moeglich!</source>
        <translation>If you turn this off, Quorvex cannot be installed again on this device.</translation>
    </message>
</context>
<context>
    <name>RegWizardIntroPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;Dieser Wizard wird Ihnen dabei helfen sich bei &lt;/span&gt;&lt;span style=&quot; font-size:8pt; font-weight:600;&quot;&gt;Quorvex&lt;/span&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt; zu registrieren.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;This assistant helps you register with &lt;/span&gt;&lt;span style=&quot; font-size:8pt; font-weight:600;&quot;&gt;Quorvex&lt;/span&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Einen neuen Quorvex Account erstellen</source>
        <translation>Create a new Quorvex account</translation>
    </message>
    <message>
        <source>Wählen Sie diese Option aus, wenn Sie einen neuen Quorvex Account erstellen wollen. </source>
        <translation>Choose this option if you want to create a new Quorvex account. </translation>
    </message>
    <message>
        <source>Einen vorhandenen Quorvex Account benutzen</source>
        <translation>Use an existing Quorvex account</translation>
    </message>
    <message>
        <source>Wählen Sie diese Option aus, wenn Sie bereits einen Quorvex Account besitzen.</source>
        <translation>Choose this option if you already have a Quorvex account.</translation>
    </message>
    <message>
        <source>Dieser Wizard wird Ihnen dabei helfen sich bei Quorvex zu registrieren.</source>
        <translation>This assistant helps you register with Quorvex.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese  Option aus, wenn Sie eine neue Quorvex Registrierung erstellen wollen.</source>
        <translation>Choose this option if you want to create a new Quorvex registration.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese Option aus, wenn Sie eine vorhandene Quorvex Registrierung benutzen wollen.</source>
        <translation>Choose this option if you want to use an existing Quorvex registration.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese  Option aus, wenn Sie einen neuen Quorvex Account erstellen wollen.</source>
        <translation>Choose this option if you want to create a new Quorvex account.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese Option aus, wenn Sie bereits bei Quorvex einen Account besitzen.</source>
        <translation>Choose this option if you already have a Quorvex account.</translation>
    </message>
</context>
<context>
    <name>RegWizardQuitRegistrationPage</name>
    <message>
        <source>Die Quorvex Registrierung konnte nicht abgeschlossen werden.</source>
        <translation>The Quorvex registration could not be completed.</translation>
    </message>
</context>
<context>
    <name>RegWizardRegisterExistPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Benutzername:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>(Mind. 5 Zeichen)</source>
        <translation>(at least 5 characters)</translation>
    </message>
    <message>
        <source>Passwort:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Passwort Vergessen</source>
        <translation>Forgot password</translation>
    </message>
    <message>
        <source>Falls Sie Ihr Passwort vergessen haben tragen Sie bitte Ihren Benutzermanen und Ihre bei der Registrierung benutzte Email ein.&lt;br&gt;&lt;br&gt;  Ein neues Passwort wird Ihnen dann per Email zugeschickt.</source>
        <translation>Forgot your password? Enter your user name and registration email.&lt;br&gt;&lt;br&gt;  You will then get a new password by email.</translation>
    </message>
    <message>
        <source>Gesendetes Passwort:</source>
        <translation>Emailed password:</translation>
    </message>
    <message>
        <source>Neues Passwort:</source>
        <translation>New password:</translation>
    </message>
    <message>
        <source>(Mind. 8 Zeichen)</source>
        <translation>(at least 8 characters)</translation>
    </message>
    <message>
        <source>Passwort wiederholen:</source>
        <translation>Repeat:</translation>
    </message>
    <message>
        <source>Tragen Sie hier bitte Ihren Quorvex Benutzernamen ein.</source>
        <translation>Please enter your Quorvex user name here.</translation>
    </message>
    <message>
        <source>Tragen Sie hier bitte Ihr Quorvex Passwort ein.</source>
        <translation>Please enter your Quorvex password here.</translation>
    </message>
    <message>
        <source>Falls Sie Ihr Passwort vergessen haben, klicken Sie bitte auf diesen Button.</source>
        <translation>If you have forgotten your password, please click this button.</translation>
    </message>
    <message>
        <source>Tragen Sie hier bitte Ihre EMailadresse ein.</source>
        <translation>Please enter your email address here.</translation>
    </message>
    <message>
        <source>Passwort zuschicken</source>
        <translation>Send password</translation>
    </message>
    <message>
        <source>Ihr Passwort wird an Ihre EMailadresse geschickt!.</source>
        <translation>Your password is being sent to your email address.</translation>
    </message>
    <message>
        <source>EMailAdresse:</source>
        <translation>Email address:</translation>
    </message>
    <message>
        <source>Falls Sie Ihr Passwort vergessen haben tragen Sie bitte Ihren Benutzermanen und Ihre bei der Registrierung benutzte Email ein. &lt;br&gt;&lt;br&gt;  Ein neues Passwort wird Ihnen dann per Email zugeschickt.</source>
        <translation>Forgot your password? Enter your user name and registration email.&lt;br&gt;&lt;br&gt;  You will then get a new password by email.</translation>
    </message>
    <message>
        <source>Ein neues temporaeres Passwort wird an Ihre EMailadresse: &lt;B&gt;%1&lt;/B&gt; geschickt!
Geben Sie das zugesendete Password in dem unteren Feld ein und definieren Sie Ihr neues Passwort, das Sie zukuenftig verwenden moechten!</source>
        <translation>A new temporary password is being sent to your email address &lt;B&gt;%1&lt;/B&gt;.
Enter the password you receive in the field below and choose the new password you want to use from now on.</translation>
    </message>
    <message>
        <source>Ein Benutzer %1 mit der EMailadresse %2 existiert nicht!</source>
        <translation>There is no user %1 with the email address %2.</translation>
    </message>
    <message>
        <source>Fehler beim zusenden des Passworts! Bitte wenden Sie sich an den Support!</source>
        <translation>Error while sending the password. Please contact support.</translation>
    </message>
    <message>
        <source>Das Password muss mindestens 8 Zeichen lang sein!</source>
        <translation>The password must be at least 8 characters long.</translation>
    </message>
    <message>
        <source>Ungleich dem Password!</source>
        <translation>Does not match the password.</translation>
    </message>
</context>
<context>
    <name>RegWizardRegisterNewPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Benutzername:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>(Mind. 5 Zeichen)</source>
        <translation>(at least 5 characters)</translation>
    </message>
    <message>
        <source>Passwort:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>(Mind. 8 Zeichen)</source>
        <translation>(at least 8 characters)</translation>
    </message>
    <message>
        <source>Passwort wiederholen:</source>
        <translation>Repeat password:</translation>
    </message>
    <message>
        <source>E-Mail Adresse:</source>
        <translation>Email address:</translation>
    </message>
    <message>
        <source>Beschreibung zu E-Mail Adresse in Quorvex anzeigen.</source>
        <translation>If you choose this, other Quorvex users can find you by your email address.</translation>
    </message>
    <message>
        <source>E-Mail Adresse in Quorvex anzeigen.</source>
        <translation>Show my email address in Quorvex.</translation>
    </message>
    <message>
        <source>Werbungscode:</source>
        <translation>Referral code:</translation>
    </message>
    <message>
        <source>(optional)</source>
        <translation>(optional)</translation>
    </message>
    <message>
        <source>Description of the Quorvex InviteCode Procedure and or Possebilities, what it&apos;s for and what the user gets .</source>
        <translation>If another Quorvex member recommended Quorvex to you, enter the referral code they gave you. The field is optional.</translation>
    </message>
    <message>
        <source>Bitte tragen Sie den Usernamen ein (mind. 5 Zeichen), mit dem Sie im Quorvex arbeiten moechten. Beachten Sie das Leerzeichen nicht erlaubt sind.</source>
        <translation>Please enter the user name (at least 5 characters) you want to use in Quorvex. Spaces are not allowed.</translation>
    </message>
    <message>
        <source>Tragen Sie hier ein Passwort ein (mind. 8 Zeichen), bedenken Sie das ein kompliziertes langes Passwort sicherer ist als ein kurzes.</source>
        <translation>Enter a password here (at least 8 characters); remember that a long, complex password is safer than a short one.</translation>
    </message>
    <message>
        <source>Tragen Sie hier die Email ein, mit der Sie im Quorvex kommunizieren moechten.</source>
        <translation>Enter the email address you want to use in Quorvex.</translation>
    </message>
    <message>
        <source>Tragen Sie hier den Werbungscode ein, mit dem Sie von einem anderen Quorvex-Mitglied geworben wurden.</source>
        <translation>Enter the referral code of the Quorvex member who recommended Quorvex to you.</translation>
    </message>
    <message>
        <source>Dieses Feld dient zur Kontrolle ob Sie das Passwort richtig geschrieben haben.</source>
        <translation>This field checks that you typed the password correctly.</translation>
    </message>
    <message>
        <source>Email Adresse:</source>
        <translation>Email address:</translation>
    </message>
    <message>
        <source>Email im Quorvex anzeigen.</source>
        <translation>Show my email address in Quorvex.</translation>
    </message>
    <message>
        <source>Wenn Sie dieses Option anwaehlen, kann man nach Ihrer Email im Quorvex Netzwerk suchen.</source>
        <translation>If you choose this option, others can search for your email address in the Quorvex network.</translation>
    </message>
    <message>
        <source>License Wizard Help</source>
        <translation>Registration help</translation>
    </message>
    <message>
        <source>Die von Ihnen eingegebenen Passwoerter stimmen nicht ueberein!</source>
        <translation>The passwords you entered do not match.</translation>
    </message>
    <message>
        <source>Der Username muss aus mindestens 5 Zeichen bestehen!</source>
        <translation>The user name must have at least 5 characters.</translation>
    </message>
    <message>
        <source>Das Password muss aus mindestens 8 Zeichen bestehen!</source>
        <translation>The password must have at least 8 characters.</translation>
    </message>
    <message>
        <source>Bitte geben Sie eine gueltige EMail-Adresse an!</source>
        <translation>Please enter a valid email address.</translation>
    </message>
    <message>
        <source>Der Username muss mindestens 5 Zeichen lang sein!</source>
        <translation>The user name must be at least 5 characters long.</translation>
    </message>
    <message>
        <source>Das Password muss mindestens 8 Zeichen lang sein!</source>
        <translation>The password must be at least 8 characters long.</translation>
    </message>
    <message>
        <source>Ungleich der Passwort-Wiederholung!</source>
        <translation>Does not match the repeated password.</translation>
    </message>
    <message>
        <source>Ungleich dem Password!</source>
        <translation>Does not match the password.</translation>
    </message>
</context>
<context>
    <name>RegWizardVerifyRegisterNewPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Quorvex wird jetzt Ihren Benutzernamen ueberpruefen, dazu ist es notwendig das Sie Online sind, damit eine Verbindung mit dem Quorvex Netzwerk hergestellt werden kann.</source>
        <translation>Quorvex will now check your user name. For this you need to be online, so that Quorvex can connect to the Quorvex network.</translation>
    </message>
    <message>
        <source>Proxyeinstellungen</source>
        <translation>Proxy settings</translation>
    </message>
    <message>
        <source>Verbindung mit dem Internet:</source>
        <translation>Internet connection:</translation>
    </message>
    <message>
        <source>...wird geprueft</source>
        <translation>…being checked</translation>
    </message>
    <message>
        <source>Verbinung mit dem Quorvex Netzwerk:</source>
        <translation>Quorvex network:</translation>
    </message>
    <message>
        <source>Ueberpruefung des Benutzernames:</source>
        <translation>Checking the user name:</translation>
    </message>
    <message>
        <source>Ergebnis:</source>
        <translation>Result:</translation>
    </message>
    <message>
        <source>Der Benutzername: Mustermann ist leider schon vergeben, bitte waehlen Sie einen anderen.</source>
        <translation>Sorry, the user name is already taken; please choose another one.</translation>
    </message>
    <message>
        <source>Erneut pruefen</source>
        <translation>Check again</translation>
    </message>
    <message>
        <source>Alle Tests sind erfolgreich durchlaufen worden. Bitte druecken Sie weiter.</source>
        <translation>All tests passed. Please press Next.</translation>
    </message>
    <message>
        <source>Erfolgreich</source>
        <translation>Successful</translation>
    </message>
    <message>
        <source>Fehlgeschlagen</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Es besteht keine Internetverbinung. Bitte ueberpruefen Sie Ihre Internetverbindung und wiederholen Sie den Test.</source>
        <translation>There is no internet connection. Please check your internet connection and repeat the test.</translation>
    </message>
    <message>
        <source>Es besteht keine Verbindung zum Quorvex Netzwerk. Bitte wiederholen Sie den Test in ein paar Minuten.</source>
        <translation>There is no connection to the Quorvex network. Please repeat the test in a few minutes.</translation>
    </message>
    <message>
        <source>Ihre Quorvex-Version ist veraltet. Bitte verwenden Sie fuer die Installation eine neuere Quorvex-Version.</source>
        <translation>Your version of Quorvex is out of date. Please install a newer version of Quorvex.</translation>
    </message>
    <message>
        <source>Version veraltet</source>
        <translation>Version out of date</translation>
    </message>
    <message>
        <source>Es ist ein unerwarteter Fehler aufgetreten! Bitte wenden Sie sich an den Quorvex Support. ErrorCode: %1</source>
        <translation>An unexpected error occurred. Please contact Quorvex support. Error code: %1</translation>
    </message>
    <message>
        <source>Der Benutzername: </source>
        <translation>The user name </translation>
    </message>
    <message>
        <source> ist leider schon vergeben, bitte waehlen Sie einen anderen.</source>
        <translation> is already taken, sorry; please choose another one.</translation>
    </message>
    <message>
        <source>Ein Benutzer mit der von Ihnen gewaehlten EMail-Adresse is bereits registriert.
Bitte verwenden Sie eine andere Email-Adresse oder
verwenden Sie den User-Namen, der zu dieser Email-Adresse gehoert.</source>
        <translation>A user with the email address you chose is already registered.
Please use another email address, or
use the user name that belongs to this email address.</translation>
    </message>
    <message>
        <source>Das Passwort fuer diesen Usernamen ist falsch. Bitte gehen sie zurueck und geben Sie erneut Ihr Password ein.</source>
        <translation>The password for this user name is wrong. Please go back and enter your password again.</translation>
    </message>
    <message>
        <source>Unbekannter bzw. nicht registrierter Username. Bitte gehen sie zurueck und geben Sie erneut Ihren Usernamen ein.</source>
        <translation>Unknown or unregistered user name. Please go back and enter your user name again.</translation>
    </message>
    <message>
        <source>Der Username muss mindestens 5 Zeichen lang sein!</source>
        <translation>The user name must be at least 5 characters long.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie einen anderen Benutzernamen!</source>
        <translation>Please choose another user name.</translation>
    </message>
</context>
<context>
    <name>SpaceWizardExistingFolder</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex Space assistant</translation>
    </message>
    <message>
        <source>TR..Vorhandener Ordner überwachen</source>
        <translation>Share an existing folder as a Space</translation>
    </message>
    <message>
        <source>TR..Schritt: 2/3</source>
        <translation>Step 2 of 3</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>Pfad des zu überwachenden Ordners im lokalen Filesystem</source>
        <translation>Path of the folder to watch on this computer</translation>
    </message>
    <message>
        <source>C:/</source>
        <translation>C:/</translation>
    </message>
    <message>
        <source>Ordner wählen</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>Name des neuen SharedSpaces</source>
        <translation>Name of the new Space</translation>
    </message>
    <message>
        <source>Invite all my devices</source>
        <translation>Invite all my devices</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Create New WebDAV Access Key...</source>
        <translation>Create a new WebDAV access key …</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Next &gt;</translation>
    </message>
    <message>
        <source>This local account has no registration server: your other devices join the space from its space access file.</source>
        <translation>This local account has no registration server: your other devices join the space from its space access file.</translation>
    </message>
</context>
<context>
    <name>SpaceWizardNewSpace</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex Space assistant</translation>
    </message>
    <message>
        <source>TR..Neuen SharedSpace anlegen</source>
        <translation>Create a new Space</translation>
    </message>
    <message>
        <source>TR..Schritt: 2/3</source>
        <translation>Step 2 of 3</translation>
    </message>
    <message>
        <source>Speicherort des SharedSpaces</source>
        <translation>Location of the Space</translation>
    </message>
    <message>
        <source>C:/</source>
        <translation>C:/</translation>
    </message>
    <message>
        <source>Speicherort Ändern</source>
        <translation>Change location</translation>
    </message>
    <message>
        <source>Name des neuen SharedSpaces</source>
        <translation>Name of the new Space</translation>
    </message>
    <message>
        <source>Invite all my Devices</source>
        <translation>Invite all my devices</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Create New WebDAV Access Key...</source>
        <translation>Create a new WebDAV access key …</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Next &gt;</translation>
    </message>
    <message>
        <source>This local account has no registration server: your other devices join the space from its space access file.</source>
        <translation>This local account has no registration server: your other devices join the space from its space access file.</translation>
    </message>
</context>
<context>
    <name>SpaceWizardStart</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex Space assistant</translation>
    </message>
    <message>
        <source>TR..Neuen SharedSpace anlegen</source>
        <translation>Create a new Space</translation>
    </message>
    <message>
        <source>TR..Schritt: 1/3</source>
        <translation>Step 1 of 3</translation>
    </message>
    <message>
        <source>Wählen Sie eine der beiden Möglichkeiten einen ShareSpace einzurichten.</source>
        <translation>Choose one of the two ways to set up a Space.</translation>
    </message>
    <message>
        <source>Einen neuen SharedSpace einrichten und diesen als Ordner im Filesystem anlegen.</source>
        <translation>Set up a new Space and create it as a new folder on this computer.</translation>
    </message>
    <message>
        <source>Einen vorhanden Ordner im Filesystem auswählen und daraus einen SharedSpace erzeugen.</source>
        <translation>Choose an existing folder on this computer and make it a Space.</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Weiter&gt;&gt;</source>
        <translation>Next &gt;</translation>
    </message>
</context>
<context>
    <name>SpaceWizardSummaryExisting</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex Space assistant</translation>
    </message>
    <message>
        <source>TR..Vorhandener Ordner wird überwacht</source>
        <translation>Sharing your folder as a Space</translation>
    </message>
    <message>
        <source>TR..Schritt: 3/3     Space: </source>
        <translation>Step 3 of 3     Space: </translation>
    </message>
    <message>
        <source>Spacename:</source>
        <translation>Space name:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Lokaler Pfad:</source>
        <translation>Local path:</translation>
    </message>
    <message>
        <source>Relay- und Backupserver:</source>
        <translation>Relay and backup server:</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>Mitglieder Einladen</source>
        <translation>Invite members</translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation>Finish</translation>
    </message>
</context>
<context>
    <name>SpaceWizardSummaryNew</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex Space assistant</translation>
    </message>
    <message>
        <source>TR..SharedSpace erfolgreich angelegt</source>
        <translation>Creating your new Space</translation>
    </message>
    <message>
        <source>TR..Schritt: 3/3     Space: </source>
        <translation>Step 3 of 3     Space: </translation>
    </message>
    <message>
        <source>Spacename:</source>
        <translation>Space name:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Lokaler Pfad:</source>
        <translation>Local path:</translation>
    </message>
    <message>
        <source>Relay- und Backupserver:</source>
        <translation>Relay and backup server:</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Back</translation>
    </message>
    <message>
        <source>Mitglieder Einladen</source>
        <translation>Invite members</translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation>Finish</translation>
    </message>
</context>
<context>
    <name>formSideNoInformation</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>No information available</source>
        <translation>No information available</translation>
    </message>
</context>
<context>
    <name>formSideWindowHistoryDownloadInfo</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Transfer Information</source>
        <translation>Transfer information</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>formSideWindowHistoryUploadInfo</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Transfer Information</source>
        <translation>Transfer information</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
</context>
<context>
    <name>formSideWindowInvnitationList</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Invitation List</source>
        <translation>Invitation list</translation>
    </message>
    <message>
        <source>Spacename</source>
        <translation>Space name</translation>
    </message>
    <message>
        <source>User</source>
        <translation>User</translation>
    </message>
</context>
<context>
    <name>formSideWindowSharedSpaces</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Shared Spaces</source>
        <translation>Spaces</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>formSideWindowSpaceUsers</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Members</source>
        <translation>Members</translation>
    </message>
    <message>
        <source>Space:</source>
        <translation>Space:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>formSideWindowUserDevices</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>in:</source>
        <translation>in:</translation>
    </message>
</context>
<context>
    <name>frmAdminPanel</name>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registration</translation>
    </message>
    <message>
        <source>Server Access</source>
        <translation>Server access</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>Proxy Settings</source>
        <translation>Proxy settings</translation>
    </message>
    <message>
        <source>Extended Prereferences</source>
        <translation>Advanced preferences</translation>
    </message>
    <message>
        <source>Account:</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Here you can change the Registration Email if necessary.</source>
        <translation>Here you can change your registration email if necessary.</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>This is your Registration Email, click on Change to change the Email, an confirmation Email with an activaten Link would be sent, in order to activate the changed Email simply click on the Link </source>
        <translation>This is your registration email. Click Change to change it; a confirmation email with an activation link is then sent, and the new address takes effect when you click that link.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Details of your Quorvex  HTTP Depot</source>
        <translation>Details of your Quorvex HTTP depot</translation>
    </message>
    <message>
        <source>Repository Name:</source>
        <translation>Depot name:</translation>
    </message>
    <message>
        <source>Repository ID:</source>
        <translation>Depot ID:</translation>
    </message>
    <message>
        <source>Contract Number:</source>
        <translation>Contract number:</translation>
    </message>
    <message>
        <source>Key Owner:</source>
        <translation>Key owner:</translation>
    </message>
    <message>
        <source>Space Server Url:</source>
        <translation>Space server address:</translation>
    </message>
    <message>
        <source>Hostname:</source>
        <translation>Host name:</translation>
    </message>
    <message>
        <source>Delete Space Key</source>
        <translation>Delete server access key</translation>
    </message>
    <message>
        <source>Order Space</source>
        <translation>Order storage</translation>
    </message>
    <message>
        <source>Details of your WebDAV Depot</source>
        <translation>Details of your WebDAV depot</translation>
    </message>
    <message>
        <source>Server Key Name:</source>
        <translation>Access name:</translation>
    </message>
    <message>
        <source>WebDAV Username:</source>
        <translation>WebDAV user name:</translation>
    </message>
    <message>
        <source>WebDAV Passwort:</source>
        <translation>WebDAV password:</translation>
    </message>
    <message>
        <source>WebDAV URL:</source>
        <translation>WebDAV URL:</translation>
    </message>
    <message>
        <source>Startverzeichnis:</source>
        <translation>Start folder:</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Details of your QVPS Depot</source>
        <translation>Details of your QVPS depot</translation>
    </message>
    <message>
        <source>QVPS Passwort:</source>
        <translation>QVPS password:</translation>
    </message>
    <message>
        <source>QVPS URL:</source>
        <translation>QVPS URL:</translation>
    </message>
    <message>
        <source>Import Space Key</source>
        <translation>Import server access key</translation>
    </message>
    <message>
        <source>Create WebDAV Access Key</source>
        <translation>Create WebDAV access key</translation>
    </message>
    <message>
        <source>Create QVPS Access Key</source>
        <translation>Create QVPS access key</translation>
    </message>
    <message>
        <source>Spacerechte</source>
        <translation>Space rights</translation>
    </message>
    <message>
        <source>Mitgliederoperationen</source>
        <translation>Member operations</translation>
    </message>
    <message>
        <source>Andere Mitglieder sehen</source>
        <translation>See other members</translation>
    </message>
    <message>
        <source>Mitglieder einladen</source>
        <translation>Invite members</translation>
    </message>
    <message>
        <source>Mitglieder löschen</source>
        <translation>Remove members</translation>
    </message>
    <message>
        <source>Rechte ändern</source>
        <translation>Change rights</translation>
    </message>
    <message>
        <source>Spaceoperationen</source>
        <translation>Space operations</translation>
    </message>
    <message>
        <source>Space entgültig löschen</source>
        <translation>Delete Space for good</translation>
    </message>
    <message>
        <source>Dateioperationen</source>
        <translation>File operations</translation>
    </message>
    <message>
        <source>Datei publizieren</source>
        <translation>Publish file</translation>
    </message>
    <message>
        <source>Dateien entgültig löschen</source>
        <translation>Delete files for good</translation>
    </message>
    <message>
        <source>Dateien verändern</source>
        <translation>Change files</translation>
    </message>
    <message>
        <source>Dateien wiederherstellen</source>
        <translation>Recover files</translation>
    </message>
    <message>
        <source>Rollen</source>
        <translation>Roles</translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>Superuser</source>
        <translation>Power user</translation>
    </message>
    <message>
        <source>Schreib/Leserechte</source>
        <translation>Read and write</translation>
    </message>
    <message>
        <source>Leserechte</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>Neue Rolle anlegen</source>
        <translation>New role</translation>
    </message>
    <message>
        <source>Rolle Löschen</source>
        <translation>Delete role</translation>
    </message>
    <message>
        <source>Rolle Speichern</source>
        <translation>Save role</translation>
    </message>
    <message>
        <source>Archive Settings</source>
        <translation>Archive settings</translation>
    </message>
    <message>
        <source>Archive Path:</source>
        <translation>Archive path:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Archive Size:</source>
        <translation>Archive size:</translation>
    </message>
    <message>
        <source>unlimited</source>
        <translation>unlimited</translation>
    </message>
    <message>
        <source>0 MB</source>
        <translation>0 MB</translation>
    </message>
    <message>
        <source>500 MB</source>
        <translation>500 MB</translation>
    </message>
    <message>
        <source>1 GB</source>
        <translation>1 GB</translation>
    </message>
    <message>
        <source>1.5 GB</source>
        <translation>1.5 GB</translation>
    </message>
    <message>
        <source>2 GB</source>
        <translation>2 GB</translation>
    </message>
    <message>
        <source>5 GB</source>
        <translation>5 GB</translation>
    </message>
    <message>
        <source>10 GB</source>
        <translation>10 GB</translation>
    </message>
    <message>
        <source>Cleanup</source>
        <translation>Clean up</translation>
    </message>
    <message>
        <source>Archived will be assigned to the new size on closing the adminpanel</source>
        <translation>The archive is brought to the new size when you close the settings.</translation>
    </message>
    <message>
        <source>Space Settings</source>
        <translation>Space settings</translation>
    </message>
    <message>
        <source>Space Path:</source>
        <translation>Space path:</translation>
    </message>
    <message>
        <source>Default number of saved  Versions on the Server to:</source>
        <translation>Default number of versions kept on the server:</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>Backup Spacefiles</source>
        <translation>Back up access files</translation>
    </message>
    <message>
        <source>Depotfiles:</source>
        <translation>Depot files:</translation>
    </message>
    <message>
        <source>Invitationfiles:</source>
        <translation>Space access files:</translation>
    </message>
    <message>
        <source>Import PSS Files</source>
        <translation>Import space access files</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Start-up settings</translation>
    </message>
    <message>
        <source>Autostart</source>
        <translation>Start automatically</translation>
    </message>
    <message>
        <source>Tray Nachrichten anzeigen</source>
        <translation>Show notifications</translation>
    </message>
    <message>
        <source>Spaces beim Start Scannen</source>
        <translation>Scan Spaces at start-up</translation>
    </message>
    <message>
        <source>Strikte Protokollführung</source>
        <translation>Strict logging</translation>
    </message>
    <message>
        <source>Language Settings</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Choose the language Quorvex should use:</source>
        <translation>Choose the language Quorvex should use:</translation>
    </message>
    <message>
        <source>File System Settings</source>
        <translation>File system settings</translation>
    </message>
    <message>
        <source>Scannen bei Fehler</source>
        <translation>Scan after an error</translation>
    </message>
    <message>
        <source>Ersetzte Dateien immer versionieren</source>
        <translation>Always version replaced files</translation>
    </message>
    <message>
        <source>Stop Sync on Error</source>
        <translation>Stop synchronizing on an error</translation>
    </message>
    <message>
        <source>Show File System warnings</source>
        <translation>Show file system warnings</translation>
    </message>
    <message>
        <source>Space &amp; Archive Settings</source>
        <translation>Spaces and archive</translation>
    </message>
    <message>
        <source>Edit Default Space Profile</source>
        <translation>Edit default Space profile</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>First name:</translation>
    </message>
    <message>
        <source>Lastname:</source>
        <translation>Last name:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Phone.:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobile:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Miscellaneous:</translation>
    </message>
    <message>
        <source>Proxy:</source>
        <translation>Proxy:</translation>
    </message>
    <message>
        <source>Http-Proxy:</source>
        <translation>HTTP proxy:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Config URI:</source>
        <translation>Configuration address:</translation>
    </message>
    <message>
        <source>Internet Connection</source>
        <translation>Internet connection</translation>
    </message>
    <message>
        <source>Maximum number of parallel Internet Connections:</source>
        <translation>Maximum number of parallel internet connections:</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>Package Size:</source>
        <translation>Package size:</translation>
    </message>
    <message>
        <source>256 kB</source>
        <translation>256 kB</translation>
    </message>
    <message>
        <source>512 kB</source>
        <translation>512 kB</translation>
    </message>
    <message>
        <source>This device holds no server access key. Create one with the buttons below, or import one.</source>
        <translation>This device holds no server access key. Create one with the buttons below, or import one.</translation>
    </message>
</context>
<context>
    <name>frmInfo</name>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Distributor: %1</source>
        <translation>Distributor: %1</translation>
    </message>
    <message>
        <source>© 2026 The Quorvex makers. All rights reserved.</source>
        <translation>© 2026 The Quorvex makers. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>frmQuorvexMain</name>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>Bingo Bongo</source>
        <translation>Choose a Space, a member or a message on the left to see its details here.</translation>
    </message>
    <message>
        <source>SharedSpaces</source>
        <translation>Spaces</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Invitations</source>
        <translation>Invitations</translation>
    </message>
    <message>
        <source>Checking for Invitations</source>
        <translation>Checking for invitations</translation>
    </message>
    <message>
        <source>Quorvex is checking the Server if there are new Invitations for you.</source>
        <translation>Quorvex is asking the server whether there are new invitations for you.</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>There are no Invitations at the moment.</source>
        <translation>There are no invitations at the moment.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>TR Your reached the Space Limit.</source>
        <translation>You have reached the Space limit: to create another Space, delete or leave one first.</translation>
    </message>
    <message>
        <source>%p% Used</source>
        <translation>%p% used</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Used:</source>
        <translation>Used:</translation>
    </message>
    <message>
        <source>Traffic Limit:</source>
        <translation>Traffic limit:</translation>
    </message>
    <message>
        <source>Traffic:</source>
        <translation>Traffic:</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>margin: 0px 0px 0px 0px;</source>
        <translation>margin: 0px 0px 0px 0px;</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Versions</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>Extras</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>?</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Ansicht</source>
        <translation>View</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>Space Anlegen</source>
        <translation>Create Space</translation>
    </message>
    <message>
        <source>Einen neuen Space anlegen</source>
        <comment>Einen neuen Space anlegen</comment>
        <translation>Create a new Space</translation>
    </message>
    <message>
        <source>Ctrl+Shift+N</source>
        <translation>Ctrl+Shift+N</translation>
    </message>
    <message>
        <source>Mitglieder Einladen</source>
        <translation>Invite members</translation>
    </message>
    <message>
        <source>Ein Mitglied in einen Space einladen</source>
        <comment>Ein Mitglied in einen Space einladen</comment>
        <translation>Invite a member into a Space</translation>
    </message>
    <message>
        <source>Ctrl+Shift+I</source>
        <translation>Ctrl+Shift+I</translation>
    </message>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Syncronisieren</source>
        <translation>Synchronize</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Members Anzeigen</source>
        <translation>Show members</translation>
    </message>
    <message>
        <source>Ctrl+2</source>
        <translation>Ctrl+2</translation>
    </message>
    <message>
        <source>Delete all Messages</source>
        <translation>Delete all messages</translation>
    </message>
    <message>
        <source>Sync An</source>
        <translation>Sync on</translation>
    </message>
    <message>
        <source>Sync Off</source>
        <translation>Sync off</translation>
    </message>
    <message>
        <source>Re join Shared Space</source>
        <translation>Join Space again</translation>
    </message>
    <message>
        <source>Spaces Anzeigen</source>
        <translation>Show Spaces</translation>
    </message>
    <message>
        <source>SharedSpaces Anzeigen</source>
        <translation>Show Spaces</translation>
    </message>
    <message>
        <source>Ctrl+1</source>
        <translation>Ctrl+1</translation>
    </message>
    <message>
        <source>Messages Anzeigen</source>
        <translation>Show messages</translation>
    </message>
    <message>
        <source>Ctrl+3</source>
        <translation>Ctrl+3</translation>
    </message>
    <message>
        <source>Einschub</source>
        <translation>Side panel</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>Delete SharedSpace</source>
        <translation>Delete Space</translation>
    </message>
    <message>
        <source>Leave SharedSpace</source>
        <translation>Leave Space</translation>
    </message>
    <message>
        <source>Space Sync Off</source>
        <translation>Space sync off</translation>
    </message>
    <message>
        <source>Scan SharedSpace</source>
        <translation>Scan Space</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Delete Conclusive</source>
        <translation>Delete for good</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Del</source>
        <translation>Ctrl+Shift+Del</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Show in Filesystem</source>
        <translation>Show in file manager</translation>
    </message>
    <message>
        <source>File Give Comment</source>
        <translation>Comment on file</translation>
    </message>
    <message>
        <source>File Open</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Kick Member</source>
        <translation>Remove member</translation>
    </message>
    <message>
        <source>Send Message</source>
        <translation>Send message</translation>
    </message>
    <message>
        <source>Show User Details</source>
        <translation>Show user details</translation>
    </message>
    <message>
        <source>Version Make Current</source>
        <translation>Make version current</translation>
    </message>
    <message>
        <source>Dissolve Conflict</source>
        <translation>Resolve conflict</translation>
    </message>
    <message>
        <source>Open Version</source>
        <translation>Open version</translation>
    </message>
    <message>
        <source>Delete Version</source>
        <translation>Delete version</translation>
    </message>
    <message>
        <source>Space Sync On</source>
        <translation>Space sync on</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Fenster schliessen</source>
        <translation>Close window</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>Ein Mitglied in einen Space einladen</source>
        <translation>Invite a member into a Space</translation>
    </message>
    <message>
        <source>Forum</source>
        <translation>Forum</translation>
    </message>
    <message>
        <source>Einladungsliste</source>
        <translation>Invitation list</translation>
    </message>
    <message>
        <source>Ctrl+Shift+L</source>
        <translation>Ctrl+Shift+L</translation>
    </message>
    <message>
        <source>Sende Logfiles</source>
        <translation>Send log files</translation>
    </message>
    <message>
        <source>One2One Support</source>
        <translation>Personal support</translation>
    </message>
    <message>
        <source>Tutorials</source>
        <translation>Tutorials</translation>
    </message>
    <message>
        <source>Lokal Löschen</source>
        <translation>Delete locally</translation>
    </message>
    <message>
        <source>Papierkorb leeren</source>
        <translation>Empty trash</translation>
    </message>
    <message>
        <source>Delete selected messages</source>
        <translation>Delete selected messages</translation>
    </message>
    <message>
        <source>Mark all messages as read</source>
        <translation>Mark all messages as read</translation>
    </message>
    <message>
        <source>Mark selected messages as read</source>
        <translation>Mark selected messages as read</translation>
    </message>
    <message>
        <source>Message Text</source>
        <translation>Message text</translation>
    </message>
    <message>
        <source>User</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Search All</source>
        <translation>Search all</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Create Folder</source>
        <translation>Create folder</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Umbennen</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Zeige im Baum</source>
        <translation>Show in tree</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>FAQ</translation>
    </message>
    <message>
        <source>Space wiederherstellen</source>
        <translation>Restore Space</translation>
    </message>
    <message>
        <source>SwitchTabs</source>
        <translation>Switch tabs</translation>
    </message>
    <message>
        <source>PgUp</source>
        <translation>PgUp</translation>
    </message>
    <message>
        <source>PgDown</source>
        <translation>PgDown</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>Show Main Window</source>
        <translation>Show main window</translation>
    </message>
    <message>
        <source>Recover From Trash</source>
        <translation>Recover from trash</translation>
    </message>
    <message>
        <source>Invite all own Devices</source>
        <translation>Invite all my devices</translation>
    </message>
    <message>
        <source>Ctrl+Shift+O</source>
        <translation>Ctrl+Shift+O</translation>
    </message>
    <message>
        <source>SendEmail</source>
        <translation>Send email</translation>
    </message>
    <message>
        <source>Show Version Details</source>
        <translation>Show version details</translation>
    </message>
    <message>
        <source>Publish Version</source>
        <translation>Publish version</translation>
    </message>
    <message>
        <source>Unpublish Version</source>
        <translation>Withdraw published version</translation>
    </message>
    <message>
        <source>Change rights</source>
        <translation>Change rights</translation>
    </message>
    <message>
        <source>Delete User</source>
        <translation>Remove user</translation>
    </message>
    <message>
        <source>File delete locally</source>
        <translation>Delete file locally</translation>
    </message>
    <message>
        <source>File Open with ...</source>
        <translation>Open file with …</translation>
    </message>
    <message>
        <source>File Download</source>
        <translation>Download file</translation>
    </message>
    <message>
        <source>Version Open With</source>
        <translation>Open version with …</translation>
    </message>
    <message>
        <source>Version Download</source>
        <translation>Download version</translation>
    </message>
    <message>
        <source>Download current versions in space</source>
        <translation>Download the current versions in the Space</translation>
    </message>
    <message>
        <source>Download all versions in space</source>
        <translation>Download all versions in the Space</translation>
    </message>
    <message>
        <source>This local account has no registration server, so no invitations are asked for. Your other devices join a space from its space access file.</source>
        <translation>This local account has no registration server, so no invitations are asked for. Your other devices join a space from its space access file.</translation>
    </message>
</context>
<context>
    <name>frmSideWindowSharedSpaceInfo</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>SharedSpace Informationen</source>
        <translation>Space information</translation>
    </message>
    <message>
        <source>Space:</source>
        <translation>Space:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Owner:</source>
        <translation>Owner:</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>Space-ID:</source>
        <translation>Space ID:</translation>
    </message>
    <message>
        <source>Typ:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Org. Name:</source>
        <translation>Original name:</translation>
    </message>
    <message>
        <source>Lokaler Path:</source>
        <translation>Local path:</translation>
    </message>
    <message>
        <source>Server Url:</source>
        <translation>Server address:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>This Space is a WebDAV Space, no status information is available.</source>
        <translation>This Space is a WebDAV Space; no status information is available.</translation>
    </message>
    <message>
        <source>Opens the settings of this space&apos;s depot, to change the user name or password</source>
        <translation>Opens the settings of this space&apos;s depot, to change the user name or password</translation>
    </message>
    <message>
        <source>Change the login…</source>
        <translation>Change the login…</translation>
    </message>
</context>
<context>
    <name>frmSideWindowUserProfile</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>User Profile</source>
        <translation>User profile</translation>
    </message>
    <message>
        <source>For Space</source>
        <translation>For Space</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Edit Profile</source>
        <translation>Edit profile</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>First name:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Surname:</translation>
    </message>
    <message>
        <source>E-Mail:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobile:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Miscellaneous:</translation>
    </message>
</context>
<context>
    <name>itemWidgetUserDetailsBottom</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>First name:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Surname:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>Tel.:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobile:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Miscellaneous:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>No Spaces available</source>
        <translation>No Spaces available</translation>
    </message>
</context>
<context>
    <name>itemWidgetUserDetailsTop</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
</TS>
