#include "CQuorvexIcons.h"

#include <QLatin1String>

static void initDataModuleResources()
{
    // The resources live in a static library: referencing their initialiser
    // keeps the linker from dropping them.
    Q_INIT_RESOURCE(QV2DataModules);
}

CQuorvexIcons::CQuorvexIcons()
{
    initDataModuleResources();
    addIcon(eSpacesSpace, QStringLiteral(":/spaces/icons/spaces/space.png"));
    addBackground(eBackgroundStart, QStringLiteral(":/backgrounds/backgrounds/quorvex_start.png"));
}
