#pragma once

#include "CDepotFailure.h"

#include <QString>
#include <QUrl>

// Why a space's depot is away, as every window names it: the failure noted for the depot's server
// (CDepotFailure::note, by the depot), one of the causes a person can act on (a page of the
// network, a server that asks to wait and until when, a depot that moved and where, a storage
// server that cannot be reached, asks for a login of its own or takes the depot's uploads, a proxy
// that asks for a login, a realm that changes at every answer) or a plain lost connection. The status bar,
// the side window, the transfer list and the history read it here, so that they all say the same in the
// person's language. Any thread.
class CDepotAwayCause
{
public:
    CDepotAwayCause() = default;
    CDepotAwayCause(const QUrl &depot, const CDepotFailure &failure);

    // The failure noted for the depot (CDepotKeys::keyOf); none noted: a plain
    // lost connection.
    static CDepotAwayCause ofDepot(const QUrl &depot);
    // The same for the space's depot (its address without user information).
    static CDepotAwayCause ofSpace(quint32 spaceID);
    static QUrl depotOfSpace(quint32 spaceID);

    // One of the causes a person can act on; otherwise the windows say the connection is lost.
    bool isNamed() const;
    CDepotFailure::EKind kind() const { return m_Failure.kind(); }
    const CDepotFailure &failure() const { return m_Failure; }
    QUrl depot() const { return m_Depot; }
    // The same cause (its kind and where it points; a later "until" is the same wait).
    bool sameCause(const CDepotAwayCause &other) const;

    // The cause in a few words, translated: the status bar's state, the side window's state, the
    // transfer list's rows. A plain lost connection: "Connection lost".
    QString word() const;
    // The cause in a sentence naming the depot, translated (as the files view says it).
    QString describe() const;
    // The history's line of a spell of it: the source words to store (`shown` false) or the
    // catalogue's; empty for a cause that is not named.
    QString historyText(bool shown) const;

private:
    QUrl m_Depot;
    CDepotFailure m_Failure;
};
