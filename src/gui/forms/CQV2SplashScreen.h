#pragma once

#include <QSplashScreen>

// The splash screen of the start-up: shows the text of the step being run.
class CQV2SplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit CQV2SplashScreen(QWidget *parent = nullptr, const QPixmap &pixmap = QPixmap(),
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CQV2SplashScreen() override;

    void showSplash();
    // The text last shown by onShowMessage (with its indent).
    QString lastMessage() const { return m_LastMessage; }

public slots:
    // Shows the text at the bottom left in black, after 20 pixels of spaces, and repaints at once,
    // so that it shows also while the caller blocks the event loop.
    void onShowMessage(const QString &text);

private:
    QString m_LastMessage;
};
