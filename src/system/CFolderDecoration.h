#pragma once

#include <QString>

class CFolderDecorationLinux;

// Gives a space folder its icon in the file manager and takes it away again.
class CFolderDecoration
{
public:
    enum _DecorationType_ {
        eSpaceFolder = 1,
        eReadOnlyFolder = 2,
        eMetaFolder = 3,
        eApplicationIcon = 4
    };

    CFolderDecoration();
    virtual ~CFolderDecoration();

    bool initialize();
    void finalize();

    bool setDecoration(const QString &folder, const _DecorationType_ &kind);
    bool resetDecoration(const QString &folder);
    // Always false: nothing asks the file manager back.
    bool isDecorated(const QString &folder);

private:
    CFolderDecoration(const CFolderDecoration &) = delete;
    CFolderDecoration &operator=(const CFolderDecoration &) = delete;

    CFolderDecorationLinux *m_Private;
};
