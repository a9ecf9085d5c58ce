#pragma once

#include <QLabel>

// A one-line label for an unbounded value (an e-mail address): shown whole where its row has room,
// else elided in the middle with the whole text as tool tip. Its size hint asks for the whole text
// only up to a bound, and it can shrink to a few characters, so a long value never pushes its
// neighbours out of the row.
class CElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_FullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString wholeText() const;

    QString m_FullText;
};
