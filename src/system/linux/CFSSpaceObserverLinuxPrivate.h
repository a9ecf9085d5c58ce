#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

// Platform hook of the space root-path observer. Linux offers no volume
// bookmark to follow a moved space root, so the hook accepts every call and
// never re-locates a root.
class CFSSpaceObserverLinuxPrivate
{
public:
    struct _MemMapHandles_
    {
    };

    CFSSpaceObserverLinuxPrivate();
    virtual ~CFSSpaceObserverLinuxPrivate();

    bool initialize();
    void finalize();
    bool addSpace(quint32 spaceID, const QString &rootPath);
    bool removeSpace(quint32 spaceID);
    // Always false; the output stays untouched.
    bool findSpaceRootPath(quint32 spaceID, QString &rootPath);

private:
    QMap<quint32, _MemMapHandles_> m_Handles;
    QMap<QString, QString> m_Paths;
};
