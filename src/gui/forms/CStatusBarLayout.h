#pragma once

#include "CStatusBarShares.h"

#include <QLayout>
#include <QPointer>
#include <QVector>

class CElidedStatusLabel;
class QLabel;
class QProgressBar;

// Lays out the right part of the status bar in a row: upload icon and count bar, download icon and
// count bar, the account of the depots, the sync state; each takes the width CStatusBarShares
// gives it. A count bar too narrow for its count shows none (the count is in its tip); one given
// no room lies empty. The account takes part while its label is not hidden.
class CStatusBarLayout : public QLayout
{
    Q_OBJECT

public:
    CStatusBarLayout(QLabel *uploadIcon, QProgressBar *uploadCount, QLabel *downloadIcon,
        QProgressBar *downloadCount, CElidedStatusLabel *account, CElidedStatusLabel *state, int countWidth,
        QWidget *parent);
    ~CStatusBarLayout() override;

    // The parts are those given: an item added later is dropped; one is taken only when its
    // widget goes.
    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    // Never wider than it wants: the room beyond stays left of it, as beside the bar's own widgets.
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;

    // Writes the bar's count only where it has room for it (after a change of its count too).
    static void fitCount(QProgressBar *bar);

private:
    enum EPart
    {
        eUploadIcon,
        eUploadCount,
        eDownloadIcon,
        eDownloadCount,
        eAccount,
        eState,
        ePartCount
    };
    // The item of a part; null once its widget is gone.
    QLayoutItem *item(EPart part) const;
    // Whether the part's widget is there and not hidden.
    bool present(EPart part) const;
    int width(EPart part) const;
    CStatusBarShares::SWants wants(int room) const;
    int rowHeight() const;

    QVector<QLayoutItem *> m_Items;
    QPointer<QWidget> m_Parts[ePartCount];
    const int m_CountWidth;
};
