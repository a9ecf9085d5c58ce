#pragma once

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

private:
    CSpaceController *m_Spaces;
};
