#include "DeviceGuiControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace {

QJsonObject guiFailure(const QString &why)
{
    return QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

QJsonObject guiDone(QJsonObject reply = QJsonObject())
{
    reply.insert(QStringLiteral("ok"), true);
    return reply;
}

QString className(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

bool namedAs(const QWidget *window, const QString &name)
{
    return window->objectName() == name || className(window) == name;
}

// The visible window of that name; of several, the active modal one, then the active one, then
// the one shown last.
QWidget *findWindow(const QString &name)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && namedAs(modal, name))
        return modal;
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible() && namedAs(active, name))
        return active;
    QWidget *found = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && namedAs(window, name))
            found = window;
    return found;
}

QString plainButtonText(const QAbstractButton *button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return text;
}

// The widget of that object name in the window (a visible one first), or the button of that text.
QWidget *findWidget(QWidget *window, const QString &name, const QString &text)
{
    if (!window)
        return nullptr;
    if (!name.isEmpty() && window->objectName() == name)
        return window;
    QWidget *hidden = nullptr;
    if (!name.isEmpty()) {
        for (QWidget *widget : window->findChildren<QWidget *>(name)) {
            if (widget->isVisible())
                return widget;
            if (!hidden)
                hidden = widget;
        }
        return hidden;
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (plainButtonText(button) != text)
            continue;
        if (button->isVisible())
            return button;
        if (!hidden)
            hidden = button;
    }
    return hidden;
}

// A label's text; of a label that cuts a long text, the whole text its tip shows.
QString shownText(const QLabel *label)
{
    const QVariant whole = label->property("fullText");
    return whole.isValid() ? whole.toString() : label->text();
}

QString widgetText(const QWidget *widget)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return shownText(label);
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return plainButtonText(button);
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<const QTextEdit *>(widget))
        return rich->toPlainText();
    if (auto *bar = qobject_cast<const QProgressBar *>(widget))
        return QString::number(bar->value());
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    return widget->isWindow() ? widget->windowTitle() : QString();
}

// What a view asks of a lazy model when a level opens: one read (a level that stays empty may
// still say it could read more).
void fetchOnce(QAbstractItemModel *model, const QModelIndex &parent)
{
    if (model->canFetchMore(parent))
        model->fetchMore(parent);
}

// The row of the view at the path of texts (column 0 of each level), opening the levels on the
// way as a person does; invalid when a level has no such row.
QModelIndex rowAt(QAbstractItemView *view, const QJsonArray &path)
{
    QAbstractItemModel *model = view->model();
    if (!model)
        return QModelIndex();
    auto *tree = qobject_cast<QTreeView *>(view);
    QModelIndex parent;
    for (const QJsonValue &step : path) {
        if (parent.isValid() && tree && !tree->isExpanded(parent))
            tree->expand(parent);
        fetchOnce(model, parent);
        // "name*": the first row whose text starts so (a row that shows a changing count).
        const QString wanted = step.toString();
        const bool prefix = wanted.endsWith(QLatin1Char('*'));
        const QString stem = prefix ? wanted.chopped(1) : wanted;
        QModelIndex found;
        for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QString shown = index.data(Qt::DisplayRole).toString();
            if (prefix ? shown.startsWith(stem) : shown == stem)
                found = index;
        }
        if (!found.isValid())
            return QModelIndex();
        parent = found;
    }
    return parent;
}

// A cell as the view shows it; a pair of numbers (a transfer's progress: total and done) as "x,y".
QString cellText(const QModelIndex &index, int role)
{
    const QVariant value = index.data(role);
    if (value.type() == QVariant::Point)
        return QStringLiteral("%1,%2").arg(value.toPoint().x()).arg(value.toPoint().y());
    return value.toString();
}

QJsonArray rowsUnder(QAbstractItemView *view, const QModelIndex &parent, int role)
{
    QJsonArray rows;
    QAbstractItemModel *model = view->model();
    if (!model)
        return rows;
    if (auto *tree = qobject_cast<QTreeView *>(view); tree && parent.isValid() && !tree->isExpanded(parent))
        tree->expand(parent);
    fetchOnce(model, parent);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QJsonArray columns;
        for (int column = 0; column < model->columnCount(parent); ++column)
            columns.append(cellText(model->index(row, column, parent), role));
        rows.append(columns);
    }
    return rows;
}

QAction *findAction(const QString &windowName, const QString &name, QString &why)
{
    QList<QWidget *> windows;
    if (!windowName.isEmpty()) {
        if (QWidget *window = findWindow(windowName))
            windows << window;
    } else {
        windows = QApplication::topLevelWidgets();
    }
    QAction *disabled = nullptr;
    for (QWidget *window : windows) {
        for (QAction *action : window->findChildren<QAction *>(name)) {
            if (action->isEnabled())
                return action;
            disabled = action;
        }
    }
    why = disabled ? QStringLiteral("disabled") : QStringLiteral("no such action");
    return nullptr;
}

bool keyOf(const QString &text, Qt::Key &key, Qt::KeyboardModifiers &modifiers)
{
    const QKeySequence sequence(text);
    if (sequence.isEmpty())
        return false;
    const int combined = sequence[0];
    key = Qt::Key(combined & ~int(Qt::KeyboardModifierMask));
    modifiers = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));
    return true;
}

// Done from the event loop once the answer is out: a modal dialog it opens runs its own loop,
// which serves the channel meanwhile. In the order asked (posted calls keep their order).
void later(QObject *context, const QPointer<QWidget> &widget, std::function<void(QWidget *)> work)
{
    QMetaObject::invokeMethod(
        context,
        [widget, work]() {
            if (widget)
                work(widget.data());
        },
        Qt::QueuedConnection);
}

// A person's drag of the view's row at `from` onto the row at `to`: the view's drag data of the
// row, then what the pointer brings to the viewport over the target (enter, move, drop, the left
// button held, no modifier). The view and its model decide as they do for a drag with the
// mouse; false when the view refused the drop.
QJsonObject dragOnto(QAbstractItemView *view, const QJsonArray &from, const QJsonArray &to)
{
    const QModelIndex source = rowAt(view, from);
    const QModelIndex target = rowAt(view, to);
    if (!source.isValid() || !target.isValid())
        return guiFailure(QStringLiteral("no such row"));
    view->scrollTo(target);
    const QRect rect = view->visualRect(target);
    if (rect.isEmpty())
        return guiFailure(QStringLiteral("the row is not shown"));
    std::unique_ptr<QMimeData> data(view->model()->mimeData({source}));
    if (!data)
        return guiFailure(QStringLiteral("the row gives no drag data"));
    QWidget *viewport = view->viewport();
    const QPoint point = rect.center();
    const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(point, possible, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, possible, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted() || move.dropAction() == Qt::IgnoreAction)
        return guiFailure(QStringLiteral("the view refuses the drop"));
    QDropEvent drop(QPointF(point), possible, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    if (!drop.isAccepted() || drop.dropAction() == Qt::IgnoreAction)
        return guiFailure(QStringLiteral("the drop was not taken"));
    return guiDone(QJsonObject {{QStringLiteral("action"), int(drop.dropAction())}});
}

// The status bar's current message (what the window says last), else its permanent widgets' texts.
QString statusText(const QStatusBar *bar)
{
    if (!bar->currentMessage().isEmpty())
        return bar->currentMessage();
    QStringList texts;
    for (const QLabel *label : bar->findChildren<QLabel *>())
        if (label->isVisible() && !shownText(label).isEmpty())
            texts << shownText(label);
    return texts.join(QLatin1Char(' '));
}

} // namespace

CDeviceGuiControl::CDeviceGuiControl(QObject *parent)
    : QObject(parent)
{
}

QJsonObject CDeviceGuiControl::handle(const QJsonObject &r)
{
    const auto text = [&r](const char *key) { return r.value(QLatin1String(key)).toString(); };
    const QString action = text("action");
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return guiFailure(QStringLiteral("no windows in this program"));

    if (action == QLatin1String("windows")) {
        QJsonArray windows;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            windows.append(QJsonObject {{QStringLiteral("name"), window->objectName()},
                {QStringLiteral("class"), className(window)},
                {QStringLiteral("title"), window->windowTitle()},
                {QStringLiteral("modal"), window->isModal()},
                {QStringLiteral("active"), window == QApplication::activeWindow()}});
        }
        return guiDone(QJsonObject {{QStringLiteral("windows"), windows}});
    }

    if (action == QLatin1String("trigger")) {
        QString why;
        QPointer<QAction> found = findAction(text("window"), text("name"), why);
        if (!found)
            return guiFailure(why);
        QMetaObject::invokeMethod(
            this,
            [found]() {
                // As a click: an action turned off meanwhile does nothing.
                if (found && found->isEnabled())
                    found->trigger();
                else
                    qWarning("e2e: the action asked for was turned off before its click");
            },
            Qt::QueuedConnection);
        return guiDone();
    }

    QWidget *window = findWindow(text("window"));
    // "*": the visible window that holds the widget (a side window has no name of its own).
    if (text("window") == QLatin1String("*")) {
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (!window && shown->isVisible() && findWidget(shown, text("name"), text("text")))
                window = shown;
    }
    if (!window)
        return guiFailure(QStringLiteral("no such window"));

    if (action == QLatin1String("screenshot")) {
        const QString file = text("file");
        if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
            return guiFailure(QStringLiteral("no folder for the picture"));
        if (!window->grab().save(file, "PNG"))
            return guiFailure(QStringLiteral("picture not saved"));
        return guiDone();
    }

    if (action == QLatin1String("at")) {
        // What a person sees at a point of the window: the innermost widget there and its parents.
        QJsonArray chain;
        const QPoint point(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt());
        for (QWidget *w = window->childAt(point); w && w != window; w = w->parentWidget())
            chain.append(QStringLiteral("%1 (%2)").arg(w->objectName(), className(w)));
        return guiDone(QJsonObject {{QStringLiteral("widgets"), chain}});
    }

    QWidget *widget = findWidget(window, text("name"), text("text"));
    // A menu item of the window: what its menu shows of it.
    if (!widget && action == QLatin1String("read") && !text("name").isEmpty()) {
        if (const QAction *item = window->findChild<QAction *>(text("name"))) {
            QString shown = item->text();
            shown.remove(QLatin1Char('&'));
            return guiDone(QJsonObject {{QStringLiteral("class"), className(item)},
                {QStringLiteral("text"), shown}, {QStringLiteral("enabled"), item->isEnabled()},
                {QStringLiteral("visible"), item->isVisible()}});
        }
    }
    if (!widget)
        return guiFailure(QStringLiteral("no such widget"));
    const QPointer<QWidget> target(widget);

    if (action == QLatin1String("read")) {
        const auto *bar = qobject_cast<const QStatusBar *>(widget);
        QJsonObject reply {{QStringLiteral("class"), className(widget)},
            {QStringLiteral("text"), bar ? statusText(bar) : widgetText(widget)},
            {QStringLiteral("enabled"), widget->isEnabled()},
            {QStringLiteral("visible"), widget->isVisible()}};
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            reply.insert(QStringLiteral("checked"), button->isChecked());
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            QJsonArray items;
            for (int i = 0; i < combo->count(); ++i)
                items.append(combo->itemText(i));
            reply.insert(QStringLiteral("items"), items);
        }
        return guiDone(reply);
    }

    // What a person cannot reach is refused, so that the test waits until it can.
    if (!widget->isVisible() || !widget->isEnabled())
        return guiFailure(QStringLiteral("not visible or not enabled"));

    if (action == QLatin1String("click")) {
        const bool twice = r.value(QStringLiteral("double")).toBool();
        later(this, target, [twice](QWidget *w) {
            if (twice)
                QTest::mouseDClick(w, Qt::LeftButton);
            else
                QTest::mouseClick(w, Qt::LeftButton);
        });
        return guiDone();
    }
    if (action == QLatin1String("type")) {
        const bool clear = r.value(QStringLiteral("clear")).toBool();
        const QString typed = text("text");
        // A person types into the window in front: without the focus some widgets (the file
        // dialog's name field) overwrite what was typed with their selection. On a loaded
        // display the activation can take a while, so the test asks again until it holds.
        QWidget *top = widget->window();
        if (!top->isActiveWindow()) {
            top->raise();
            top->activateWindow();
            return guiFailure(QStringLiteral("the window is not in front yet"));
        }
        later(this, target, [clear, typed](QWidget *w) {
            w->setFocus(Qt::MouseFocusReason);
            if (!w->hasFocus())
                return; // the test sees the field unchanged and types again
            if (clear) {
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(w, Qt::Key_Delete);
            }
            QTest::keyClicks(w, typed);
        });
        return guiDone();
    }
    if (action == QLatin1String("key")) {
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers;
        if (!keyOf(text("key"), key, modifiers))
            return guiFailure(QStringLiteral("no such key"));
        later(this, target, [key, modifiers](QWidget *w) { QTest::keyClick(w, key, modifiers); });
        return guiDone();
    }
    if (action == QLatin1String("choose")) {
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            const int index = combo->findText(text("text"), Qt::MatchExactly);
            if (index < 0)
                return guiFailure(QStringLiteral("no such item"));
            // The pick in the popup: the item becomes current and is reported as the user's choice.
            later(this, target, [index](QWidget *w) {
                auto *box = static_cast<QComboBox *>(w);
                box->setCurrentIndex(index);
                emit box->activated(index);
                emit box->textActivated(box->itemText(index));
            });
            return guiDone();
        }
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view)
            return guiFailure(QStringLiteral("nothing to choose from"));
        QModelIndex index = rowAt(view, r.value(QStringLiteral("path")).toArray());
        if (!index.isValid())
            return guiFailure(QStringLiteral("no such row"));
        const int column = r.value(QStringLiteral("column")).toInt();
        if (column > 0)
            index = index.sibling(index.row(), column);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        if (rect.isEmpty())
            return guiFailure(QStringLiteral("the row is not shown"));
        const bool twice = r.value(QStringLiteral("double")).toBool();
        const QPoint point = rect.center();
        later(this, QPointer<QWidget>(view->viewport()), [twice, point](QWidget *w) {
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, point);
            if (twice)
                QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, point);
        });
        return guiDone();
    }
    if (action == QLatin1String("rows")) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view)
            return guiFailure(QStringLiteral("not a view"));
        const QJsonArray path = r.value(QStringLiteral("path")).toArray();
        const QModelIndex parent = rowAt(view, path);
        if (!path.isEmpty() && !parent.isValid())
            return guiFailure(QStringLiteral("no such row"));
        // "role": "edit" reads what a delegate paints beside the text (a transfer's error).
        const int role = text("role") == QLatin1String("edit") ? int(Qt::EditRole) : int(Qt::DisplayRole);
        return guiDone(QJsonObject {{QStringLiteral("rows"), rowsUnder(view, parent, role)}});
    }
    if (action == QLatin1String("drag")) {
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view)
            return guiFailure(QStringLiteral("not a view"));
        return dragOnto(
            view, r.value(QStringLiteral("path")).toArray(), r.value(QStringLiteral("to")).toArray());
    }
    return guiFailure(QStringLiteral("unknown action"));
}
