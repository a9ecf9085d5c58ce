<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AProtocol</name>
    <message>
        <source>NoError</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>ConnectionRefusedError</source>
        <translation>Der Server hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>RemoteHostClosedError</source>
        <translation>Der Server hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>HostNotFoundError</source>
        <translation>Der Server wurde nicht gefunden</translation>
    </message>
    <message>
        <source>TimeoutError</source>
        <translation>Zeitüberschreitung der Verbindung</translation>
    </message>
    <message>
        <source>OperationCanceledError</source>
        <translation>Die Anfrage wurde abgebrochen</translation>
    </message>
    <message>
        <source>SslHandshakeFailedError</source>
        <translation>Die sichere Verbindung konnte nicht aufgebaut werden</translation>
    </message>
    <message>
        <source>ProxyConnectionRefusedError</source>
        <translation>Der Proxy hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>ProxyConnectionClosedError</source>
        <translation>Der Proxy hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>ProxyNotFoundError</source>
        <translation>Der Proxy wurde nicht gefunden</translation>
    </message>
    <message>
        <source>ProxyTimeoutError</source>
        <translation>Zeitüberschreitung der Verbindung zum Proxy</translation>
    </message>
    <message>
        <source>ProxyAuthenticationRequiredError</source>
        <translation>Der Proxy verlangt eine Anmeldung</translation>
    </message>
    <message>
        <source>UnknownProxyError</source>
        <translation>Unbekannter Proxy-Fehler</translation>
    </message>
    <message>
        <source>ContentAccessDenied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>ContentOperationNotPermittedError</source>
        <translation>Der Vorgang ist nicht erlaubt</translation>
    </message>
    <message>
        <source>ContentNotFoundError</source>
        <translation>Auf dem Server nicht gefunden</translation>
    </message>
    <message>
        <source>AuthenticationRequiredError</source>
        <translation>Der Server verlangt eine Anmeldung</translation>
    </message>
    <message>
        <source>UnknownContentError</source>
        <translation>Unbekannter Fehler in der Antwort des Servers</translation>
    </message>
    <message>
        <source>ProtocolUnknownError</source>
        <translation>Unbekanntes Protokoll</translation>
    </message>
    <message>
        <source>ProtocolInvalidOperationError</source>
        <translation>Ungültiger Vorgang für dieses Protokoll</translation>
    </message>
    <message>
        <source>ProtocolFailure</source>
        <translation>Protokollfehler</translation>
    </message>
    <message>
        <source>UnknownNetworkError</source>
        <translation>Unbekannter Netzwerkfehler</translation>
    </message>
</context>
<context>
    <name>CAccessFileDepotPrompt</name>
    <message>
        <source>- the depot&apos;s address: %1 (here: %2)</source>
        <translation>- die Adresse des Depots: %1 (hier: %2)</translation>
    </message>
    <message>
        <source>- the user name: %1 (here: %2)</source>
        <translation>- der Benutzername: %1 (hier: %2)</translation>
    </message>
    <message>
        <source>- the password</source>
        <translation>- das Passwort</translation>
    </message>
    <message>
        <source>- the depot&apos;s connection options</source>
        <translation>- die Verbindungsoptionen des Depots</translation>
    </message>
    <message>
        <source>%1 is the access file of the space &quot;%2&quot;, which is here already. It reaches the space&apos;s depot with other access details than this device holds:
%3

The depot refuses the login held here. Take the file&apos;s access details for the space?</source>
        <translation>%1 ist die Zugangsdatei des Spaces „%2“, der schon hier ist. Sie erreicht das Depot des Spaces mit anderen Zugangsdaten, als dieses Gerät hat:
%3

Das Depot lehnt die hier gespeicherte Anmeldung ab. Die Zugangsdaten der Datei für den Space übernehmen?</translation>
    </message>
    <message>
        <source>Already there: %1</source>
        <translation>Bereits vorhanden: %1</translation>
    </message>
    <message>
        <source>Kept: %1 (this device holds the space&apos;s access file with other depot access details, and the space is not joined here: nothing tells which are newer)</source>
        <translation>Beibehalten: %1 (dieses Gerät hat die Zugangsdatei des Spaces mit anderen Zugangsdaten des Depots, und der Space ist hier nicht beigetreten: nichts zeigt, welche neuer sind)</translation>
    </message>
    <message>
        <source>Kept: %1 (the space &quot;%2&quot; reaches its depot with a depot key file of this device: change the login there, with &quot;Change the login…&quot;)</source>
        <translation>Beibehalten: %1 (der Space „%2“ erreicht sein Depot mit einer Depot-Schlüsseldatei dieses Geräts: ändern Sie die Anmeldung dort, mit „Anmeldung ändern …“)</translation>
    </message>
    <message>
        <source>Kept: %1 (its depot access details differ from this device&apos;s, but the depot takes the login held here; the file carries no date, so its details may be older)</source>
        <translation>Beibehalten: %1 (ihre Zugangsdaten des Depots weichen von denen dieses Geräts ab, doch das Depot nimmt die hier gespeicherte Anmeldung an; die Datei trägt kein Datum, ihre Angaben können also älter sein)</translation>
    </message>
    <message>
        <source>Import space access files</source>
        <translation>Space-Zugangsdateien importieren</translation>
    </message>
    <message>
        <source>Not taken: %1 (the depot access details held here were kept)</source>
        <translation>Nicht übernommen: %1 (die hier gespeicherten Zugangsdaten des Depots bleiben)</translation>
    </message>
    <message>
        <source>Not taken: %1 (its depot address cannot be read)</source>
        <translation>Nicht übernommen: %1 (ihre Depot-Adresse lässt sich nicht lesen)</translation>
    </message>
    <message>
        <source>Depot access updated: %1 (the space &quot;%2&quot; reaches its depot with the file&apos;s login now)</source>
        <translation>Depot-Zugang aktualisiert: %1 (der Space „%2“ erreicht sein Depot jetzt mit der Anmeldung der Datei)</translation>
    </message>
</context>
<context>
    <name>CAdminPanel</name>
    <message>
        <source>Automatic Proxy</source>
        <translation>Automatischer Proxy</translation>
    </message>
    <message>
        <source>No Proxy</source>
        <translation>Kein Proxy</translation>
    </message>
    <message>
        <source>Manual Proxy</source>
        <translation>Manueller Proxy</translation>
    </message>
    <message>
        <source>Unknown Proxy</source>
        <translation>Unbekannter Proxy</translation>
    </message>
    <message>
        <source>Neuer Eintrag</source>
        <translation>Neuer Eintrag</translation>
    </message>
    <message>
        <source>Ihre Registrierungs-EMail:</source>
        <translation>Ihre Registrierungs-E-Mail:</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Edit Default Space Profile</source>
        <translation>Standard-Space-Profil bearbeiten</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Vorname:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Nachname:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Telefon:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobil:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Sonstiges:</translation>
    </message>
    <message>
        <source>Verbindungseinstellungen geaendert!</source>
        <translation>Verbindungseinstellungen geändert</translation>
    </message>
    <message>
        <source>Sie haben die Verbindungseinstellungen geaendert. Diese Aenderungen werden erst nach dem Neustart von Quorvex aktiv.</source>
        <translation>Sie haben die Verbindungseinstellungen geändert. Die Änderungen werden erst nach einem Neustart von Quorvex wirksam.</translation>
    </message>
    <message>
        <source>No BackUp Option</source>
        <translation>Keine Sicherung</translation>
    </message>
    <message>
        <source>No BackUp Option because of missing path!</source>
        <translation>Keine Sicherung möglich, weil kein Sicherungsordner eingestellt ist.</translation>
    </message>
    <message>
        <source>Deaktivieren von Scannen nach Fehler</source>
        <translation>Scannen nach einem Fehler deaktivieren</translation>
    </message>
    <message>
        <source>Das Scannen nach einem Fehler ist Teil der automatischen Fehlerkorrektur bei Inkonsistenzen Ihrer lokalen Daten im Dateisystem.
Sind Sie sich wirklich sicher, dass Sie diese Option deaktivieren möchten?</source>
        <translation>Das Scannen nach einem Fehler ist Teil der automatischen Fehlerkorrektur bei Inkonsistenzen Ihrer lokalen Daten im Dateisystem.
Möchten Sie diese Option wirklich deaktivieren?</translation>
    </message>
    <message>
        <source>Deaktivieren von Ersetzte Dateien immer versionieren</source>
        <translation>„Ersetzte Dateien immer versionieren“ deaktivieren</translation>
    </message>
    <message>
        <source>Durch die Deaktivierung dieser Einstellung werden im lokalen Dateisystem ersetzte Dateien nach Erkennung in Quorvex gelöscht (Papierkorb) und neu angelegt. Hierbei ensteht immer eine neue Versionshistorie.
Sind Sie sich wirklich sicher, dass Sie diese Option deaktivieren möchten?</source>
        <translation>Ist diese Einstellung deaktiviert, werden im lokalen Dateisystem ersetzte Dateien in Quorvex in den Papierkorb verschoben und neu angelegt. Dabei entsteht immer eine neue Versionshistorie.
Möchten Sie diese Option wirklich deaktivieren?</translation>
    </message>
    <message>
        <source>unlimited</source>
        <translation>unbegrenzt</translation>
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
        <translation>Standard</translation>
    </message>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>The languagesettings have been changed.
To apply settings please restart Quorvex</source>
        <translation>Die Spracheinstellung wurde geändert.
Bitte starten Sie Quorvex neu, damit sie wirksam wird.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Ungültiger Pfad</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Der Typ des Pfades konnte nicht erkannt werden.
Bitte wählen Sie einen Ordner auf einem unterstützten Laufwerk.</translation>
    </message>
    <message>
        <source>Volume is not writable</source>
        <translation>Das Laufwerk ist nicht beschreibbar</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>Das Laufwerk ist nicht beschreibbar.
Bitte wählen Sie ein anderes Laufwerk.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Nicht unterstütztes Laufwerk.
Bitte wählen Sie einen Ordner auf einem unterstützten Laufwerk.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Spaces anlegen soll.</source>
        <translation>Bitte wählen Sie den Ordner, in dem Quorvex die Spaces anlegen soll.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Depotfiles sichern soll.</source>
        <translation>Bitte wählen Sie den Ordner, in dem Quorvex die Depot-Dateien sichern soll.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Spacefiles sichern soll.</source>
        <translation>Bitte wählen Sie den Ordner, in dem Quorvex die Space-Zugangsdateien sichern soll.</translation>
    </message>
    <message>
        <source>EMail aenderung</source>
        <translation>Änderung der E-Mail-Adresse</translation>
    </message>
    <message>
        <source>Achtung! Sie sind dabei Ihre Registrierungs-EMail zu aendern. 
 </source>
        <translation>Achtung! Sie sind dabei, Ihre Registrierungs-E-Mail zu ändern.
</translation>
    </message>
    <message>
        <source>Commit</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Um die Richtigkeit der neuen Email-Adresse zu verifizieren, wird eine Bestaetigungsmail an %1 verschickt. Die neue Email-Adresse wird erst uebernommen, wenn Sie auf den Link in der Bestaetigungsmail klicken
 </source>
        <translation>Um die neue E-Mail-Adresse zu überprüfen, wird eine Bestätigungs-E-Mail an %1 geschickt. Die neue Adresse wird erst übernommen, wenn Sie auf den Link in dieser E-Mail klicken.
</translation>
    </message>
    <message>
        <source>Die Email-Adresse konnte nicht geaendert werden. Bitte versuchen Sie es spaeter noch einmal.</source>
        <translation>Die E-Mail-Adresse konnte nicht geändert werden. Bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>Ihr Benutzer wurde auf dem Server nicht gefunden!</source>
        <translation>Ihr Benutzer wurde auf dem Server nicht gefunden.</translation>
    </message>
    <message>
        <source>Die von Ihnen angegebene Email wird bereits von einem anderen Account verwendet!</source>
        <translation>Die angegebene E-Mail-Adresse wird bereits von einem anderen Konto verwendet.</translation>
    </message>
    <message>
        <source>k.A.</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Depot loeschen</source>
        <translation>Depot löschen</translation>
    </message>
    <message>
        <source>Es existieren noch Spaces zu diesem Depot. Wenn Sie das Depot loeschen, koennen die entsprechenden Spaces nicht mehr korrekt arbeiten!</source>
        <translation>Es gibt noch Spaces auf diesem Depot. Wenn Sie das Depot löschen, können diese Spaces nicht mehr richtig arbeiten.</translation>
    </message>
    <message>
        <source>Das Depotfile wird geloescht.
Sind Sie sich sicher?</source>
        <translation>Die Depot-Datei wird gelöscht.
Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie die Dateien welche importiert werden sollen</source>
        <translation>Bitte wählen Sie die Dateien, die importiert werden sollen</translation>
    </message>
    <message>
        <source>Depotfiles (*.sakh *.sakhs *.sakw *.sakws *.sakp)</source>
        <translation>Depot-Dateien (*.sakh *.sakhs *.sakw *.sakws *.sakp)</translation>
    </message>
    <message>
        <source>Spacekeys (*.pss)</source>
        <translation>Space-Zugangsdateien (*.pss)</translation>
    </message>
    <message>
        <source>Admin*</source>
        <translation>Admin*</translation>
    </message>
    <message>
        <source> - Default</source>
        <translation> – Standard</translation>
    </message>
    <message>
        <source>Space access files not backed up</source>
        <translation>Space-Zugangsdateien nicht gesichert</translation>
    </message>
    <message>
        <source>The space access files are not backed up: their backup folder needs a pass phrase. Choose the folder again to set one.</source>
        <translation>Die Space-Zugangsdateien werden nicht gesichert: Ihr Sicherungsordner braucht eine Passphrase. Wählen Sie den Ordner erneut, um eine festzulegen.</translation>
    </message>
    <message>
        <source>No key could be made from the pass phrase.</source>
        <translation>Aus der Passphrase konnte kein Schlüssel erzeugt werden.</translation>
    </message>
    <message>
        <source>the file is not there</source>
        <translation>die Datei ist nicht vorhanden</translation>
    </message>
    <message>
        <source>it is no regular file</source>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is too large for a space access file</source>
        <translation>sie ist zu groß für eine Space-Zugangsdatei</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>sie kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>sie ist leer</translation>
    </message>
    <message>
        <source>it is not encrypted, so it is no space access file</source>
        <translation>sie ist nicht verschlüsselt, also keine Space-Zugangsdatei</translation>
    </message>
    <message>
        <source>it cannot be opened: it is damaged, or it was made for another user name</source>
        <translation>sie lässt sich nicht öffnen: Sie ist beschädigt oder wurde für einen anderen Benutzernamen erstellt</translation>
    </message>
    <message>
        <source>its content is damaged or no space access file</source>
        <translation>ihr Inhalt ist beschädigt oder keine Space-Zugangsdatei</translation>
    </message>
    <message>
        <source>it lacks what a space access file holds (%1)</source>
        <translation>ihr fehlt, was eine Space-Zugangsdatei enthält (%1)</translation>
    </message>
    <message>
        <source>it is protected by a pass phrase, and none was given</source>
        <translation>sie ist durch eine Passphrase geschützt, und es wurde keine eingegeben</translation>
    </message>
    <message>
        <source>the pass phrase is wrong, or the file was changed</source>
        <translation>die Passphrase ist falsch, oder die Datei wurde verändert</translation>
    </message>
    <message>
        <source>it is damaged (cut or changed)</source>
        <translation>sie ist beschädigt (gekürzt oder verändert)</translation>
    </message>
    <message>
        <source>this device&apos;s file could not be written</source>
        <translation>die Datei dieses Geräts konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Imported: %1</source>
        <translation>Importiert: %1</translation>
    </message>
    <message>
        <source>Already there: %1</source>
        <translation>Bereits vorhanden: %1</translation>
    </message>
    <message>
        <source>Not imported: %1 (%2)</source>
        <translation>Nicht importiert: %1 (%2)</translation>
    </message>
    <message>
        <source>Import space access files</source>
        <translation>Space-Zugangsdateien importieren</translation>
    </message>
    <message>
        <source>The space access files and the depot key files are not backed up: their backup folders need a pass phrase. Choose a folder again to set one.</source>
        <translation>Die Space-Zugangsdateien und die Depot-Schlüsseldateien werden nicht gesichert: Ihre Sicherungsordner brauchen eine Passphrase. Wählen Sie einen Ordner erneut, um eine festzulegen.</translation>
    </message>
    <message>
        <source>Depot key files not backed up</source>
        <translation>Depot-Schlüsseldateien nicht gesichert</translation>
    </message>
    <message>
        <source>The depot key files are not backed up: their backup folder needs a pass phrase. Choose the folder again to set one.</source>
        <translation>Die Depot-Schlüsseldateien werden nicht gesichert: Ihr Sicherungsordner braucht eine Passphrase. Wählen Sie den Ordner erneut, um eine festzulegen.</translation>
    </message>
    <message>
        <source>Import depot key files</source>
        <translation>Depot-Schlüsseldateien importieren</translation>
    </message>
    <message>
        <source>Nothing was imported: this device&apos;s depot key files cannot be read, or two of them give the same depot.</source>
        <translation>Es wurde nichts importiert: Die Depot-Schlüsseldateien dieses Geräts können nicht gelesen werden, oder zwei davon ergeben dasselbe Depot.</translation>
    </message>
    <message>
        <source>a depot key file of this device opens the same depot</source>
        <translation>eine Depot-Schlüsseldatei dieses Geräts öffnet dasselbe Depot</translation>
    </message>
    <message>
        <source>it is too large for a depot key file</source>
        <translation>sie ist zu groß für eine Depot-Schlüsseldatei</translation>
    </message>
    <message>
        <source>its name does not end in the extension of a depot key file</source>
        <translation>ihr Name endet nicht auf die Endung einer Depot-Schlüsseldatei</translation>
    </message>
    <message>
        <source>it is not encrypted, so it is no depot key file</source>
        <translation>sie ist nicht verschlüsselt, also keine Depot-Schlüsseldatei</translation>
    </message>
    <message>
        <source>its content is damaged or no depot key file</source>
        <translation>ihr Inhalt ist beschädigt oder keine Depot-Schlüsseldatei</translation>
    </message>
    <message>
        <source>another depot&apos;s key file has that name here</source>
        <translation>die Schlüsseldatei eines anderen Depots trägt hier diesen Namen</translation>
    </message>
    <message>
        <source>Kept: %1 (this device&apos;s depot key file of the depot has other access details and is not older)</source>
        <translation>Beibehalten: %1 (die Depot-Schlüsseldatei dieses Geräts für das Depot hat andere Zugangsdaten und ist nicht älter)</translation>
    </message>
    <message>
        <source>Updated: %1 (it is newer than this device&apos;s depot key file of the depot, whose access details it replaced)</source>
        <translation>Aktualisiert: %1 (sie ist neuer als die Depot-Schlüsseldatei dieses Geräts für das Depot und hat deren Zugangsdaten ersetzt)</translation>
    </message>
    <message>
        <source>it asks for %1 key-derivation rounds; this program reads copies of %2 to %3 rounds</source>
        <translation>sie verlangt %1 Runden der Schlüsselableitung; dieses Programm liest Kopien mit %2 bis %3 Runden</translation>
    </message>
    <message>
        <source>no key could be derived from the pass phrase</source>
        <translation>aus der Passphrase ließ sich kein Schlüssel ableiten</translation>
    </message>
    <message>
        <source>Opening %1: its key is being derived from the pass phrase …</source>
        <translation>%1 wird geöffnet: Der Schlüssel wird aus der Passphrase abgeleitet …</translation>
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
        <translation>Sync an</translation>
    </message>
    <message>
        <source>Sync aus</source>
        <translation>Sync aus</translation>
    </message>
    <message>
        <source>Quorvex offline</source>
        <translation>Quorvex offline</translation>
    </message>
    <message>
        <source>Verbindung verloren</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <source>Dateien im upload</source>
        <translation>Dateien im Upload</translation>
    </message>
    <message>
        <source>Quorvex online</source>
        <translation>Quorvex online</translation>
    </message>
    <message>
        <source>Programm laeuft grade!</source>
        <translation>Das Programm läuft bereits.</translation>
    </message>
    <message>
        <source>Quorvex Notification</source>
        <translation>Quorvex-Benachrichtigung</translation>
    </message>
    <message>
        <source>Der Registrierungsserver ist nicht erreichbar.</source>
        <translation>Der Registrierungsserver ist nicht erreichbar.</translation>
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
        <translation>Anmeldung abgelehnt: %1</translation>
    </message>
    <message>
        <source>Transfers wait</source>
        <translation>Übertragungen warten</translation>
    </message>
    <message>
        <source>Transfers wait, next try at %1</source>
        <translation>Übertragungen warten, nächster Versuch um %1</translation>
    </message>
    <message>
        <source>Sync angehalten</source>
        <translation>Sync ruht</translation>
    </message>
</context>
<context>
    <name>CChangeArchivePathDialog</name>
    <message>
        <source>Change Archive Path</source>
        <translation>Archivpfad ändern</translation>
    </message>
    <message>
        <source>..</source>
        <translation>..</translation>
    </message>
    <message>
        <source>Archive Path:</source>
        <translation>Archivpfad:</translation>
    </message>
    <message>
        <source>Archive Size:</source>
        <translation>Archivgröße:</translation>
    </message>
    <message>
        <source>Actual Archive Size:</source>
        <translation>Aktuelle Archivgröße:</translation>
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
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertigstellen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
</context>
<context>
    <name>CConflictDialog</name>
    <message>
        <source>Es wird eine neue Datei mit folgendem Namen erzeugt.</source>
        <translation>Es wird eine neue Datei mit folgendem Namen erzeugt.</translation>
    </message>
</context>
<context>
    <name>CController</name>
    <message>
        <source>Der ausgewaehlte Ordner wird bereits von Ihnen ueberwacht! 
 Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>Der ausgewählte Ordner wird bereits von Ihnen überwacht.
Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Der zu Ueberwachende Ordner darf nicht innerhalb eines Spaces liegen! 
 Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>Der zu überwachende Ordner darf nicht in einem Space liegen.
Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner darf keine Spaces enthalten. 
 Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>Der ausgewählte Ordner darf keine Spaces enthalten.
Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Ungültiger Pfad</translation>
    </message>
</context>
<context>
    <name>CCopyDialog</name>
    <message>
        <source>kopiere: %1</source>
        <translation>Kopiere: %1</translation>
    </message>
</context>
<context>
    <name>CCopyDialogClass</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Kopiere....</source>
        <translation>Kopiere …</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CCopyDialogConflict</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Eine, oder meherere Dateien stehen in Konflikt zueinander, bitte lösen den Konflikt auf.</source>
        <translation>Eine oder mehrere Dateien stehen miteinander in Konflikt. Bitte lösen Sie den Konflikt auf.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Eerzeuger</source>
        <translation>Ersteller</translation>
    </message>
    <message>
        <source>Vorgänger</source>
        <translation>Vorgänger</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Ignorieren</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Ausgewählte Version als neue übernehmen</source>
        <translation>Ausgewählte Version als aktuelle übernehmen</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CCopyDialogExclamationClass</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Es befindet Sich bereits eine Datei desselben Namens an diesem Ort.</source>
        <translation>An diesem Ort gibt es bereits eine Datei mit demselben Namen.</translation>
    </message>
    <message>
        <source>Datei im Zielordner durch eine neue Version ersetzen.</source>
        <translation>Datei im Zielordner durch eine neue Version ersetzen.</translation>
    </message>
    <message>
        <source>Datei:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Pfad:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Neue Version Erzeugen</source>
        <translation>Neue Version erzeugen</translation>
    </message>
    <message>
        <source>Es wird ein neue Datei mit den Namen &quot;...&quot; erzeugt.</source>
        <translation>Es wird eine neue Datei mit dem Namen „...“ erzeugt.</translation>
    </message>
    <message>
        <source>Neue Datei Erzeugen</source>
        <translation>Neue Datei erzeugen</translation>
    </message>
    <message>
        <source>Auf alle Konflikte anwenden</source>
        <translation>Auf alle Konflikte anwenden</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Überspringen</source>
        <translation>Überspringen</translation>
    </message>
</context>
<context>
    <name>CCopyDialogSpaceErrorClass</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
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
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Space Neu Verknüpfen</source>
        <translation>Space neu verknüpfen</translation>
    </message>
    <message>
        <source>Space lokal löschen</source>
        <translation>Space lokal löschen</translation>
    </message>
    <message>
        <source>Ignorieren</source>
        <translation>Ignorieren</translation>
    </message>
</context>
<context>
    <name>CCore</name>
    <message>
        <source>Quorvex Benachrichtigung fuer Datei %1 in Space %2</source>
        <translation>Quorvex-Benachrichtigung für die Datei %1 im Space %2</translation>
    </message>
    <message>
        <source>QV Error</source>
        <translation>Quorvex-Fehler</translation>
    </message>
    <message>
        <source>Your selected Space default path is not reachable.
Please change your settings!</source>
        <translation>Der gewählte Standardpfad für Spaces ist nicht erreichbar.
Bitte ändern Sie Ihre Einstellungen.</translation>
    </message>
    <message>
        <source>Sie duerfen in diesen Space keine Mitglieder einladen.</source>
        <translation>Sie dürfen in diesen Space keine Mitglieder einladen.</translation>
    </message>
    <message>
        <source>Der Beitritt zum Space konnte nicht vollstaendig gespeichert werden; die anderen Mitglieder erfahren nicht davon.</source>
        <translation>Der Beitritt zum Space konnte nicht vollständig gespeichert werden; die anderen Mitglieder erfahren nicht davon.</translation>
    </message>
    <message>
        <source>Publish fuer WebDAV nicht moeglich</source>
        <translation>Veröffentlichen ist für WebDAV nicht möglich</translation>
    </message>
    <message>
        <source>Diese Funktion steht nur fuer Quorvex-Server zur Verfuegung!</source>
        <translation>Diese Funktion steht nur für Quorvex-Server zur Verfügung.</translation>
    </message>
    <message>
        <source>Achtung</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Quorvex ist im Offline-Modus! Um diese Funktion zu nutzen muss Quorvex mit dem Internet verbunden sein. 
 Moechten Sie in den Online-Modus wechsel?</source>
        <translation>Quorvex ist im Offline-Modus. Um diese Funktion zu nutzen, muss Quorvex mit dem Internet verbunden sein.
Möchten Sie in den Online-Modus wechseln?</translation>
    </message>
    <message>
        <source>Der Space ist im Offline-Modus! Um diese Funktion zu nutzen muss der Space aktiviert sein. 
 Moechten Sie den Space aktivieren?</source>
        <translation>Der Space ist im Offline-Modus. Um diese Funktion zu nutzen, muss der Space aktiviert sein.
Möchten Sie den Space aktivieren?</translation>
    </message>
    <message>
        <source>Space incompatible</source>
        <translation>Space nicht kompatibel</translation>
    </message>
    <message>
        <source>Your QV-Client is too old for this Space! To use this space you have to update your QV-Client and rejoin with the pss file!</source>
        <translation>Ihr Quorvex ist für diesen Space zu alt. Um diesen Space zu nutzen, aktualisieren Sie Quorvex und treten Sie mit seiner Space-Zugangsdatei erneut bei.</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Der Space existiert bereits!</source>
        <translation>Der Space existiert bereits.</translation>
    </message>
    <message>
        <source>Fehler beim Ordner erstellen!</source>
        <translation>Fehler beim Erstellen des Ordners</translation>
    </message>
    <message>
        <source>Der Ordner %1 konnte nicht angelegt werden!</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Ihre Quorvex-Version unterstuetzt das Protokoll fuer diesen Space nicht.
Bitte fuehren Sie ein Update Ihrer Quorvex Software durch!</source>
        <translation>Ihre Quorvex-Version unterstützt das Protokoll dieses Spaces nicht.
Bitte aktualisieren Sie Quorvex.</translation>
    </message>
    <message>
        <source>Fehler beim Erstellen der Space-Ordner!</source>
        <translation>Fehler beim Erstellen der Space-Ordner</translation>
    </message>
    <message>
        <source>Der Beitritt zum Space konnte nicht gespeichert werden; der Space wurde nicht angelegt.</source>
        <translation>Der Beitritt zum Space konnte nicht gespeichert werden; der Space wurde nicht angelegt.</translation>
    </message>
    <message>
        <source>Der Space konnte nicht beigetreten werden: die Beitrittsmeldung wurde nicht gespeichert.</source>
        <translation>Dem Space konnte nicht beigetreten werden: Die Beitrittsmeldung wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>Der Space %1 konnte nicht vollstaendig geloescht werden.</source>
        <translation>Der Space %1 konnte nicht vollständig gelöscht werden.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Sie wurden aus dem Space entfernt. Sie koennen diesem Space nicht mehr beitreten!</source>
        <translation>Sie wurden aus dem Space entfernt. Sie können diesem Space nicht mehr beitreten.</translation>
    </message>
    <message>
        <source>Der Space %1 wurde von Ihnen auf dem Server geloescht.</source>
        <translation>Sie haben den Space %1 auf dem Server gelöscht.</translation>
    </message>
    <message>
        <source>Der Space wird auf dem Server geloescht.</source>
        <translation>Der Space wird auf dem Server gelöscht.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!</source>
        <translation>Beim Löschen des Spaces auf dem Server ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Space geloescht</source>
        <translation>Space gelöscht</translation>
    </message>
    <message>
        <source>Ihr Space wurde auf dem Server umbenannt in SpaceName_deleted. Um die Daten physikalisch zu entfernen, muessen Sie den Ordner loeschen.</source>
        <translation>Ihr Space wurde auf dem Server in SpaceName_deleted umbenannt. Um die Daten endgültig zu entfernen, müssen Sie den Ordner löschen.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Traffic Limit erreicht.</source>
        <translation>Beim Löschen des Spaces auf dem Server ist ein Fehler aufgetreten: Das Transferlimit ist erreicht.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Autorisierung fehlgeschlagen.</source>
        <translation>Beim Löschen des Spaces auf dem Server ist ein Fehler aufgetreten: Die Autorisierung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Proxy Autorisierung fehlgeschlagen.</source>
        <translation>Beim Löschen des Spaces auf dem Server ist ein Fehler aufgetreten: Die Proxy-Autorisierung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! TimeOut.</source>
        <translation>Beim Löschen des Spaces auf dem Server ist ein Fehler aufgetreten: Der Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>Space deleted successfully.</source>
        <translation>Der Space wurde erfolgreich gelöscht.</translation>
    </message>
    <message>
        <source>Anlegen des Spaces ist fehlgeschlagen</source>
        <translation>Das Anlegen des Spaces ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Beim Anlegen ist ein Fehler aufgetreten. Sie haben mehrere identische Depotfiles. Bitte loeschen Sie die doppelten SAKH-Files!</source>
        <translation>Beim Anlegen ist ein Fehler aufgetreten: Sie haben mehrere identische Depot-Dateien. Bitte löschen Sie die doppelten SAKH-Dateien.</translation>
    </message>
    <message>
        <source>Sie haben auf Ihrem QVPS die IP-Adresse/Namen: %1:%2 eingetragen, </source>
        <translation>Sie haben auf Ihrem QVPS die IP-Adresse bzw. den Namen %1:%2 eingetragen, </translation>
    </message>
    <message>
        <source>Ihr SAKP aber mit der IP-Adresse/Namen: %3:%4 angelegt! </source>
        <translation>Ihre SAKP-Datei aber mit der IP-Adresse bzw. dem Namen %3:%4 angelegt. </translation>
    </message>
    <message>
        <source>Um Verwechslungen zu vermeiden, sollten die IP-Adresse/Name identisch sein! </source>
        <translation>Um Verwechslungen zu vermeiden, sollten IP-Adresse bzw. Name übereinstimmen. </translation>
    </message>
    <message>
        <source>Es wird die IP-Adresse/Name: %5:%6 verwendet.</source>
        <translation>Es wird die IP-Adresse bzw. der Name %5:%6 verwendet.</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>You recieved a new Server Access Key from %1. The file was saved under the name %2 on your system and could now be used to create new spaces!</source>
        <translation>Sie haben von %1 einen neuen Serverzugangsschlüssel erhalten. Die Datei wurde unter dem Namen %2 auf Ihrem Rechner gespeichert und kann jetzt zum Anlegen neuer Spaces verwendet werden.</translation>
    </message>
    <message>
        <source>The user %1 revoked the usage of the Server Access Key %2! It&apos;s not longer possible for you to create new spaces on this server!</source>
        <translation>Der Benutzer %1 hat den Serverzugangsschlüssel %2 zurückgezogen. Sie können auf diesem Server keine neuen Spaces mehr anlegen.</translation>
    </message>
    <message>
        <source>Quorvex Space Notification</source>
        <translation>Quorvex-Space-Benachrichtigung</translation>
    </message>
    <message>
        <source>Space-Folder konnte nicht umbenannt werden</source>
        <translation>Der Space-Ordner konnte nicht umbenannt werden</translation>
    </message>
    <message>
        <source>Es ist ein Fehler beim Wiederherstellen des Spaces %1 aufgetreten! Bitte wenden Sie sich an den Support!</source>
        <translation>Beim Wiederherstellen des Spaces %1 ist ein Fehler aufgetreten. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>Space wiederherstellen.</source>
        <translation>Space wiederherstellen</translation>
    </message>
    <message>
        <source>Space %1 kann nicht wiederhergestellt werden, da dass PSS-File nicht gefunden wurde!</source>
        <translation>Der Space %1 kann nicht wiederhergestellt werden, da seine Space-Zugangsdatei nicht gefunden wurde.</translation>
    </message>
    <message>
        <source>Wiederherstellen wird abgebrochen!</source>
        <translation>Das Wiederherstellen wird abgebrochen.</translation>
    </message>
    <message>
        <source>Der Space %1 wird auf Basis des PSS-Files: %2 wiederhergestellt!</source>
        <translation>Der Space %1 wird anhand der Space-Zugangsdatei %2 wiederhergestellt.</translation>
    </message>
    <message>
        <source>Aktivierung</source>
        <translation>Aktivierung</translation>
    </message>
    <message>
        <source>Ihre Quorvex Installation wurde noch nicht aktiviert.
Bitte klicken Sie auf den per EMail zugeschickten Aktivierungslink!

Klicken Sie auf den Hilfe-Button um sich die EMail nochmals zusenden zu lassen!</source>
        <translation>Ihre Quorvex-Installation wurde noch nicht aktiviert.
Bitte klicken Sie auf den Aktivierungslink in der zugeschickten E-Mail.

Klicken Sie auf „Hilfe“, um sich die E-Mail noch einmal zuschicken zu lassen.</translation>
    </message>
    <message>
        <source>Zusendung an Ihre Email schlug fehl. Bitte wenden Sie sich an den Quorvex-Support!</source>
        <translation>Das Senden an Ihre E-Mail-Adresse ist fehlgeschlagen. Bitte wenden Sie sich an den Quorvex-Support.</translation>
    </message>
    <message>
        <source>Die Email wird an Ihre registrierte EMail-Adresse verschickt!</source>
        <translation>Die E-Mail wird an Ihre registrierte E-Mail-Adresse geschickt.</translation>
    </message>
    <message>
        <source>Ihre Quorvex Installation ist noch nicht aktiviert! Bitte klicken Sie auf den Aktivierungslink!</source>
        <translation>Ihre Quorvex-Installation ist noch nicht aktiviert. Bitte klicken Sie auf den Aktivierungslink.</translation>
    </message>
    <message>
        <source>Ihre Quorvex Installation wurde aktiviert. Alle Quorvex Funktionen stehen zur Verfuegung!</source>
        <translation>Ihre Quorvex-Installation wurde aktiviert. Alle Funktionen von Quorvex stehen zur Verfügung.</translation>
    </message>
    <message>
        <source>Sie haben die Aktivierung abgebrochen! Quorvex wird beendet!</source>
        <translation>Sie haben die Aktivierung abgebrochen. Quorvex wird beendet.</translation>
    </message>
    <message>
        <source>Neues Passwort erfolgreich geprueft! Alle Quorvex Funktionen stehen wieder zur Verfuegung!</source>
        <translation>Das neue Passwort wurde erfolgreich geprüft. Alle Funktionen von Quorvex stehen wieder zur Verfügung.</translation>
    </message>
    <message>
        <source>Falsches Passwort</source>
        <translation>Falsches Passwort</translation>
    </message>
    <message>
        <source>Sie haben das Passwort 3 mal falsch eingegeben! Quorvex wird beendet!</source>
        <translation>Sie haben das Passwort dreimal falsch eingegeben. Quorvex wird beendet.</translation>
    </message>
    <message>
        <source>Das Passwort fuer den User wurde auf dem Quorvex Registration Server geaendert.
Bitte geben Sie das rcihtige Passwort ein um Quorvex weiter zu nutzen:

Versuch %1 von 3</source>
        <translation>Das Passwort dieses Benutzers wurde auf dem Quorvex-Registrierungsserver geändert.
Bitte geben Sie das richtige Passwort ein, um Quorvex weiter zu nutzen:

Versuch %1 von 3</translation>
    </message>
    <message>
        <source>Das eingebene Passwort stimmt nicht mit dem Passwort auf dem Quorvex Registration Server ueberein.
Bitte geben Sie das richtige Passwort ein um Quorvex weiter zu nutzen:

Versuch %1 von 3</source>
        <translation>Das eingegebene Passwort stimmt nicht mit dem Passwort auf dem Quorvex-Registrierungsserver überein.
Bitte geben Sie das richtige Passwort ein, um Quorvex weiter zu nutzen:

Versuch %1 von 3</translation>
    </message>
    <message>
        <source>Sie haben kein Passwort eingegeben! Quorvex wird beendet!</source>
        <translation>Sie haben kein Passwort eingegeben. Quorvex wird beendet.</translation>
    </message>
    <message>
        <source>Neues Passwort wird ueberprueft! Bitte Rueckmeldung abwarten ... </source>
        <translation>Das neue Passwort wird geprüft. Bitte warten Sie auf die Antwort … </translation>
    </message>
    <message>
        <source>Schreiben des neuen Passworts schlug fehl!</source>
        <translation>Das Speichern des neuen Passworts ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Disabled for Maintenance.</source>
        <translation>Wegen Wartung deaktiviert.</translation>
    </message>
    <message>
        <source>Disabled by Owner.</source>
        <translation>Vom Besitzer deaktiviert.</translation>
    </message>
    <message>
        <source>Space deleted.</source>
        <translation>Space gelöscht.</translation>
    </message>
    <message>
        <source>Physical Disk Limit reached.</source>
        <translation>Der Speicherplatz ist erschöpft.</translation>
    </message>
    <message>
        <source>Depot limit reached!</source>
        <translation>Depot-Limit erreicht.</translation>
    </message>
    <message>
        <source>Trafficlimit reached</source>
        <translation>Transferlimit erreicht</translation>
    </message>
    <message>
        <source>Space is Read-Only.</source>
        <translation>Der Space ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>Disabled by Provider.</source>
        <translation>Vom Anbieter deaktiviert.</translation>
    </message>
    <message>
        <source>Unable to write.</source>
        <translation>Schreiben nicht möglich.</translation>
    </message>
    <message>
        <source>Unable to read.</source>
        <translation>Lesen nicht möglich.</translation>
    </message>
    <message>
        <source>Critical Log Error: File not found. Please contact Quorvex-Support.</source>
        <translation>Kritischer Protokollfehler: Datei nicht gefunden. Bitte wenden Sie sich an den Quorvex-Support.</translation>
    </message>
    <message>
        <source>Depot File not found.</source>
        <translation>Depot-Datei nicht gefunden.</translation>
    </message>
    <message>
        <source>Blob too small.</source>
        <translation>Datenblock zu klein.</translation>
    </message>
    <message>
        <source>Waiting for complete syncronisation to write own space join</source>
        <translation>Warte auf die vollständige Synchronisation, um den eigenen Beitritt einzutragen</translation>
    </message>
    <message>
        <source>Disabled to Restore QVPS.</source>
        <translation>Zum Wiederherstellen des QVPS deaktiviert.</translation>
    </message>
    <message>
        <source>Disabled to Restore.</source>
        <translation>Zum Wiederherstellen deaktiviert.</translation>
    </message>
    <message>
        <source>Space %1 muss auf Grund eines Fehlers auf dem Server wiederhergestellt werden. Dies ist nicht moeglich, da dass PSS-File nicht gefunden wurde!</source>
        <translation>Der Space %1 muss aufgrund eines Fehlers auf dem Server wiederhergestellt werden. Das ist nicht möglich, da seine Space-Zugangsdatei nicht gefunden wurde.</translation>
    </message>
    <message>
        <source>Space %1 muss auf Grund eines Fehlers auf dem Server wiederhergestellt werden.</source>
        <translation>Der Space %1 muss aufgrund eines Fehlers auf dem Server wiederhergestellt werden.</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registrierung</translation>
    </message>
    <message>
        <source>You reregister this Quorvex installation with user %1, but at least one space in the database belongs to the user registration %2. Please register with the correct username!</source>
        <translation>Sie registrieren diese Quorvex-Installation erneut mit dem Benutzer %1, aber mindestens ein Space in der Datenbank gehört zur Registrierung von %2. Bitte registrieren Sie sich mit dem richtigen Benutzernamen.</translation>
    </message>
    <message>
        <source>Quorvex does not put the space there: %1</source>
        <translation>Quorvex legt den Space dort nicht an: %1</translation>
    </message>
    <message>
        <source>Space folder refused</source>
        <translation>Space-Ordner abgelehnt</translation>
    </message>
    <message>
        <source>Logindaten falsch</source>
        <translation>Anmeldedaten falsch</translation>
    </message>
    <message>
        <source>Parser veraltet</source>
        <translation>Parser veraltet</translation>
    </message>
    <message>
        <source>Filesys</source>
        <translation>Dateisystem</translation>
    </message>
    <message>
        <source>Fehler beim Initialisieren</source>
        <translation>Fehler beim Initialisieren</translation>
    </message>
    <message>
        <source>Der Space %1 kann nicht synchronisiert werden! Bitte fuehren Sie ein Update von Quorvex durch.</source>
        <translation>Der Space %1 kann nicht synchronisiert werden. Bitte aktualisieren Sie Quorvex.</translation>
    </message>
    <message>
        <source>Aendern der Rechte fuer User %1 fehlgeschlagen! Der letzte Admin darf nicht entfernt werden.</source>
        <translation>Das Ändern der Rechte für den Benutzer %1 ist fehlgeschlagen: Der letzte Administrator darf nicht entfernt werden.</translation>
    </message>
    <message>
        <source>A damaged message of space %1 (log entry %2) was given up after several reads. Sender: %3 (device %4), time: %5, files: %6</source>
        <translation>Eine beschädigte Nachricht des Space %1 (Log-Eintrag %2) wurde nach mehreren Leseversuchen aufgegeben. Absender: %3 (Gerät %4), Zeit: %5, Dateien: %6</translation>
    </message>
    <message>
        <source>A damaged message of space %1 (log entry %2) was given up after several reads: nothing of it could be read.</source>
        <translation>Eine beschädigte Nachricht des Space %1 (Log-Eintrag %2) wurde nach mehreren Leseversuchen aufgegeben: nichts davon war lesbar.</translation>
    </message>
    <message>
        <source>A message of space %1 (log entry %2) that was given up as damaged arrived after all. Sender: %3 (device %4), time: %5, files: %6</source>
        <translation>Eine als beschädigt aufgegebene Nachricht des Space %1 (Log-Eintrag %2) ist doch noch angekommen. Absender: %3 (Gerät %4), Zeit: %5, Dateien: %6</translation>
    </message>
    <message>
        <source>Die Datei %1 kam nun doch unbeschaedigt vom Depot und liegt in ihrem Ordner.</source>
        <translation>Die Datei %1 kam nun doch unbeschädigt vom Depot und liegt in ihrem Ordner.</translation>
    </message>
    <message>
        <source>A message this device sent to space %1 (log entry %2) was lost on the depot: it is sent again. Files: %3</source>
        <translation>Eine Nachricht, die dieses Gerät an den Space %1 gesendet hat (Log-Eintrag %2), ging auf dem Depot verloren: sie wird erneut gesendet. Dateien: %3</translation>
    </message>
    <message>
        <source>Die Datei %1 kam mehrmals beschaedigt vom Depot und liegt noch nicht in ihrem Ordner. Quorvex sieht bei jedem Start und dazwischen in immer laengeren Abstaenden wieder nach: sie kommt, sobald das Depot sie unbeschaedigt liefert, oder mit ihrer naechsten Version.</source>
        <translation>Die Datei %1 kam mehrmals beschädigt vom Depot und liegt noch nicht in ihrem Ordner. Quorvex sieht bei jedem Start und dazwischen in immer längeren Abständen wieder nach: sie kommt, sobald das Depot sie unbeschädigt liefert, oder mit ihrer nächsten Version.</translation>
    </message>
    <message>
        <source>Quorvex reads it again at every start and meanwhile at longer and longer intervals, and takes it in as soon as it reads undamaged.</source>
        <translation>Quorvex liest sie bei jedem Start und dazwischen in immer längeren Abständen erneut und übernimmt sie, sobald sie unbeschädigt lesbar ist.</translation>
    </message>
    <message>
        <source>Unknown Network Error.</source>
        <translation>Unbekannter Netzwerkfehler.</translation>
    </message>
    <message>
        <source>Error while Uploading.</source>
        <translation>Fehler beim Hochladen.</translation>
    </message>
    <message>
        <source>Host not reachable.</source>
        <translation>Server nicht erreichbar.</translation>
    </message>
    <message>
        <source>Proxy not reachable.</source>
        <translation>Proxy nicht erreichbar.</translation>
    </message>
    <message>
        <source>Timeout.</source>
        <translation>Keine Antwort in der vorgesehenen Zeit.</translation>
    </message>
    <message>
        <source>Authentication failed.</source>
        <translation>Anmeldung abgelehnt.</translation>
    </message>
    <message>
        <source>Internal Server Error.</source>
        <translation>Serverfehler.</translation>
    </message>
    <message>
        <source>Server is incombatible to Quorvex.</source>
        <translation>Der Server bietet nicht, was Quorvex braucht.</translation>
    </message>
    <message>
        <source>Redirected to unknown Website.</source>
        <translation>Auf eine unbekannte Webseite umgeleitet.</translation>
    </message>
    <message>
        <source>WebDAV does&apos;t support Redirects.</source>
        <translation>Der WebDAV-Server leitet die Anfrage um.</translation>
    </message>
    <message>
        <source>Failed to Prepare.</source>
        <translation>Konnte nicht vorbereitet werden.</translation>
    </message>
    <message>
        <source>Server load to high.</source>
        <translation>Der Server ist ausgelastet.</translation>
    </message>
    <message>
        <source>S3 Access failed.</source>
        <translation>Zugriff auf den Speicher fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 (Retry %2 of %3)</source>
        <translation>%1 (Versuch %2 von %3)</translation>
    </message>
    <message>
        <source>%1 (Retry %2 of %3 Press Synchronize)</source>
        <translation>%1 (Versuch %2 von %3; klicken Sie auf Synchronisieren)</translation>
    </message>
    <message>
        <source>Depot %1: the network answers with a page of its own (a sign-in page, say) instead of the depot: open a web page in a browser and sign in to the network</source>
        <translation>Depot %1: das Netzwerk antwortet an Stelle des Depots mit einer eigenen Seite (etwa einer Anmeldeseite): öffnen Sie eine Webseite im Browser und melden Sie sich im Netzwerk an</translation>
    </message>
    <message>
        <source>Depot %1: the server asks to wait (HTTP status %2)</source>
        <translation>Depot %1: der Server bittet zu warten (HTTP-Status %2)</translation>
    </message>
    <message>
        <source>Depot %1: the server asks to wait (HTTP status %2) until %3</source>
        <translation>Depot %1: der Server bittet zu warten (HTTP-Status %2), bis %3</translation>
    </message>
    <message>
        <source>Depot %1: the depot moved to %2: change the depot&apos;s address to it</source>
        <translation>Depot %1: das Depot ist nach %2 umgezogen: ändern Sie die Adresse des Depots entsprechend</translation>
    </message>
    <message>
        <source>Depot %1: the server %2 that the depot keeps its files on cannot be reached</source>
        <translation>Depot %1: der Server %2, auf dem das Depot seine Dateien ablegt, ist nicht erreichbar</translation>
    </message>
    <message>
        <source>Eine Aenderung an %1 wurde aufgegeben: die fruehere Aenderung, die sie braucht, kam nie an.</source>
        <translation>Eine Änderung an %1 wurde aufgegeben: die frühere Änderung, die sie braucht, kam nie an.</translation>
    </message>
    <message>
        <source>Depot %1: the depot sends its files to another server (%2), whose redirects of uploads Quorvex does not follow: give the depot an address that stores the files itself</source>
        <translation>Depot %1: das Depot schickt seine Dateien an einen anderen Server (%2), dessen Umleitungen von Uploads Quorvex nicht folgt: geben Sie dem Depot eine Adresse, die die Dateien selbst ablegt</translation>
    </message>
    <message>
        <source>Depot %1: the depot sends its files to another server (%2), which asks for its own login: Quorvex gives the depot&apos;s login to the depot alone; let that server take the depot&apos;s requests without a login of its own</source>
        <translation>Depot %1: das Depot schickt seine Dateien an einen anderen Server (%2), der eine eigene Anmeldung verlangt: Quorvex gibt die Anmeldung des Depots nur dem Depot; lassen Sie jenen Server die Anfragen des Depots ohne eigene Anmeldung annehmen</translation>
    </message>
    <message>
        <source>Depot %1: a proxy on the way to the server asks for a login of its own (HTTP status 407): enter the proxy and its login in the network settings</source>
        <translation>Depot %1: ein Proxy auf dem Weg zum Server verlangt eine eigene Anmeldung (HTTP-Status 407): tragen Sie den Proxy und seine Anmeldedaten in den Netzwerkeinstellungen ein</translation>
    </message>
    <message>
        <source>Depot %1: the server asks for a login in another realm at every answer (HTTP status 401): this is no refusal of the depot&apos;s password, something answers in the depot&apos;s place</source>
        <translation>Depot %1: der Server verlangt bei jeder Antwort eine Anmeldung in einem anderen Bereich (HTTP-Status 401): das ist keine Ablehnung des Depot-Passworts, etwas antwortet an Stelle des Depots</translation>
    </message>
</context>
<context>
    <name>CDataBase</name>
    <message>
        <source>recovering database: %1</source>
        <translation>Datenbank wird wiederhergestellt: %1</translation>
    </message>
    <message>
        <source>repairing table: %1 [%2/%3] %4</source>
        <translation>Tabelle wird repariert: %1 [%2/%3] %4</translation>
    </message>
</context>
<context>
    <name>CDepotAwayCause</name>
    <message>
        <source>Page of the network</source>
        <translation>Seite des Netzwerks</translation>
    </message>
    <message>
        <source>Depot moved</source>
        <translation>Depot umgezogen</translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <source>Asked to wait</source>
        <translation>Warten erbeten</translation>
    </message>
    <message>
        <source>Storage offline</source>
        <translation>Speicher offline</translation>
    </message>
    <message>
        <source>Files elsewhere</source>
        <translation>Dateien woanders</translation>
    </message>
    <message>
        <source>Storage login</source>
        <translation>Speicher-Anmeldung</translation>
    </message>
    <message>
        <source>Proxy login</source>
        <translation>Proxy-Anmeldung</translation>
    </message>
    <message>
        <source>Realm changes</source>
        <translation>Bereich wechselt</translation>
    </message>
</context>
<context>
    <name>CDepotDialog</name>
    <message>
        <source>Repository traffic limit reached!</source>
        <translation>Das Transferlimit des Depots ist erreicht.</translation>
    </message>
    <message>
        <source>Authentication failed!</source>
        <translation>Die Anmeldung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Server is not compatible to Quorvex!</source>
        <translation>Der Server ist nicht mit Quorvex kompatibel.</translation>
    </message>
    <message>
        <source>Depot create failed, could not create Path!</source>
        <translation>Das Anlegen des Depots ist fehlgeschlagen: Der Ordner konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Error while creating Depot!</source>
        <translation>Fehler beim Anlegen des Depots.</translation>
    </message>
    <message>
        <source>Error while updating Depot!</source>
        <translation>Fehler beim Aktualisieren des Depots.</translation>
    </message>
</context>
<context>
    <name>CDepotDialogBase</name>
    <message>
        <source>Error: aborted.</source>
        <translation>Fehler: abgebrochen.</translation>
    </message>
</context>
<context>
    <name>CDepotFailure</name>
    <message>
        <source>no error</source>
        <translation>kein Fehler</translation>
    </message>
    <message>
        <source>the server name could not be resolved (no such host)</source>
        <translation>der Servername konnte nicht aufgelöst werden (unbekannter Host)</translation>
    </message>
    <message>
        <source>the server refused the connection (nothing listens at this address)</source>
        <translation>der Server hat die Verbindung abgelehnt (unter dieser Adresse antwortet nichts)</translation>
    </message>
    <message>
        <source>the server cannot be reached</source>
        <translation>der Server ist nicht erreichbar</translation>
    </message>
    <message>
        <source>the server did not answer in time</source>
        <translation>der Server hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>the secure connection (TLS) was refused</source>
        <translation>die sichere Verbindung (TLS) wurde abgelehnt</translation>
    </message>
    <message>
        <source>the server refused the login (user name or password)</source>
        <translation>der Server hat die Anmeldung abgelehnt (Benutzername oder Passwort)</translation>
    </message>
    <message>
        <source>the server refused the login (user name or password; HTTP status %1)</source>
        <translation>der Server hat die Anmeldung abgelehnt (Benutzername oder Passwort; HTTP-Status %1)</translation>
    </message>
    <message>
        <source>the proxy server cannot be reached</source>
        <translation>der Proxy-Server ist nicht erreichbar</translation>
    </message>
    <message>
        <source>server error (HTTP status %1)</source>
        <translation>Serverfehler (HTTP-Status %1)</translation>
    </message>
    <message>
        <source>the server refused the request (HTTP status %1)</source>
        <translation>der Server hat die Anfrage abgelehnt (HTTP-Status %1)</translation>
    </message>
    <message>
        <source>the server does not support what a depot needs</source>
        <translation>der Server bietet nicht, was ein Depot braucht</translation>
    </message>
    <message>
        <source>unknown network error</source>
        <translation>unbekannter Netzwerkfehler</translation>
    </message>
    <message>
        <source>Depot %1: %2</source>
        <translation>Depot %1: %2</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is not trusted: %1</source>
        <translation>dem Zertifikat des Servers wird nicht vertraut: %1</translation>
    </message>
    <message>
        <source>the server answered without TLS (plain HTTP) at this https address: use http:// or the server&apos;s https port</source>
        <translation>der Server hat unter dieser https-Adresse ohne TLS (einfaches HTTP) geantwortet: verwenden Sie http:// oder den https-Port des Servers</translation>
    </message>
    <message>
        <source>the network answers with a page of its own (a sign-in page, say) instead of the depot: open a web page in a browser and sign in to the network</source>
        <translation>das Netzwerk antwortet an Stelle des Depots mit einer eigenen Seite (etwa einer Anmeldeseite): öffnen Sie eine Webseite im Browser und melden Sie sich im Netzwerk an</translation>
    </message>
    <message>
        <source>the server asks to wait (HTTP status %1) until %2</source>
        <translation>der Server bittet zu warten (HTTP-Status %1), bis %2</translation>
    </message>
    <message>
        <source>the server asks to wait (HTTP status %1)</source>
        <translation>der Server bittet zu warten (HTTP-Status %1)</translation>
    </message>
    <message>
        <source>the depot moved to %1: change the depot&apos;s address to it</source>
        <translation>das Depot ist nach %1 umgezogen: ändern Sie die Adresse des Depots entsprechend</translation>
    </message>
    <message>
        <source>the server %1 that the depot keeps its files on cannot be reached</source>
        <translation>der Server %1, auf dem das Depot seine Dateien ablegt, ist nicht erreichbar</translation>
    </message>
    <message>
        <source>the depot sends its files to another server (%1), whose redirects of uploads Quorvex does not follow: give the depot an address that stores the files itself</source>
        <translation>das Depot schickt seine Dateien an einen anderen Server (%1), dessen Umleitungen von Uploads Quorvex nicht folgt: geben Sie dem Depot eine Adresse, die die Dateien selbst ablegt</translation>
    </message>
    <message>
        <source>the depot sends its files to another server (%1), which asks for its own login: Quorvex gives the depot&apos;s login to the depot alone; let that server take the depot&apos;s requests without a login of its own</source>
        <translation>das Depot schickt seine Dateien an einen anderen Server (%1), der eine eigene Anmeldung verlangt: Quorvex gibt die Anmeldung des Depots nur dem Depot; lassen Sie jenen Server die Anfragen des Depots ohne eigene Anmeldung annehmen</translation>
    </message>
    <message>
        <source>a proxy on the way to the server asks for a login of its own (HTTP status 407): enter the proxy and its login in the network settings</source>
        <translation>ein Proxy auf dem Weg zum Server verlangt eine eigene Anmeldung (HTTP-Status 407): tragen Sie den Proxy und seine Anmeldedaten in den Netzwerkeinstellungen ein</translation>
    </message>
    <message>
        <source>the server asks for a login in another realm at every answer (HTTP status 401): this is no refusal of the depot&apos;s password, something answers in the depot&apos;s place</source>
        <translation>der Server verlangt bei jeder Antwort eine Anmeldung in einem anderen Bereich (HTTP-Status 401): das ist keine Ablehnung des Depot-Passworts, etwas antwortet an Stelle des Depots</translation>
    </message>
</context>
<context>
    <name>CDialogAddSpaceComment</name>
    <message>
        <source>Send Mail</source>
        <translation>E-Mail senden</translation>
    </message>
    <message>
        <source>Quorvex Send Mail</source>
        <translation>Quorvex – E-Mail senden</translation>
    </message>
    <message>
        <source>Email an Mitglieder versenden</source>
        <translation>E-Mail an Mitglieder senden</translation>
    </message>
    <message>
        <source>Notification for space: %1</source>
        <translation>Benachrichtigung für den Space %1</translation>
    </message>
</context>
<context>
    <name>CDialogAddVersionComment</name>
    <message>
        <source>Achtung</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Der von Ihnen eingegebene Text ist laenger als %1 Zeichen. Soll der Text auf %2 Zeichen gekuerzt werden?</source>
        <translation>Der eingegebene Text ist länger als %1 Zeichen. Soll er auf %2 Zeichen gekürzt werden?</translation>
    </message>
    <message>
        <source>Alle</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Version Comment Details</source>
        <translation>Details des Versionskommentars</translation>
    </message>
    <message>
        <source>Quorvex Version Comment Details</source>
        <translation>Quorvex – Details des Versionskommentars</translation>
    </message>
    <message>
        <source>Version Comment</source>
        <translation>Versionskommentar</translation>
    </message>
    <message>
        <source>Quorvex Version Comment</source>
        <translation>Quorvex – Versionskommentar</translation>
    </message>
    <message>
        <source>Email an Mitglieder versenden</source>
        <translation>E-Mail an Mitglieder senden</translation>
    </message>
</context>
<context>
    <name>CDialogChangeArchivePath</name>
    <message>
        <source>unlimited</source>
        <translation>unbegrenzt</translation>
    </message>
    <message>
        <source>Check Archive</source>
        <translation>Archiv prüfen</translation>
    </message>
    <message>
        <source>Cleanup Archive</source>
        <translation>Archiv bereinigen</translation>
    </message>
    <message>
        <source>Bereinigen des Archivs auf eingestellte Groesse. Je nach Groesse des Archives kann der Vorgang laenger dauern!</source>
        <translation>Bereinigt das Archiv auf die eingestellte Größe. Je nach Größe des Archivs kann der Vorgang länger dauern.</translation>
    </message>
    <message>
        <source>Move Archive</source>
        <translation>Archiv verschieben</translation>
    </message>
    <message>
        <source>Achtung! Der Vorgang darf nicht unterbrochen werden, es kann sonst zur Beschaedigung des Archives fuehren. Schalten Sie den Computer nicht aus! Batteriebetriebenen Geraeten muessen an die Stromversorgung angeschlossen werden. Je nach Groesse des Archives kann der Vorgang laenger dauern!</source>
        <translation>Achtung! Der Vorgang darf nicht unterbrochen werden, sonst kann das Archiv beschädigt werden. Schalten Sie den Computer nicht aus und schließen Sie batteriebetriebene Geräte an die Stromversorgung an. Je nach Größe des Archivs kann der Vorgang länger dauern.</translation>
    </message>
    <message>
        <source>Safe Move Archive</source>
        <translation>Archiv sicher verschieben</translation>
    </message>
    <message>
        <source>Export Archive</source>
        <translation>Archiv exportieren</translation>
    </message>
    <message>
        <source>Import Archive</source>
        <translation>Archiv importieren</translation>
    </message>
    <message>
        <source>Delete Archive</source>
        <translation>Archiv löschen</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV das Archiv ablegen sollte.</source>
        <translation>Bitte wählen Sie den Ordner, in dem Quorvex das Archiv ablegen soll.</translation>
    </message>
    <message>
        <source>Source and Target path are identical !</source>
        <translation>Quell- und Zielpfad sind identisch.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Ungültiger Pfad</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Der Typ des Pfades konnte nicht erkannt werden.
Bitte wählen Sie einen Ordner auf einem unterstützten Laufwerk.</translation>
    </message>
    <message>
        <source>Volume is not writable</source>
        <translation>Das Laufwerk ist nicht beschreibbar</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>Das Laufwerk ist nicht beschreibbar.
Bitte wählen Sie ein anderes Laufwerk.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Nicht unterstütztes Laufwerk.
Bitte wählen Sie einen Ordner auf einem unterstützten Laufwerk.</translation>
    </message>
    <message>
        <source>error checking archive</source>
        <translation>Fehler beim Prüfen des Archivs</translation>
    </message>
    <message>
        <source>error cleaningUp archive</source>
        <translation>Fehler beim Bereinigen des Archivs</translation>
    </message>
    <message>
        <source>error moving archive</source>
        <translation>Fehler beim Verschieben des Archivs</translation>
    </message>
    <message>
        <source>This job is not available.</source>
        <translation>Dieser Vorgang ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>error invalid parameter</source>
        <translation>Fehler: ungültiger Parameter</translation>
    </message>
    <message>
        <source>preparing</source>
        <translation>Vorbereitung</translation>
    </message>
    <message>
        <source>checking archive ...</source>
        <translation>Archiv wird geprüft …</translation>
    </message>
    <message>
        <source>checking archive finished.</source>
        <translation>Prüfung des Archivs abgeschlossen.</translation>
    </message>
    <message>
        <source>cleaning up fragments ...</source>
        <translation>Fragmente werden bereinigt …</translation>
    </message>
    <message>
        <source>cleaning up fragments finished.</source>
        <translation>Bereinigung der Fragmente abgeschlossen.</translation>
    </message>
    <message>
        <source>cleaning up archive ...</source>
        <translation>Archiv wird bereinigt …</translation>
    </message>
    <message>
        <source>cleaning up archive finished.</source>
        <translation>Bereinigung des Archivs abgeschlossen.</translation>
    </message>
    <message>
        <source>scanning archive (%1)</source>
        <translation>Archiv wird durchsucht (%1)</translation>
    </message>
    <message>
        <source>moving (%1) ...</source>
        <translation>Verschiebe (%1) …</translation>
    </message>
    <message>
        <source>moving (%1) finished.</source>
        <translation>Verschieben (%1) abgeschlossen.</translation>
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
        <translation>Das Archiv wird geprüft …</translation>
    </message>
    <message>
        <source>start cleaning up archive ...</source>
        <translation>Das Archiv wird bereinigt …</translation>
    </message>
    <message>
        <source>start moving archive ...</source>
        <translation>Das Archiv wird verschoben …</translation>
    </message>
    <message>
        <source>start safe moving archive ...</source>
        <translation>Das Archiv wird sicher verschoben …</translation>
    </message>
    <message>
        <source>start exporting archive ...</source>
        <translation>Das Archiv wird exportiert …</translation>
    </message>
    <message>
        <source>start importing archive ...</source>
        <translation>Das Archiv wird importiert …</translation>
    </message>
    <message>
        <source>start deleting archive ...</source>
        <translation>Das Archiv wird gelöscht …</translation>
    </message>
    <message>
        <source>finished checking archive.</source>
        <translation>Das Archiv wurde geprüft.</translation>
    </message>
    <message>
        <source>finished cleaning up archive.</source>
        <translation>Das Archiv wurde bereinigt.</translation>
    </message>
    <message>
        <source>finished moving archive.</source>
        <translation>Das Archiv wurde verschoben.</translation>
    </message>
    <message>
        <source>finished safe moving archive.</source>
        <translation>Das Archiv wurde sicher verschoben.</translation>
    </message>
    <message>
        <source>finished exporting archive.</source>
        <translation>Das Archiv wurde exportiert.</translation>
    </message>
    <message>
        <source>finished importing archive.</source>
        <translation>Das Archiv wurde importiert.</translation>
    </message>
    <message>
        <source>finished deleting archive.</source>
        <translation>Das Archiv wurde gelöscht.</translation>
    </message>
</context>
<context>
    <name>CDialogChooseKickSpace</name>
    <message>
        <source>%1 ist Mitglied in mehreren Ihrer Spaces. Aus welchem Space soll %1 entfernt werden?</source>
        <translation>%1 ist Mitglied in mehreren Ihrer Spaces. Aus welchem Space soll %1 entfernt werden?</translation>
    </message>
</context>
<context>
    <name>CDialogCreateNewFolder</name>
    <message>
        <source>Create</source>
        <translation>Anlegen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Create New Folder</source>
        <translation>Neuen Ordner anlegen</translation>
    </message>
</context>
<context>
    <name>CDialogDeleteSpace</name>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Space loeschen: %1</source>
        <translation>Space löschen: %1</translation>
    </message>
    <message>
        <source>Soll der Space: &lt;B&gt;%1&lt;/B&gt; lokal und vom Server geloescht werden?</source>
        <translation>Soll der Space &lt;B&gt;%1&lt;/B&gt; lokal und auf dem Server gelöscht werden?</translation>
    </message>
    <message>
        <source>Soll der Space: &lt;B&gt;%1&lt;/B&gt; lokal geloescht werden?</source>
        <translation>Soll der Space &lt;B&gt;%1&lt;/B&gt; lokal gelöscht werden?</translation>
    </message>
</context>
<context>
    <name>CDialogEditProxySettings</name>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>Quorvex has been redirected to an unknown website !</source>
        <translation>Quorvex wurde auf eine unbekannte Webseite umgeleitet.</translation>
    </message>
</context>
<context>
    <name>CDialogEditQVPSDepot</name>
    <message>
        <source>Create new QVPS Access</source>
        <translation>Neuen QVPS-Zugang anlegen</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier ein neues QVPS Depot anlegen kann.</source>
        <translation>Mit einem QVPS-Zugang legt Quorvex Ihre Spaces auf Ihrem eigenen Quorvex-Server (QVPS) ab. Geben Sie einen Namen, die Adresse des Servers und das dort festgelegte Passwort ein.</translation>
    </message>
    <message>
        <source>MyQVPSDepot</source>
        <translation>MyQVPSDepot</translation>
    </message>
    <message>
        <source>Edit your QVPS Access</source>
        <translation>QVPS-Zugang bearbeiten</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier sein QVPS Depot bearbeiten kann.</source>
        <translation>Ändern Sie den Namen dieses QVPS-Zugangs, die Adresse Ihres Quorvex-Servers oder sein Passwort. Quorvex testet den Server vor dem Speichern.</translation>
    </message>
    <message>
        <source>Es existiert bereits eine Datei mit diesem Namen.</source>
        <translation>Es gibt bereits eine Datei mit diesem Namen.</translation>
    </message>
    <message>
        <source>Das Anlegen des Depots wird verweigert!</source>
        <translation>Das Depot kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Anlegen fehlgeschlagen!</source>
        <translation>Anlegen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sie haben bereits ein identisches Depotfile fuer diesen QVPS-Zugang!</source>
        <translation>Sie haben bereits eine identische Depot-Datei für diesen QVPS-Zugang.</translation>
    </message>
    <message>
        <source>Could not parse url!</source>
        <translation>Die Adresse konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Testing depot</source>
        <translation>Depot wird getestet</translation>
    </message>
    <message>
        <source>Could not connect to Host!</source>
        <translation>Keine Verbindung zum Server möglich.</translation>
    </message>
    <message>
        <source>Encryption error: Failed to encrypt request for the QVPS server!</source>
        <translation>Verschlüsselungsfehler: Die Anfrage an den QVPS-Server konnte nicht verschlüsselt werden.</translation>
    </message>
    <message>
        <source>Server response is empty! Check QVPS log file.</source>
        <translation>Die Antwort des Servers ist leer. Bitte prüfen Sie die Protokolldatei des QVPS.</translation>
    </message>
    <message>
        <source>XML error: Failed to read XML reply from QVPS server!</source>
        <translation>XML-Fehler: Die XML-Antwort des QVPS-Servers konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Unkwown status returned: %1</source>
        <translation>Unbekannter Status zurückgegeben: %1</translation>
    </message>
    <message>
        <source>Server returned: Out of memory while parsing XML request!</source>
        <translation>Der Server meldet: Speicher erschöpft beim Lesen der XML-Anfrage.</translation>
    </message>
    <message>
        <source>Server returned: Out of memory during encryption/decryption!</source>
        <translation>Der Server meldet: Speicher erschöpft beim Ver- oder Entschlüsseln.</translation>
    </message>
    <message>
        <source>Server returned: AES key length incorrect!</source>
        <translation>Der Server meldet: falsche AES-Schlüssellänge.</translation>
    </message>
    <message>
        <source>Decryption failed: The password you entered seems to be different to the one you defined in the QVPS!</source>
        <translation>Entschlüsselung fehlgeschlagen: Das eingegebene Passwort scheint sich von dem im QVPS festgelegten zu unterscheiden.</translation>
    </message>
    <message>
        <source>Server returned: Too few bytes written!</source>
        <translation>Der Server meldet: zu wenige Bytes geschrieben.</translation>
    </message>
    <message>
        <source>Server returned: Encrypted message too short!</source>
        <translation>Der Server meldet: Die verschlüsselte Nachricht ist zu kurz.</translation>
    </message>
    <message>
        <source>Server returned: Decryption failed due to unknown version!</source>
        <translation>Der Server meldet: Entschlüsselung wegen unbekannter Version fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Unkwown error occured: %1</source>
        <translation>Ein unbekannter Fehler ist aufgetreten: %1</translation>
    </message>
    <message>
        <source>Decryption error: Failed to decrypt request from the QVPS server!</source>
        <translation>Entschlüsselungsfehler: Die Antwort des QVPS-Servers konnte nicht entschlüsselt werden.</translation>
    </message>
    <message>
        <source>Test finished, creating Depot.</source>
        <translation>Test abgeschlossen, das Depot wird angelegt.</translation>
    </message>
    <message>
        <source>Sie haben bereits ein identische Depotfiles fuer diesen QVPS-Zugang!</source>
        <translation>Sie haben bereits eine identische Depot-Datei für diesen QVPS-Zugang.</translation>
    </message>
    <message>
        <source>Sie bereits ein identische Depotfiles fuer diesen QVPS-Zugang!</source>
        <translation>Sie haben bereits eine identische Depot-Datei für diesen QVPS-Zugang.</translation>
    </message>
    <message>
        <source>Error: failed to load server access key.</source>
        <translation>Fehler: Der Serverzugangsschlüssel konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Error: failed to save server access key.</source>
        <translation>Fehler: Der Serverzugangsschlüssel konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Depot successfully created.</source>
        <translation>Das Depot wurde erfolgreich angelegt.</translation>
    </message>
    <message>
        <source>Changes successfully updated.</source>
        <translation>Die Änderungen wurden erfolgreich gespeichert.</translation>
    </message>
    <message>
        <source>Possible Reasons are no Internet-Connection, the Server is not reachable or you have wrong password.</source>
        <translation>Mögliche Gründe: Es besteht keine Internetverbindung, der Server ist nicht erreichbar oder das Passwort ist falsch.</translation>
    </message>
</context>
<context>
    <name>CDialogEditSpaceProfile</name>
    <message>
        <source>in Space:</source>
        <translation>im Space:</translation>
    </message>
    <message>
        <source>Space Profile</source>
        <translation>Space-Profil</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>Mobile</source>
        <translation>Mobil</translation>
    </message>
    <message>
        <source>Miscellaneous</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Als Standard festlegen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Edit my Default Profile</source>
        <translation>Mein Standardprofil bearbeiten</translation>
    </message>
    <message>
        <source>&lt;b&gt;Edit my Default Profile&lt;/b&gt;</source>
        <translation>&lt;b&gt;Mein Standardprofil bearbeiten&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Spaceprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>Hier bearbeiten Sie das Profil, das die anderen Mitglieder dieses Spaces von Ihnen sehen: Ihren Namen und wie man Sie erreicht. Jeder Ihrer Spaces kann ein eigenes Profil haben.</translation>
    </message>
    <message>
        <source>Edit my Space Profile</source>
        <translation>Mein Space-Profil bearbeiten</translation>
    </message>
    <message>
        <source>&lt;b&gt;Edit my Space Profile&lt;/b&gt;</source>
        <translation>&lt;b&gt;Mein Space-Profil bearbeiten&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Benutzerprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>Hier bearbeiten Sie Ihr Standardprofil: Ihren Namen und wie man Sie erreicht. Neue Spaces übernehmen dieses Profil; das Profil jedes Spaces können Sie einzeln ändern.</translation>
    </message>
    <message>
        <source>Achtung</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Der von Ihnen eingegebene Text ist laenger als 240 Zeichen. Soll der Text auf 240 Zeichen gekuerzt werden?</source>
        <translation>Der eingegebene Text ist länger als 240 Zeichen. Soll er auf 240 Zeichen gekürzt werden?</translation>
    </message>
</context>
<context>
    <name>CDialogEditWebDavDepot</name>
    <message>
        <source>Create new WebDav Access</source>
        <translation>Neuen WebDAV-Zugang anlegen</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier ein neues WebDav Access anlegen kann.</source>
        <translation>Mit einem WebDAV-Zugang legt Quorvex Ihre Spaces verschlüsselt auf einem WebDAV-Server ab, etwa dem Online-Speicher Ihres Anbieters. Geben Sie Adresse (URL), Benutzername und Passwort Ihres Anbieters ein.</translation>
    </message>
    <message>
        <source>MyWebDav</source>
        <translation>MyWebDav</translation>
    </message>
    <message>
        <source>Edit your WebDav Access</source>
        <translation>WebDAV-Zugang bearbeiten</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das man hier sein WebDav Access bearbeiten kann.</source>
        <translation>Ändern Sie den Namen dieses WebDAV-Zugangs oder Adresse (URL), Benutzername und Passwort Ihres Anbieters. Quorvex testet den Server vor dem Speichern.</translation>
    </message>
    <message>
        <source>Es existiert bereits eine Datei mit diesem Namen.</source>
        <translation>Es gibt bereits eine Datei mit diesem Namen.</translation>
    </message>
    <message>
        <source>Das Anlegen des Depots wird feige verweigert!</source>
        <translation>Das Depot kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Anlegen fehlgeschlagen!</source>
        <translation>Anlegen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sie bereits ein identische Depotfiles fuer diesen WebDAV-Zugang!</source>
        <translation>Sie haben bereits eine identische Depot-Datei für diesen WebDAV-Zugang.</translation>
    </message>
    <message>
        <source>Could not parse url!</source>
        <translation>Die Adresse konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Testing host ...</source>
        <translation>Server wird getestet …</translation>
    </message>
    <message>
        <source>Test %1 von %2 ...</source>
        <translation>Test %1 von %2 …</translation>
    </message>
    <message>
        <source>Test finished, creating Depot.</source>
        <translation>Test abgeschlossen, das Depot wird angelegt.</translation>
    </message>
    <message>
        <source>Achtung!</source>
        <translation>Achtung!</translation>
    </message>
    <message>
        <source>Creating depot</source>
        <translation>Depot wird angelegt</translation>
    </message>
    <message>
        <source>Updating depot</source>
        <translation>Depot wird aktualisiert</translation>
    </message>
    <message>
        <source>Could not connect to Host!</source>
        <translation>Keine Verbindung zum Server möglich.</translation>
    </message>
    <message>
        <source>Directory does not exist!</source>
        <translation>Der Ordner existiert nicht.</translation>
    </message>
    <message>
        <source>Could not create Directory!</source>
        <translation>Der Ordner konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Depot-Directory already exists. Reusing.
</source>
        <translation>Der Depot-Ordner existiert bereits und wird weiterverwendet.
</translation>
    </message>
    <message>
        <source>Depot successfully created.</source>
        <translation>Das Depot wurde erfolgreich angelegt.</translation>
    </message>
    <message>
        <source>Changes successfully updated.</source>
        <translation>Die Änderungen wurden erfolgreich gespeichert.</translation>
    </message>
    <message>
        <source>Error: failed to load server access key.</source>
        <translation>Fehler: Der Serverzugangsschlüssel konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Error: failed to save server access key.</source>
        <translation>Fehler: Der Serverzugangsschlüssel konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Freenet(via https) noch nicht unterstuetzt.</source>
        <translation>Freenet (über https) wird noch nicht unterstützt.</translation>
    </message>
    <message>
        <source>1und1 wird nicht unterstuetzt.</source>
        <translation>1und1 wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>%1 unterstuetzt nur %2 Objekte pro Ordner. Es koennen maximal %2 Dateien in den Space gelegt werden.</source>
        <translation>%1 unterstützt nur %2 Objekte pro Ordner. Es können höchstens %2 Dateien in den Space gelegt werden.</translation>
    </message>
    <message>
        <source>The test of %1 failed: %2</source>
        <translation>Der Test von %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Change the login of the space&apos;s depot</source>
        <translation>Anmeldung am Depot des Spaces ändern</translation>
    </message>
    <message>
        <source>This device reaches the depot of the space &quot;%1&quot; with the access details that came with its space access file. Enter the depot&apos;s new user name and password: they are tested in the depot&apos;s folder and then used for the spaces of this device on that depot.</source>
        <translation>Dieses Gerät erreicht das Depot des Spaces „%1“ mit den Zugangsdaten, die mit seiner Space-Zugangsdatei kamen. Geben Sie den neuen Benutzernamen und das neue Passwort des Depots ein: sie werden im Ordner des Depots getestet und dann für die Spaces dieses Geräts auf diesem Depot verwendet.</translation>
    </message>
    <message>
        <source>Error: the new login could not be stored.</source>
        <translation>Fehler: die neue Anmeldung ließ sich nicht speichern.</translation>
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
        <translation>Anbieter %1</translation>
    </message>
</context>
<context>
    <name>CDialogInvitation</name>
    <message>
        <source>Join Space by Invitation.</source>
        <translation>Einem Space per Einladung beitreten</translation>
    </message>
    <message>
        <source>Recover Space by PSS.</source>
        <translation>Space wiederherstellen (Space-Zugangsdatei)</translation>
    </message>
    <message>
        <source>Rejoin Space by PSS.</source>
        <translation>Space erneut beitreten (Space-Zugangsdatei)</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>You need a password to join this Space</source>
        <translation>Sie benötigen ein Passwort, um diesem Space beizutreten.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem QV die Spaces anlegen soll.</source>
        <translation>Bitte wählen Sie den Ordner, in dem Quorvex die Spaces anlegen soll.</translation>
    </message>
    <message>
        <source>Space Recovery</source>
        <translation>Space-Wiederherstellung</translation>
    </message>
    <message>
        <source>We recommend not to disable the backup checkbox!</source>
        <translation>Wir empfehlen, die Sicherung eingeschaltet zu lassen.</translation>
    </message>
    <message>
        <source>Unable to decrypt Invitation</source>
        <translation>Die Einladung konnte nicht entschlüsselt werden</translation>
    </message>
    <message>
        <source>unable to join this space.</source>
        <translation>Diesem Space kann nicht beigetreten werden.</translation>
    </message>
    <message>
        <source>Ihre Quorvex-Version unterstuetzt das Protokoll fuer die neue Einladung noch nicht.
Bitte fuehren Sie ein Update Ihrer Quorvex Software durch!</source>
        <translation>Ihre Quorvex-Version unterstützt das Protokoll der neuen Einladung noch nicht.
Bitte aktualisieren Sie Quorvex.</translation>
    </message>
    <message>
        <source>The pss file could not be copied.</source>
        <translation>Die Space-Zugangsdatei konnte nicht kopiert werden.</translation>
    </message>
</context>
<context>
    <name>CDialogLeaveSpace</name>
    <message>
        <source>Verlassen</source>
        <translation>Verlassen</translation>
    </message>
    <message>
        <source>Space verlassen: %1</source>
        <translation>Space verlassen: %1</translation>
    </message>
    <message>
        <source>Space: &lt;B&gt;%1&lt;/B&gt; verlassen und lokal loeschen?</source>
        <translation>Den Space &lt;B&gt;%1&lt;/B&gt; verlassen und lokal löschen?</translation>
    </message>
    <message>
        <source>Space: &lt;B&gt;%1&lt;/B&gt; verlassen?</source>
        <translation>Den Space &lt;B&gt;%1&lt;/B&gt; verlassen?</translation>
    </message>
</context>
<context>
    <name>CDialogNameEntry</name>
    <message>
        <source>The name cannot contain the following chars:
%1</source>
        <translation>Der Name darf folgende Zeichen nicht enthalten:
%1</translation>
    </message>
</context>
<context>
    <name>CDialogPassPhrase</name>
    <message>
        <source>Pass phrase for the backup</source>
        <translation>Passphrase für die Sicherung</translation>
    </message>
    <message>
        <source>Pass phrase of the backup</source>
        <translation>Passphrase der Sicherung</translation>
    </message>
    <message>
        <source>Open a backed-up space access file</source>
        <translation>Eine gesicherte Space-Zugangsdatei öffnen</translation>
    </message>
    <message>
        <source>The file is protected by the pass phrase chosen when it was backed up. Enter it to import the file.</source>
        <translation>Die Datei ist durch die Passphrase geschützt, die beim Sichern gewählt wurde. Geben Sie sie ein, um die Datei zu importieren.</translation>
    </message>
    <message>
        <source>%1 is protected by the pass phrase chosen when it was backed up. Enter it to import the file.</source>
        <translation>%1 ist durch die Passphrase geschützt, die beim Sichern gewählt wurde. Geben Sie sie ein, um die Datei zu importieren.</translation>
    </message>
    <message>
        <source>At least %1 characters.</source>
        <translation>Mindestens %1 Zeichen.</translation>
    </message>
    <message>
        <source>The two entries differ.</source>
        <translation>Die beiden Eingaben stimmen nicht überein.</translation>
    </message>
    <message>
        <source>Protect the backed-up access files</source>
        <translation>Die gesicherten Zugangsdateien schützen</translation>
    </message>
    <message>
        <source>The backup folders receive a copy of each space access file and of each depot key file. A space access file holds the space&apos;s key and the address, user name and password of its depot; a depot key file holds a depot&apos;s address, user name and password: whoever opens a copy can join the space or use the depot. Choose a pass phrase for the copies; it is asked for when a copy is imported on another device. Quorvex keeps no copy of it and cannot recover a forgotten one.</source>
        <translation>Die Sicherungsordner erhalten eine Kopie jeder Space-Zugangsdatei und jeder Depot-Schlüsseldatei. Eine Space-Zugangsdatei enthält den Schlüssel des Spaces sowie Adresse, Benutzernamen und Passwort seines Depots, eine Depot-Schlüsseldatei Adresse, Benutzernamen und Passwort eines Depots: Wer eine Kopie öffnet, kann dem Space beitreten oder das Depot nutzen. Wählen Sie eine Passphrase für die Kopien; sie wird abgefragt, wenn eine Kopie auf einem anderen Gerät importiert wird. Quorvex behält keine Kopie davon und kann eine vergessene nicht wiederherstellen.</translation>
    </message>
    <message>
        <source>Open a backed-up depot key file</source>
        <translation>Eine gesicherte Depot-Schlüsseldatei öffnen</translation>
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
        <translation>Achtung! Der Dateiname ist zu lang.</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>CDialogPublishVersionMail</name>
    <message>
        <source>per Email versenden</source>
        <translation>Per E-Mail senden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open Url</source>
        <translation>Adresse öffnen</translation>
    </message>
    <message>
        <source>Publish Version Details</source>
        <translation>Details der veröffentlichten Version</translation>
    </message>
    <message>
        <source>Quorvex Publish Version Details</source>
        <translation>Quorvex – Details der veröffentlichten Version</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Publish Version</source>
        <translation>Version veröffentlichen</translation>
    </message>
    <message>
        <source>Quorvex Publish Version</source>
        <translation>Quorvex – Version veröffentlichen</translation>
    </message>
    <message>
        <source>Publish</source>
        <translation>Veröffentlichen</translation>
    </message>
</context>
<context>
    <name>CDialogRename</name>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Rename File</source>
        <translation>Datei umbenennen</translation>
    </message>
    <message>
        <source>Rename Folder</source>
        <translation>Ordner umbenennen</translation>
    </message>
    <message>
        <source>Rename Space</source>
        <translation>Space umbenennen</translation>
    </message>
</context>
<context>
    <name>CDialogSendLogFiles</name>
    <message>
        <source>Quorvex Support</source>
        <translation>Quorvex-Support</translation>
    </message>
    <message>
        <source>Show logs in filesystem</source>
        <translation>Protokolldateien im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>sending ...</source>
        <translation>Wird gesendet …</translation>
    </message>
    <message>
        <source>error while sending ...</source>
        <translation>Fehler beim Senden.</translation>
    </message>
    <message>
        <source>start compressing ...</source>
        <translation>Wird komprimiert …</translation>
    </message>
    <message>
        <source>finished.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>error compressing:</source>
        <translation>Fehler beim Komprimieren:</translation>
    </message>
    <message>
        <source>sending successful.</source>
        <translation>Erfolgreich gesendet.</translation>
    </message>
    <message>
        <source>timeout while sending ...</source>
        <translation>Zeitüberschreitung beim Senden.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie die Dateien welche angehaengt werden sollen</source>
        <translation>Bitte wählen Sie die Dateien, die angehängt werden sollen</translation>
    </message>
    <message>
        <source>Images (*.png *.gif *.jpg);;Textfiles (*.txt *.rtf);;Archives (*.zip)</source>
        <translation>Bilder (*.png *.gif *.jpg);;Textdateien (*.txt *.rtf);;Archive (*.zip)</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>remove Attachment</source>
        <translation>Anhang entfernen</translation>
    </message>
    <message>
        <source>Mit den Logfiles erlangt Quorvex Kenntnis von Ordner- und Dateinamen, sowie Verbingungsdaten zu Ihren Servern.
Es werden aber keine Passworte oder Inhalte Ihrer Dateien uebermittelt.</source>
        <translation>Mit den Protokolldateien erfährt der Support die Namen Ihrer Ordner und Dateien sowie die Verbindungsdaten zu Ihren Servern.
Passwörter und Inhalte Ihrer Dateien werden nicht übermittelt.</translation>
    </message>
</context>
<context>
    <name>CDialogSolveConflict</name>
    <message>
        <source>Konflikt - </source>
        <translation>Konflikt – </translation>
    </message>
</context>
<context>
    <name>CDialogSpaceDeletedOnServer</name>
    <message>
        <source>Space loeschen</source>
        <translation>Space löschen</translation>
    </message>
    <message>
        <source>Lokal behalten</source>
        <translation>Lokal behalten</translation>
    </message>
    <message>
        <source>Space: %1 geloescht</source>
        <translation>Space %1 gelöscht</translation>
    </message>
    <message>
        <source>Der Space: &lt;B&gt;%1&lt;/B&gt; wurde auf dem Server geloescht. Wollen Sie den Space loeschen oder behalten?</source>
        <translation>Der Space &lt;B&gt;%1&lt;/B&gt; wurde auf dem Server gelöscht. Möchten Sie den Space löschen oder behalten?</translation>
    </message>
</context>
<context>
    <name>CDialogSpacePathCheck</name>
    <message>
        <source>Space nicht gefunden</source>
        <translation>Space nicht gefunden</translation>
    </message>
    <message>
        <source>Der Space kann im Dateisystem nicht gefunden werden</source>
        <translation>Der Space kann im Dateisystem nicht gefunden werden</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie den Space aus.</source>
        <translation>Bitte wählen Sie den Space aus.</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie den nichtgefundenen Space aus!</source>
        <translation>Bitte wählen Sie den nicht gefundenen Space aus.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Ungültiger Pfad</translation>
    </message>
    <message>
        <source>%1
Bitte waehlen Sie ein anderes Verzeichnis!</source>
        <translation>%1
Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Unterschiedliche Laufwerke</source>
        <translation>Unterschiedliche Laufwerke</translation>
    </message>
    <message>
        <source>Achtung! Der neue Pfad liegt auf einem anderen Laufwerk als der alte Pfad. Waehlen Sie Ignorieren und stelen Sie den Space wieder her.</source>
        <translation>Achtung! Der neue Pfad liegt auf einem anderen Laufwerk als der alte. Wählen Sie „Ignorieren“ und stellen Sie den Space wieder her.</translation>
    </message>
    <message>
        <source>Der Space konnte nicht lokal geloescht werden.</source>
        <translation>Der Space konnte nicht lokal gelöscht werden.</translation>
    </message>
</context>
<context>
    <name>CDialogStopSync</name>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Anhalten</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Ignorieren</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Achtung! Synchronisationsproblem!</source>
        <translation>Achtung! Synchronisationsproblem</translation>
    </message>
</context>
<context>
    <name>CDialogUpdate</name>
    <message>
        <source>Quorvex Update</source>
        <translation>Quorvex-Update</translation>
    </message>
    <message>
        <source>An error occurred, while checking for a new version of Quorvex.</source>
        <translation>Beim Suchen nach einer neuen Version von Quorvex ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Ihre Version ist aktuell. Keine Updates verfuegbar!</source>
        <translation>Ihre Version ist aktuell. Es sind keine Updates verfügbar.</translation>
    </message>
</context>
<context>
    <name>CDialogVersionMessage</name>
    <message>
        <source>Quorvex Version Message</source>
        <translation>Quorvex – Versionsnachricht</translation>
    </message>
    <message>
        <source>Version Message</source>
        <translation>Versionsnachricht</translation>
    </message>
    <message>
        <source>Space:</source>
        <translation>Space:</translation>
    </message>
    <message>
        <source>Space name</source>
        <translation>Space-Name</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Note: Email is unencrypted! Please do not send sensitive information.</source>
        <translation>Hinweis: E-Mails sind unverschlüsselt. Bitte senden Sie keine vertraulichen Informationen.</translation>
    </message>
    <message>
        <source>Send Email</source>
        <translation>E-Mail senden</translation>
    </message>
    <message>
        <source>Copy Url</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>CFSJobSynchronizer</name>
    <message>
        <source>conflicted.</source>
        <translation>in Konflikt.</translation>
    </message>
    <message>
        <source>corrupted.</source>
        <translation>beschädigt.</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
    <message>
        <source>Rename %1 to %2</source>
        <translation>%1 in %2 umbenennen</translation>
    </message>
    <message>
        <source>Undelete %1</source>
        <translation>%1 wiederherstellen</translation>
    </message>
    <message>
        <source>Move %1 to %2</source>
        <translation>%1 nach %2 verschieben</translation>
    </message>
    <message>
        <source>Move %1 to %2 and rename to %3</source>
        <translation>%1 nach %2 verschieben und in %3 umbenennen</translation>
    </message>
    <message>
        <source>Create %1</source>
        <translation>%1 anlegen</translation>
    </message>
    <message>
        <source>Create version of %1</source>
        <translation>Version von %1 anlegen</translation>
    </message>
    <message>
        <source>Delete %1 conclusive</source>
        <translation>%1 endgültig löschen</translation>
    </message>
    <message>
        <source>Restore %1</source>
        <translation>%1 wiederherstellen</translation>
    </message>
    <message>
        <source> skipped.</source>
        <translation> übersprungen.</translation>
    </message>
    <message>
        <source>change given up: the earlier change it needs never arrived.</source>
        <translation>Änderung aufgegeben: die frühere Änderung, die sie braucht, kam nie an.</translation>
    </message>
    <message>
        <source>change given up before taken in: the earlier change it needs arrived after all.</source>
        <translation>zurückgestellte Änderung übernommen: die frühere Änderung, die sie braucht, kam doch noch an.</translation>
    </message>
</context>
<context>
    <name>CFileBrowser</name>
    <message>
        <source>Other program…</source>
        <translation>Anderes Programm …</translation>
    </message>
    <message>
        <source>Choose a program to open the file:</source>
        <translation>Wählen Sie ein Programm zum Öffnen der Datei:</translation>
    </message>
    <message>
        <source>Open with</source>
        <translation>Öffnen mit</translation>
    </message>
</context>
<context>
    <name>CFileNameValidator</name>
    <message>
        <source>Empty file name.</source>
        <translation>Leerer Dateiname.</translation>
    </message>
    <message>
        <source>Path too long.</source>
        <translation>Pfad zu lang.</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Ungültiger Dateiname</translation>
    </message>
    <message>
        <source>Reserved device name.</source>
        <translation>Reservierter Gerätename.</translation>
    </message>
    <message>
        <source>Directory already exists</source>
        <translation>Der Ordner existiert bereits</translation>
    </message>
    <message>
        <source>File already exists</source>
        <translation>Die Datei existiert bereits</translation>
    </message>
    <message>
        <source>Invalid Path</source>
        <translation>Ungültiger Pfad</translation>
    </message>
</context>
<context>
    <name>CFolderTrust</name>
    <message>
        <source>The path %1 is not absolute.</source>
        <translation>Der Pfad %1 ist nicht absolut.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be examined: %2.</source>
        <translation>Der Ordner %1 kann nicht geprüft werden: %2.</translation>
    </message>
    <message>
        <source>The folder %1 is a symbolic link.</source>
        <translation>Der Ordner %1 ist ein symbolischer Link.</translation>
    </message>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The folder %1 belongs to another user.</source>
        <translation>Der Ordner %1 gehört einem anderen Benutzer.</translation>
    </message>
    <message>
        <source>Other users may open the folder %1.</source>
        <translation>Andere Benutzer können den Ordner %1 öffnen.</translation>
    </message>
    <message>
        <source>Other users may write in the folder %1.</source>
        <translation>Andere Benutzer dürfen in den Ordner %1 schreiben.</translation>
    </message>
    <message>
        <source>%1 is not a plain file.</source>
        <translation>%1 ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>%1 cannot be examined: %2.</source>
        <translation>%1 kann nicht untersucht werden: %2.</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 ist ein symbolischer Link.</translation>
    </message>
    <message>
        <source>The file %1 belongs to another user.</source>
        <translation>Die Datei %1 gehört einem anderen Benutzer.</translation>
    </message>
    <message>
        <source>The folder %1 stood open to other users, and %2 in it is not what its name says: another user may have renamed it.</source>
        <translation>Der Ordner %1 stand anderen Benutzern offen, und %2 darin ist nicht, was sein Name sagt: ein anderer Benutzer könnte es umbenannt haben.</translation>
    </message>
    <message>
        <source>The settings folder %1 is a symbolic link.</source>
        <translation>Der Einstellungsordner %1 ist ein symbolischer Link.</translation>
    </message>
    <message>
        <source>The settings file %1 is a symbolic link.</source>
        <translation>Die Einstellungsdatei %1 ist ein symbolischer Link.</translation>
    </message>
    <message>
        <source>The settings folder %1 is not a folder.</source>
        <translation>Der Einstellungsordner %1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The settings folder %1 belongs to another user.</source>
        <translation>Der Einstellungsordner %1 gehört einem anderen Benutzer.</translation>
    </message>
    <message>
        <source>The settings file %1 belongs to another user.</source>
        <translation>Die Einstellungsdatei %1 gehört einem anderen Benutzer.</translation>
    </message>
    <message>
        <source>Other users may write the file %1.</source>
        <translation>Andere Benutzer dürfen die Datei %1 schreiben.</translation>
    </message>
    <message>
        <source>The settings file %1 is not a file.</source>
        <translation>Die Einstellungsdatei %1 ist keine Datei.</translation>
    </message>
    <message>
        <source>Other users may open %1, and its permissions cannot be changed: %2.</source>
        <translation>Andere Benutzer können %1 öffnen, und seine Zugriffsrechte lassen sich nicht ändern: %2.</translation>
    </message>
    <message>
        <source>Another name leads to the same file as %1 (a hard link): it may be a file outside the program&apos;s folder.</source>
        <translation>Ein anderer Name führt zur selben Datei wie %1 (ein harter Link): es kann eine Datei außerhalb des Ordners des Programms sein.</translation>
    </message>
</context>
<context>
    <name>CGlobalData</name>
    <message>
        <source>Finger weg sonst Finger ab! Hier was Loeschen steht unter Todesstrafe und wird im Support ausgelacht!!!</source>
        <translation>Bitte ändern oder löschen Sie die Dateien in diesem Ordner nicht: Quorvex braucht sie, um Ihre Server zu erreichen.</translation>
    </message>
    <message>
        <source>%1 Quorvex does not start with a user folder that another user could have made or changed. Please move it aside and start Quorvex again.</source>
        <translation>%1 Quorvex startet nicht mit einem Benutzerordner, den ein anderer Benutzer angelegt oder verändert haben könnte. Bitte verschieben Sie ihn und starten Sie Quorvex erneut.</translation>
    </message>
    <message>
        <source>%1 Nothing was changed. Put it back where it belongs, close the folder to other users with &quot;chmod 700 %2&quot; and start Quorvex again.</source>
        <translation>%1 Nichts wurde verändert. Bringen Sie es zurück an seinen Platz, schließen Sie den Ordner für andere Benutzer mit &quot;chmod 700 %2&quot; und starten Sie Quorvex erneut.</translation>
    </message>
</context>
<context>
    <name>CGuiHelper</name>
    <message numerus="yes">
        <source>%L1 Bytes</source>
        <translation>
            <numerusform>%L1 Byte</numerusform>
            <numerusform>%L1 Bytes</numerusform>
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
        <translation>Dateifehler: %1</translation>
    </message>
    <message>
        <source>Space Error: %1</source>
        <translation>Space-Fehler: %1</translation>
    </message>
    <message>
        <source>%1 : Data changed.</source>
        <translation>%1: Daten geändert.</translation>
    </message>
    <message>
        <source>%1 : Rights changed.</source>
        <translation>%1: Rechte geändert.</translation>
    </message>
    <message>
        <source>%1 invited.</source>
        <translation>%1 eingeladen.</translation>
    </message>
    <message>
        <source>%1 joined.</source>
        <translation>%1 ist beigetreten.</translation>
    </message>
    <message>
        <source>%1 kicked.</source>
        <translation>%1 entfernt.</translation>
    </message>
    <message>
        <source>%1 leaves.</source>
        <translation>%1 hat den Space verlassen.</translation>
    </message>
    <message>
        <source>%2 : New version created resolving conflict.</source>
        <translation>%2: neue Version zur Lösung eines Konflikts angelegt.</translation>
    </message>
    <message>
        <source>%2 : Version Meta created.</source>
        <translation>%2: Versionsangaben angelegt.</translation>
    </message>
    <message>
        <source>%2 : Version conflict ignored.</source>
        <translation>%2: Versionskonflikt ignoriert.</translation>
    </message>
    <message>
        <source>%2 : Version deleted.</source>
        <translation>%2: Version gelöscht.</translation>
    </message>
    <message>
        <source>%2 created.</source>
        <translation>%2 angelegt.</translation>
    </message>
    <message>
        <source>%2 deleted finally.</source>
        <translation>%2 endgültig gelöscht.</translation>
    </message>
    <message>
        <source>%2 deleted.</source>
        <translation>%2 gelöscht.</translation>
    </message>
    <message>
        <source>%2 moved to %3 and renamed to %4.</source>
        <translation>%2 nach %3 verschoben und in %4 umbenannt.</translation>
    </message>
    <message>
        <source>%2 moved to %3.</source>
        <translation>%2 nach %3 verschoben.</translation>
    </message>
    <message>
        <source>%2 recovered to %3%4.</source>
        <translation>%2 nach %3%4 wiederhergestellt.</translation>
    </message>
    <message>
        <source>%2 renamed to %3.</source>
        <translation>%2 in %3 umbenannt.</translation>
    </message>
    <message>
        <source>%2 undeleted to %3%4.</source>
        <translation>%2 nach %3%4 wiederhergestellt.</translation>
    </message>
    <message>
        <source>%2
New Comment:
%3</source>
        <translation>%2
Neuer Kommentar:
%3</translation>
    </message>
    <message>
        <source>File Error: %1 %2</source>
        <translation>Dateifehler: %1 %2</translation>
    </message>
    <message>
        <source>Synchronization Error: %1</source>
        <translation>Synchronisationsfehler: %1</translation>
    </message>
    <message>
        <source>%1 came from the depot undamaged after all.</source>
        <translation>%1 kam nun doch unbeschädigt vom Depot.</translation>
    </message>
    <message>
        <source>%1: a change given up before is taken in: the earlier change it needs arrived after all.</source>
        <translation>%1: eine zurückgestellte Änderung wird übernommen: die frühere Änderung, die sie braucht, kam doch noch an.</translation>
    </message>
</context>
<context>
    <name>CHistoryModel</name>
    <message>
        <source>File-Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Space-Name</source>
        <translation>Space-Name</translation>
    </message>
    <message>
        <source>User-Name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Datum und Uhrzeit</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
</context>
<context>
    <name>CImportedDepotKey</name>
    <message>
        <source>The spaces %1 reach the depot with its login now.</source>
        <translation>Die Spaces %1 erreichen das Depot jetzt mit ihrer Anmeldung.</translation>
    </message>
    <message>
        <source>The spaces %1 reach the depot with access details of their own, which the depot takes: they keep them.</source>
        <translation>Die Spaces %1 erreichen das Depot mit eigenen Zugangsdaten, die das Depot annimmt: sie behalten sie.</translation>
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
        <translation>%1 Quorvex startet nicht mit Einstellungen, die ein anderer Benutzer angelegt oder verändert haben könnte. Bitte verschieben Sie sie und starten Sie Quorvex erneut.</translation>
    </message>
</context>
<context>
    <name>CInvitationSender</name>
    <message>
        <source>Invitation for: %1 failed.</source>
        <translation>Die Einladung für %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Invitation for: %1 failed. More than one user registered with this eMail</source>
        <translation>Die Einladung für %1 ist fehlgeschlagen: Mit dieser E-Mail-Adresse ist mehr als ein Benutzer registriert.</translation>
    </message>
    <message>
        <source>Invitation for: %1 sent successfully.</source>
        <translation>Die Einladung für %1 wurde erfolgreich verschickt.</translation>
    </message>
    <message>
        <source>Invitation for: %1 is unknown.</source>
        <translation>Die Einladung für %1 ist unbekannt.</translation>
    </message>
    <message>
        <source>Invitation for: %1 has no active devices.</source>
        <translation>Die Einladung für %1 ist fehlgeschlagen: %1 hat keine aktiven Geräte.</translation>
    </message>
    <message>
        <source>Sending Depot Data to User: %1 succeeded.</source>
        <translation>Die Depot-Daten wurden an den Benutzer %1 gesendet.</translation>
    </message>
    <message>
        <source>Sending Depot Data to User: %1 failed.</source>
        <translation>Das Senden der Depot-Daten an den Benutzer %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Revoke invitation for User: %1 succeeded.</source>
        <translation>Die Einladung für den Benutzer %1 wurde zurückgezogen.</translation>
    </message>
    <message>
        <source>Revoke invitation for: %1 failed. Invitation might be already downloaded. Please kick the user after he appears in the space!</source>
        <translation>Das Zurückziehen der Einladung für %1 ist fehlgeschlagen; die Einladung wurde vielleicht schon abgerufen. Bitte entfernen Sie den Benutzer, sobald er im Space erscheint.</translation>
    </message>
    <message>
        <source>Kicking User: %1 succeeded.</source>
        <translation>Der Benutzer %1 wurde entfernt.</translation>
    </message>
    <message>
        <source>Kicking User: %1 failed.</source>
        <translation>Das Entfernen des Benutzers %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Zugriff auf Versand-Datensatz nicht moeglich! Bitte versuchen Sie es erneut!</source>
        <translation>Auf den Versanddatensatz kann nicht zugegriffen werden. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Beim Versand der Benachrichtigung trat ein Fehler auf! Bitte versuchen Sie es erneut!</source>
        <translation>Beim Versand der Benachrichtigung ist ein Fehler aufgetreten. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Benachrichtigung an %1 erfolgreich verschickt!</source>
        <translation>Die Benachrichtigung wurde erfolgreich an %1 verschickt.</translation>
    </message>
    <message>
        <source>Benachrichtigung konnte an %1 nicht verschickt werden!</source>
        <translation>Die Benachrichtigung konnte nicht an %1 verschickt werden.</translation>
    </message>
    <message>
        <source>Ihr taegliches Mail-Kontingent ist ueberschritten!</source>
        <translation>Ihr tägliches E-Mail-Kontingent ist aufgebraucht.</translation>
    </message>
    <message>
        <source>Invitation for: %1 failed: a local account has no registration server.</source>
        <translation>Die Einladung für %1 ist fehlgeschlagen: Ein lokales Konto hat keinen Registrierungsserver.</translation>
    </message>
</context>
<context>
    <name>CJobManager</name>
    <message>
        <source>Meta-Daten</source>
        <translation>Metadaten</translation>
    </message>
</context>
<context>
    <name>CMainController</name>
    <message>
        <source>&amp;QV Explorer anzeigen</source>
        <translation>&amp;Quorvex-Fenster anzeigen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Nachricht</source>
        <translation>Nachricht</translation>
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
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Papierkorb leeren</source>
        <translation>Papierkorb leeren</translation>
    </message>
    <message>
        <source>Sollen alle Dateien im Papierkorb des Space %1 endgueltig geloescht werden?</source>
        <translation>Sollen alle Dateien im Papierkorb des Spaces %1 endgültig gelöscht werden?</translation>
    </message>
    <message>
        <source>Vorsicht</source>
        <translation>Vorsicht</translation>
    </message>
    <message>
        <source>Wenn Sie diese Aktion ausfuehren koennten andere Mitglieder in diesem Space gezwungen sein ein Update durchzufuehren!
Moechten Sie die Aktion trotzdem durchfuehren?</source>
        <translation>Wenn Sie diese Aktion ausführen, müssen andere Mitglieder dieses Spaces vielleicht Quorvex aktualisieren.
Möchten Sie die Aktion trotzdem ausführen?</translation>
    </message>
    <message>
        <source>User %1 hat die Einladung zum Space %2 abgelehnt.</source>
        <translation>Der Benutzer %1 hat die Einladung in den Space %2 abgelehnt.</translation>
    </message>
    <message>
        <source>User %1 hat Sie aus dem Space %2 entfernt.</source>
        <translation>Der Benutzer %1 hat Sie aus dem Space %2 entfernt.</translation>
    </message>
    <message>
        <source>User %1 hat Sie aus dem Space %2 entfernt. Der Space wurde bei Ihnen geloescht.</source>
        <translation>Der Benutzer %1 hat Sie aus dem Space %2 entfernt. Der Space wurde auf Ihrem Rechner gelöscht.</translation>
    </message>
    <message>
        <source>User %1 hat den Space %2 verlassen!</source>
        <translation>Der Benutzer %1 hat den Space %2 verlassen.</translation>
    </message>
    <message>
        <source>Email erfolgreich auf %1 geaendert!</source>
        <translation>Die E-Mail-Adresse wurde erfolgreich in %1 geändert.</translation>
    </message>
    <message>
        <source>Datei: %1 Konflikt erkannt! (Space: %2)</source>
        <translation>Datei %1: Konflikt erkannt (Space: %2)</translation>
    </message>
    <message>
        <source>Datei: %1 Namecollision! (Space: %2)</source>
        <translation>Datei %1: Namenskollision (Space: %2)</translation>
    </message>
    <message>
        <source>Synchronisationsfehler!
Bitte schliessen Sie das Dokument %1 im Space %2.
Druecken Sie danach den Synchronisieren Button!</source>
        <translation>Synchronisationsfehler.
Bitte schließen Sie das Dokument %1 im Space %2
und drücken Sie danach auf „Synchronisieren“.</translation>
    </message>
    <message>
        <source>ACHTUNG: Quorvex wurde auf eine unbekannte Webseite weitergeleitet!</source>
        <translation>ACHTUNG: Quorvex wurde auf eine unbekannte Webseite weitergeleitet.</translation>
    </message>
    <message>
        <source>Installation geloescht</source>
        <translation>Installation gelöscht</translation>
    </message>
    <message>
        <source>Ihre Installation wurde serverseitig geloescht. Bitte starten Sie Quorvex neu, um diese Installation neu zu aktivieren!</source>
        <translation>Ihre Installation wurde auf dem Server gelöscht. Bitte starten Sie Quorvex neu, um diese Installation erneut zu aktivieren.</translation>
    </message>
    <message>
        <source>QV offline</source>
        <translation>Quorvex offline</translation>
    </message>
    <message>
        <source>Quorvex hat keine Verbindung zum Internet. Die Daten werden erst uebertragen wenn QV wieder online ist!</source>
        <translation>Quorvex hat keine Verbindung zum Internet. Die Daten werden erst übertragen, wenn Quorvex wieder online ist.</translation>
    </message>
    <message>
        <source>WebDAV-Server-Test</source>
        <translation>WebDAV-Server-Test</translation>
    </message>
    <message>
        <source>Quorvex hat versucht, den Server &lt;b&gt;%1&lt;/b&gt; zu testen. Der Test ist fehlgeschlagen. Mögliche Gründe sind:
-keine Internetverbindung
-der Server ist gerade nicht erreichbar</source>
        <translation>Quorvex hat versucht, den Server &lt;b&gt;%1&lt;/b&gt; zu testen. Der Test ist fehlgeschlagen. Mögliche Gründe:
- keine Internetverbindung
- der Server ist gerade nicht erreichbar</translation>
    </message>
    <message>
        <source>Quorvex hat den Server &lt;b&gt;%1&lt;/b&gt; getestet. Dieser Server ist unsicher! Sie können Ihn benutzen, müssen aber mit Fehlern rechnen.</source>
        <translation>Quorvex hat den Server &lt;b&gt;%1&lt;/b&gt; getestet. Dieser Server ist unzuverlässig: Sie können ihn benutzen, müssen aber mit Fehlern rechnen.</translation>
    </message>
    <message>
        <source>Quorvex hat den Server &lt;b&gt;%1&lt;/b&gt; getestet. Dieser Server wird mit Quorvex nicht korrekt funktionieren. Bitte ziehen Sie Ihre Spaces auf einen anderen Server um.</source>
        <translation>Quorvex hat den Server &lt;b&gt;%1&lt;/b&gt; getestet. Dieser Server wird mit Quorvex nicht korrekt funktionieren. Bitte ziehen Sie Ihre Spaces auf einen anderen Server um.</translation>
    </message>
    <message>
        <source>Ihre Quorvex Version wurde aktualisiert und ist jetzt wieder frei geschaltet!</source>
        <translation>Ihre Quorvex-Version wurde aktualisiert und ist jetzt wieder freigeschaltet.</translation>
    </message>
    <message>
        <source>VersionExpired</source>
        <translation>Version abgelaufen</translation>
    </message>
    <message>
        <source>Ihre aktuell verwendete Quorvex Version erfordert ein Update.
Bitte klicken Sie OK, damit ein Browser-Fenster fuer den Download einer neuen Quorvex-Version geoeffnet wird!</source>
        <translation>Ihre Quorvex-Version muss aktualisiert werden.
Bitte klicken Sie auf OK, um ein Browserfenster zum Herunterladen einer neuen Quorvex-Version zu öffnen.</translation>
    </message>
    <message>
        <source>Im Space &lt;b&gt; %1 &lt;/b&gt; wurde ein zu langer Pfad synchronisiert. Die Synchronisation wurde angehalten. Um einen konsistenten Datenbestand zu garantieren muessen Sie QV beenden und den Space an eine anderen, kuerzeren Pfad verschieben.
 Druecken Sie &quot;Ignorieren&quot; um fortzufahren oder &quot;Ok&quot; um QV zu beenden um den Space zu verschieben.</source>
        <translation>Im Space &lt;b&gt; %1 &lt;/b&gt; wurde ein zu langer Pfad synchronisiert; die Synchronisation wurde angehalten. Damit Ihre Daten konsistent bleiben, beenden Sie Quorvex und verschieben Sie den Space an einen anderen, kürzeren Pfad.
Drücken Sie „Ignorieren“, um fortzufahren, oder „OK“, um Quorvex zu beenden und den Space zu verschieben.</translation>
    </message>
    <message>
        <source>Achtung</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Sie sind der letzte Administrator im Space. Um dem Space wieder als Admin beizutreten benoetigen Sie Ihre PSS-Datei!</source>
        <translation>Sie sind der letzte Administrator des Spaces. Um dem Space wieder als Administrator beizutreten, benötigen Sie seine Space-Zugangsdatei.</translation>
    </message>
    <message>
        <source>Es sind noch aktive Transfers zum Upload vorhanden! 
Wenn Sie fortfahren wird der Space (eventuell) vor Abschluss aller offenen Transfers verlassen.</source>
        <translation>Es laufen noch Uploads.
Wenn Sie fortfahren, verlassen Sie den Space möglicherweise vor Abschluss aller offenen Übertragungen.</translation>
    </message>
    <message>
        <source>Die Ueberwachung des Spaces wird deaktiviert. Bitte warten Sie noch auf die Server-Bestaetigung!</source>
        <translation>Die Überwachung des Spaces wird deaktiviert. Bitte warten Sie auf die Bestätigung des Servers.</translation>
    </message>
    <message>
        <source>Sie sind offline! Um einen Space auch auf dem Server zu loeschen muessen Sie Online sein. 
 Wenn Sie fortfahren wird der Space nur lokal geloescht.</source>
        <translation>Sie sind offline. Um einen Space auch auf dem Server zu löschen, müssen Sie online sein.
Wenn Sie fortfahren, wird der Space nur lokal gelöscht.</translation>
    </message>
    <message>
        <source>Der Spache %1 wurde von Benutzer %2 auf dem Server geloescht.</source>
        <translation>Der Space %1 wurde vom Benutzer %2 auf dem Server gelöscht.</translation>
    </message>
    <message>
        <source>Space wiederherstellen.</source>
        <translation>Space wiederherstellen</translation>
    </message>
    <message>
        <source>Soll der Space %1 wiederhergestellt werden? 
Zum wiederherstellen werden die alten Daten im Dateisystem geloescht. 
 Bitte stellen Sie sicher das Ihre letzten Aenderungen synchronisiert wurden und alle Dateien in diesem Space nicht mehr in Verwendung sind!</source>
        <translation>Soll der Space %1 wiederhergestellt werden?
Beim Wiederherstellen werden die alten Daten im Dateisystem gelöscht.
Bitte stellen Sie sicher, dass Ihre letzten Änderungen synchronisiert wurden und keine Datei dieses Spaces mehr verwendet wird.</translation>
    </message>
    <message>
        <source>Space %1 kann nicht wiederhergestellt werden, da dass PSS-File nicht gefunden wurde!</source>
        <translation>Der Space %1 kann nicht wiederhergestellt werden, da seine Space-Zugangsdatei nicht gefunden wurde.</translation>
    </message>
    <message>
        <source>The space root path has changed from &lt;b&gt;%1&lt;/b&gt; to &lt;b&gt;%2&lt;/b&gt;</source>
        <translation>Der Ordner des Spaces hat sich von &lt;b&gt;%1&lt;/b&gt; in &lt;b&gt;%2&lt;/b&gt; geändert.</translation>
    </message>
    <message>
        <source>SpaceRootPath invalid</source>
        <translation>Ungültiger Space-Ordner</translation>
    </message>
    <message>
        <source>The space root path &lt;b&gt;%1&lt;/b&gt; is invalid!</source>
        <translation>Der Space-Ordner &lt;b&gt;%1&lt;/b&gt; ist ungültig.</translation>
    </message>
    <message>
        <source>Space nicht gefunden</source>
        <translation>Space nicht gefunden</translation>
    </message>
    <message>
        <source>Der Space %1 konnte nicht gefunden werden! Eventuell ist er auf dem Server geloescht oder umbenannt worden.</source>
        <translation>Der Space %1 wurde nicht gefunden. Vielleicht wurde er auf dem Server gelöscht oder umbenannt.</translation>
    </message>
    <message>
        <source>No recovery data on the server available</source>
        <translation>Auf dem Server sind keine Wiederherstellungsdaten vorhanden</translation>
    </message>
    <message>
        <source>No recovery data on the server available for space &lt;b&gt;%1&lt;/b&gt;. Please copy your space backup folder manually back in the space!</source>
        <translation>Auf dem Server sind für den Space &lt;b&gt;%1&lt;/b&gt; keine Wiederherstellungsdaten vorhanden. Bitte kopieren Sie den Sicherungsordner des Spaces selbst zurück in den Space.</translation>
    </message>
    <message>
        <source>Choose Space File</source>
        <translation>Space-Datei wählen</translation>
    </message>
    <message>
        <source>Spacefiles (*.pss)</source>
        <translation>Space-Zugangsdateien (*.pss)</translation>
    </message>
    <message>
        <source>Falsches Passwort</source>
        <translation>Falsches Passwort</translation>
    </message>
    <message>
        <source>ACHTUNG: Synchronisation fuer Space &apos;%1&apos; unterbrochen, da %2 !</source>
        <translation>ACHTUNG: Die Synchronisation des Spaces „%1“ wurde unterbrochen: %2</translation>
    </message>
    <message>
        <source>Quorvex hat versucht, den Server &lt;b&gt;%1&lt;/b&gt; zu testen. Der Test ist fehlgeschlagen: %2</source>
        <translation>Quorvex hat versucht, den Server &lt;b&gt;%1&lt;/b&gt; zu testen. Der Test ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Der Datentraeger der Datenbank ist voll: Quorvex kann nichts speichern und macht weiter, sobald dort wieder Platz frei ist.</source>
        <translation>Der Datenträger der Datenbank ist voll: Quorvex kann nichts speichern und macht weiter, sobald dort wieder Platz frei ist.</translation>
    </message>
    <message>
        <source>Der Datentraeger ist voll: in %1 kann nichts geschrieben werden. Quorvex macht weiter, sobald dort wieder Platz frei ist.</source>
        <translation>Der Datenträger ist voll: in %1 kann nichts geschrieben werden. Quorvex macht weiter, sobald dort wieder Platz frei ist.</translation>
    </message>
    <message>
        <source>Auf dem Datentraeger ist wieder Platz: Quorvex macht weiter.</source>
        <translation>Auf dem Datenträger ist wieder Platz: Quorvex macht weiter.</translation>
    </message>
    <message>
        <source>Pfad bzw. Datei-/Verzeichnisname %1 im Space %2 enthaelt ungueltige Zeichen.</source>
        <translation>Der Pfad bzw. Datei- oder Ordnername %1 im Space %2 enthält ungültige Zeichen.</translation>
    </message>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>Die Datenbank von Quorvex antwortet nicht: Quorvex startet sie neu und macht weiter, sobald sie wieder laeuft.</source>
        <translation>Die Datenbank von Quorvex antwortet nicht: Quorvex startet sie neu und macht weiter, sobald sie wieder läuft.</translation>
    </message>
    <message>
        <source>Die Datenbank von Quorvex laeuft wieder: Quorvex macht weiter.</source>
        <translation>Die Datenbank von Quorvex läuft wieder: Quorvex macht weiter.</translation>
    </message>
    <message>
        <source>The depot &lt;b&gt;%1&lt;/b&gt; of the space &lt;b&gt;%2&lt;/b&gt; refused the login. This device holds no depot key file of it to change: import the depot&apos;s key file in the settings (&quot;Server access&quot;, &quot;Import server access key&quot;), then change the login there.</source>
        <translation>Das Depot &lt;b&gt;%1&lt;/b&gt; des Spaces &lt;b&gt;%2&lt;/b&gt; hat die Anmeldung abgelehnt. Auf diesem Gerät liegt keine Depot-Schlüsseldatei davon, die sich ändern ließe: importieren Sie die Schlüsseldatei des Depots in den Einstellungen („Serverzugang“, „Serverzugangsschlüssel importieren“) und ändern Sie die Anmeldung dort.</translation>
    </message>
    <message>
        <source>The depot &lt;b&gt;%1&lt;/b&gt; of the space &lt;b&gt;%2&lt;/b&gt; refused the login. The depot is the space owner&apos;s%3, and so is its login: ask the owner for a new space access file, and import it in the settings (&quot;Advanced preferences&quot;, &quot;Import space access files&quot;). It brings the new login.</source>
        <translation>Das Depot &lt;b&gt;%1&lt;/b&gt; des Spaces &lt;b&gt;%2&lt;/b&gt; hat die Anmeldung abgelehnt. Das Depot gehört dem Besitzer des Spaces%3, ebenso seine Anmeldung: bitten Sie den Besitzer um eine neue Space-Zugangsdatei und importieren Sie sie in den Einstellungen („Erweitert“, „Space-Zugangsdateien importieren“). Sie bringt die neue Anmeldung mit.</translation>
    </message>
    <message>
        <source>Auf dem Datentraeger der Datenbank ist wieder Platz: Quorvex macht weiter.</source>
        <translation>Auf dem Datenträger der Datenbank ist wieder Platz: Quorvex macht weiter.</translation>
    </message>
    <message>
        <source>Auf dem Datentraeger ist wieder Platz: in %1 kann wieder geschrieben werden. Quorvex macht weiter.</source>
        <translation>Auf dem Datenträger ist wieder Platz: in %1 kann wieder geschrieben werden. Quorvex macht weiter.</translation>
    </message>
    <message>
        <source>Ein Proxy auf dem Weg zum Server verlangt eine eigene Anmeldung (HTTP-Status 407). Bitte tragen Sie den Proxy und seine Anmeldedaten in den Netzwerkeinstellungen ein.</source>
        <translation>Ein Proxy auf dem Weg zum Server verlangt eine eigene Anmeldung (HTTP-Status 407). Bitte tragen Sie den Proxy und seine Anmeldedaten in den Netzwerkeinstellungen ein.</translation>
    </message>
</context>
<context>
    <name>CMainFormBase</name>
    <message>
        <source>&lt;B&gt; %1 MB &lt;/B&gt;</source>
        <translation>&lt;B&gt; %1 MB &lt;/B&gt;</translation>
    </message>
    <message>
        <source>Context Menue</source>
        <translation>Kontextmenü</translation>
    </message>
    <message>
        <source>Context Menue History Search</source>
        <translation>Kontextmenü der Verlaufssuche</translation>
    </message>
    <message>
        <source>Open sidewindow</source>
        <translation>Seitenleiste öffnen</translation>
    </message>
    <message>
        <source>Spaces Ansicht</source>
        <translation>Spaces-Ansicht</translation>
    </message>
    <message>
        <source>Mitglieder Ansicht</source>
        <translation>Mitglieder-Ansicht</translation>
    </message>
    <message>
        <source>Packages to be sent</source>
        <translation>Zu sendende Pakete</translation>
    </message>
    <message>
        <source>Packages to be received</source>
        <translation>Zu empfangende Pakete</translation>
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
        <translation>Space-Datei wählen</translation>
    </message>
    <message>
        <source>Spacefiles (*.pss)</source>
        <translation>Space-Zugangsdateien (*.pss)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Invalid PSS-File!</source>
        <translation>Ungültige Space-Zugangsdatei</translation>
    </message>
    <message>
        <source>The pss file could not be read. Possible reasons: it is not</source>
        <translation>Die Space-Zugangsdatei konnte nicht gelesen werden. Mögliche Gründe: Sie wurde nicht</translation>
    </message>
    <message>
        <source>created for this user or too old!</source>
        <translation>für diesen Benutzer erstellt oder ist zu alt.</translation>
    </message>
    <message>
        <source>k.a.</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Keine neue Nachrichten</source>
        <translation>Keine neuen Nachrichten</translation>
    </message>
    <message numerus="yes">
        <source>%n new Invitation(s)</source>
        <translation>
            <numerusform>%n neue Einladung</numerusform>
            <numerusform>%n neue Einladungen</numerusform>
        </translation>
    </message>
    <message>
        <source>Einladungen abrufen</source>
        <translation>Einladungen abrufen</translation>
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
            <numerusform>%n neue Nachricht</numerusform>
            <numerusform>%n neue Nachrichten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Pakete im Upload</source>
        <translation>
            <numerusform>%n Paket im Upload</numerusform>
            <numerusform>%n Pakete im Upload</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Pakete im Download</source>
        <translation>
            <numerusform>%n Paket im Download</numerusform>
            <numerusform>%n Pakete im Download</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n gesperrte Dateien</source>
        <translation>
            <numerusform>%n gesperrte Datei</numerusform>
            <numerusform>%n gesperrte Dateien</numerusform>
        </translation>
    </message>
    <message>
        <source>A local account has no registration server to send invitations through. Your other devices join a space from its space access file.</source>
        <translation>Ein lokales Konto hat keinen Registrierungsserver, über den Einladungen gehen. Ihre anderen Geräte treten einem Space über seine Space-Zugangsdatei bei.</translation>
    </message>
    <message>
        <source>%1 is a backed-up copy, protected by a pass phrase. Import it first: settings window, &quot;Advanced preferences&quot;, &quot;Import space access files&quot;; then join from the imported file.</source>
        <translation>%1 ist eine gesicherte Kopie, durch eine Passphrase geschützt. Importieren Sie sie zuerst: Einstellungen, „Erweitert“, „Space-Zugangsdateien importieren“; treten Sie dann mit der importierten Datei bei.</translation>
    </message>
</context>
<context>
    <name>CNetworkSettings</name>
    <message>
        <source>Automatic proxy: taken from the environment variables http_proxy (https_proxy for https addresses, falling back to http_proxy) and no_proxy, in lower case, for the address of the ping service; all_proxy, upper-case names and the desktop&apos;s proxy settings are not read, and only an HTTP proxy is used. A proxy password found there is stored encrypted.</source>
        <translation>Automatischer Proxy: aus den Umgebungsvariablen http_proxy (https_proxy für https-Adressen, sonst http_proxy) und no_proxy, kleingeschrieben, für die Adresse des Ping-Dienstes; all_proxy, großgeschriebene Namen und die Proxy-Einstellungen der Arbeitsoberfläche werden nicht gelesen, und es wird nur ein HTTP-Proxy verwendet. Ein dort gefundenes Proxy-Passwort wird verschlüsselt gespeichert.</translation>
    </message>
</context>
<context>
    <name>CRightMap</name>
    <message>
        <source>andere Mitglieder sichtbar machen</source>
        <translation>andere Mitglieder sichtbar machen</translation>
    </message>
    <message>
        <source>Mitglieder einladen</source>
        <translation>Mitglieder einladen</translation>
    </message>
    <message>
        <source>Mitglieder loeschen</source>
        <translation>Mitglieder entfernen</translation>
    </message>
    <message>
        <source>Rechte aendern</source>
        <translation>Rechte ändern</translation>
    </message>
    <message>
        <source>Space umbenennen</source>
        <translation>Space umbenennen</translation>
    </message>
    <message>
        <source>Space entgueltig loeschen</source>
        <translation>Space endgültig löschen</translation>
    </message>
    <message>
        <source>Version publizieren</source>
        <translation>Version veröffentlichen</translation>
    </message>
    <message>
        <source>Datei entgueltig loeschen</source>
        <translation>Datei endgültig löschen</translation>
    </message>
    <message>
        <source>Datei veraendern</source>
        <translation>Datei ändern</translation>
    </message>
    <message>
        <source>Datei wiederherstellen</source>
        <translation>Datei wiederherstellen</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>Read / Write</source>
        <translation>Lesen / Schreiben</translation>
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
        <translation>Quorvex-Support</translation>
    </message>
    <message>
        <source>Supportdaten:</source>
        <translation>Support-Daten:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Registration Email:</source>
        <translation>Registrierungs-E-Mail:</translation>
    </message>
    <message>
        <source>OS:</source>
        <translation>Betriebssystem:</translation>
    </message>
    <message>
        <source>Quorvex Version:</source>
        <translation>Quorvex-Version:</translation>
    </message>
    <message>
        <source>Log-File:</source>
        <translation>Protokolldatei:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Contact Data / Error Description</source>
        <translation>Kontaktdaten / Fehlerbeschreibung</translation>
    </message>
    <message>
        <source>Name*:</source>
        <translation>Name*:</translation>
    </message>
    <message>
        <source>Email*:</source>
        <translation>E-Mail*:</translation>
    </message>
    <message>
        <source>Tel.:</source>
        <translation>Telefon:</translation>
    </message>
    <message>
        <source>Fehlerbeschreibung*: </source>
        <translation>Fehlerbeschreibung*: </translation>
    </message>
    <message>
        <source> *Erforderlich</source>
        <translation> *Erforderlich</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anhänge</translation>
    </message>
    <message>
        <source>Attachment hinzufügen</source>
        <translation>Anhang hinzufügen</translation>
    </message>
    <message>
        <source>New Column</source>
        <translation>Neue Spalte</translation>
    </message>
    <message>
        <source>Filename:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Describe the problem: it goes to the support, with the log files when &quot;Log file&quot; is ticked.</source>
        <translation>Beschreiben Sie das Problem: es geht an den Support, mit den Protokolldateien, wenn „Protokolldatei“ angehakt ist.</translation>
    </message>
</context>
<context>
    <name>CSideWindowInvitationsList</name>
    <message>
        <source>Spacename</source>
        <translation>Space-Name</translation>
    </message>
    <message>
        <source>Invitor</source>
        <translation>Eingeladen von</translation>
    </message>
</context>
<context>
    <name>CSideWindowSharedSpaceInfo</name>
    <message>
        <source>k.a.</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>&lt;B&gt; %1 MB &lt;/B&gt;</source>
        <translation>&lt;B&gt; %1 MB &lt;/B&gt;</translation>
    </message>
    <message>
        <source>Updates every 15 minutes</source>
        <translation>Wird alle 15 Minuten aktualisiert</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Used:</source>
        <translation>Belegt:</translation>
    </message>
    <message>
        <source>Traffic Limit:</source>
        <translation>Limit:</translation>
    </message>
    <message>
        <source>Traffic:</source>
        <translation>Transfer:</translation>
    </message>
    <message>
        <source>Unlimited versioning</source>
        <translation>Unbegrenzte Versionen</translation>
    </message>
    <message>
        <source>, Read only</source>
        <translation>, schreibgeschützt</translation>
    </message>
    <message>
        <source>, Only MetaData</source>
        <translation>, nur Metadaten</translation>
    </message>
    <message>
        <source>Disabled for maintenance</source>
        <translation>Wegen Wartung deaktiviert</translation>
    </message>
    <message>
        <source>Disabled by owner</source>
        <translation>Vom Besitzer deaktiviert</translation>
    </message>
    <message>
        <source>Auf Server geloescht</source>
        <translation>Auf dem Server gelöscht</translation>
    </message>
    <message>
        <source>Physical Disk Limit reached</source>
        <translation>Speicherplatz erschöpft</translation>
    </message>
    <message>
        <source>Speicherlimit erreicht</source>
        <translation>Speicherlimit erreicht</translation>
    </message>
    <message>
        <source>Transferlimit erreicht</source>
        <translation>Transferlimit erreicht</translation>
    </message>
    <message>
        <source>Deaktiviert</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Space is Read-Only</source>
        <translation>Der Space ist schreibgeschützt</translation>
    </message>
    <message>
        <source>Disabled by Provider</source>
        <translation>Vom Anbieter deaktiviert</translation>
    </message>
    <message>
        <source>Disabled to Restore QVPS</source>
        <translation>Zum Wiederherstellen des QVPS deaktiviert</translation>
    </message>
    <message>
        <source>Disabled to Restore</source>
        <translation>Zum Wiederherstellen deaktiviert</translation>
    </message>
    <message>
        <source>Logindaten falsch</source>
        <translation>Anmeldedaten falsch</translation>
    </message>
    <message>
        <source>Parser veraltet</source>
        <translation>Parser veraltet</translation>
    </message>
    <message>
        <source>Filesys</source>
        <translation>Dateisystem</translation>
    </message>
    <message>
        <source>Fehler beim Initialisieren</source>
        <translation>Fehler beim Initialisieren</translation>
    </message>
    <message>
        <source>Fehler: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>Beitritt</source>
        <translation>Beitritt</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Verbindung verloren</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message numerus="yes">
        <source>%n versions on server</source>
        <translation>
            <numerusform>%n Version auf dem Server</numerusform>
            <numerusform>%n Versionen auf dem Server</numerusform>
        </translation>
    </message>
    <message>
        <source>Login refused</source>
        <translation>Anmeldung abgelehnt</translation>
    </message>
    <message>
        <source>%1 refused the login (user name or password).</source>
        <translation>%1 hat die Anmeldung abgelehnt (Benutzername oder Passwort).</translation>
    </message>
    <message>
        <source>Connection lost, next try at %1</source>
        <translation>Verbindung verloren, nächster Versuch um %1</translation>
    </message>
    <message>
        <source>Transfers wait</source>
        <translation>Übertragungen warten</translation>
    </message>
    <message>
        <source>Transfers wait, next try at %1</source>
        <translation>Übertragungen warten, nächster Versuch um %1</translation>
    </message>
</context>
<context>
    <name>CSideWindowSpaceUser</name>
    <message>
        <source>Contexmenue</source>
        <translation>Kontextmenü</translation>
    </message>
    <message>
        <source>Change Rights</source>
        <translation>Rechte ändern</translation>
    </message>
    <message>
        <source>Mitglieder</source>
        <translation>Mitglieder</translation>
    </message>
</context>
<context>
    <name>CSpaceCreateNew</name>
    <message>
        <source>Achtung</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>%1
Waehlen Sie einen anderen Ordner</source>
        <translation>%1
Wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis in welchem Sie den Space anlegen moechten.</source>
        <translation>Bitte wählen Sie den Ordner, in dem Sie den Space anlegen möchten.</translation>
    </message>
    <message>
        <source>%1
Bitte waehlen Sie einen anderen Namen</source>
        <translation>%1
Bitte wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>SpaceName schon vergeben</source>
        <translation>Space-Name bereits vergeben</translation>
    </message>
    <message>
        <source>Ungueltiger Name fuer einen Space</source>
        <translation>Ungültiger Name für einen Space</translation>
    </message>
    <message>
        <source>Der von Ihnen gewaehlte Pfad fuer den Space liegt auf einem Netzwerkpfad. Bitte waehlen Sie einen Pfad der lokal auf diesem Rechner liegt!</source>
        <translation>Der gewählte Pfad für den Space liegt auf einem Netzlaufwerk. Bitte wählen Sie einen Pfad auf diesem Rechner.</translation>
    </message>
</context>
<context>
    <name>CSpaceCreator</name>
    <message>
        <source>Error creating space ...</source>
        <translation>Fehler beim Anlegen des Spaces.</translation>
    </message>
    <message>
        <source>Error invalid server access key file ...</source>
        <translation>Fehler: ungültige Serverzugangsschlüssel-Datei.</translation>
    </message>
    <message>
        <source>Failed to create space.</source>
        <translation>Der Space konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Spacecreation Canceled</source>
        <translation>Das Anlegen des Spaces wurde abgebrochen</translation>
    </message>
    <message>
        <source>Encryption error: Failed to encrypt request for the QVPS server!</source>
        <translation>Verschlüsselungsfehler: Die Anfrage an den QVPS-Server konnte nicht verschlüsselt werden.</translation>
    </message>
    <message>
        <source>XML error: Failed to read XML reply from QVPS server!</source>
        <translation>XML-Fehler: Die XML-Antwort des QVPS-Servers konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Unkwown status returned: %1</source>
        <translation>Unbekannter Status zurückgegeben: %1</translation>
    </message>
    <message>
        <source>Out of memory while parsing XML request!</source>
        <translation>Speicher erschöpft beim Lesen der XML-Anfrage.</translation>
    </message>
    <message>
        <source>Out of memory during encryption/decryption!</source>
        <translation>Speicher erschöpft beim Ver- oder Entschlüsseln.</translation>
    </message>
    <message>
        <source>Decryption failed: AES key length incorrect!</source>
        <translation>Entschlüsselung fehlgeschlagen: falsche AES-Schlüssellänge.</translation>
    </message>
    <message>
        <source>The password in your SAKP file does not match the server password!</source>
        <translation>Das Passwort in Ihrer SAKP-Datei stimmt nicht mit dem Passwort des Servers überein.</translation>
    </message>
    <message>
        <source>Too few bytes written!</source>
        <translation>Zu wenige Bytes geschrieben.</translation>
    </message>
    <message>
        <source>Encrypted message too short!</source>
        <translation>Die verschlüsselte Nachricht ist zu kurz.</translation>
    </message>
    <message>
        <source>Decryption failed due to unknown version!</source>
        <translation>Entschlüsselung wegen unbekannter Version fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Unkwown error occured: %1</source>
        <translation>Ein unbekannter Fehler ist aufgetreten: %1</translation>
    </message>
    <message>
        <source>Decryption error: Failed to decrypt request from the QVPS server!</source>
        <translation>Entschlüsselungsfehler: Die Antwort des QVPS-Servers konnte nicht entschlüsselt werden.</translation>
    </message>
    <message>
        <source>Error creating space.</source>
        <translation>Fehler beim Anlegen des Spaces.</translation>
    </message>
    <message>
        <source>Space already exists.</source>
        <translation>Der Space existiert bereits.</translation>
    </message>
    <message>
        <source>Repository traffic limit reached!</source>
        <translation>Das Transferlimit des Depots ist erreicht.</translation>
    </message>
    <message>
        <source>Authentication failed!</source>
        <translation>Die Anmeldung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Server is not compatible to Quorvex!</source>
        <translation>Der Server ist nicht mit Quorvex kompatibel.</translation>
    </message>
    <message>
        <source>Space create failed, could not create Path!</source>
        <translation>Das Anlegen des Spaces ist fehlgeschlagen: Der Ordner konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Error while creating Space!</source>
        <translation>Fehler beim Anlegen des Spaces.</translation>
    </message>
    <message>
        <source>Error timed out.</source>
        <translation>Fehler: Der Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
</context>
<context>
    <name>CSpaceDeleter</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The folder in the filesystem is still used as an Quorvex Space by one ore more different Quorvex installations.Delete the folder anyway ?</source>
        <translation>Der Ordner im Dateisystem wird noch von einer oder mehreren anderen Quorvex-Installationen als Space verwendet. Den Ordner trotzdem löschen?</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>The folder in the filesystem is still used as an Quorvex Space by one ore more different Quorvex installations.</source>
        <translation>Der Ordner im Dateisystem wird noch von einer oder mehreren anderen Quorvex-Installationen als Space verwendet.</translation>
    </message>
</context>
<context>
    <name>CSpaceDepotChoice</name>
    <message>
        <source>Keep all versions on server (default)</source>
        <translation>Alle Versionen auf dem Server behalten (Standard)</translation>
    </message>
    <message>
        <source>Keep only 1 version on server (current)</source>
        <translation>Nur eine Version auf dem Server behalten (die aktuelle)</translation>
    </message>
    <message numerus="yes">
        <source>Keep %1 versions on server (maximum)</source>
        <translation>
            <numerusform>%1 Version auf dem Server behalten (Höchstwert)</numerusform>
            <numerusform>%1 Versionen auf dem Server behalten (Höchstwert)</numerusform>
        </translation>
    </message>
    <message>
        <source> - Default</source>
        <translation> – Standard</translation>
    </message>
    <message>
        <source>Create new WebDav Access ...</source>
        <translation>Neuen WebDAV-Zugang anlegen …</translation>
    </message>
    <message>
        <source>Create new QVPS Access ...</source>
        <translation>Neuen QVPS-Zugang anlegen …</translation>
    </message>
</context>
<context>
    <name>CSpaceExistingChoose</name>
    <message>
        <source>Bitte waehlen Sie ein Verzeichnis welches Sie von Quorvex ueberwachen lassen moechten.</source>
        <translation>Bitte wählen Sie den Ordner, den Quorvex überwachen soll.</translation>
    </message>
    <message>
        <source>Ungueltiger Pfad</source>
        <translation>Ungültiger Pfad</translation>
    </message>
    <message>
        <source>%1
Bitte waehlen Sie einen anderen Pfad!</source>
        <translation>%1
Bitte wählen Sie einen anderen Pfad.</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Der Typ des Pfades konnte nicht erkannt werden.
Bitte wählen Sie einen Ordner auf einem unterstützten Laufwerk.</translation>
    </message>
    <message>
        <source>Volume is not writable</source>
        <translation>Das Laufwerk ist nicht beschreibbar</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>Das Laufwerk ist nicht beschreibbar.
Bitte wählen Sie ein anderes Laufwerk.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Nicht unterstütztes Laufwerk.
Bitte wählen Sie einen Ordner auf einem unterstützten Laufwerk.</translation>
    </message>
</context>
<context>
    <name>CSpaceNameValidator</name>
    <message>
        <source>Empty Space name.</source>
        <translation>Der Space-Name ist leer.</translation>
    </message>
    <message>
        <source>Space name too long.</source>
        <translation>Der Space-Name ist zu lang.</translation>
    </message>
    <message>
        <source>Path too long.</source>
        <translation>Pfad zu lang.</translation>
    </message>
    <message>
        <source>Invalid space name.</source>
        <translation>Ungültiger Space-Name.</translation>
    </message>
    <message>
        <source>Reserved device name.</source>
        <translation>Reservierter Gerätename.</translation>
    </message>
    <message>
        <source>Directory already exists</source>
        <translation>Der Ordner existiert bereits</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner wird bereits von Ihnen ueberwacht!</source>
        <translation>Der ausgewählte Ordner wird bereits von Ihnen überwacht.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Pfad befindet sich in einem ueberwachten Ordner!</source>
        <translation>Der ausgewählte Pfad liegt in einem überwachten Ordner.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner darf keine Spaces enthalten.</source>
        <translation>Der ausgewählte Ordner darf keine Spaces enthalten.</translation>
    </message>
    <message>
        <source>Konnte Pfadtype nicht erkennen. 
 Bitte waehlen Sie ein Verzeichnis auf einem unterstuetzten Volume!</source>
        <translation>Der Typ des Pfades konnte nicht erkannt werden.
Bitte wählen Sie einen Ordner auf einem unterstützten Laufwerk.</translation>
    </message>
    <message>
        <source>Volume is not writable. 
 Please choose another volume!</source>
        <translation>Das Laufwerk ist nicht beschreibbar.
Bitte wählen Sie ein anderes Laufwerk.</translation>
    </message>
    <message>
        <source>Nicht unterstuetztes Volume.</source>
        <translation>Nicht unterstütztes Laufwerk.</translation>
    </message>
    <message>
        <source>Der ausgewaehlte Ordner ist momentan als Standardpfad fuer Quorvex-Spaces reserviert!</source>
        <translation>Der ausgewählte Ordner ist derzeit als Standardpfad für Quorvex-Spaces reserviert.</translation>
    </message>
</context>
<context>
    <name>CSpaceSummaryBase</name>
    <message>
        <source>&lt;b&gt;Verbinde mit Server&lt;/b&gt;</source>
        <translation>&lt;b&gt;Verbindung mit dem Server wird hergestellt&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Step: 3/3     Space: %1</source>
        <translation>Schritt 3 von 3     Space: %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;Space erfolgreich auf Server angelegt&lt;/b&gt;</source>
        <translation>&lt;b&gt;Space erfolgreich auf dem Server angelegt&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Es ist ein Fehler aufgetreten:&lt;/b&gt; </source>
        <translation>&lt;b&gt;Es ist ein Fehler aufgetreten:&lt;/b&gt; </translation>
    </message>
</context>
<context>
    <name>CStartUp</name>
    <message>
        <source>	Pruefe Startup Settings...
</source>
        <translation>	Starteinstellungen werden geprüft …
</translation>
    </message>
    <message>
        <source>StartUpSettings</source>
        <translation>Starteinstellungen</translation>
    </message>
    <message>
        <source>No startup settings found.</source>
        <translation>Es wurden keine Starteinstellungen gefunden.</translation>
    </message>
    <message>
        <source>	Pruefe Registrierungsdaten...
</source>
        <translation>	Registrierungsdaten werden geprüft …
</translation>
    </message>
    <message>
        <source>	Pruefe Dateisystemueberwachung...
</source>
        <translation>	Dateisystemüberwachung wird geprüft …
</translation>
    </message>
    <message>
        <source>Quorvex wird beendet!</source>
        <translation>Quorvex wird beendet.</translation>
    </message>
    <message>
        <source>Daemon konnte nicht gestartet werden! Quorvex wird daher beendet!</source>
        <translation>Der Hintergrunddienst konnte nicht gestartet werden. Quorvex wird daher beendet.</translation>
    </message>
    <message>
        <source>	Pruefe Datenbank Version...
</source>
        <translation>	Datenbankversion wird geprüft …
</translation>
    </message>
    <message>
        <source>	Pruefe auf Datenbankwiederherstellung...
</source>
        <translation>	Es wird geprüft, ob die Datenbank wiederhergestellt werden muss …
</translation>
    </message>
    <message>
        <source>Wiederherstellen der Datenbank fehlgeschlagen!</source>
        <translation>Wiederherstellen der Datenbank fehlgeschlagen</translation>
    </message>
    <message>
        <source>Das Wiederherstellen der Datenbank nach vorherigem Fehler ist fehlgeschlagen. Bitte wenden Sie sich an den Support!</source>
        <translation>Das Wiederherstellen der Datenbank nach einem früheren Fehler ist fehlgeschlagen. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>	Pruefe Updates...
</source>
        <translation>	Updates werden geprüft …
</translation>
    </message>
    <message>
        <source>	Starte Datenbank...
</source>
        <translation>	Datenbank wird gestartet …
</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Quorvex Datenbank konnte nicht gestartet werden.</source>
        <translation>Die Quorvex-Datenbank konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>	Pruefe Client und Server Version...
</source>
        <translation>	Client- und Serverversion werden geprüft …
</translation>
    </message>
    <message>
        <source>Quorvex Datenbank Client- (%1) und Server-Komponente (%2) stimmen nicht ueberein.</source>
        <translation>Client- (%1) und Serverkomponente (%2) der Quorvex-Datenbank stimmen nicht überein.</translation>
    </message>
    <message>
        <source>	Konsistenzcheck...
</source>
        <translation>	Konsistenz wird geprüft …
</translation>
    </message>
    <message>
        <source>	Pruefe Server-Zugangs-Dateien...
</source>
        <translation>	Serverzugangsdateien werden geprüft …
</translation>
    </message>
    <message>
        <source>	Pruefe WebDAV Parameter...
</source>
        <translation>	WebDAV-Einstellungen werden geprüft …
</translation>
    </message>
    <message>
        <source>	Initialisiere Daten...
</source>
        <translation>	Daten werden vorbereitet …
</translation>
    </message>
    <message>
        <source>	Pruefe Spaces...
</source>
        <translation>	Spaces werden geprüft …
</translation>
    </message>
    <message>
        <source>	Initialisiere Anwendung...
</source>
        <translation>	Anwendung wird gestartet …
</translation>
    </message>
    <message>
        <source>	Fertig...
</source>
        <translation>	Fertig.
</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte starten Sie QV fuer ein erneutes Update noch einmal oder wenden Sie sich an den Support!</source>
        <translation>Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte starten Sie Quorvex erneut, um das Update zu wiederholen, oder wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Sie haben mehrer identische Depotfiles fuer Ihre WebDAV-Zugaenge. Bitte loeschen Sie die doppelten SAKH-Files und starten Sie das Update erneut!</source>
        <translation>Beim Update von Quorvex ist ein Fehler aufgetreten: Sie haben mehrere identische Depot-Dateien für Ihre WebDAV-Zugänge. Bitte löschen Sie die doppelten SAKH-Dateien und starten Sie das Update erneut.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Die Datenbank konnte nicht gestartet werden. Bitte starten Sie QV noch einmal!</source>
        <translation>Beim Update von Quorvex ist ein Fehler aufgetreten: Die Datenbank konnte nicht gestartet werden. Bitte starten Sie Quorvex noch einmal.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Ihre Version ist zu alt. Bitte machen Sie erst ein Update auf die Version 2.1.xxx!</source>
        <translation>Beim Update von Quorvex ist ein Fehler aufgetreten: Ihre Version ist zu alt. Bitte aktualisieren Sie zuerst auf Version 2.1.xxx.</translation>
    </message>
    <message>
        <source>Ihre Datenbank ist beschädigt. Bitte wenden Sie sich an den Support!</source>
        <translation>Ihre Datenbank ist beschädigt. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte wenden Sie sich an den Support!</source>
        <translation>Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>Update fehlgeschlagen!</source>
        <translation>Update fehlgeschlagen</translation>
    </message>
    <message>
        <source>VersionExpired</source>
        <translation>Version abgelaufen</translation>
    </message>
    <message>
        <source>Ihre aktuell verwendete Quorvex Version erfordert ein Update.
Bitte klicken Sie OK, damit ein Browser-Fenster fuer den Download einer neuen Quorvex-Version geoeffnet wird!</source>
        <translation>Ihre Quorvex-Version muss aktualisiert werden.
Bitte klicken Sie auf OK, um ein Browserfenster zum Herunterladen einer neuen Quorvex-Version zu öffnen.</translation>
    </message>
    <message>
        <source>Quorvex Datenbank konnte nicht gestartet werden: der Datentraeger ihres Ordners %1 ist voll. Bitte schaffen Sie dort Platz und starten Sie Quorvex erneut.</source>
        <translation>Die Quorvex-Datenbank konnte nicht gestartet werden: der Datenträger ihres Ordners %1 ist voll. Bitte schaffen Sie dort Platz und starten Sie Quorvex erneut.</translation>
    </message>
    <message>
        <source>Quorvex konnte die Spaces nicht aus der Datenbank lesen. Es wurde nichts veraendert. Bitte pruefen Sie, ob auf dem Datentraeger ihres Ordners %1 Platz ist, und starten Sie Quorvex erneut.</source>
        <translation>Quorvex konnte die Spaces nicht aus der Datenbank lesen. Es wurde nichts verändert. Bitte prüfen Sie, ob auf dem Datenträger Ihres Ordners %1 Platz ist, und starten Sie Quorvex erneut.</translation>
    </message>
    <message>
        <source>Der Ordner %1 der Dateisystemueberwachung wurde nicht von Quorvex fuer Ihren Benutzer allein angelegt oder ist anderen zugaenglich und wird daher nicht verwendet (%2). Bitte entfernen Sie den Ordner und starten Sie Quorvex erneut.</source>
        <translation>Der Ordner %1 der Dateisystemüberwachung wurde nicht von Quorvex für Ihren Benutzer allein angelegt oder ist anderen zugänglich und wird daher nicht verwendet (%2). Bitte entfernen Sie den Ordner und starten Sie Quorvex erneut.</translation>
    </message>
    <message>
        <source>Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde beiseitegelegt: %1</source>
        <translation>Die Optionsdatei der Quorvex-Datenbank war nicht die des Programms und wurde beiseitegelegt: %1</translation>
    </message>
    <message>
        <source>Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde entfernt; Quorvex hat sie neu geschrieben: %1</source>
        <translation>Die Optionsdatei der Quorvex-Datenbank war nicht die des Programms und wurde entfernt; Quorvex hat sie neu geschrieben: %1</translation>
    </message>
</context>
<context>
    <name>CThreadedReceiver</name>
    <message>
        <source>Repository not found.</source>
        <translation>Depot nicht gefunden.</translation>
    </message>
    <message>
        <source>Contract number incorrect.</source>
        <translation>Falsche Vertragsnummer.</translation>
    </message>
    <message>
        <source>Password incorrect.</source>
        <translation>Falsches Passwort.</translation>
    </message>
    <message>
        <source>No active Host-Server found. Please contact the provider.</source>
        <translation>Kein aktiver Host-Server gefunden. Bitte wenden Sie sich an den Anbieter.</translation>
    </message>
    <message>
        <source>Device not found.</source>
        <translation>Gerät nicht gefunden.</translation>
    </message>
    <message>
        <source>Please update your Quorvex Client version.</source>
        <translation>Bitte aktualisieren Sie Quorvex.</translation>
    </message>
    <message>
        <source>You are not allowed to create a space in this account. Please contact the owner.</source>
        <translation>Sie dürfen in diesem Konto keinen Space anlegen. Bitte wenden Sie sich an den Besitzer.</translation>
    </message>
    <message>
        <source>Service not currently not available.</source>
        <translation>Der Dienst ist zurzeit nicht verfügbar.</translation>
    </message>
    <message>
        <source>Failed to create a Space due to an unexpected error.</source>
        <translation>Der Space konnte wegen eines unerwarteten Fehlers nicht angelegt werden.</translation>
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
        <translation>in Vorbereitung</translation>
    </message>
    <message>
        <source>Starte</source>
        <translation>Wird gestartet</translation>
    </message>
    <message>
        <source>No Progress available for this Host.</source>
        <translation>Für diesen Server ist kein Fortschritt verfügbar.</translation>
    </message>
</context>
<context>
    <name>CTransferManager</name>
    <message>
        <source>Meta-Daten</source>
        <translation>Metadaten</translation>
    </message>
    <message>
        <source>Fatal Upload-Error.</source>
        <translation>Hochladen endgültig fehlgeschlagen.</translation>
    </message>
    <message>
        <source>File not found on Server.</source>
        <translation>auf dem Server nicht gefunden.</translation>
    </message>
    <message>
        <source>arrived sound after all.</source>
        <translation>kam nun doch unbeschädigt an.</translation>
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
        <translation>Space ist offline</translation>
    </message>
    <message>
        <source>Quorvex ist offline</source>
        <translation>Quorvex ist offline</translation>
    </message>
    <message>
        <source>File-Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Space-Name</source>
        <translation>Space-Name</translation>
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
        <translation>aktiv (Sie)</translation>
    </message>
    <message>
        <source>active</source>
        <translation>aktiv</translation>
    </message>
    <message>
        <source>not registered</source>
        <translation>nicht registriert</translation>
    </message>
    <message>
        <source>invited</source>
        <translation>eingeladen</translation>
    </message>
    <message>
        <source>kicked</source>
        <translation>entfernt</translation>
    </message>
</context>
<context>
    <name>CTreeItemUserBase</name>
    <message>
        <source>Member</source>
        <translation>Mitglied</translation>
    </message>
</context>
<context>
    <name>CTreeItemUserRights</name>
    <message>
        <source>UserDefined</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Nicht festgelegt</translation>
    </message>
</context>
<context>
    <name>CUpdateDialogClass</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Eine neue Quorvex Version ist verfügbar.</source>
        <translation>Eine neue Quorvex-Version ist verfügbar.</translation>
    </message>
    <message>
        <source>TR...Text Update</source>
        <translation>Eine neue Version von Quorvex steht bereit. Installieren Sie sie jetzt, um die neuesten Verbesserungen und Korrekturen zu erhalten.</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <translation>Nicht mehr zeigen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
</context>
<context>
    <name>CWiz</name>
    <message>
        <source>Page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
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
        <translation>Quorvex-Assistent</translation>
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
        <translation>Server wird abgefragt</translation>
    </message>
    <message>
        <source>Page 1/3</source>
        <translation>Seite 1 von 3</translation>
    </message>
    <message>
        <source>Make default</source>
        <translation>Als Standard festlegen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>Space wählen</source>
        <translation>Space wählen</translation>
    </message>
    <message>
        <source>Bitte wählen Sie den SharedSpace aus in den Sie Mitglieder einladen möchten.</source>
        <translation>Bitte wählen Sie den Space, in den Sie Mitglieder einladen möchten.</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Weiter</translation>
    </message>
</context>
<context>
    <name>DialogChooseKickSpace</name>
    <message>
        <source>Mitglied entfernen</source>
        <translation>Mitglied entfernen</translation>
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
        <translation>Space löschen</translation>
    </message>
    <message>
        <source>Soll der Space wirklich geloescht werden?</source>
        <translation>Soll der Space wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Space Löschen</source>
        <translation>Space löschen</translation>
    </message>
    <message>
        <source>Der Ordnerüberwachung Löschen</source>
        <translation>Ordner auf diesem Rechner mitlöschen</translation>
    </message>
    <message>
        <source>Den Space aus dem Archiv löschen</source>
        <translation>Den Space aus dem Archiv löschen</translation>
    </message>
    <message>
        <source>Den Space auf dem Server löschen</source>
        <translation>Den Space auf dem Server löschen</translation>
    </message>
</context>
<context>
    <name>DialogEditProxySettings</name>
    <message>
        <source>Edit Proxy Settings</source>
        <translation>Proxy-Einstellungen bearbeiten</translation>
    </message>
    <message>
        <source>No Proxy</source>
        <translation>Kein Proxy</translation>
    </message>
    <message>
        <source>Automatic Proxy</source>
        <translation>Automatischer Proxy</translation>
    </message>
    <message>
        <source>Manual Proxy configuration</source>
        <translation>Manuelle Proxy-Konfiguration</translation>
    </message>
    <message>
        <source>Http-Proxy:</source>
        <translation>HTTP-Proxy:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Automatic Proxy configuration URl</source>
        <translation>Adresse für die automatische Proxy-Konfiguration</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>testing proxy settings ...</source>
        <translation>Proxy-Einstellungen werden getestet …</translation>
    </message>
</context>
<context>
    <name>DialogEditQVPSDepot</name>
    <message>
        <source>Edit Space Depot</source>
        <translation>Space-Depot bearbeiten</translation>
    </message>
    <message>
        <source>Edit QVPS Access</source>
        <translation>QVPS-Zugang bearbeiten</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Benutzerprofil / Spaceprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>Ein QVPS-Zugang enthält die Angaben, mit denen Quorvex Ihren eigenen Quorvex-Server (QVPS) erreicht, um Spaces darauf zu speichern: die Adresse des Servers und das dort festgelegte Passwort.</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Zugang</translation>
    </message>
    <message>
        <source>Acces Name:</source>
        <translation>Zugangsname:</translation>
    </message>
    <message>
        <source>QVPS Passwort:</source>
        <translation>QVPS-Passwort:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>QVPS URL:*</source>
        <translation>QVPS-URL:*</translation>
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
        <translation>Als Standard festlegen</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertigstellen</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
</context>
<context>
    <name>DialogEditSpaceProfile</name>
    <message>
        <source>Edit My Profile</source>
        <translation>Mein Profil bearbeiten</translation>
    </message>
    <message>
        <source>Edit your default Space Profile</source>
        <translation>Ihr Standard-Space-Profil bearbeiten</translation>
    </message>
    <message>
        <source>Space Profile</source>
        <translation>Space-Profil</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>in Space:</source>
        <translation>im Space:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Vorname:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Nachname:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Telefon:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobil:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Sonstiges:</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Als Standard festlegen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
</context>
<context>
    <name>DialogEditWebDavDepot</name>
    <message>
        <source>Edit Space Depot</source>
        <translation>Space-Depot bearbeiten</translation>
    </message>
    <message>
        <source>Edit WebDAV Access</source>
        <translation>WebDAV-Zugang bearbeiten</translation>
    </message>
    <message>
        <source>Hier kommt der Text rein, der aussagt das mein hier sein Benutzerprofil / Spaceprofil bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann.</source>
        <translation>Mit einem WebDAV-Zugang speichert Quorvex Ihre Spaces verschlüsselt auf einem WebDAV-Server, zum Beispiel dem Online-Speicher Ihres Internetanbieters. Geben Sie die Angaben Ihres Anbieters ein: die WebDAV-Adresse (URL), Ihren Benutzernamen und Ihr Passwort.</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Zugang</translation>
    </message>
    <message>
        <source>Acces Name:</source>
        <translation>Zugangsname:</translation>
    </message>
    <message>
        <source>WebDAV Username:</source>
        <translation>WebDAV-Benutzername:</translation>
    </message>
    <message>
        <source>WebDAV Passwort:</source>
        <translation>WebDAV-Passwort:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>WebDAV URL:*</source>
        <translation>WebDAV-URL:*</translation>
    </message>
    <message>
        <source>Advanced Options</source>
        <translation>Erweiterte Optionen</translation>
    </message>
    <message>
        <source>Startverzeichnis:</source>
        <translation>Startordner:</translation>
    </message>
    <message>
        <source>Authentification:</source>
        <translation>Anmeldung:</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>Object Depth:</source>
        <translation>Objekte pro Ordner:</translation>
    </message>
    <message>
        <source>default (2000)</source>
        <translation>Standard (2000)</translation>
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
        <translation>Als Standard festlegen</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertigstellen</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
</context>
<context>
    <name>DialogNoShow</name>
    <message>
        <source>Delete Space</source>
        <translation>Space löschen</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Do not show again</source>
        <translation>Nicht mehr zeigen</translation>
    </message>
</context>
<context>
    <name>DialogPassPhrase</name>
    <message>
        <source>Pass phrase</source>
        <translation>Passphrase</translation>
    </message>
    <message>
        <source>Pass phrase:</source>
        <translation>Passphrase:</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>Wiederholen:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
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
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
</context>
<context>
    <name>DialogSpacePathChange</name>
    <message>
        <source>Undelete</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Change Space Path</source>
        <translation>Space-Pfad ändern</translation>
    </message>
    <message>
        <source>Text about the two check Boxes</source>
        <translation>Legen Sie fest, wie der neue Pfad eingerichtet wird:</translation>
    </message>
    <message>
        <source>Create Space Folder</source>
        <translation>Space-Ordner anlegen</translation>
    </message>
    <message>
        <source>Copy Spaces in Folder</source>
        <translation>Spaces in den Ordner kopieren</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
</context>
<context>
    <name>Form</name>
    <message>
        <source>Locked Files</source>
        <translation>Gesperrte Dateien</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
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
        <translation>Schließen</translation>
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
        <translation>Wählen Sie, wie viel vom Space heruntergeladen wird und wo er liegen soll, und nehmen Sie dann an, um dem Space beizutreten.</translation>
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
        <translation>Von:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Datum:</translation>
    </message>
    <message>
        <source>Space Name:</source>
        <translation>Space-Name:</translation>
    </message>
    <message>
        <source>Space Size:</source>
        <translation>Space-Größe:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Dateien:</translation>
    </message>
    <message>
        <source>Space Path:</source>
        <translation>Space-Pfad:</translation>
    </message>
    <message>
        <source>Show Password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>Download Metadata Only</source>
        <translation>Nur Metadaten herunterladen</translation>
    </message>
    <message>
        <source>Download Current Version Only</source>
        <translation>Nur aktuelle Versionen herunterladen</translation>
    </message>
    <message>
        <source>Backup space folder</source>
        <translation>Space-Ordner sichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
</context>
<context>
    <name>MemberInviteWizard</name>
    <message>
        <source>TR..Mitglieder einladen</source>
        <translation>Mitglieder in einen Space einladen</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Mitglieder einladen</source>
        <translation>Mitglieder einladen</translation>
    </message>
    <message>
        <source>You may not invite members into the space %1.</source>
        <translation>Sie dürfen in den Space %1 keine Mitglieder einladen.</translation>
    </message>
</context>
<context>
    <name>MemberInviteWizardPage</name>
    <message>
        <source>User to invite</source>
        <translation>Einzuladende Benutzer</translation>
    </message>
    <message>
        <source>%1 &gt;&gt;</source>
        <translation>%1 &gt;&gt;</translation>
    </message>
    <message>
        <source>Userlist</source>
        <translation>Benutzerliste</translation>
    </message>
    <message>
        <source>Bitte treten sie meinem Space bei.</source>
        <translation>Bitte treten Sie meinem Space bei.</translation>
    </message>
    <message>
        <source>Rechte</source>
        <translation>Rechte</translation>
    </message>
    <message>
        <source>%1 &lt;&lt;</source>
        <translation>%1 &lt;&lt;</translation>
    </message>
    <message>
        <source>EMail check</source>
        <translation>E-Mail-Prüfung</translation>
    </message>
    <message>
        <source>EMail is invalid.</source>
        <translation>Die E-Mail-Adresse ist ungültig.</translation>
    </message>
    <message>
        <source>The EMail &lt;b&gt; %1 &lt;/b&gt; is not valid!</source>
        <translation>Die E-Mail-Adresse &lt;b&gt; %1 &lt;/b&gt; ist ungültig.</translation>
    </message>
    <message>
        <source>Own rights not editable</source>
        <translation>Die eigenen Rechte können nicht geändert werden</translation>
    </message>
    <message>
        <source>Die Rechte des Admins koennnen nicht veraendert werden</source>
        <translation>Die Rechte des Administrators können nicht geändert werden</translation>
    </message>
    <message>
        <source>Mitglied bereits mit diesem Recht in diesem Space</source>
        <translation>Das Mitglied hat dieses Recht in diesem Space bereits</translation>
    </message>
    <message>
        <source>Click to change rights</source>
        <translation>Klicken, um die Rechte zu ändern</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Space: %1</source>
        <translation>Space: %1</translation>
    </message>
    <message>
        <source>From User: %1
Space: %2

Message: Please join my Space.</source>
        <translation>Vom Benutzer: %1
Space: %2

Nachricht: Bitte treten Sie meinem Space bei.</translation>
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
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Userlist</source>
        <translation>Benutzerliste</translation>
    </message>
    <message>
        <source>Note: Email is unencrypted! Please do not send sensitive information.</source>
        <translation>Hinweis: E-Mails sind unverschlüsselt. Bitte senden Sie keine vertraulichen Informationen.</translation>
    </message>
    <message>
        <source>Space mit Passwort schützen (optional) </source>
        <translation>Space mit Passwort schützen (optional) </translation>
    </message>
    <message>
        <source>Passwort anzeigen</source>
        <translation>Passwort anzeigen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>heute </source>
        <translation>heute </translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Creator</source>
        <translation>Ersteller</translation>
    </message>
    <message>
        <source>Status: Space wird initialisiert</source>
        <translation>Status: Space wird vorbereitet</translation>
    </message>
    <message>
        <source>Status: Joining ...</source>
        <translation>Status: Beitritt …</translation>
    </message>
    <message>
        <source>Status: Deleting ...</source>
        <translation>Status: wird gelöscht …</translation>
    </message>
    <message>
        <source>Status: Recovering ...</source>
        <translation>Status: wird wiederhergestellt …</translation>
    </message>
    <message>
        <source>Status: Syncing ...</source>
        <translation>Status: wird synchronisiert …</translation>
    </message>
    <message>
        <source>Status: Scanning ...</source>
        <translation>Status: wird durchsucht …</translation>
    </message>
    <message>
        <source>Status: Archiving ...</source>
        <translation>Status: wird archiviert …</translation>
    </message>
    <message>
        <source>Status: Ok</source>
        <translation>Status: OK</translation>
    </message>
    <message>
        <source>Status: Geloescht</source>
        <translation>Status: gelöscht</translation>
    </message>
    <message>
        <source>Logindaten falsch</source>
        <translation>Anmeldedaten falsch</translation>
    </message>
    <message>
        <source>Status: Parser Fehler</source>
        <translation>Status: Parserfehler</translation>
    </message>
    <message>
        <source>Status: Fehler im Dateisystem</source>
        <translation>Status: Fehler im Dateisystem</translation>
    </message>
    <message>
        <source>Status: Disabled for Maintenance</source>
        <translation>Status: wegen Wartung deaktiviert</translation>
    </message>
    <message>
        <source>Status: Disabled by Owner</source>
        <translation>Status: vom Besitzer deaktiviert</translation>
    </message>
    <message>
        <source>Status: Auf Server geloescht</source>
        <translation>Status: auf dem Server gelöscht</translation>
    </message>
    <message>
        <source>Status: Physical Disk Limit reached</source>
        <translation>Status: Speicherplatz erschöpft</translation>
    </message>
    <message>
        <source>Status: Depot limit reached</source>
        <translation>Status: Depot-Limit erreicht</translation>
    </message>
    <message>
        <source>Status: Limit erreicht</source>
        <translation>Status: Limit erreicht</translation>
    </message>
    <message>
        <source>Status: Disabled by Provider</source>
        <translation>Status: vom Anbieter deaktiviert</translation>
    </message>
    <message>
        <source>Status: Space is Read-Only</source>
        <translation>Status: Space ist schreibgeschützt</translation>
    </message>
    <message>
        <source>Status: Disabled to Restore</source>
        <translation>Status: zum Wiederherstellen deaktiviert</translation>
    </message>
    <message>
        <source>Status: Beitritt</source>
        <translation>Status: Beitritt</translation>
    </message>
    <message>
        <source>Status: Synchronisation deaktiviert</source>
        <translation>Status: Synchronisation deaktiviert</translation>
    </message>
    <message>
        <source>Wird geloescht</source>
        <translation>Wird gelöscht</translation>
    </message>
    <message>
        <source>Papierkorb (%1)</source>
        <translation>Papierkorb (%1)</translation>
    </message>
    <message>
        <source>File ID</source>
        <translation>Datei-ID</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Übergeordnet</translation>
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
        <translation>Kommentar (%1)</translation>
    </message>
    <message>
        <source>Public URL: (%1)</source>
        <translation>Öffentlicher Link (%1)</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Betreiber zwecks Wartung deaktiviert!</source>
        <translation>Der Space wurde vom Host-Betreiber zur Wartung deaktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Betreiber nach der Wartung wieder aktiviert!</source>
        <translation>Der Space wurde vom Host-Betreiber nach der Wartung wieder aktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Space-Besitzer deaktiviert!</source>
        <translation>Der Space wurde vom Space-Besitzer deaktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Space-Besitzer wieder aktiviert!</source>
        <translation>Der Space wurde vom Space-Besitzer wieder aktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde geloscht!</source>
        <translation>Der Space wurde gelöscht.</translation>
    </message>
    <message>
        <source>Der Space wurde wieder hergestellt!</source>
        <translation>Der Space wurde wiederhergestellt.</translation>
    </message>
    <message>
        <source>Das Speicherlimit Ihres Depots wurde erreicht!</source>
        <translation>Das Speicherlimit Ihres Depots wurde erreicht.</translation>
    </message>
    <message>
        <source>Das Speicherlimit Ihres Depots ist ok!</source>
        <translation>Das Speicherlimit Ihres Depots ist wieder in Ordnung.</translation>
    </message>
    <message>
        <source>Das Transferlimit Ihres Depots fuer diesen Monat wurde erreicht!</source>
        <translation>Das Transferlimit Ihres Depots für diesen Monat wurde erreicht.</translation>
    </message>
    <message>
        <source>Das Transferlimit Ihres Depots ist ok!</source>
        <translation>Das Transferlimit Ihres Depots ist wieder in Ordnung.</translation>
    </message>
    <message>
        <source>Der Space wurde deaktiviert!</source>
        <translation>Der Space wurde deaktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde wieder aktiviert!</source>
        <translation>Der Space wurde wieder aktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde auf Read-Only gesetzt. Keine Uploads mehr moeglich!</source>
        <translation>Der Space wurde schreibgeschützt. Uploads sind nicht mehr möglich.</translation>
    </message>
    <message>
        <source>Uploads zum Space sind wieder moeglich!</source>
        <translation>Uploads in den Space sind wieder möglich.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Admin deaktiviert!</source>
        <translation>Der Space wurde vom Host-Administrator deaktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde vom Host-Admin wieder aktiviert!</source>
        <translation>Der Space wurde vom Host-Administrator wieder aktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde zwecks Restore eines Backups verruebergehend deaktiviert!</source>
        <translation>Der Space wurde zum Wiederherstellen einer Sicherung vorübergehend deaktiviert.</translation>
    </message>
    <message>
        <source>Der Space wurde geloescht!</source>
        <translation>Der Space wurde gelöscht.</translation>
    </message>
    <message>
        <source>Logindaten sind falsch!</source>
        <translation>Die Anmeldedaten sind falsch.</translation>
    </message>
    <message>
        <source>Logindaten werden wieder akzeptiert!</source>
        <translation>Die Anmeldedaten werden wieder akzeptiert.</translation>
    </message>
    <message>
        <source>Ueberpruefung des Benutzernames: </source>
        <translation>Prüfung des Benutzernamens: </translation>
    </message>
    <message>
        <source>Member</source>
        <translation>Mitglied</translation>
    </message>
    <message>
        <source>active (self)</source>
        <translation>aktiv (Sie)</translation>
    </message>
    <message>
        <source>active</source>
        <translation>aktiv</translation>
    </message>
    <message>
        <source>not registered</source>
        <translation>nicht registriert</translation>
    </message>
    <message>
        <source>invited</source>
        <translation>eingeladen</translation>
    </message>
    <message>
        <source>kicked</source>
        <translation>entfernt</translation>
    </message>
    <message>
        <source>UserDefined</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Nicht festgelegt</translation>
    </message>
    <message>
        <source>heute %1</source>
        <translation>heute %1</translation>
    </message>
    <message>
        <source>Status: Verbindung verloren</source>
        <translation>Status: Verbindung verloren</translation>
    </message>
    <message>
        <source>Status: %1 refused the login (user name or password)</source>
        <translation>Status: %1 hat die Anmeldung abgelehnt (Benutzername oder Passwort)</translation>
    </message>
    <message>
        <source>Status: transfers wait</source>
        <translation>Status: Übertragungen warten</translation>
    </message>
    <message>
        <source>Status: connection lost, next try at %1</source>
        <translation>Status: Verbindung verloren, nächster Versuch um %1</translation>
    </message>
    <message>
        <source>Status: transfers wait, next try at %1</source>
        <translation>Status: Übertragungen warten, nächster Versuch um %1</translation>
    </message>
    <message>
        <source>transfers wait</source>
        <translation>Übertragungen warten</translation>
    </message>
    <message>
        <source>transfers wait, next try at %1</source>
        <translation>Übertragungen warten, nächster Versuch um %1</translation>
    </message>
</context>
<context>
    <name>QVWizardBase</name>
    <message>
        <source>Fertig</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>RegWizard</name>
    <message>
        <source>Quorvex Registrierungs Wizard</source>
        <translation>Quorvex-Registrierungsassistent</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurueck</source>
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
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
        <translation>Ihnen wurde eine Aktivierungs-E-Mail geschickt</translation>
    </message>
    <message>
        <source>Die Aktivierung wurde durchgefuehrt. Bitte druecken Sie &quot;Weiter &gt;&gt;&quot; um die Registrierung ab zu schliessen.</source>
        <translation>Die Aktivierung ist erfolgt. Bitte drücken Sie „Weiter &gt;“, um die Registrierung abzuschließen.</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Sollte die EMail bei Ihnen nicht angekommen sein druecken Sie bitte auf den &apos;EMail erneut senden&apos; Button.</source>
        <translation>Falls die E-Mail Sie nicht erreicht hat, drücken Sie bitte auf die Schaltfläche darunter, um sie erneut senden zu lassen.</translation>
    </message>
    <message>
        <source>QPushButton { border: none; background: none; color: blue; text-align: left; }
QPushButton:pressed { border: none; background: none; color: blue; }</source>
        <translation>QPushButton { border: none; background: none; color: blue; text-align: left; }
QPushButton:pressed { border: none; background: none; color: blue; }</translation>
    </message>
    <message>
        <source>Activation-Link erneut an Ihre registrierte EMail-Adresse senden</source>
        <translation>Aktivierungslink erneut an Ihre registrierte E-Mail-Adresse senden</translation>
    </message>
    <message>
        <source>Ihre Aktivierung wurde an &lt;b&gt; %1 &lt;/b&gt; geschickt. </source>
        <translation>Ihre Aktivierung wurde an &lt;b&gt; %1 &lt;/b&gt; geschickt. </translation>
    </message>
    <message>
        <source>Activation-Link erneut senden an: %1</source>
        <translation>Aktivierungslink erneut senden an: %1</translation>
    </message>
    <message>
        <source>Sie muessen Quorvex aktivieren um Ihre Indentitaet zu gewaehrleisten. Dies geschieht in dem Sie auf den Bestaetigungs-Link klicken welchen Sie per Email erhalten haben. Klicken Sie anschliessend auf &apos;Weiter&apos;.</source>
        <translation>Sie müssen Quorvex aktivieren, um Ihre Identität zu bestätigen. Klicken Sie dazu auf den Bestätigungslink in der E-Mail, die Sie erhalten haben, und danach auf „Weiter“.</translation>
    </message>
    <message>
        <source>Aktvierung noch nicht erfolgt</source>
        <translation>Aktivierung noch nicht erfolgt</translation>
    </message>
    <message>
        <source>Ihre Aktvierung ist noch nicht erfolgt. Bitte klicken Sie auf den Bestaetigungslink in der zugesandten Email.</source>
        <translation>Ihre Aktivierung ist noch nicht erfolgt. Bitte klicken Sie auf den Bestätigungslink in der zugeschickten E-Mail.</translation>
    </message>
    <message>
        <source>Die Aktivierung wurde durchgefuehrt. Bitte druecken Sie </source>
        <translation>Die Aktivierung ist erfolgt. Bitte drücken Sie </translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
    <message>
        <source> um die Registrierung ab zu schliessen.</source>
        <translation>, um die Registrierung abzuschließen.</translation>
    </message>
    <message>
        <source>Die Aktivierung wurde noch nicht durchgefuehrt. Bitte aktivieren Sie Ihre Installation indem Sie auf den Bestaetigungslink in der zugesandten Email klicken.</source>
        <translation>Die Aktivierung ist noch nicht erfolgt. Bitte aktivieren Sie Ihre Installation, indem Sie auf den Bestätigungslink in der zugeschickten E-Mail klicken.</translation>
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
        <translation>Sie haben die Quorvex-Registrierung abgeschlossen. Viel Spaß mit Quorvex!</translation>
    </message>
    <message>
        <source>Quorvex jetzt starten</source>
        <translation>Quorvex jetzt starten</translation>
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
        <translation>Auf diesem Gerät wurde eine vorhandene Quorvex-Installation gefunden.&lt;br&gt;&lt;br&gt;
Pro Gerät ist nur eine Quorvex-Installation möglich; um Quorvex neu zu installieren, wird Ihre vorhandene Installation deaktiviert.&lt;br&gt;</translation>
    </message>
    <message>
        <source>Deaktivieren der vorhandenen Installation.</source>
        <translation>Vorhandene Installation deaktivieren.</translation>
    </message>
    <message>
        <source>Es ist eine vorhandene Quorvex Installation auf diesem Device entdeckt worden! &lt;br&gt;&lt;br&gt;Es kann immer nur eine Quorvex Installation pro Device vorgenommen werden, um Quorvex erneut zu Installieren wird Ihere vorhandene Installation Deaktiviert.&lt;br&gt;</source>
        <translation>Auf diesem Gerät wurde eine vorhandene Quorvex-Installation gefunden.&lt;br&gt;&lt;br&gt;Pro Gerät ist nur eine Quorvex-Installation möglich; um Quorvex neu zu installieren, wird Ihre vorhandene Installation deaktiviert.&lt;br&gt;</translation>
    </message>
    <message>
        <source>Wenn Sie dieses Deaktivieren ist eine erneute Installation von Quorvex auf diesem Device nicht moeglich!</source>
        <translation>Wenn Sie dies deaktivieren, ist eine erneute Installation von Quorvex auf diesem Gerät nicht möglich.</translation>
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
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt;Dieser Assistent hilft Ihnen, sich bei &lt;/span&gt;&lt;span style=&quot; font-size:8pt; font-weight:600;&quot;&gt;Quorvex&lt;/span&gt;&lt;span style=&quot; font-size:8pt;&quot;&gt; zu registrieren.&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Einen neuen Quorvex Account erstellen</source>
        <translation>Ein neues Quorvex-Konto erstellen</translation>
    </message>
    <message>
        <source>Wählen Sie diese Option aus, wenn Sie einen neuen Quorvex Account erstellen wollen. </source>
        <translation>Wählen Sie diese Option, wenn Sie ein neues Quorvex-Konto erstellen möchten. </translation>
    </message>
    <message>
        <source>Einen vorhandenen Quorvex Account benutzen</source>
        <translation>Ein vorhandenes Quorvex-Konto verwenden</translation>
    </message>
    <message>
        <source>Wählen Sie diese Option aus, wenn Sie bereits einen Quorvex Account besitzen.</source>
        <translation>Wählen Sie diese Option, wenn Sie bereits ein Quorvex-Konto haben.</translation>
    </message>
    <message>
        <source>Dieser Wizard wird Ihnen dabei helfen sich bei Quorvex zu registrieren.</source>
        <translation>Dieser Assistent hilft Ihnen, sich bei Quorvex zu registrieren.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese  Option aus, wenn Sie eine neue Quorvex Registrierung erstellen wollen.</source>
        <translation>Wählen Sie diese Option, wenn Sie eine neue Quorvex-Registrierung erstellen möchten.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese Option aus, wenn Sie eine vorhandene Quorvex Registrierung benutzen wollen.</source>
        <translation>Wählen Sie diese Option, wenn Sie eine vorhandene Quorvex-Registrierung verwenden möchten.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese  Option aus, wenn Sie einen neuen Quorvex Account erstellen wollen.</source>
        <translation>Wählen Sie diese Option, wenn Sie ein neues Quorvex-Konto erstellen möchten.</translation>
    </message>
    <message>
        <source>Waehlen Sie diese Option aus, wenn Sie bereits bei Quorvex einen Account besitzen.</source>
        <translation>Wählen Sie diese Option, wenn Sie bereits ein Quorvex-Konto haben.</translation>
    </message>
</context>
<context>
    <name>RegWizardQuitRegistrationPage</name>
    <message>
        <source>Die Quorvex Registrierung konnte nicht abgeschlossen werden.</source>
        <translation>Die Quorvex-Registrierung konnte nicht abgeschlossen werden.</translation>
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
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>(Mind. 5 Zeichen)</source>
        <translation>(mind. 5 Zeichen)</translation>
    </message>
    <message>
        <source>Passwort:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Passwort Vergessen</source>
        <translation>Passwort vergessen</translation>
    </message>
    <message>
        <source>Falls Sie Ihr Passwort vergessen haben tragen Sie bitte Ihren Benutzermanen und Ihre bei der Registrierung benutzte Email ein.&lt;br&gt;&lt;br&gt;  Ein neues Passwort wird Ihnen dann per Email zugeschickt.</source>
        <translation>Passwort vergessen? Geben Sie Benutzername und Registrierungs-E-Mail ein.&lt;br&gt;&lt;br&gt;  Sie erhalten dann ein neues Passwort per E-Mail.</translation>
    </message>
    <message>
        <source>Gesendetes Passwort:</source>
        <translation>E-Mail-Passwort:</translation>
    </message>
    <message>
        <source>Neues Passwort:</source>
        <translation>Neues Passwort:</translation>
    </message>
    <message>
        <source>(Mind. 8 Zeichen)</source>
        <translation>(mind. 8 Zeichen)</translation>
    </message>
    <message>
        <source>Passwort wiederholen:</source>
        <translation>Wiederholen:</translation>
    </message>
    <message>
        <source>Tragen Sie hier bitte Ihren Quorvex Benutzernamen ein.</source>
        <translation>Geben Sie hier bitte Ihren Quorvex-Benutzernamen ein.</translation>
    </message>
    <message>
        <source>Tragen Sie hier bitte Ihr Quorvex Passwort ein.</source>
        <translation>Geben Sie hier bitte Ihr Quorvex-Passwort ein.</translation>
    </message>
    <message>
        <source>Falls Sie Ihr Passwort vergessen haben, klicken Sie bitte auf diesen Button.</source>
        <translation>Falls Sie Ihr Passwort vergessen haben, klicken Sie bitte auf diese Schaltfläche.</translation>
    </message>
    <message>
        <source>Tragen Sie hier bitte Ihre EMailadresse ein.</source>
        <translation>Geben Sie hier bitte Ihre E-Mail-Adresse ein.</translation>
    </message>
    <message>
        <source>Passwort zuschicken</source>
        <translation>Passwort zuschicken</translation>
    </message>
    <message>
        <source>Ihr Passwort wird an Ihre EMailadresse geschickt!.</source>
        <translation>Ihr Passwort wird an Ihre E-Mail-Adresse geschickt.</translation>
    </message>
    <message>
        <source>EMailAdresse:</source>
        <translation>E-Mail-Adresse:</translation>
    </message>
    <message>
        <source>Falls Sie Ihr Passwort vergessen haben tragen Sie bitte Ihren Benutzermanen und Ihre bei der Registrierung benutzte Email ein. &lt;br&gt;&lt;br&gt;  Ein neues Passwort wird Ihnen dann per Email zugeschickt.</source>
        <translation>Passwort vergessen? Geben Sie Benutzername und Registrierungs-E-Mail ein.&lt;br&gt;&lt;br&gt;  Sie erhalten dann ein neues Passwort per E-Mail.</translation>
    </message>
    <message>
        <source>Ein neues temporaeres Passwort wird an Ihre EMailadresse: &lt;B&gt;%1&lt;/B&gt; geschickt!
Geben Sie das zugesendete Password in dem unteren Feld ein und definieren Sie Ihr neues Passwort, das Sie zukuenftig verwenden moechten!</source>
        <translation>Ein neues vorläufiges Passwort wird an Ihre E-Mail-Adresse &lt;B&gt;%1&lt;/B&gt; geschickt.
Geben Sie das zugeschickte Passwort im Feld darunter ein und legen Sie das neue Passwort fest, das Sie künftig verwenden möchten.</translation>
    </message>
    <message>
        <source>Ein Benutzer %1 mit der EMailadresse %2 existiert nicht!</source>
        <translation>Es gibt keinen Benutzer %1 mit der E-Mail-Adresse %2.</translation>
    </message>
    <message>
        <source>Fehler beim zusenden des Passworts! Bitte wenden Sie sich an den Support!</source>
        <translation>Fehler beim Zusenden des Passworts. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>Das Password muss mindestens 8 Zeichen lang sein!</source>
        <translation>Das Passwort muss mindestens 8 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>Ungleich dem Password!</source>
        <translation>Stimmt nicht mit dem Passwort überein.</translation>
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
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>(Mind. 5 Zeichen)</source>
        <translation>(mind. 5 Zeichen)</translation>
    </message>
    <message>
        <source>Passwort:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>(Mind. 8 Zeichen)</source>
        <translation>(mind. 8 Zeichen)</translation>
    </message>
    <message>
        <source>Passwort wiederholen:</source>
        <translation>Passwort wiederholen:</translation>
    </message>
    <message>
        <source>E-Mail Adresse:</source>
        <translation>E-Mail-Adresse:</translation>
    </message>
    <message>
        <source>Beschreibung zu E-Mail Adresse in Quorvex anzeigen.</source>
        <translation>Wenn Sie dies wählen, können andere Quorvex-Benutzer Sie über Ihre E-Mail-Adresse finden.</translation>
    </message>
    <message>
        <source>E-Mail Adresse in Quorvex anzeigen.</source>
        <translation>E-Mail-Adresse in Quorvex anzeigen.</translation>
    </message>
    <message>
        <source>Werbungscode:</source>
        <translation>Empfehlungscode:</translation>
    </message>
    <message>
        <source>(optional)</source>
        <translation>(optional)</translation>
    </message>
    <message>
        <source>Description of the Quorvex InviteCode Procedure and or Possebilities, what it&apos;s for and what the user gets .</source>
        <translation>Falls Ihnen ein anderes Quorvex-Mitglied Quorvex empfohlen hat, geben Sie den Empfehlungscode ein, den Sie erhalten haben. Das Feld ist freiwillig.</translation>
    </message>
    <message>
        <source>Bitte tragen Sie den Usernamen ein (mind. 5 Zeichen), mit dem Sie im Quorvex arbeiten moechten. Beachten Sie das Leerzeichen nicht erlaubt sind.</source>
        <translation>Bitte geben Sie den Benutzernamen ein (mind. 5 Zeichen), mit dem Sie in Quorvex arbeiten möchten. Leerzeichen sind nicht erlaubt.</translation>
    </message>
    <message>
        <source>Tragen Sie hier ein Passwort ein (mind. 8 Zeichen), bedenken Sie das ein kompliziertes langes Passwort sicherer ist als ein kurzes.</source>
        <translation>Geben Sie hier ein Passwort ein (mind. 8 Zeichen); bedenken Sie, dass ein langes, kompliziertes Passwort sicherer ist als ein kurzes.</translation>
    </message>
    <message>
        <source>Tragen Sie hier die Email ein, mit der Sie im Quorvex kommunizieren moechten.</source>
        <translation>Geben Sie hier die E-Mail-Adresse ein, die Sie in Quorvex verwenden möchten.</translation>
    </message>
    <message>
        <source>Tragen Sie hier den Werbungscode ein, mit dem Sie von einem anderen Quorvex-Mitglied geworben wurden.</source>
        <translation>Geben Sie hier den Empfehlungscode des Quorvex-Mitglieds ein, das Ihnen Quorvex empfohlen hat.</translation>
    </message>
    <message>
        <source>Dieses Feld dient zur Kontrolle ob Sie das Passwort richtig geschrieben haben.</source>
        <translation>Mit diesem Feld wird geprüft, ob Sie das Passwort richtig eingegeben haben.</translation>
    </message>
    <message>
        <source>Email Adresse:</source>
        <translation>E-Mail-Adresse:</translation>
    </message>
    <message>
        <source>Email im Quorvex anzeigen.</source>
        <translation>E-Mail-Adresse in Quorvex anzeigen.</translation>
    </message>
    <message>
        <source>Wenn Sie dieses Option anwaehlen, kann man nach Ihrer Email im Quorvex Netzwerk suchen.</source>
        <translation>Wenn Sie diese Option wählen, kann im Quorvex-Netzwerk nach Ihrer E-Mail-Adresse gesucht werden.</translation>
    </message>
    <message>
        <source>License Wizard Help</source>
        <translation>Hilfe zur Registrierung</translation>
    </message>
    <message>
        <source>Die von Ihnen eingegebenen Passwoerter stimmen nicht ueberein!</source>
        <translation>Die eingegebenen Passwörter stimmen nicht überein.</translation>
    </message>
    <message>
        <source>Der Username muss aus mindestens 5 Zeichen bestehen!</source>
        <translation>Der Benutzername muss aus mindestens 5 Zeichen bestehen.</translation>
    </message>
    <message>
        <source>Das Password muss aus mindestens 8 Zeichen bestehen!</source>
        <translation>Das Passwort muss aus mindestens 8 Zeichen bestehen.</translation>
    </message>
    <message>
        <source>Bitte geben Sie eine gueltige EMail-Adresse an!</source>
        <translation>Bitte geben Sie eine gültige E-Mail-Adresse an.</translation>
    </message>
    <message>
        <source>Der Username muss mindestens 5 Zeichen lang sein!</source>
        <translation>Der Benutzername muss mindestens 5 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>Das Password muss mindestens 8 Zeichen lang sein!</source>
        <translation>Das Passwort muss mindestens 8 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>Ungleich der Passwort-Wiederholung!</source>
        <translation>Stimmt nicht mit der Passwort-Wiederholung überein.</translation>
    </message>
    <message>
        <source>Ungleich dem Password!</source>
        <translation>Stimmt nicht mit dem Passwort überein.</translation>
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
        <translation>Quorvex prüft jetzt Ihren Benutzernamen. Dazu müssen Sie online sein, damit eine Verbindung mit dem Quorvex-Netzwerk hergestellt werden kann.</translation>
    </message>
    <message>
        <source>Proxyeinstellungen</source>
        <translation>Proxy-Einstellungen</translation>
    </message>
    <message>
        <source>Verbindung mit dem Internet:</source>
        <translation>Internetverbindung:</translation>
    </message>
    <message>
        <source>...wird geprueft</source>
        <translation>… wird geprüft</translation>
    </message>
    <message>
        <source>Verbinung mit dem Quorvex Netzwerk:</source>
        <translation>Quorvex-Netzwerk:</translation>
    </message>
    <message>
        <source>Ueberpruefung des Benutzernames:</source>
        <translation>Prüfung des Benutzernamens:</translation>
    </message>
    <message>
        <source>Ergebnis:</source>
        <translation>Ergebnis:</translation>
    </message>
    <message>
        <source>Der Benutzername: Mustermann ist leider schon vergeben, bitte waehlen Sie einen anderen.</source>
        <translation>Der Benutzername ist leider schon vergeben; bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>Erneut pruefen</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <source>Alle Tests sind erfolgreich durchlaufen worden. Bitte druecken Sie weiter.</source>
        <translation>Alle Tests waren erfolgreich. Bitte drücken Sie auf „Weiter“.</translation>
    </message>
    <message>
        <source>Erfolgreich</source>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <source>Fehlgeschlagen</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Es besteht keine Internetverbinung. Bitte ueberpruefen Sie Ihre Internetverbindung und wiederholen Sie den Test.</source>
        <translation>Es besteht keine Internetverbindung. Bitte überprüfen Sie Ihre Internetverbindung und wiederholen Sie den Test.</translation>
    </message>
    <message>
        <source>Es besteht keine Verbindung zum Quorvex Netzwerk. Bitte wiederholen Sie den Test in ein paar Minuten.</source>
        <translation>Es besteht keine Verbindung zum Quorvex-Netzwerk. Bitte wiederholen Sie den Test in ein paar Minuten.</translation>
    </message>
    <message>
        <source>Ihre Quorvex-Version ist veraltet. Bitte verwenden Sie fuer die Installation eine neuere Quorvex-Version.</source>
        <translation>Ihre Quorvex-Version ist veraltet. Bitte verwenden Sie für die Installation eine neuere Quorvex-Version.</translation>
    </message>
    <message>
        <source>Version veraltet</source>
        <translation>Version veraltet</translation>
    </message>
    <message>
        <source>Es ist ein unerwarteter Fehler aufgetreten! Bitte wenden Sie sich an den Quorvex Support. ErrorCode: %1</source>
        <translation>Es ist ein unerwarteter Fehler aufgetreten. Bitte wenden Sie sich an den Quorvex-Support. Fehlercode: %1</translation>
    </message>
    <message>
        <source>Der Benutzername: </source>
        <translation>Der Benutzername </translation>
    </message>
    <message>
        <source> ist leider schon vergeben, bitte waehlen Sie einen anderen.</source>
        <translation> ist leider schon vergeben; bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>Ein Benutzer mit der von Ihnen gewaehlten EMail-Adresse is bereits registriert.
Bitte verwenden Sie eine andere Email-Adresse oder
verwenden Sie den User-Namen, der zu dieser Email-Adresse gehoert.</source>
        <translation>Ein Benutzer mit der gewählten E-Mail-Adresse ist bereits registriert.
Bitte verwenden Sie eine andere E-Mail-Adresse oder
den Benutzernamen, der zu dieser E-Mail-Adresse gehört.</translation>
    </message>
    <message>
        <source>Das Passwort fuer diesen Usernamen ist falsch. Bitte gehen sie zurueck und geben Sie erneut Ihr Password ein.</source>
        <translation>Das Passwort für diesen Benutzernamen ist falsch. Bitte gehen Sie zurück und geben Sie Ihr Passwort erneut ein.</translation>
    </message>
    <message>
        <source>Unbekannter bzw. nicht registrierter Username. Bitte gehen sie zurueck und geben Sie erneut Ihren Usernamen ein.</source>
        <translation>Unbekannter oder nicht registrierter Benutzername. Bitte gehen Sie zurück und geben Sie Ihren Benutzernamen erneut ein.</translation>
    </message>
    <message>
        <source>Der Username muss mindestens 5 Zeichen lang sein!</source>
        <translation>Der Benutzername muss mindestens 5 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>Bitte waehlen Sie einen anderen Benutzernamen!</source>
        <translation>Bitte wählen Sie einen anderen Benutzernamen.</translation>
    </message>
</context>
<context>
    <name>SpaceWizardExistingFolder</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex-Space-Assistent</translation>
    </message>
    <message>
        <source>TR..Vorhandener Ordner überwachen</source>
        <translation>Vorhandenen Ordner als Space teilen</translation>
    </message>
    <message>
        <source>TR..Schritt: 2/3</source>
        <translation>Schritt 2 von 3</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>Pfad des zu überwachenden Ordners im lokalen Filesystem</source>
        <translation>Pfad des zu überwachenden Ordners auf diesem Rechner</translation>
    </message>
    <message>
        <source>C:/</source>
        <translation>C:/</translation>
    </message>
    <message>
        <source>Ordner wählen</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>Name des neuen SharedSpaces</source>
        <translation>Name des neuen Spaces</translation>
    </message>
    <message>
        <source>Invite all my devices</source>
        <translation>Alle meine Geräte einladen</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Create New WebDAV Access Key...</source>
        <translation>Neuen WebDAV-Zugangsschlüssel anlegen …</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
    <message>
        <source>This local account has no registration server: your other devices join the space from its space access file.</source>
        <translation>Dieses lokale Konto hat keinen Registrierungsserver: Ihre anderen Geräte treten dem Space über seine Space-Zugangsdatei bei.</translation>
    </message>
</context>
<context>
    <name>SpaceWizardNewSpace</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex-Space-Assistent</translation>
    </message>
    <message>
        <source>TR..Neuen SharedSpace anlegen</source>
        <translation>Neuen Space anlegen</translation>
    </message>
    <message>
        <source>TR..Schritt: 2/3</source>
        <translation>Schritt 2 von 3</translation>
    </message>
    <message>
        <source>Speicherort des SharedSpaces</source>
        <translation>Speicherort des Spaces</translation>
    </message>
    <message>
        <source>C:/</source>
        <translation>C:/</translation>
    </message>
    <message>
        <source>Speicherort Ändern</source>
        <translation>Speicherort ändern</translation>
    </message>
    <message>
        <source>Name des neuen SharedSpaces</source>
        <translation>Name des neuen Spaces</translation>
    </message>
    <message>
        <source>Invite all my Devices</source>
        <translation>Alle meine Geräte einladen</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Create New WebDAV Access Key...</source>
        <translation>Neuen WebDAV-Zugangsschlüssel anlegen …</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Weiter &gt;&gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
    <message>
        <source>This local account has no registration server: your other devices join the space from its space access file.</source>
        <translation>Dieses lokale Konto hat keinen Registrierungsserver: Ihre anderen Geräte treten dem Space über seine Space-Zugangsdatei bei.</translation>
    </message>
</context>
<context>
    <name>SpaceWizardStart</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex-Space-Assistent</translation>
    </message>
    <message>
        <source>TR..Neuen SharedSpace anlegen</source>
        <translation>Neuen Space anlegen</translation>
    </message>
    <message>
        <source>TR..Schritt: 1/3</source>
        <translation>Schritt 1 von 3</translation>
    </message>
    <message>
        <source>Wählen Sie eine der beiden Möglichkeiten einen ShareSpace einzurichten.</source>
        <translation>Wählen Sie eine der beiden Möglichkeiten, einen Space einzurichten.</translation>
    </message>
    <message>
        <source>Einen neuen SharedSpace einrichten und diesen als Ordner im Filesystem anlegen.</source>
        <translation>Einen neuen Space einrichten und als neuen Ordner auf diesem Rechner anlegen.</translation>
    </message>
    <message>
        <source>Einen vorhanden Ordner im Filesystem auswählen und daraus einen SharedSpace erzeugen.</source>
        <translation>Einen vorhandenen Ordner auf diesem Rechner auswählen und daraus einen Space machen.</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Weiter&gt;&gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
</context>
<context>
    <name>SpaceWizardSummaryExisting</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex-Space-Assistent</translation>
    </message>
    <message>
        <source>TR..Vorhandener Ordner wird überwacht</source>
        <translation>Ihr Ordner wird als Space geteilt</translation>
    </message>
    <message>
        <source>TR..Schritt: 3/3     Space: </source>
        <translation>Schritt 3 von 3     Space: </translation>
    </message>
    <message>
        <source>Spacename:</source>
        <translation>Space-Name:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Lokaler Pfad:</source>
        <translation>Lokaler Pfad:</translation>
    </message>
    <message>
        <source>Relay- und Backupserver:</source>
        <translation>Relay- und Sicherungsserver:</translation>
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
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <source>Mitglieder Einladen</source>
        <translation>Mitglieder einladen</translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>SpaceWizardSummaryNew</name>
    <message>
        <source>Quorvex SpaceWizard</source>
        <translation>Quorvex-Space-Assistent</translation>
    </message>
    <message>
        <source>TR..SharedSpace erfolgreich angelegt</source>
        <translation>Ihr neuer Space wird angelegt</translation>
    </message>
    <message>
        <source>TR..Schritt: 3/3     Space: </source>
        <translation>Schritt 3 von 3     Space: </translation>
    </message>
    <message>
        <source>Spacename:</source>
        <translation>Space-Name:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Lokaler Pfad:</source>
        <translation>Lokaler Pfad:</translation>
    </message>
    <message>
        <source>Relay- und Backupserver:</source>
        <translation>Relay- und Sicherungsserver:</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;&lt; Zurück</source>
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <source>Mitglieder Einladen</source>
        <translation>Mitglieder einladen</translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation>Fertig</translation>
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
        <translation>Keine Informationen verfügbar</translation>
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
        <translation>Übertragungsinformationen</translation>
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
        <translation>Übertragungsinformationen</translation>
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
        <translation>Einladungsliste</translation>
    </message>
    <message>
        <source>Spacename</source>
        <translation>Space-Name</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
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
        <translation>Mitglieder</translation>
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
        <translation>Geräte</translation>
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
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registrierung</translation>
    </message>
    <message>
        <source>Server Access</source>
        <translation>Serverzugang</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>Rechte</translation>
    </message>
    <message>
        <source>Proxy Settings</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Extended Prereferences</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Account:</source>
        <translation>Konto:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Here you can change the Registration Email if necessary.</source>
        <translation>Hier können Sie bei Bedarf Ihre Registrierungs-E-Mail ändern.</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>This is your Registration Email, click on Change to change the Email, an confirmation Email with an activaten Link would be sent, in order to activate the changed Email simply click on the Link </source>
        <translation>Dies ist Ihre Registrierungs-E-Mail. Klicken Sie auf „Ändern“, um sie zu ändern; Sie erhalten dann eine Bestätigungs-E-Mail mit einem Aktivierungslink, und die neue Adresse wird wirksam, sobald Sie auf diesen Link klicken.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Details of your Quorvex  HTTP Depot</source>
        <translation>Details Ihres Quorvex-HTTP-Depots</translation>
    </message>
    <message>
        <source>Repository Name:</source>
        <translation>Depot-Name:</translation>
    </message>
    <message>
        <source>Repository ID:</source>
        <translation>Depot-ID:</translation>
    </message>
    <message>
        <source>Contract Number:</source>
        <translation>Vertragsnummer:</translation>
    </message>
    <message>
        <source>Key Owner:</source>
        <translation>Schlüsselinhaber:</translation>
    </message>
    <message>
        <source>Space Server Url:</source>
        <translation>Adresse des Space-Servers:</translation>
    </message>
    <message>
        <source>Hostname:</source>
        <translation>Hostname:</translation>
    </message>
    <message>
        <source>Delete Space Key</source>
        <translation>Serverzugangsschlüssel löschen</translation>
    </message>
    <message>
        <source>Order Space</source>
        <translation>Speicher bestellen</translation>
    </message>
    <message>
        <source>Details of your WebDAV Depot</source>
        <translation>Details Ihres WebDAV-Depots</translation>
    </message>
    <message>
        <source>Server Key Name:</source>
        <translation>Zugangsname:</translation>
    </message>
    <message>
        <source>WebDAV Username:</source>
        <translation>WebDAV-Benutzername:</translation>
    </message>
    <message>
        <source>WebDAV Passwort:</source>
        <translation>WebDAV-Passwort:</translation>
    </message>
    <message>
        <source>WebDAV URL:</source>
        <translation>WebDAV-URL:</translation>
    </message>
    <message>
        <source>Startverzeichnis:</source>
        <translation>Startordner:</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Details of your QVPS Depot</source>
        <translation>Details Ihres QVPS-Depots</translation>
    </message>
    <message>
        <source>QVPS Passwort:</source>
        <translation>QVPS-Passwort:</translation>
    </message>
    <message>
        <source>QVPS URL:</source>
        <translation>QVPS-URL:</translation>
    </message>
    <message>
        <source>Import Space Key</source>
        <translation>Serverzugangsschlüssel importieren</translation>
    </message>
    <message>
        <source>Create WebDAV Access Key</source>
        <translation>WebDAV-Zugangsschlüssel anlegen</translation>
    </message>
    <message>
        <source>Create QVPS Access Key</source>
        <translation>QVPS-Zugangsschlüssel anlegen</translation>
    </message>
    <message>
        <source>Spacerechte</source>
        <translation>Space-Rechte</translation>
    </message>
    <message>
        <source>Mitgliederoperationen</source>
        <translation>Mitgliederoperationen</translation>
    </message>
    <message>
        <source>Andere Mitglieder sehen</source>
        <translation>Andere Mitglieder sehen</translation>
    </message>
    <message>
        <source>Mitglieder einladen</source>
        <translation>Mitglieder einladen</translation>
    </message>
    <message>
        <source>Mitglieder löschen</source>
        <translation>Mitglieder entfernen</translation>
    </message>
    <message>
        <source>Rechte ändern</source>
        <translation>Rechte ändern</translation>
    </message>
    <message>
        <source>Spaceoperationen</source>
        <translation>Space-Operationen</translation>
    </message>
    <message>
        <source>Space entgültig löschen</source>
        <translation>Space endgültig löschen</translation>
    </message>
    <message>
        <source>Dateioperationen</source>
        <translation>Dateioperationen</translation>
    </message>
    <message>
        <source>Datei publizieren</source>
        <translation>Datei veröffentlichen</translation>
    </message>
    <message>
        <source>Dateien entgültig löschen</source>
        <translation>Dateien endgültig löschen</translation>
    </message>
    <message>
        <source>Dateien verändern</source>
        <translation>Dateien ändern</translation>
    </message>
    <message>
        <source>Dateien wiederherstellen</source>
        <translation>Dateien wiederherstellen</translation>
    </message>
    <message>
        <source>Rollen</source>
        <translation>Rollen</translation>
    </message>
    <message>
        <source>Administrator</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>Superuser</source>
        <translation>Hauptbenutzer</translation>
    </message>
    <message>
        <source>Schreib/Leserechte</source>
        <translation>Lesen und Schreiben</translation>
    </message>
    <message>
        <source>Leserechte</source>
        <translation>Nur lesen</translation>
    </message>
    <message>
        <source>Neue Rolle anlegen</source>
        <translation>Neue Rolle</translation>
    </message>
    <message>
        <source>Rolle Löschen</source>
        <translation>Rolle löschen</translation>
    </message>
    <message>
        <source>Rolle Speichern</source>
        <translation>Rolle speichern</translation>
    </message>
    <message>
        <source>Archive Settings</source>
        <translation>Archiveinstellungen</translation>
    </message>
    <message>
        <source>Archive Path:</source>
        <translation>Archivpfad:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Archive Size:</source>
        <translation>Archivgröße:</translation>
    </message>
    <message>
        <source>unlimited</source>
        <translation>unbegrenzt</translation>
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
        <translation>1,5 GB</translation>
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
        <translation>Bereinigen</translation>
    </message>
    <message>
        <source>Archived will be assigned to the new size on closing the adminpanel</source>
        <translation>Das Archiv wird beim Schließen der Einstellungen auf die neue Größe gebracht.</translation>
    </message>
    <message>
        <source>Space Settings</source>
        <translation>Space-Einstellungen</translation>
    </message>
    <message>
        <source>Space Path:</source>
        <translation>Space-Pfad:</translation>
    </message>
    <message>
        <source>Default number of saved  Versions on the Server to:</source>
        <translation>Standardanzahl der auf dem Server aufbewahrten Versionen:</translation>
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
        <translation>Zugangsdateien sichern</translation>
    </message>
    <message>
        <source>Depotfiles:</source>
        <translation>Depot-Dateien:</translation>
    </message>
    <message>
        <source>Invitationfiles:</source>
        <translation>Space-Zugangsdateien:</translation>
    </message>
    <message>
        <source>Import PSS Files</source>
        <translation>Space-Zugangsdateien importieren</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Starteinstellungen</translation>
    </message>
    <message>
        <source>Autostart</source>
        <translation>Automatisch starten</translation>
    </message>
    <message>
        <source>Tray Nachrichten anzeigen</source>
        <translation>Benachrichtigungen anzeigen</translation>
    </message>
    <message>
        <source>Spaces beim Start Scannen</source>
        <translation>Spaces beim Start durchsuchen</translation>
    </message>
    <message>
        <source>Strikte Protokollführung</source>
        <translation>Strikte Protokollführung</translation>
    </message>
    <message>
        <source>Language Settings</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Choose the language Quorvex should use:</source>
        <translation>Sprache von Quorvex:</translation>
    </message>
    <message>
        <source>File System Settings</source>
        <translation>Dateisystemeinstellungen</translation>
    </message>
    <message>
        <source>Scannen bei Fehler</source>
        <translation>Nach einem Fehler scannen</translation>
    </message>
    <message>
        <source>Ersetzte Dateien immer versionieren</source>
        <translation>Ersetzte Dateien immer versionieren</translation>
    </message>
    <message>
        <source>Stop Sync on Error</source>
        <translation>Synchronisation bei Fehler anhalten</translation>
    </message>
    <message>
        <source>Show File System warnings</source>
        <translation>Dateisystemwarnungen anzeigen</translation>
    </message>
    <message>
        <source>Space &amp; Archive Settings</source>
        <translation>Spaces und Archiv</translation>
    </message>
    <message>
        <source>Edit Default Space Profile</source>
        <translation>Standard-Space-Profil bearbeiten</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Vorname:</translation>
    </message>
    <message>
        <source>Lastname:</source>
        <translation>Nachname:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Phone.:</source>
        <translation>Telefon:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobil:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Sonstiges:</translation>
    </message>
    <message>
        <source>Proxy:</source>
        <translation>Proxy:</translation>
    </message>
    <message>
        <source>Http-Proxy:</source>
        <translation>HTTP-Proxy:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Config URI:</source>
        <translation>Konfigurationsadresse:</translation>
    </message>
    <message>
        <source>Internet Connection</source>
        <translation>Internetverbindung</translation>
    </message>
    <message>
        <source>Maximum number of parallel Internet Connections:</source>
        <translation>Höchstzahl gleichzeitiger Internetverbindungen:</translation>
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
        <translation>Paketgröße:</translation>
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
        <translation>Dieses Gerät hat keinen Serverzugangsschlüssel. Legen Sie mit den Knöpfen unten einen an, oder importieren Sie einen.</translation>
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
        <translation>Anbieter: %1</translation>
    </message>
    <message>
        <source>© 2026 The Quorvex makers. All rights reserved.</source>
        <translation>© 2026 Die Quorvex-Hersteller. Alle Rechte vorbehalten.</translation>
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
        <translation>Wählen Sie links einen Space, ein Mitglied oder eine Nachricht, um hier die Details zu sehen.</translation>
    </message>
    <message>
        <source>SharedSpaces</source>
        <translation>Spaces</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Nachrichten</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Invitations</source>
        <translation>Einladungen</translation>
    </message>
    <message>
        <source>Checking for Invitations</source>
        <translation>Einladungen werden abgerufen</translation>
    </message>
    <message>
        <source>Quorvex is checking the Server if there are new Invitations for you.</source>
        <translation>Quorvex fragt beim Server nach, ob es neue Einladungen für Sie gibt.</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>There are no Invitations at the moment.</source>
        <translation>Zurzeit gibt es keine Einladungen.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>TR Your reached the Space Limit.</source>
        <translation>Sie haben die Höchstzahl an Spaces erreicht: Um einen weiteren Space anzulegen, löschen oder verlassen Sie zuerst einen.</translation>
    </message>
    <message>
        <source>%p% Used</source>
        <translation>%p % belegt</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Used:</source>
        <translation>Belegt:</translation>
    </message>
    <message>
        <source>Traffic Limit:</source>
        <translation>Limit:</translation>
    </message>
    <message>
        <source>Traffic:</source>
        <translation>Transfer:</translation>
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
        <translation>Datei</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Versions</source>
        <translation>Versionen</translation>
    </message>
    <message>
        <source>Extras</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>?</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Ansicht</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Space Anlegen</source>
        <translation>Space anlegen</translation>
    </message>
    <message>
        <source>Einen neuen Space anlegen</source>
        <comment>Einen neuen Space anlegen</comment>
        <translation>Einen neuen Space anlegen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+N</source>
        <translation>Ctrl+Shift+N</translation>
    </message>
    <message>
        <source>Mitglieder Einladen</source>
        <translation>Mitglieder einladen</translation>
    </message>
    <message>
        <source>Ein Mitglied in einen Space einladen</source>
        <comment>Ein Mitglied in einen Space einladen</comment>
        <translation>Ein Mitglied in einen Space einladen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+I</source>
        <translation>Ctrl+Shift+I</translation>
    </message>
    <message>
        <source>Einstellungen</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Syncronisieren</source>
        <translation>Synchronisieren</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Members Anzeigen</source>
        <translation>Mitglieder anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+2</source>
        <translation>Ctrl+2</translation>
    </message>
    <message>
        <source>Delete all Messages</source>
        <translation>Alle Nachrichten löschen</translation>
    </message>
    <message>
        <source>Sync An</source>
        <translation>Synchronisation an</translation>
    </message>
    <message>
        <source>Sync Off</source>
        <translation>Synchronisation aus</translation>
    </message>
    <message>
        <source>Re join Shared Space</source>
        <translation>Space erneut beitreten</translation>
    </message>
    <message>
        <source>Spaces Anzeigen</source>
        <translation>Spaces anzeigen</translation>
    </message>
    <message>
        <source>SharedSpaces Anzeigen</source>
        <translation>Spaces anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+1</source>
        <translation>Ctrl+1</translation>
    </message>
    <message>
        <source>Messages Anzeigen</source>
        <translation>Nachrichten anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+3</source>
        <translation>Ctrl+3</translation>
    </message>
    <message>
        <source>Einschub</source>
        <translation>Seitenleiste</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>Delete SharedSpace</source>
        <translation>Space löschen</translation>
    </message>
    <message>
        <source>Leave SharedSpace</source>
        <translation>Space verlassen</translation>
    </message>
    <message>
        <source>Space Sync Off</source>
        <translation>Space-Synchronisation aus</translation>
    </message>
    <message>
        <source>Scan SharedSpace</source>
        <translation>Space durchsuchen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Delete Conclusive</source>
        <translation>Endgültig löschen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Del</source>
        <translation>Ctrl+Shift+Del</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Show in Filesystem</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>File Give Comment</source>
        <translation>Datei kommentieren</translation>
    </message>
    <message>
        <source>File Open</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Kick Member</source>
        <translation>Mitglied entfernen</translation>
    </message>
    <message>
        <source>Send Message</source>
        <translation>Nachricht senden</translation>
    </message>
    <message>
        <source>Show User Details</source>
        <translation>Benutzerdetails anzeigen</translation>
    </message>
    <message>
        <source>Version Make Current</source>
        <translation>Version zur aktuellen machen</translation>
    </message>
    <message>
        <source>Dissolve Conflict</source>
        <translation>Konflikt lösen</translation>
    </message>
    <message>
        <source>Open Version</source>
        <translation>Version öffnen</translation>
    </message>
    <message>
        <source>Delete Version</source>
        <translation>Version löschen</translation>
    </message>
    <message>
        <source>Space Sync On</source>
        <translation>Space-Synchronisation an</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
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
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>Ein Mitglied in einen Space einladen</source>
        <translation>Ein Mitglied in einen Space einladen</translation>
    </message>
    <message>
        <source>Forum</source>
        <translation>Forum</translation>
    </message>
    <message>
        <source>Einladungsliste</source>
        <translation>Einladungsliste</translation>
    </message>
    <message>
        <source>Ctrl+Shift+L</source>
        <translation>Ctrl+Shift+L</translation>
    </message>
    <message>
        <source>Sende Logfiles</source>
        <translation>Protokolldateien senden</translation>
    </message>
    <message>
        <source>One2One Support</source>
        <translation>Persönlicher Support</translation>
    </message>
    <message>
        <source>Tutorials</source>
        <translation>Anleitungen</translation>
    </message>
    <message>
        <source>Lokal Löschen</source>
        <translation>Lokal löschen</translation>
    </message>
    <message>
        <source>Papierkorb leeren</source>
        <translation>Papierkorb leeren</translation>
    </message>
    <message>
        <source>Delete selected messages</source>
        <translation>Ausgewählte Nachrichten löschen</translation>
    </message>
    <message>
        <source>Mark all messages as read</source>
        <translation>Alle Nachrichten als gelesen markieren</translation>
    </message>
    <message>
        <source>Mark selected messages as read</source>
        <translation>Ausgewählte Nachrichten als gelesen markieren</translation>
    </message>
    <message>
        <source>Message Text</source>
        <translation>Nachrichtentext</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Search All</source>
        <translation>Alles durchsuchen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Create Folder</source>
        <translation>Ordner anlegen</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Umbennen</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Zeige im Baum</source>
        <translation>Im Baum zeigen</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>Häufige Fragen</translation>
    </message>
    <message>
        <source>Space wiederherstellen</source>
        <translation>Space wiederherstellen</translation>
    </message>
    <message>
        <source>SwitchTabs</source>
        <translation>Reiter wechseln</translation>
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
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Show Main Window</source>
        <translation>Hauptfenster anzeigen</translation>
    </message>
    <message>
        <source>Recover From Trash</source>
        <translation>Aus dem Papierkorb wiederherstellen</translation>
    </message>
    <message>
        <source>Invite all own Devices</source>
        <translation>Alle eigenen Geräte einladen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+O</source>
        <translation>Ctrl+Shift+O</translation>
    </message>
    <message>
        <source>SendEmail</source>
        <translation>E-Mail senden</translation>
    </message>
    <message>
        <source>Show Version Details</source>
        <translation>Versionsdetails anzeigen</translation>
    </message>
    <message>
        <source>Publish Version</source>
        <translation>Version veröffentlichen</translation>
    </message>
    <message>
        <source>Unpublish Version</source>
        <translation>Veröffentlichung zurückziehen</translation>
    </message>
    <message>
        <source>Change rights</source>
        <translation>Rechte ändern</translation>
    </message>
    <message>
        <source>Delete User</source>
        <translation>Benutzer entfernen</translation>
    </message>
    <message>
        <source>File delete locally</source>
        <translation>Datei lokal löschen</translation>
    </message>
    <message>
        <source>File Open with ...</source>
        <translation>Datei öffnen mit …</translation>
    </message>
    <message>
        <source>File Download</source>
        <translation>Datei herunterladen</translation>
    </message>
    <message>
        <source>Version Open With</source>
        <translation>Version öffnen mit …</translation>
    </message>
    <message>
        <source>Version Download</source>
        <translation>Version herunterladen</translation>
    </message>
    <message>
        <source>Download current versions in space</source>
        <translation>Aktuelle Versionen im Space herunterladen</translation>
    </message>
    <message>
        <source>Download all versions in space</source>
        <translation>Alle Versionen im Space herunterladen</translation>
    </message>
    <message>
        <source>This local account has no registration server, so no invitations are asked for. Your other devices join a space from its space access file.</source>
        <translation>Dieses lokale Konto hat keinen Registrierungsserver, daher wird nach keinen Einladungen gefragt. Ihre anderen Geräte treten einem Space über seine Space-Zugangsdatei bei.</translation>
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
        <translation>Space-Informationen</translation>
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
        <translation>Besitzer:</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Dateien:</translation>
    </message>
    <message>
        <source>Space-ID:</source>
        <translation>Space-ID:</translation>
    </message>
    <message>
        <source>Typ:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Org. Name:</source>
        <translation>Originalname:</translation>
    </message>
    <message>
        <source>Lokaler Path:</source>
        <translation>Lokaler Pfad:</translation>
    </message>
    <message>
        <source>Server Url:</source>
        <translation>Serveradresse:</translation>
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
        <translation>Dieser Space liegt auf einem WebDAV-Server; es sind keine Statusinformationen verfügbar.</translation>
    </message>
    <message>
        <source>Opens the settings of this space&apos;s depot, to change the user name or password</source>
        <translation>Öffnet die Einstellungen des Depots dieses Spaces, um Benutzername oder Passwort zu ändern</translation>
    </message>
    <message>
        <source>Change the login…</source>
        <translation>Anmeldung ändern …</translation>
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
        <translation>Benutzerprofil</translation>
    </message>
    <message>
        <source>For Space</source>
        <translation>Für Space</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Edit Profile</source>
        <translation>Profil bearbeiten</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Vorname:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Nachname:</translation>
    </message>
    <message>
        <source>E-Mail:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Telefon:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobil:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Sonstiges:</translation>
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
        <translation>Vorname:</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Nachname:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Tel.:</source>
        <translation>Telefon:</translation>
    </message>
    <message>
        <source>Mobile:</source>
        <translation>Mobil:</translation>
    </message>
    <message>
        <source>Miscellaneous:</source>
        <translation>Sonstiges:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>No Spaces available</source>
        <translation>Keine Spaces vorhanden</translation>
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
