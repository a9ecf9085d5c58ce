#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

// Codes of the copy list: what the listing found and what the conflict handling answered. The
// conflict dialog gives the answers 3 to 6 as its results (0 when closed without a button).
const qint32 C_ERROR_NO_ERROR = 0;
const qint32 C_ERROR_NO_ERROR_FOLDER = 1;
const qint32 C_ERROR_CONFLICT = 2;
const qint32 C_ERROR_CANCEL = 3;
const qint32 C_ERROR_SKIP = 4;
const qint32 C_ERROR_NEW_VERSION = 5;
const qint32 C_ERROR_RENAME = 6;

typedef QHash<QString, qint32> TCopyList;
Q_DECLARE_METATYPE(TCopyList *)

// The one rule for the name of a new file beside a clash, shared by the conflict dialog (which
// shows it) and the copy worker (which copies under it): base, " (N)", extension, N from 2.
namespace CopyNames {

// The extension starts at the first "." found at index 2 or later.
inline void split(const QString &name, QString &baseName, QString &extension)
{
    const int dot = name.indexOf(QLatin1Char('.'), 2);
    if (dot < 0) {
        baseName = name;
        extension.clear();
    } else {
        baseName = name.left(dot);
        extension = name.mid(dot);
    }
}

inline QString alternative(const QString &baseName, const QString &extension, quint32 number)
{
    return baseName + QStringLiteral(" (%1)").arg(number) + extension;
}

} // namespace CopyNames
