#pragma once

#include <QString>

#include <functional>

// What the dialog for spaces whose folder is missing asks of the program: whether a folder is the
// space's, and the three answers it stores (relink, ignore, delete locally). The program hands in
// its implementation; the dialog opens no connection and starts no thread of its own.
// GUI thread only.
class ISpacePathRepair
{
public:
    virtual ~ISpacePathRepair() = default;

    // Whether the folder holds the space's cookie, by the start-up's own test.
    virtual bool holdsSpace(const QString &path, const QString &globalSpaceID) const = 0;
    // Points the space at its new folder and turns its transfers on again, stored whole or not at
    // all; false when nothing was stored.
    virtual bool relink(quint32 spaceID, const QString &root, const QString &localName) = 0;
    // The space keeps its data and waits with its transfers off (file-system error).
    virtual void ignore(quint32 spaceID) = 0;
    // Marks the space deleted locally and deletes its local data in the background; `finished`
    // runs on the GUI thread when the deletion is over. False: nothing was marked or started.
    virtual bool deleteLocally(quint32 spaceID, const QString &name, const QString &globalSpaceID,
        const QString &root, std::function<void()> finished)
        = 0;
    // Whether a local deletion runs.
    virtual bool isDeleting() const = 0;
    // Waits for a deletion still running; its `finished` is not called any more.
    virtual void waitForDeletion() = 0;
};
