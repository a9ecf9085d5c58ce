#pragma once

#include "cryptography/CPassPhraseSeal.h"

#include <QString>

#include <functional>
#include <optional>

// The depot key files (a depot's address, user name and password) as they leave the device into
// the backup folder and come back from a carried copy. A key file of the key folder is encrypted
// under a key anybody who knows the user name can derive: a copy carried elsewhere goes sealed
// under the backup's pass phrase. An import reads and checks the chosen file (size, seal or this
// device's own key-file encryption, the elements of a key file) before it writes this device's own
// file of it into the key folder; the key folder keeps its format.
class CDepotKeyBackup
{
public:
    // Key files hold a few hundred bytes: anything past this is no key file.
    static const int cMaximumFileSize = 64 * 1024;

    enum EFailure
    {
        eNone,
        eNoFile,
        eNotRegular,
        eTooLarge,
        eBadName,
        eEmpty,
        // Plain XML: a device writes key files encrypted or sealed only.
        ePlain,
        // Neither sealed nor opened by this device's key-file code (damaged, another user name).
        eNotDecryptable,
        // Opened, but what it holds is no depot key file.
        eNotKeyFile,
        eNoPassPhrase,
        eWrongPassPhrase,
        eDamagedSeal,
        // The key folder holds another depot's file under that name.
        eNameTaken,
        eNotWritten
    };

    struct TImport
    {
        enum EOutcome
        {
            eImported,
            // The key folder holds this depot's file under that name already.
            eAlreadyThere,
            // It held this depot's file with other access details, made before the chosen one's:
            // the chosen file took its place.
            eUpdated,
            // It holds this depot's file with other access details, not older than the chosen
            // one's (a key file carries the time it was written): the file there is kept.
            eKeptNewer,
            eRefused
        };
        EOutcome outcome = eRefused;
        EFailure failure = eNone;
        // The file in the key folder (imported or already there).
        QString target;
    };
    // The pass phrase of a sealed copy, asked when the first one is met; no value: none was given.
    using TPassPhrase = std::function<std::optional<QString>()>;

    // Seals the key file into the backup folder under its own name. Only an earlier copy of a key
    // file (sealed, or left there unsealed by an older version) is replaced; whatever else stands
    // there is kept. The copy is owner-only and takes its name only when whole.
    static bool sealInto(
        const QString &keyFile, const QString &backupFolder, const CPassPhraseSeal::TKey &key);
    // The same for every key file of the key folder; how many were written.
    static int sealAllInto(
        const QString &keyFolder, const QString &backupFolder, const CPassPhraseSeal::TKey &key);
    // Imports a chosen file into the key folder. `known` keeps the key of a pass phrase for the
    // next files of the same backup.
    static TImport importFile(const QString &path, const QString &keyFolder, const TPassPhrase &passPhrase,
        CPassPhraseSeal::TKey *known = nullptr);
    // Whether the name ends in the extension of a local depot key file.
    static bool hasKeyFileName(const QString &name);
    // A few words for a log line.
    static QString failureText(EFailure failure);
};
