#include "gui/dialogs/CServerDialogPrompter.h"

#include "gui/dialogs/CModalPrompt.h"

#include <QUrl>

namespace {

// The real windows, through the program's one modal seam.
class CBoxPrompter : public IServerDialogPrompter
{
public:
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons) override
    {
        return CModalPrompt::message(icon, parent, title, text, buttons);
    }
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &startDir,
        QFileDialog::Options options) override
    {
        return CModalPrompt::existingDirectory(parent, caption, startDir, options);
    }
    bool openUrl(const QString &url) override
    {
        const QUrl address(url, QUrl::StrictMode);
        const QString scheme = address.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return false;
        return CModalPrompt::openUrl(address);
    }
};

} // namespace

IServerDialogPrompter *IServerDialogPrompter::standard()
{
    static CBoxPrompter prompter;
    return &prompter;
}
