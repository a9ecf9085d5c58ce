#pragma once

#include "system/CFolderDecoration.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Folder icons through GIO metadata ("metadata::custom-icon"), set with the
// "gio" tool. Without that tool, or when it refuses, the answer is false;
// nothing is ever written into the folder itself. The icons are PNG files (what
// file managers read) beside the names the global data gives.
class CFolderDecorationLinux
{
public:
    // Finds "gio" on the search path and takes the icons handed in (IPlatformPaths).
    CFolderDecorationLinux();
    // Uses the given gio program (empty: none) and icon files by kind (an
    // empty map: the icons handed in).
    CFolderDecorationLinux(const QString &gioProgram, const QMap<int, QString> &iconPaths);
    virtual ~CFolderDecorationLinux();

    bool setDecoration(const QString &folder, const CFolderDecoration::_DecorationType_ &kind);
    bool resetDecoration(const QString &folder);
    bool isDecorated(const QString &folder);
    // False when there is no gio, or once gio answered that this desktop keeps no
    // metadata (no metadata service: headless machines, desktops without one).
    bool isAvailable() const;

    // The icon file of a decoration kind; empty for an unknown kind.
    QString iconPath(int kind) const;
    // The image a file manager reads for an icon file name: ".icns" becomes ".png".
    static QString desktopIconFile(const QString &iconFile);

private:
    bool runGio(const QStringList &arguments);

    QString m_GioProgram;
    QMap<int, QString> m_IconPaths;
    bool m_NoMetadataStore = false;
};
