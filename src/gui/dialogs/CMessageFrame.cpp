/*
 * Slides a frame open or shut by letting a time line set its fixed height step by step. open
 * records the starting height and the direction, the value slot interpolates from there, and the
 * finish slot hides the frame and clears the label after closing. animationFinished follows a
 * completed slide and also forceClose, but not a call to open that finds nothing to change.
 */
#include "CMessageFrame.h"

#include "threading/QVAssert.h"

#include <QFrame>
#include <QLabel>
#include <QStyle>

#include <cmath>

CMessageFrame::CMessageFrame(QFrame *frame, QLabel *label, QObject *parent)
    : QObject(parent)
    , m_Frame(frame)
    , m_Label(label)
    , m_TimeLine(500)
    , m_StartHeight(0)
    , m_Opening(true)
{
    // One slide lasts 500 ms with a step about every 80 ms, so roughly six steps.
    m_TimeLine.setUpdateInterval(80);
    const bool connResult
        = connect(&m_TimeLine, &QTimeLine::valueChanged, this, &CMessageFrame::onTimeLineValueChanged)
        && connect(&m_TimeLine, &QTimeLine::finished, this, &CMessageFrame::onTimeLineFinished);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    if (frame && label)
        setFrameAndLabel(frame, label);
}

CMessageFrame::~CMessageFrame() = default;

void CMessageFrame::setFrameAndLabel(QFrame *frame, QLabel *label)
{
    // Binding a different frame or label is reported, yet the new pair still replaces the old one.
    if (m_Frame && m_Frame != frame)
        qvPrintAssert("(m_Frame == frame) || !m_Frame", __FILE__, __LINE__);
    if (m_Label && m_Label != label)
        qvPrintAssert("(m_Label == label) || !m_Label", __FILE__, __LINE__);
    m_Frame = frame;
    m_Label = label;
    if (m_Label)
        m_Label->clear();
    if (m_Frame) {
        m_Frame->hide();
        m_Frame->setFixedHeight(0);
    }
}

bool CMessageFrame::isBound() const
{
    if (!m_Frame) {
        qvPrintAssert("m_Frame", __FILE__, __LINE__);
        return false;
    }
    if (!m_Label) {
        qvPrintAssert("m_Label", __FILE__, __LINE__);
        return false;
    }
    return true;
}

void CMessageFrame::open(const QString &text, QPair<QString, QVariant> property)
{
    if (!isBound())
        return;
    // The text already shown (or the strip already closing) stays; a strip that is closing
    // over the same text opens again.
    if (m_Label->text() == text && m_Opening == !text.isEmpty())
        return;
    m_TimeLine.stop();
    // Starting from the present height lets a slide be reversed halfway without a jump.
    m_StartHeight = m_Frame->height();
    m_Frame->setVisible(true);
    if (!text.isEmpty() && !property.first.isEmpty() && property.second.isValid()) {
        m_Frame->setProperty(property.first.toLocal8Bit().constData(), property.second);
        // Rules that select on the property apply only when the style sheet is read again.
        m_Frame->setStyleSheet(m_Frame->styleSheet());
        m_Frame->style()->unpolish(m_Frame);
        m_Frame->style()->polish(m_Frame);
    }
    // When closing, the label keeps its old text until the slide ends, so the message does not
    // vanish from a strip that is still visible.
    m_Opening = !text.isEmpty();
    if (m_Opening)
        m_Label->setText(text);
    m_TimeLine.start();
}

void CMessageFrame::close()
{
    open(QString(), QPair<QString, QVariant>(QString(), QVariant()));
}

void CMessageFrame::forceClose()
{
    if (!isBound())
        return;
    // Stopping a time line does not emit its finished signal, so animationFinished is emitted by
    // hand below.
    m_TimeLine.stop();
    m_Frame->setFixedHeight(0);
    m_Label->clear();
    emit animationFinished();
}

void CMessageFrame::onTimeLineValueChanged(qreal value)
{
    if (!m_Frame) {
        qvPrintAssert("m_Frame", __FILE__, __LINE__);
        return;
    }
    // The wanted height is asked for at each step, so a change of layout during the slide is
    // followed.
    const int target = m_Opening ? m_Frame->sizeHint().height() : 0;
    // Opening from 0 to 40 gives 10 at value 0.25; closing from 30 gives 15 at value 0.5.
    m_Frame->setFixedHeight(int(std::lround(m_StartHeight * (1.0 - value) + target * value)));
}

void CMessageFrame::onTimeLineFinished()
{
    // After opening, the frame and its text stay; only a finished close tidies up.
    if (!m_Opening) {
        if (!isBound())
            return;
        m_Frame->hide();
        m_Label->clear();
    }
    emit animationFinished();
}
