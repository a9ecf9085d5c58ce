/*
 * Places six status bar widgets in one row against the right edge of the layout. wants() turns
 * size hints, presence and the count width into an SWants, the CStatusBarShares functions turn
 * that into widths, and setGeometry() hands these to the items from left to right. The size hints
 * start from the same wants(), so what the layout asks for and what it later deals out rest on the
 * same numbers. m_Items owns the layout items while m_Parts only watches the widgets, so every
 * lookup by part must cope with a widget that is gone.
 */
#include "CStatusBarLayout.h"

#include "CElidedStatusLabel.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidgetItem>

CStatusBarLayout::CStatusBarLayout(QLabel *uploadIcon, QProgressBar *uploadCount, QLabel *downloadIcon,
    QProgressBar *downloadCount, CElidedStatusLabel *account, CElidedStatusLabel *state, int countWidth,
    QWidget *parent)
    : QLayout(parent)
    , m_CountWidth(countWidth)
{
    QWidget *const parts[ePartCount] = {uploadIcon, uploadCount, downloadIcon, downloadCount, account, state};
    for (int part = 0; part < ePartCount; ++part) {
        m_Parts[part] = parts[part];
        addChildWidget(parts[part]);
        // The layout owns these wrappers, not the widgets in them: deleting a QWidgetItem leaves
        // its widget alive.
        m_Items.append(new QWidgetItem(parts[part]));
    }
}

CStatusBarLayout::~CStatusBarLayout()
{
    qDeleteAll(m_Items);
}

void CStatusBarLayout::addItem(QLayoutItem *item)
{
    // Only the parts given at construction take part; anything else would lie nowhere.
    delete item;
}

QLayoutItem *CStatusBarLayout::itemAt(int index) const
{
    // QVector::value() gives null outside the range, which is how QLayout's callers find the end
    // of the items.
    return m_Items.value(index);
}

QLayoutItem *CStatusBarLayout::takeAt(int index)
{
    if (index < 0 || index >= m_Items.size())
        return nullptr;
    // Ownership passes to the caller here, as the destructor deletes only what is still in the
    // list.
    return m_Items.takeAt(index);
}

int CStatusBarLayout::count() const
{
    return m_Items.size();
}

QLayoutItem *CStatusBarLayout::item(EPart part) const
{
    QWidget *widget = m_Parts[part];
    if (!widget)
        return nullptr;
    // Searched by widget, not by index: once takeAt() has removed the first item, the upload count
    // sits at index 0 and no longer at eUploadCount.
    for (QLayoutItem *item : m_Items) {
        if (item->widget() == widget)
            return item;
    }
    return nullptr;
}

bool CStatusBarLayout::present(EPart part) const
{
    QLayoutItem *it = item(part);
    return it && !it->isEmpty();
}

int CStatusBarLayout::width(EPart part) const
{
    return present(part) ? item(part)->sizeHint().width() : 0;
}

CStatusBarShares::SWants CStatusBarLayout::wants(int room) const
{
    CStatusBarShares::SWants wants;
    wants.room = room;
    // QLayout::spacing() can be -1, which would shorten the sums.
    wants.spacing = qMax(0, spacing());
    wants.icons = width(eUploadIcon) + width(eDownloadIcon);
    auto *state = qobject_cast<CElidedStatusLabel *>(m_Parts[eState].data());
    wants.state = present(eState) && state ? state->sizeHint().width() : 0;
    auto *account = qobject_cast<CElidedStatusLabel *>(m_Parts[eAccount].data());
    // A label that shows but has no text counts as no account, so it gets neither width nor gap.
    wants.account = present(eAccount) && account && !account->fullText().isEmpty();
    if (wants.account) {
        wants.accountBare = account->bareWidth();
        wants.accountFew = account->minimumSizeHint().width();
        wants.accountWhole = account->sizeHint().width();
    }
    // The bars go as a pair: with one of them hidden or gone, neither gets room.
    wants.countWant = present(eUploadCount) && present(eDownloadCount) ? m_CountWidth : 0;
    // Narrower than its frame and a little of its fill, a bar says nothing.
    wants.countLeast = m_CountWidth / 3;
    return wants;
}

int CStatusBarLayout::rowHeight() const
{
    int height = 0;
    for (QLayoutItem *item : m_Items) {
        if (!item->isEmpty())
            height = qMax(height, item->sizeHint().height());
    }
    return height;
}

QSize CStatusBarLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The room of 0 has no effect here, since wanted() never reads it; only share() does.
    return QSize(CStatusBarShares::wanted(wants(0)) + margins.left() + margins.right(),
        rowHeight() + margins.top() + margins.bottom());
}

QSize CStatusBarLayout::minimumSize() const
{
    // A text longer than any state word must not widen the window: below its least the state is
    // cut like any long text (the room the window gives is shared as ever).
    CStatusBarShares::SWants least = wants(0);
    if (auto *state = qobject_cast<CElidedStatusLabel *>(m_Parts[eState].data()); state && present(eState))
        least.state = state->minimumSizeHint().width();
    const QMargins margins = contentsMargins();
    return QSize(CStatusBarShares::least(least) + margins.left() + margins.right(),
        rowHeight() + margins.top() + margins.bottom());
}

Qt::Orientations CStatusBarLayout::expandingDirections() const
{
    return {};
}

void CStatusBarLayout::setGeometry(const QRect &rect)
{
    // The base class stores the rectangle that contentsRect() reads on the next line, so this call
    // comes first.
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    const CStatusBarShares::SWants asked = wants(area.width());
    const CStatusBarShares::SShares shares = CStatusBarShares::share(asked);
    // Against the right edge, where the bar keeps its own widgets.
    int x = area.left() + qMax(0, area.width() - CStatusBarShares::used(asked, shares));
    // Moves x along with each call, so the order of the calls below is the order on screen. A part
    // of width 0 adds no gap, and a hidden one is skipped.
    auto place = [&](EPart part, int width) {
        QLayoutItem *it = item(part);
        if (!it || it->isEmpty())
            return;
        it->setGeometry(QRect(x, area.top(), width, area.height()));
        if (width > 0)
            x += width + asked.spacing;
    };
    place(eUploadIcon, width(eUploadIcon));
    place(eUploadCount, shares.count);
    place(eDownloadIcon, width(eDownloadIcon));
    place(eDownloadCount, shares.count);
    place(eAccount, asked.account ? shares.account : 0);
    place(eState, shares.state);
    // Only now do the bars have their new widths, which fitCount() measures against.
    for (const EPart part : {eUploadCount, eDownloadCount}) {
        if (auto *bar = qobject_cast<QProgressBar *>(m_Parts[part].data()))
            fitCount(bar);
    }
}

void CStatusBarLayout::fitCount(QProgressBar *bar)
{
    // Within its frame; a cut count would read as another number.
    const int room = bar->width() - 4;
    // A bar 40 wide has room for 36: a count 36 wide is shown, one 37 wide is hidden.
    bar->setTextVisible(bar->fontMetrics().horizontalAdvance(bar->text()) <= room);
}
