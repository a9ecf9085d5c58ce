#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

namespace Icons {

// Icons loaded once from the program's resources, handed out by identifier.
// Used in the GUI thread only (QIcon needs the GUI application).
class CIconProvider
{
public:
    enum EIconID
    {
        eSpacesSpace
    };

    virtual ~CIconProvider();

    // A null QIcon for an identifier that was never loaded.
    QIcon getIcon(EIconID id) const;

protected:
    CIconProvider() = default;
    void addIcon(EIconID id, const QString &resourcePath);

private:
    QHash<int, QIcon> m_Icons;
};

} // namespace Icons
