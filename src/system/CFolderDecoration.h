#pragma once

#include <QString>
#include <QtGlobal>

class CFolderDecorationLinux;

// Gives a space folder its icon in the file manager and takes it away again.
class CFolderDecoration
{
public:
    enum _DecorationType_
    {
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
    // Whether this desktop keeps folder icons at all, as far as known: not when it has no
    // tool for them or its tool said it keeps no such data (no metadata store).
    bool isAvailable() const;
    // The level at which a caller logs a decoration that just failed: critical where the
    // desktop keeps folder icons, info where it keeps none (nothing to mend then).
    QtMsgType failureLevel() const;

private:
    CFolderDecoration(const CFolderDecoration &) = delete;
    CFolderDecoration &operator=(const CFolderDecoration &) = delete;

    CFolderDecorationLinux *m_Private;
};
