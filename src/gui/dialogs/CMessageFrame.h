#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QTimeLine>
#include <QVariant>

class QFrame;
class QLabel;

// A message strip inside a dialog: a frame whose height slides between 0 and the height it wants,
// with the message in its label.
class CMessageFrame : public QObject
{
    Q_OBJECT

public:
    CMessageFrame(QFrame *frame, QLabel *label, QObject *parent = nullptr);
    ~CMessageFrame() override;

    // Binds the strip; the label is cleared and the frame hidden at height 0.
    void setFrameAndLabel(QFrame *frame, QLabel *label);
    // Slides open with the text; a dynamic property of the frame (name and value) may select a
    // style rule. An empty text closes.
    void open(const QString &text, QPair<QString, QVariant> property = QPair<QString, QVariant>());
    void close();
    // Closes at once, without the slide.
    void forceClose();

    QTimeLine &timeLine() { return m_TimeLine; }
    bool isOpening() const { return m_Opening; }

signals:
    void animationFinished();

protected slots:
    void onTimeLineValueChanged(qreal value);
    void onTimeLineFinished();

private:
    // Whether a frame and a label are bound; logs the one that is missing.
    bool isBound() const;

    QFrame *m_Frame;
    QLabel *m_Label;
    QTimeLine m_TimeLine;
    int m_StartHeight;
    bool m_Opening;
};
