#include "CQVButtonLabel.h"

#include <QBitmap>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

CQVButtonLabel::CQVButtonLabel(QWidget *parent)
    : QLabel(parent)
{
    resize(200, 200);
}

CQVButtonLabel::~CQVButtonLabel()
{
    delete m_PixmapStandard;
    delete m_PixmapOver;
    delete m_PixmapDisabled;
    delete m_PixmapMouseDown;
    delete m_PixmapAcceptDrops;
}

void CQVButtonLabel::store(QPixmap *&slot, const QPixmap &pixmap)
{
    delete slot;
    slot = new QPixmap(pixmap);
}

QPixmap CQVButtonLabel::copyOf(const QPixmap *pixmap)
{
    return pixmap ? *pixmap : QPixmap();
}

QPixmap CQVButtonLabel::pixmapOver() const
{
    return m_DoHover > 0 ? copyOf(m_PixmapOver) : QPixmap();
}

QPixmap CQVButtonLabel::pixmapStandard() const
{
    return copyOf(m_PixmapStandard);
}

QPixmap CQVButtonLabel::pixmapDisabled() const
{
    return copyOf(m_PixmapDisabled);
}

QPixmap CQVButtonLabel::pixmapMouseDown() const
{
    return copyOf(m_PixmapMouseDown);
}

QPixmap CQVButtonLabel::pixmapAcceptDrops() const
{
    return copyOf(m_PixmapAcceptDrops);
}

void CQVButtonLabel::setImage(QPixmap *pixmap)
{
    if (pixmap && !pixmap->isNull()) {
        setPixmap(*pixmap);
        setMask(pixmap->mask());
        repaint();
    }
    m_HoverFresh = 0;
}

void CQVButtonLabel::setPixmapStandard(QPixmap pixmap)
{
    store(m_PixmapStandard, pixmap);
    setImage(m_PixmapStandard);
}

void CQVButtonLabel::setPixmapOver(QPixmap pixmap)
{
    store(m_PixmapOver, pixmap);
}

void CQVButtonLabel::setPixmapMouseDown(QPixmap pixmap)
{
    store(m_PixmapMouseDown, pixmap);
}

void CQVButtonLabel::setPixmapDisabled(QPixmap pixmap)
{
    store(m_PixmapDisabled, pixmap);
}

void CQVButtonLabel::setPixmapAcceptDrops(QPixmap pixmap)
{
    store(m_PixmapAcceptDrops, pixmap);
}

void CQVButtonLabel::setDoClickable(bool newVal)
{
    m_DoClickable = newVal ? 1 : 0;
}

void CQVButtonLabel::setExceptedEndings(QList<QString> newVal)
{
    m_ExceptedEndings = newVal;
}

void CQVButtonLabel::setdoHover(bool on)
{
    if (on) {
        m_DoHover = 1;
        m_HoverFresh = 1;
    } else {
        m_DoHover = 0;
    }
}

void CQVButtonLabel::setCustomizedToolTip(bool on)
{
    m_CustomizedToolTip = on ? 1 : 0;
}

bool CQVButtonLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_CustomizedToolTip) {
        event->accept();
        emit doShowBtnToolTip(this);
        return true;
    }
    return QLabel::event(event);
}

void CQVButtonLabel::mousePressEvent(QMouseEvent *event)
{
    if (clickable() && event->button() == Qt::LeftButton) {
        setImage(m_PixmapMouseDown);
        emit btnDown();
    }
}

void CQVButtonLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (clickable() && event->button() == Qt::LeftButton) {
        setImage(m_PixmapStandard);
        emit btnUp();
    }
}

void CQVButtonLabel::mouseMoveEvent(QMouseEvent *)
{
    emit mouseMoved(QString::number(m_HoverFresh));
}

void CQVButtonLabel::keyPressEvent(QKeyEvent *event)
{
    if (clickable() && hasFocus() && event->key() == Qt::Key_Space) {
        setImage(m_PixmapMouseDown);
        emit btnDown();
    }
}

void CQVButtonLabel::keyReleaseEvent(QKeyEvent *event)
{
    if (clickable() && hasFocus() && event->key() == Qt::Key_Space) {
        setImage(m_PixmapStandard);
        emit btnUp();
    }
}

void CQVButtonLabel::focusInEvent(QFocusEvent *)
{
    if (hovering())
        setImage(m_PixmapOver);
}

void CQVButtonLabel::focusOutEvent(QFocusEvent *)
{
    if (hovering())
        setImage(m_PixmapStandard);
}

void CQVButtonLabel::enterEvent(QEvent *)
{
    if (hovering()) {
        setImage(m_PixmapOver);
        emit enteredLabel();
    }
}

void CQVButtonLabel::leaveEvent(QEvent *)
{
    if (hovering()) {
        setImage(m_PixmapStandard);
        if (hasFocus() && parentWidget())
            parentWidget()->setFocus(Qt::OtherFocusReason);
        emit leftLabel();
    }
}

void CQVButtonLabel::resizeEvent(QResizeEvent *) { }

bool CQVButtonLabel::acceptable(const QUrl &url) const
{
    const QString path = url.path();
    for (const QString &ending : m_ExceptedEndings) {
        if (path.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void CQVButtonLabel::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return;
    QList<QUrl> urls = data->urls();
    for (int i = urls.size() - 1; i >= 0; --i) {
        if (!acceptable(urls.at(i)))
            urls.removeAt(i);
    }
    if (!urls.isEmpty()) {
        event->acceptProposedAction();
        setImage(m_PixmapAcceptDrops);
    }
}

void CQVButtonLabel::dragLeaveEvent(QDragLeaveEvent *)
{
    if (m_PixmapStandard)
        setImage(m_PixmapStandard);
}

void CQVButtonLabel::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data && data->hasFormat(QStringLiteral("text/uri-list"))) {
        const QList<QUrl> urls = data->urls();
        for (int i = urls.size() - 1; i >= 0; --i) {
            if (acceptable(urls.at(i)))
                emit droppedFile(urls.at(i).path());
        }
    }
    if (m_PixmapStandard)
        setImage(m_PixmapStandard);
}

void CQVButtonLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && m_DoClickable > 0)
        setImage(isEnabled() ? m_PixmapStandard : m_PixmapDisabled);
    // Font, palette and style changes still reach the label.
    QLabel::changeEvent(event);
}
