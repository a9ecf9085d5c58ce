#include "CElidedLabel.h"

#include <QFontMetrics>

namespace {
// The widest the label asks for, and the narrowest it goes, in average characters: an ordinary
// address stays whole however tight its row is.
const int cWidestChars = 32;
const int cNarrowestChars = 20;
} // namespace

QString CElidedLabel::wholeText() const
{
    // Before the first value, the form's own text.
    return m_FullText.isNull() ? text() : m_FullText;
}

CElidedLabel::CElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The value takes the room its row has to spare, so it shows whole as soon as it can.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CElidedLabel::setFullText(const QString &text)
{
    m_FullText = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize CElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int whole = metrics.horizontalAdvance(wholeText()) + 2 * margin() + 2 * frameWidth();
    return QSize(qMin(whole, metrics.averageCharWidth() * cWidestChars), QLabel::sizeHint().height());
}

QSize CElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const int whole = metrics.horizontalAdvance(wholeText()) + 2 * margin() + 2 * frameWidth();
    return QSize(
        qMin(whole, metrics.averageCharWidth() * cNarrowestChars), QLabel::minimumSizeHint().height());
}

void CElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void CElidedLabel::elide()
{
    if (m_FullText.isNull())
        return;
    const int room = contentsRect().width();
    const QFontMetrics metrics(font());
    QLabel::setText(metrics.horizontalAdvance(m_FullText) <= room
            ? m_FullText
            : metrics.elidedText(m_FullText, Qt::ElideMiddle, room));
}
