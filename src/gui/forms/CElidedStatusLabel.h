#pragma once

#include <QLabel>

#include <functional>

// A one-line label of the status bar for a text of any length: shown whole where the bar has
// room, else cut at its end with "…" and the whole text as tool tip. It asks for the whole text
// but can shrink to a few characters, so a long text never widens the window. Rich text keeps
// its links in the part that stays, so a cut link still opens what it names.
class CElidedStatusLabel : public QLabel
{
    Q_OBJECT
    // The whole text, whatever part of it shows (a test or a person's tip reads it).
    Q_PROPERTY(QString fullText READ fullText)

public:
    // However narrow the bar, the label keeps the first `narrowestChars` average characters of
    // its text (a shorter text whole).
    CElidedStatusLabel(Qt::TextFormat format, int narrowestChars, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_FullText; }
    // The whole text without markup, as its tool tip holds it.
    QString fullPlainText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width of the bare "…", the least it shows of a text.
    int bareWidth() const;

    // The longest start of `html` (plain text for Qt::PlainText) followed by "…" whose label
    // `fits`; `html` itself when it fits. Links of the part kept stay links.
    static QString elided(
        const QString &text, Qt::TextFormat format, const std::function<bool(const QString &)> &fits);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    // The width a label of this one's font and format needs for `text`.
    int widthFor(const QString &text) const;

    QString m_FullText;
    const int m_NarrowestChars;
    // Measures candidate texts as a label of this kind lays them out; never shown.
    QLabel *m_Probe = nullptr;
};
