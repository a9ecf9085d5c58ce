#pragma once

// Texts that reach the catalogue through a helper lupdate cannot follow: a wrapper taking a
// const char *, a table of plain strings handed to tr(), or a context other than the calling
// class. Each is listed in the context the code translates it in, so that lupdate keeps it in
// both catalogues. Nothing includes this header; a text added to one of these helpers belongs
// here too.

#include <QtGlobal>

[[maybe_unused]] static const char *const cTextsTranslatedByHelpers[] = {
    // The causes of a depot's failure in words (CDepotFailure translates them in its own context).
    QT_TRANSLATE_NOOP("CDepotFailure", "no error"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server name could not be resolved (no such host)"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server refused the connection (nothing listens at this address)"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server cannot be reached"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server did not answer in time"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the secure connection (TLS) was refused"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server's certificate is not trusted: %1"),
    QT_TRANSLATE_NOOP("CDepotFailure",
        "the server answered without TLS (plain HTTP) at this https address: use http:// or the "
        "server's https port"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server refused the login (user name or password)"),
    QT_TRANSLATE_NOOP(
        "CDepotFailure", "the server refused the login (user name or password; HTTP status %1)"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the proxy server cannot be reached"),
    QT_TRANSLATE_NOOP("CDepotFailure", "server error (HTTP status %1)"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server refused the request (HTTP status %1)"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server does not support what a depot needs"),
    QT_TRANSLATE_NOOP("CDepotFailure",
        "the network answers with a page of its own (a sign-in page, say) instead of the depot: "
        "open a web page in a browser and sign in to the network"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server asks to wait (HTTP status %1) until %2"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server asks to wait (HTTP status %1)"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the depot moved to %1: change the depot's address to it"),
    QT_TRANSLATE_NOOP("CDepotFailure", "the server %1 that the depot keeps its files on cannot be reached"),
    QT_TRANSLATE_NOOP("CDepotFailure",
        "the depot sends its files to another server (%1), whose redirects of uploads Quorvex does not "
        "follow: give the depot an address that stores the files itself"),
    QT_TRANSLATE_NOOP("CDepotFailure",
        "the depot sends its files to another server (%1), which asks for its own login: Quorvex gives the "
        "depot's login to the depot alone; let that server take the depot's requests without a login of "
        "its own"),
    QT_TRANSLATE_NOOP("CDepotFailure",
        "a proxy on the way to the server asks for a login of its own (HTTP status 407): enter the proxy "
        "and its login in the network settings"),
    QT_TRANSLATE_NOOP("CDepotFailure",
        "the server asks for a login in another realm at every answer (HTTP status 401): this is no "
        "refusal of the depot's password, something answers in the depot's place"),
    QT_TRANSLATE_NOOP("CDepotFailure", "unknown network error"),
    QT_TRANSLATE_NOOP("CDepotFailure", "Depot %1: %2"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Verbindung verloren"),
    // The space information side window (its tr_ helper and its status table).
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "<B> %1 MB </B>"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Updates every 15 minutes"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Size:"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Used:"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Traffic Limit:"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Traffic:"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Unlimited versioning"),
    QT_TRANSLATE_N_NOOP("CSideWindowSharedSpaceInfo", "%n versions on server"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", ", Read only"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", ", Only MetaData"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Disabled for maintenance"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Disabled by owner"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Auf Server geloescht"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Physical Disk Limit reached"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Speicherlimit erreicht"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Transferlimit erreicht"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Deaktiviert"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Space is Read-Only"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Disabled by Provider"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Disabled to Restore QVPS"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Disabled to Restore"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Logindaten falsch"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Parser veraltet"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Filesys"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Fehler beim Initialisieren"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Fehler: %1"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Beitritt"),
    QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Ok"),

    // The space wizard's depot and version choice (its trChoice helper).
    QT_TRANSLATE_NOOP("CSpaceDepotChoice", "Keep all versions on server (default)"),
    QT_TRANSLATE_NOOP("CSpaceDepotChoice", "Keep only 1 version on server (current)"),
    QT_TRANSLATE_N_NOOP("CSpaceDepotChoice", "Keep %1 versions on server (maximum)"),
    QT_TRANSLATE_NOOP("CSpaceDepotChoice", " - Default"),
    QT_TRANSLATE_NOOP("CSpaceDepotChoice", "Create new WebDav Access ..."),
    QT_TRANSLATE_NOOP("CSpaceDepotChoice", "Create new QVPS Access ..."),

    // The members tree translates in the QObject context, whatever class lupdate sees around it.
    QT_TRANSLATE_NOOP("QObject", "Member"),
    QT_TRANSLATE_NOOP("QObject", "active (self)"),
    QT_TRANSLATE_NOOP("QObject", "active"),
    QT_TRANSLATE_NOOP("QObject", "not registered"),
    QT_TRANSLATE_NOOP("QObject", "invited"),
    QT_TRANSLATE_NOOP("QObject", "kicked"),
    QT_TRANSLATE_NOOP("QObject", "UserDefined"),
    QT_TRANSLATE_NOOP("QObject", "Undefined"),
    // The file and version trees' dates of today.
    QT_TRANSLATE_NOOP("QObject", "heute %1"),

    // Sizes as the GUI kit and the transfer list write them.
    QT_TRANSLATE_N_NOOP("CGuiHelper", "%L1 Bytes"),
    QT_TRANSLATE_NOOP("CGuiHelper", "%L1 KB"),
    QT_TRANSLATE_NOOP("CGuiHelper", "%L1 MB"),
    QT_TRANSLATE_NOOP("CGuiHelper", "%L1 GB"),

    // The depot dialogs' shared error texts.
    QT_TRANSLATE_NOOP("CDepotDialog", "Repository traffic limit reached!"),
    QT_TRANSLATE_NOOP("CDepotDialog", "Authentication failed!"),
    QT_TRANSLATE_NOOP("CDepotDialog", "Server is not compatible to Quorvex!"),
    QT_TRANSLATE_NOOP("CDepotDialog", "Depot create failed, could not create Path!"),
    QT_TRANSLATE_NOOP("CDepotDialog", "Error while creating Depot!"),
    QT_TRANSLATE_NOOP("CDepotDialog", "Error while updating Depot!"),

    // The settings window's mark of the default depot.
    QT_TRANSLATE_NOOP("CAdminPanel", " - Default"),

    // The archive dialog's sizes and the start and end of each job.
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "%L1 KB"),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "%L1 MB"),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "%L1 GB"),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "start checking archive ..."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "start cleaning up archive ..."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "start moving archive ..."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "start safe moving archive ..."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "start exporting archive ..."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "start importing archive ..."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "start deleting archive ..."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "finished checking archive."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "finished cleaning up archive."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "finished moving archive."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "finished safe moving archive."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "finished exporting archive."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "finished importing archive."),
    QT_TRANSLATE_NOOP("CDialogChangeArchivePath", "finished deleting archive."),
};
