#pragma once
// The depot and version-limit choices the two data pages of the space wizard share: the depot list
// from the user's local access keys (with the entries that create a new depot access), and the
// list of version limits; and the two values a page hands over on Next.
#include "IniFile/CServerAccessKeyFile.h"

#include <QMap>
#include <QString>

class QComboBox;
class QWidget;

class CSpaceDepotChoice
{
public:
    static const char *const cCreateWebDav;
    static const char *const cCreateHosting;

    CSpaceDepotChoice(QComboBox *depots, QComboBox *versions, QWidget *page);

    void fillVersionLimitCmbBox();
    void readInDepotFiles();
    // The current entry creates a depot access: runs its editor (true when one was made, after
    // which the list is read again). False, and nothing done, for a depot entry.
    bool runEditorOfCurrentEntry(bool &created);
    // After the user picked an entry.
    void onActivated(int index);
    // A copy of the chosen key, owned by the caller; null when a creation entry is current.
    CServerAccessKeyFile *selectedAccessKey() const;
    quint32 selectedVersionLimit() const;

    static QString typeWord(CServerAccessKeyFile::_SpaceServerType_ type);

private:
    QComboBox *m_Depots;
    QComboBox *m_Versions;
    QWidget *m_Page;
    QMap<QString, CServerAccessKeyFile> m_AccessKeyFiles;
};
