#pragma once

#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"

#include <QHash>
#include <QObject>

class CSpaceController;

// Carries the network state's spaces whose depot does not answer or refuses the login, and those
// whose transfers wait, into the space model, so that every view of a space (its status, the side
// window) says what the status bar and the tray say: from the first request that got no answer
// (or a refused login) until one is answered (passes) again. While synchronisation is off no
// depot is asked, and no space counts as not connected or waiting. Lives in the thread of the
// space controller (its parent), where the model may be changed.
class CDepotStateRelay : public QObject
{
    Q_OBJECT

public:
    explicit CDepotStateRelay(CSpaceController *spaces);

public slots:
    void onUpdate();

signals:
    // The space's depot is away for a cause the person can act on, first in this spell (or for
    // another cause than the spell's first): the history's line of it, in the source words.
    void doDepotAway(quint32 spaceID, QString text);

private:
    CSpaceController *m_Spaces;
    // The cause told for each space in its current spell; a spell ends when the depot answers.
    QHash<quint32, CDepotAwayCause> m_Told;
};
