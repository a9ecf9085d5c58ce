/*
 * Shows a status text cut to the label's width while the whole text stays in m_FullText and in the
 * tool tip. A hidden child label measures each candidate in the same format and font, so the size
 * hints and the cutting agree. A new text, a resize and a font or style change lead to elide(),
 * which gives the static elided() a width test and passes the result to the base label. The base
 * label may therefore hold a shortened text, and code that needs the real one reads m_FullText.
 */
#include "CElidedStatusLabel.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVector>

namespace {

const QChar cStatusEllipsis(0x2026);

struct SStatusPiece
{
    QString text;
    // Empty for text outside a link; elided() then writes it without an anchor.
    QString href;
};

} // namespace

CElidedStatusLabel::CElidedStatusLabel(Qt::TextFormat format, int narrowestChars, QWidget *parent)
    : QLabel(parent)
    , m_NarrowestChars(qMax(0, narrowestChars))
    , m_Probe(new QLabel(this))
{
    setTextFormat(format);
    m_Probe->setTextFormat(format);
    m_Probe->setObjectName(QStringLiteral("elidedStatusLabelProbe"));
    // Hidden explicitly, because a child that was not hidden would appear together with its
    // parent.
    m_Probe->hide();
}

QString CElidedStatusLabel::fullPlainText() const
{
    return textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(m_FullText).toPlainText()
                                        : m_FullText;
}

void CElidedStatusLabel::setFullText(const QString &text)
{
    // A null text equals an empty one, so the null test lets the very first call through even when
    // it sets an empty text.
    if (text == m_FullText && !m_FullText.isNull())
        return;
    m_FullText = text;
    setToolTip(fullPlainText());
    elide();
    updateGeometry();
}

int CElidedStatusLabel::widthFor(const QString &text) const
{
    m_Probe->setText(text);
    return m_Probe->sizeHint().width();
}

QSize CElidedStatusLabel::sizeHint() const
{
    return QSize(widthFor(m_FullText), QLabel::sizeHint().height());
}

int CElidedStatusLabel::bareWidth() const
{
    return widthFor(QString(cStatusEllipsis));
}

QSize CElidedStatusLabel::minimumSizeHint() const
{
    // With a "…" of 10 pixels, 12 characters and an average width of 7, the least is 10 + 84 = 94
    // pixels. A text that needs 60 keeps 60, since the smaller value wins.
    const int narrowest = bareWidth() + m_NarrowestChars * fontMetrics().averageCharWidth();
    return QSize(qMin(widthFor(m_FullText), narrowest), QLabel::minimumSizeHint().height());
}

void CElidedStatusLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void CElidedStatusLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The probe takes the new font first: the size hints and the cutting both measure through
        // it.
        m_Probe->setFont(font());
        updateGeometry();
        elide();
    }
}

void CElidedStatusLabel::elide()
{
    const int room = width();
    const QString shown = elided(
        m_FullText, textFormat(), [this, room](const QString &text) { return widthFor(text) <= room; });
    if (shown != text())
        QLabel::setText(shown);
}

QString CElidedStatusLabel::elided(
    const QString &text, Qt::TextFormat format, const std::function<bool(const QString &)> &fits)
{
    if (text.isEmpty() || fits(text))
        return text;
    const bool rich = format == Qt::RichText;
    // The text as runs of characters, each with the link it belongs to (none for plain text).
    QVector<SStatusPiece> pieces;
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // Paragraphs are joined by one space, so the cut text runs on in a single line.
            if (block != document.begin())
                pieces.append({QStringLiteral(" "), QString()});
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid())
                    continue;
                const QTextCharFormat look = fragment.charFormat();
                pieces.append({fragment.text(), look.isAnchor() ? look.anchorHref() : QString()});
            }
        }
    } else {
        pieces.append({text, QString()});
    }
    QString plain;
    for (const SStatusPiece &piece : qAsConst(pieces))
        plain += piece.text;
    const int total = plain.size();
    auto start = [&](int kept) {
        // The "…" follows the last word, not the space after it.
        while (kept > 0 && plain.at(kept - 1).isSpace())
            --kept;
        QString out;
        for (const SStatusPiece &piece : qAsConst(pieces)) {
            if (kept <= 0)
                break;
            // Counts UTF-16 units of visible text; markup is added afterwards and does not use up
            // the count.
            QString part = piece.text.left(kept);
            kept -= part.size();
            // Never half a character outside the basic plane.
            if (!part.isEmpty() && part.at(part.size() - 1).isHighSurrogate())
                part.chop(1);
            if (!rich)
                out += part;
            else if (piece.href.isEmpty())
                out += part.toHtmlEscaped();
            else
                out += QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(piece.href.toHtmlEscaped(), part.toHtmlEscaped());
        }
        return out + cStatusEllipsis;
    };
    // The longest start that fits; the bare "…" when none does.
    int low = 0;
    // The whole text has already failed, so at most total - 1 characters are tried. Markup without
    // any text gives -1 here: the loop is skipped and the bare "…" comes out.
    int high = total - 1;
    while (low < high) {
        // Rounded up so that low = middle makes progress; with low 4 and high 5, rounding down
        // would try 4 for ever. The search relies on a longer start not being narrower than a
        // shorter one.
        const int middle = (low + high + 1) / 2;
        if (fits(start(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return start(low);
}
