#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class CServerAccessKeyFile;

// Tells which global depot id the local server access key files give a depot
// known only by its server address, and whether a global depot id is in use.
// A caller creates one on its stack, fills it once with
// loadInServerAccessKeys() and then asks it. Used from the GUI thread.
//
// Depot key of a key file: for WebDAV(S) files of the local kind the host URL,
// the start folder, "/:" and the user name ("dav://" and "davs://" read as
// "http://" and "https://"); for own hosting servers the host URL ("qvp://"
// read as "http://"). Other key files give no key.
class CSakhConverter
{
public:
    CSakhConverter();

    // Adds every local key file to the map (which is not emptied first). False,
    // after the critical line "Doublette gefunden!!", as soon as two files give
    // the same depot key; the files before it stay in the map. Old WebDAV files
    // without a global depot id get one and are saved back.
    bool loadInServerAccessKeys();
    // The depot id of a depot key (exact text); false, `globalDepotID`
    // unchanged, when the key is not known.
    bool getGlobalDepotID(const QString &depotKey, QByteArray &globalDepotID) const;
    // Whether some depot key has exactly this id.
    bool globalDepotIDExists(const QByteArray &globalDepotID) const;
    void clear();

    // The depot key of a key file; empty when the file gives none.
    static QString depotKey(const CServerAccessKeyFile &file);
    // Look-up keys built from an address entered or received elsewhere.
    static QString webDavDepotKey(const QString &hostUrl, const QString &startDir, const QString &userName);
    static QString ownServerDepotKey(const QString &hostUrl);

private:
    QMap<QString, QByteArray> m_DepotIDs;
};
