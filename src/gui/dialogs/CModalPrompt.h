#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The one way the dialogs of spaces, files and invitations open a static modal call (a message
// box or the folder chooser) or hand an address to the desktop. A test puts an answerer in place and sees every request instead of
// a window that would wait for a person. GUI thread only.
class CModalPrompt
{
public:
    struct Request
    {
        enum Kind { eMessage, eFolder } kind = eMessage;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget *parent = nullptr;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
        // The folder chooser's start folder.
        QString folder;
    };
    // Answers a message box with a button; answers the folder chooser with a folder (empty: cancelled).
    using MessageAnswerer = std::function<QMessageBox::StandardButton(const Request &)>;
    using FolderAnswerer = std::function<QString(const Request &)>;

    static QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QString existingDirectory(
        QWidget *parent, const QString &caption, const QString &folder, QFileDialog::Options options);

    // Hands an address to the desktop (browser or mail program); false when it was not taken.
    static bool openUrl(const QUrl &url);

    // Test hooks: an empty answerer brings the real windows back.
    static void setMessageAnswerer(MessageAnswerer answerer);
    static void setFolderAnswerer(FolderAnswerer answerer);
    static void setUrlOpener(std::function<bool(const QUrl &)> opener);
};
