#pragma once

#include <QHash>
#include <QtGlobal>

// A registration server that is away, or keeps sending what is refused, does so again at every
// poll: the first line of a kind in a spell is a warning, the later ones of the same kind and
// detail (an error code, say) debug lines, until the server does well again and the spell of
// that kind ends. One object's own record, used in its thread.
class CRegServerSpell
{
public:
    // Whether a line of the kind and detail was told in the running spell.
    bool told(int kind, qint64 detail = 0) const
    {
        const auto found = m_Told.constFind(kind);
        return found != m_Told.constEnd() && found.value() == detail;
    }
    // The level of a line of the kind and detail; the spell of the kind runs from then on.
    QtMsgType level(int kind, qint64 detail = 0)
    {
        if (told(kind, detail))
            return QtDebugMsg;
        m_Told.insert(kind, detail);
        return QtWarningMsg;
    }
    void end(int kind) { m_Told.remove(kind); }
    void endAll() { m_Told.clear(); }

private:
    QHash<int, qint64> m_Told;
};
