/*
 * Answers the prompter's questions with real modal Qt dialogs and the user's browser; the class is
 * local to this unit, so other code reaches it through standard().
 */
#include "gui/dialogs/CServerDialogPrompter.h"

#include "gui/forms/COpenUrl.h"

#include <QUrl>

namespace {

class CBoxPrompter : public IServerDialogPrompter
{
public:
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        // Texts may carry names from outside: never markup.
        box.setTextFormat(Qt::PlainText);
        return QMessageBox::StandardButton(box.exec());
    }
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &startDir,
        QFileDialog::Options options) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, startDir, options);
    }
    bool openUrl(const QString &url) override
    {
        const QString scheme = QUrl(url).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return false;
        return COpenUrl::openUrl(url);
    }
};

} // namespace

IServerDialogPrompter *IServerDialogPrompter::standard()
{
    // Made on the first call and kept until the program ends; callers share it and must not delete
    // it.
    static CBoxPrompter prompter;
    return &prompter;
}
