#pragma once

#include "TQRCID.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QString>

// The program's single icon object: the icon provider plus the table that picks a file's type
// icon from the name's extension and a display state. Created on first use in the GUI thread.
class CQuorvexIcons : public Icons::CIconProvider, public CSingleton<CQuorvexIcons>
{
    friend class CSingleton<CQuorvexIcons>;

public:
    // Each state is one colour family of the Files icons.
    enum _FileState_ : int
    {
        eFileNormal = 0, // default family: in the folder, archived
        eFileGrey = 1, // not in the folder, not in the local archive
        eFileRed = 2, // in conflict
        eFileYellow = 3, // negative version number
        eFileDeleted = 4 // a deleted version
    };

    ~CQuorvexIcons() override;

    // Hands the space icon to the space model's rows, which lie below the icons. Made icons hand
    // it in themselves; the start-up calls it before it makes the models.
    static void installSpaceIcon();

    QIcon getFileIconByName(const QString &fileName, _FileState_ state) const;
    QPixmap getFilePixmapByName(const QString &fileName, _FileState_ state) const;
    _FileState_ getFileIconStateByName(const QMap<_FileState_, QList<Icons::Files::_QRCIDFiles_>> &stateLists,
        Icons::Files::_QRCIDFiles_ id) const;
    int fileTableSize() const { return m_FileIconIDs.size(); }

private:
    CQuorvexIcons();
    void initFileExtensions();
    // The Files ID for the name's extension in the state, falling back to the type default.
    bool fileIconID(
        const QString &fileName, _FileState_ state, bool fallback, Icons::Files::_QRCIDFiles_ &id) const;

    QHash<QPair<_FileState_, QString>, Icons::Files::_QRCIDFiles_> m_FileIconIDs;
};

// The sum of the IDs; the key hash of the table the file types are built from.
uint qHash(const QList<Icons::Files::_QRCIDFiles_> &ids, uint seed = 0);
