#pragma once

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>

// A label that works as a picture button: one picture per state (standard, mouse over, pressed,
// disabled, accepting a drop), presses and releases of the left button or Space as btnDown() and
// btnUp(), a tool tip that can become a signal, and files of given endings dropped onto it.
class CQVButtonLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QPixmap pixmapOver READ pixmapOver WRITE setPixmapOver)
    Q_PROPERTY(QPixmap pixmapStandard READ pixmapStandard WRITE setPixmapStandard)
    Q_PROPERTY(QPixmap pixmapDisabled READ pixmapDisabled WRITE setPixmapDisabled)
    Q_PROPERTY(QPixmap pixmapMouseDown READ pixmapMouseDown WRITE setPixmapMouseDown)
    Q_PROPERTY(QPixmap pixmapAcceptDrops READ pixmapAcceptDrops WRITE setPixmapAcceptDrops)
    Q_PROPERTY(bool doHover READ doHover WRITE setdoHover)
    Q_PROPERTY(bool doClickable READ doClickable WRITE setDoClickable)
    Q_PROPERTY(bool customizedToolTip READ isCustomizedToolTip WRITE setCustomizedToolTip)
    Q_PROPERTY(QList<QString> exceptedEndings READ getExceptedEndings WRITE setExceptedEndings)

public:
    explicit CQVButtonLabel(QWidget *parent = nullptr);
    ~CQVButtonLabel() override;

    QPixmap pixmapOver() const;
    QPixmap pixmapStandard() const;
    QPixmap pixmapDisabled() const;
    QPixmap pixmapMouseDown() const;
    QPixmap pixmapAcceptDrops() const;
    bool doHover() const { return m_DoHover > 0; }
    bool doClickable() const { return m_DoClickable > 0; }
    bool isCustomizedToolTip() const { return m_CustomizedToolTip != 0; }
    QList<QString> getExceptedEndings() const { return m_ExceptedEndings; }

    // Shows a picture (nothing for a null one) and takes its shape.
    virtual void setImage(QPixmap *pixmap);

public slots:
    void setPixmapStandard(QPixmap pixmap);
    void setPixmapOver(QPixmap pixmap);
    void setPixmapMouseDown(QPixmap pixmap);
    void setPixmapDisabled(QPixmap pixmap);
    void setPixmapAcceptDrops(QPixmap pixmap);
    void setDoClickable(bool newVal);
    void setExceptedEndings(QList<QString> newVal);
    void setdoHover(bool on);
    void setCustomizedToolTip(bool on);

signals:
    void btnDown();
    void btnUp();
    void mouseMoved(QString hoverFresh);
    void enteredLabel();
    void leftLabel();
    void droppedFile(QString path);
    void doShowBtnToolTip(QWidget *button);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static void store(QPixmap *&slot, const QPixmap &pixmap);
    static QPixmap copyOf(const QPixmap *pixmap);
    bool acceptable(const QUrl &url) const;
    bool clickable() const { return m_DoClickable > 0 && isEnabled(); }
    bool hovering() const { return m_DoHover > 0 && isEnabled(); }

    int m_DoHover = 0;
    int m_DoClickable = 0;
    int m_HoverFresh = 0;
    int m_CustomizedToolTip = 0;
    QPixmap *m_PixmapStandard = nullptr;
    QPixmap *m_PixmapOver = nullptr;
    QPixmap *m_PixmapDisabled = nullptr;
    QPixmap *m_PixmapMouseDown = nullptr;
    QPixmap *m_PixmapAcceptDrops = nullptr;
    QList<QString> m_ExceptedEndings;
};
