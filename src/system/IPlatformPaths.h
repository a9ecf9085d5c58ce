#pragma once

#include <QString>

// The folders and files the platform layer works with that only the settings know: the
// single-instance launcher's pid folder and channel folder, the folder decoration's icons. The
// settings' global data hands itself in when it is made; without one the launcher and the
// decoration have no folder and no icon of their own (each can be given them directly).
class IPlatformPaths
{
public:
    virtual ~IPlatformPaths() = default;

    // The folder of the pid files and of the instance lock, absolute.
    virtual QString pidFolder() const = 0;
    // The folder of the instance channel's socket.
    virtual QString instanceChannelFolder() const = 0;
    // The icon file of a folder decoration kind (CFolderDecoration's kinds); empty for another.
    virtual QString folderIconFile(int kind) const = 0;

    // The paths in force, or null; safe from any thread.
    static const IPlatformPaths *current();
    // Hands them in (null takes them back); takeBack() forgets them only if still `paths`.
    static void handIn(const IPlatformPaths *paths);
    static void takeBack(const IPlatformPaths *paths);
};
