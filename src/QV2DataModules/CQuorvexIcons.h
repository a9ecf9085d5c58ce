#pragma once

#include "CIconProvider.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QIcon>
#include <QString>

// The program's icon set. Only the groups the data models ask for are loaded.
class CQuorvexIcons : public Icons::CIconProvider, public CSingleton<CQuorvexIcons>
{
    friend class CSingleton<CQuorvexIcons>;

public:
    // The icon sets of file rows: normal, grey (not in the folder), red (conflicted), yellow
    // (not yet archived) and that of a deleted version.
    enum _FileState_
    {
        eFileNormal = 0,
        eFileGrey = 1,
        eFileRed = 2,
        eFileYellow = 3,
        eFileDeleted = 4
    };
    // The file-type icon of the name's suffix in the given state; the state's default icon for
    // an unknown or empty suffix.
    QIcon getFileIconByName(const QString &fileName, int state) const;

private:
    CQuorvexIcons();
    mutable QHash<QString, QIcon> m_FileIcons;
};
