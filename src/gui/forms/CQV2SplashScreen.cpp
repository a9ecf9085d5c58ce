#include "CQV2SplashScreen.h"

#include <QApplication>
#include <QFontMetrics>

CQV2SplashScreen::CQV2SplashScreen(QWidget *parent, const QPixmap &pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
    // Qt 5.15 builds a splash screen without parent only; a parent is taken afterwards.
    if (parent)
        setParent(parent, windowFlags());
}

CQV2SplashScreen::~CQV2SplashScreen() = default;

void CQV2SplashScreen::showSplash()
{
    show();
    repaint();
    QApplication::processEvents();
}

void CQV2SplashScreen::onShowMessage(const QString &text)
{
    // A run of spaces as wide as 20 pixels indents the text.
    const QFontMetrics metrics(font());
    const int spaceWidth = qMax(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    const QString indent(qMax(1, (20 + spaceWidth - 1) / spaceWidth), QLatin1Char(' '));
    m_LastMessage = indent + text;
    showMessage(m_LastMessage, Qt::AlignLeft | Qt::AlignBottom, Qt::black);
    repaint();
    QApplication::processEvents();
}
