#pragma once

#include <QMap>
#include <QString>

#include <functional>

// When the person hears of a full disk: once when a spell begins (the first road that meets it),
// and once more when it is over. A spell is over only when every road that met the full disk in it
// has written again what it could not write before (a write at least as large as the largest that
// failed on that road), or, once no road met the full disk for a quiet interval, when a look finds
// room for it where it failed. A road that writes small files while a large one still finds no
// room does not end the spell, so the notice does not go back and forth. Plain values; the caller
// locks, and passes the monotonic time of each decision.
class CDiskFullSpell
{
public:
    static constexpr qint64 cQuietMs = 30000;

    explicit CDiskFullSpell(qint64 quietMs = cQuietMs);

    // `road` met the full disk writing `needed` bytes at `path`: true when this begins a spell.
    bool met(int road, const QString &path, qint64 needed, qint64 nowMs);
    // `road` wrote `bytes` (less than 0: a write of unknown size, which counts as large enough):
    // true when this ends the spell.
    bool wrote(int road, qint64 bytes);
    // When the roads still open may be looked at (a quiet interval after the last full disk met
    // or the last look); -1 when there is nothing to look at.
    qint64 lookDueAt() const;
    // A look at `nowMs`: before it is due nothing happens; then every road still open whose place
    // `hasRoom(path, needed)` for its largest failed write is over (a road that did not say where
    // it failed stays open). True when this ends the spell.
    bool look(qint64 nowMs, const std::function<bool(const QString &path, qint64 needed)> &hasRoom);
    bool isOn() const { return m_On; }
    // The road that began the spell and where it failed (what the person was told): kept when the
    // spell ends, until the next one begins.
    int firstRoad() const { return m_FirstRoad; }
    QString firstPath() const { return m_FirstPath; }
    // Whether `road` is still open in the spell.
    bool isOpen(int road) const { return m_Open.contains(road); }
    void reset();

private:
    struct SOpen
    {
        QString path;
        qint64 needed = 0;
    };
    bool endIfClosed();

    qint64 m_QuietMs;
    bool m_On = false;
    qint64 m_LastMetMs = 0;
    qint64 m_LastLookMs = 0;
    int m_FirstRoad = -1;
    QString m_FirstPath;
    QMap<int, SOpen> m_Open;
};
