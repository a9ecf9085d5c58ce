#include "TQRCID.h"

#include "CThemeIcons.h"
#include "threading/QVAssert.h"

#include <QGuiApplication>
#include <QString>

static void initDataModuleResources()
{
    // The resources live in a library: referencing their initialiser keeps the linker from
    // dropping them.
    Q_INIT_RESOURCE(QV2DataModules);
}

namespace Icons {

namespace {

struct SImage
{
    unsigned int id;
    const char *path;
    QIcon::Mode mode;
    QIcon::State state;
};

const SImage cImages[] = {
#define QV_ICON_IMAGE(id, path, mode, state) {id, path, mode, state},
#include "TQRCIDTable.inc"
#undef QV_ICON_IMAGE
};

unsigned int modeAndState(QIcon::Mode mode, QIcon::State state)
{
    return unsigned(mode) + 256u * unsigned(state);
}

} // namespace

CIconProvider::CIconProvider()
{
    initDataModuleResources();
    // Pixmaps need the GUI application; a process without one (the core under test, a tool)
    // gets the tables with empty images, so that its look-ups still answer.
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    for (const SImage &image : cImages) {
        const QPair<unsigned int, unsigned int> key(image.id, modeAndState(image.mode, image.state));
        m_Pixmaps.insert(key, gui ? QPixmap(QString::fromLatin1(image.path)) : QPixmap());
        m_Images[image.id].append({QString::fromLatin1(image.path), image.mode, image.state});
        QIcon &icon = m_Icons[image.id];
        // A null pixmap (an image that did not load, the script) adds nothing to the icon.
        const QPixmap &stored = m_Pixmaps[key];
        if (!stored.isNull())
            icon.addPixmap(stored, image.mode, image.state);
    }
}

CIconProvider::~CIconProvider()
{
    m_Pixmaps.clear();
    m_Icons.clear();
    m_Images.clear();
}

QIcon CIconProvider::iconByID(quint32 key) const
{
    if (!m_Icons.contains((quint32)key))
        qvThrowAssert("m_Icons.contains((quint32) key)", "src/QV2DataModules/TQRCID", __LINE__);
    const QIcon shipped = m_Icons.value(key);
    const QVector<SLoaded> images = m_Images.value(key);
    // Themed only when every picture of the ID has a counterpart: one name is the theme's own
    // icon, several (a state told by another icon) are put together picture by picture.
    QString name;
    for (const SLoaded &image : images) {
        const QString own = themeIconName(image.path);
        if (own.isEmpty() || m_Pixmaps.value(qMakePair(key, modeAndState(image.mode, image.state))).isNull())
            return shipped;
        if (name.isEmpty())
            name = own;
        else if (name != own)
            name = QStringLiteral("*");
    }
    if (name.isEmpty())
        return shipped;
    if (name != QLatin1String("*"))
        return themedIcon(images.first().path, shipped);
    QIcon composed;
    for (const SLoaded &image : images)
        composed.addPixmap(pixmapByID(key, image.mode, image.state), image.mode, image.state);
    return composed;
}

QPixmap CIconProvider::pixmapByID(quint32 id, QIcon::Mode mode, QIcon::State state) const
{
    const QPair<unsigned int, unsigned int> pair(id, modeAndState(mode, state));
    if (!m_Pixmaps.contains(pair))
        qvThrowAssert("m_Pixmaps.contains(pair)", "src/QV2DataModules/TQRCID", __LINE__);
    const QPixmap shipped = m_Pixmaps.value(pair);
    for (const SLoaded &image : m_Images.value(id))
        if (image.mode == mode && image.state == state)
            return themedPixmap(image.path, shipped, mode, QIcon::Off);
    return shipped;
}

QIcon CIconProvider::getIcon(EResourceGroup, int resourceID) const
{
    return iconByID(quint32(resourceID));
}

} // namespace Icons
