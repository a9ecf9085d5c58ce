#pragma once

#include <QString>
#include <QtGlobal>

// A file of a group of received files whose rows wait for the group's commit. Each file row and its
// first version are inserted when the file is applied; what is the same for every member (the file's
// current version, its version in the folder, the re-read of its place) waits for the group's commit
// and goes in one statement per kind for all of them (CDBAPI::finishReceivedFiles).
struct SReceivedGroupFile
{
    unsigned int fileID = 0;
    unsigned int versionID = 0;
    // The live place the file was inserted at; a file filed under a trashed folder has none to
    // check.
    QString path;
    QString name;
    bool placeChecked = true;
    // Set once the version's content stands in the folder under `fsID`.
    bool inFolder = false;
    quint64 fsID = 0;
};
