/*
 * Maps a display state and an upper-case file extension to an icon ID, then turns that ID into an
 * icon or pixmap. The constructor builds the table from the list of file types and the first ID of
 * each colour family, and registers the source of the space rows' icon. Both lookups by name take
 * the same path: the extension in the wanted state, then that state's DEFAULT entry, then the
 * normal state's DEFAULT entry.
 */
#include "CQuorvexIcons.h"

#include "spaceFacts/CSpaceTreeBaseItem.h"

#include <QFileInfo>

using Icons::Files::_QRCIDFiles_;

// Equal lists give equal sums, which is all QHash needs; lists that merely share a sum are told
// apart by comparison. The seed is ignored.
uint qHash(const QList<_QRCIDFiles_> &ids, uint)
{
    uint sum = 0;
    for (_QRCIDFiles_ id : ids)
        sum += uint(id);
    return sum;
}

namespace {

// The 24 file types in the order of the Files families, and the extensions of each.
const struct
{
    const char *type;
    const char *extensions;
} cFileTypes[] = {{"access", "mdb mdbx"}, {"ai", "ai"}, {"audio", "wav aiff mp3 m4a wma"},
    {"default", "DEFAULT"}, {"excel", "xls xlsx xlt xla xlsm xlsb xltx xltm xlam"}, {"fla", "fla"},
    {"img", "png jpeg jpg bmp tiff tif gif ico svg eps raw jpf icns"}, {"indd", "indd"}, {"odb", "odb"},
    {"odg", "odg"}, {"odp", "odp"}, {"ods", "ods"}, {"odt", "odt"}, {"otg", "otg"}, {"otp", "otp"},
    {"ots", "ots"}, {"ott", "ott"}, {"pdf", "pdf"},
    {"powerpoint", "ppt pptx pps ppsx pot ppa pptm potx potm ppsm ppam"}, {"psd", "psd"}, {"swf", "swf"},
    {"text",
        "txt html htm js php xml ini h cpp c hpp hxx cxx pch py hh cc mm pas vba vbs xslt css asm sql ps "
        "java bas "
        "bat sh c# cmd make pl perl rtf"},
    {"vid", "mpeg mpg avi dvi div wmv mp4 mov"}, {"word", "doc dot dotx docx docm"}};

// First ID of each family; a type's ID is this base plus its index in cFileTypes. "pdf" has index
// 17, so it is 40 normal, 66 grey, 90 red and 115 yellow. Reordering the types would shift the
// icons.
const unsigned int cDefaultFamily = 23;
const unsigned int cGreyFamily = 49;
const unsigned int cRedFamily = 73;
const unsigned int cYellowFamily = 98;

} // namespace

CQuorvexIcons::CQuorvexIcons()
{
    initFileExtensions();
    installSpaceIcon();
}

void CQuorvexIcons::installSpaceIcon()
{
    // The lambda asks for the singleton when it runs, not here, so the constructor can call this
    // without re-entering instance().
    CSpaceTreeBaseItem::setSpaceIconSource([]() -> QVariant {
        return QVariant::fromValue(CQuorvexIcons::instance()->getIcon(Icons::CIconProvider::eSpacesSpace));
    });
}

CQuorvexIcons::~CQuorvexIcons()
{
    m_FileIconIDs.clear();
}

CQuorvexIcons::_FileState_ CQuorvexIcons::getFileIconStateByName(
    const QMap<_FileState_, QList<_QRCIDFiles_>> &stateLists, _QRCIDFiles_ id) const
{
    // The families' ID ranges do not overlap, so the first list holding the ID is the only one.
    for (auto it = stateLists.constBegin(); it != stateLists.constEnd(); ++it)
        if (it.value().contains(id))
            return it.key();
    return eFileNormal;
}

void CQuorvexIcons::initFileExtensions()
{
    const int typeCount = int(sizeof(cFileTypes) / sizeof(cFileTypes[0]));
    QMap<_FileState_, QList<_QRCIDFiles_>> states;
    for (int i = 0; i < typeCount; ++i) {
        states[eFileNormal] << _QRCIDFiles_(cDefaultFamily + i);
        states[eFileGrey] << _QRCIDFiles_(cGreyFamily + i);
        states[eFileRed] << _QRCIDFiles_(cRedFamily + i);
        states[eFileYellow] << _QRCIDFiles_(cYellowFamily + i);
    }
    states[eFileDeleted] << Icons::Files::DELETE_DEFAULT;

    // An extension must stay under a single type: the hash is walked in no fixed order, so with a
    // duplicate either type's icon could win.
    QHash<QList<_QRCIDFiles_>, QStringList> groups;
    for (int i = 0; i < typeCount; ++i) {
        const QList<_QRCIDFiles_> key {_QRCIDFiles_(cDefaultFamily + i), _QRCIDFiles_(cRedFamily + i),
            _QRCIDFiles_(cGreyFamily + i), _QRCIDFiles_(cYellowFamily + i), Icons::Files::DELETE_DEFAULT};
        groups.insert(key, QString::fromLatin1(cFileTypes[i].extensions).split(QLatin1Char(' ')));
    }
    // Each extension gets one entry per state. DELETE_DEFAULT is part of each key, so deleted
    // files share one icon whatever their type.
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        for (const QString &extension : it.value())
            for (_QRCIDFiles_ id : it.key())
                m_FileIconIDs.insert(qMakePair(getFileIconStateByName(states, id), extension.toUpper()), id);
}

bool CQuorvexIcons::fileIconID(
    const QString &fileName, _FileState_ state, bool fallback, _QRCIDFiles_ &id) const
{
    // The suffix is taken from the text alone; the disk is never asked.
    const QString key = fallback ? QStringLiteral("DEFAULT") : QFileInfo(fileName).suffix().toUpper();
    // "a.tar.gz" looks up "GZ"; a name without a dot gives an empty key and finds nothing. On
    // false, id is left untouched and must not be read.
    const auto it = m_FileIconIDs.constFind(qMakePair(state, key));
    if (it == m_FileIconIDs.constEnd())
        return false;
    id = it.value();
    return true;
}

QIcon CQuorvexIcons::getFileIconByName(const QString &fileName, _FileState_ state) const
{
    QIcon icon;
    _QRCIDFiles_ id;
    if (fileIconID(fileName, state, false, id))
        icon = getIcon(id);
    // A state outside the five has no entries, not even the default: the normal family's.
    if (icon.isNull() && fileIconID(fileName, state, true, id))
        icon = getIcon(id);
    // A null icon also leads here, so an ID that yields no image falls back like an unknown
    // extension.
    if (icon.isNull() && state != eFileNormal && fileIconID(fileName, eFileNormal, true, id))
        icon = getIcon(id);
    return icon;
}

// Keep the steps equal to those of getFileIconByName, so that both pick by the same rules.
QPixmap CQuorvexIcons::getFilePixmapByName(const QString &fileName, _FileState_ state) const
{
    QPixmap pixmap;
    _QRCIDFiles_ id;
    if (fileIconID(fileName, state, false, id))
        pixmap = getPixmap(id, QIcon::Normal, QIcon::Off);
    if (pixmap.isNull() && fileIconID(fileName, state, true, id))
        pixmap = getPixmap(id, QIcon::Normal, QIcon::Off);
    if (pixmap.isNull() && state != eFileNormal && fileIconID(fileName, eFileNormal, true, id))
        pixmap = getPixmap(id, QIcon::Normal, QIcon::Off);
    return pixmap;
}
