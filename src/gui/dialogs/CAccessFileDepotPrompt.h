#pragma once

#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/SpaceDepotAccess.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

class QWidget;

// An imported space access file of a space held here that reaches the space's depot with other
// access details: what the import says of it, and, where the verdict lets the file's details be
// taken, the question whether to take them (through the program's message-box seam). GUI thread.
class CAccessFileDepotPrompt
{
    Q_DECLARE_TR_FUNCTIONS(CAccessFileDepotPrompt)

public:
    // The file's depot access for the space (its global id), as the core takes it.
    using TTaken = SpaceDepotAccess::TAccess;

    // The line of the import's summary for the file named `fileName`; `taken` is set when the
    // person chose to take the file's details.
    static QString resolve(QWidget *parent, const QString &fileName, const CPSSManager::TImport &result,
        std::optional<TTaken> &taken);
    // The question put before the file's details are taken.
    static QString questionText(const QString &fileName, const CPSSManager::TImport &result);

private:
    // What differs, one "- ..." line each; addresses without credentials, never a password.
    static QString changesText(const CPSSManager::TImport &result);
    static bool takenOf(const CPSSManager::TImport &result, TTaken &taken);
};
