/*
 * Each prompt first looks at one process-wide callback. If it is set, the call's arguments are
 * packed into a request, the parent widget is left out, and the returned variant is converted to
 * the prompt's own result type. If it is empty, the matching Qt dialog runs modally and blocks
 * until it is closed. The check is made anew on every call, so installing or clearing the callback
 * affects the next prompt.
 */
#include "CMainControllerModal.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

CModalSeam::TAnswerer &answerer()
{
    // Constructed on the first call, so it is ready even for a caller that runs during static
    // initialization.
    static CModalSeam::TAnswerer s_Answerer;
    return s_Answerer;
}

} // namespace

void CModalSeam::setAnswerer(const TAnswerer &value)
{
    answerer() = value;
}

bool CModalSeam::hasAnswerer()
{
    return bool(answerer());
}

int CModalSeam::messageBox(QWidget *parent, int icon, const QString &title, const QString &text, int buttons)
{
    if (answerer()) {
        SRequest request;
        request.kind = eMessageBox;
        request.icon = icon;
        request.title = title;
        request.text = text;
        request.buttons = buttons;
        // A null answer converts to 0, which equals QMessageBox::NoButton.
        return answerer()(request).toInt();
    }
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::StandardButtons(buttons), parent);
    box.setObjectName(QStringLiteral("CMainControllerMessageBox"));
    box.setModal(true);
    box.setDefaultButton(QMessageBox::NoButton);
    return box.exec();
}

QString CModalSeam::openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (answerer()) {
        SRequest request;
        request.kind = eOpenFile;
        request.title = caption;
        // Order matters to an answerer: the folder is at index 0, the filter at index 1.
        request.items = QStringList{folder, filter};
        const QVariant answer = answerer()(request);
        return answer.isNull() ? QString() : answer.toString();
    }
    return QFileDialog::getOpenFileName(parent, caption, folder, filter, nullptr, QFileDialog::DontResolveSymlinks);
}

QString CModalSeam::text(
    QWidget *parent, const QString &title, const QString &label, bool masked, const QString &value, bool &ok)
{
    if (answerer()) {
        SRequest request;
        request.kind = eText;
        request.title = title;
        request.text = label;
        request.buttons = masked ? 1 : 0;
        request.defaultText = value;
        const QVariant answer = answerer()(request);
        // Only a null variant cancels; an empty but non-null string counts as confirmed.
        ok = !answer.isNull();
        return ok ? answer.toString() : QString();
    }
    return QInputDialog::getText(
        parent, title, label, masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
}

QString CModalSeam::multiLineText(
    QWidget *parent, const QString &title, const QString &label, const QString &value, bool &ok)
{
    if (answerer()) {
        SRequest request;
        request.kind = eMultiLineText;
        request.title = title;
        request.text = label;
        request.defaultText = value;
        const QVariant answer = answerer()(request);
        ok = !answer.isNull();
        return ok ? answer.toString() : QString();
    }
    return QInputDialog::getMultiLineText(parent, title, label, value, &ok);
}

int CModalSeam::item(QWidget *parent, const QString &title, const QString &label, const QStringList &items)
{
    if (answerer()) {
        SRequest request;
        request.kind = eItem;
        request.title = title;
        request.text = label;
        request.items = items;
        const QVariant answer = answerer()(request);
        // Without this check a null answer would convert to 0 and select the first row.
        return answer.isNull() ? -1 : answer.toInt();
    }
    if (items.isEmpty())
        return -1;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
    // The row is found by its text, so items must be distinct: choosing C from A, B, C gives 2.
    return ok ? items.indexOf(chosen) : -1;
}
