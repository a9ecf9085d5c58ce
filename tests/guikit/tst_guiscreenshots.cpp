// Pictures of the tray menu with the tray's pictures, a message strip open in a dialog, and the
// dialog base, saved under the build tree for a look.
#include "QV2DataModules/CQuorvexIcons.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "gui/dialogs/CDialogBase.h"
#include "gui/dialogs/CMessageFrame.h"
#include "gui/forms/CAnimatedTray.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

// Builds real widgets, renders them and writes them as PNG files. A slot passes when its few state
// checks hold and its pictures could be rendered and written; how they look is compared with
// nothing. The home directory is set before the first slot, and each slot then builds its widgets
// on the stack, brings them to their final size or state, and hands them to the shared save
// function.
class TstGuiScreenshots : public QObject
{
    Q_OBJECT

private:
    // Kept as a member because the home set in initTestCase has to last through all slots.
    TestSupport::TempDir m_Home;

    static bool save(QWidget &widget, const QString &name)
    {
        // Creates missing parent directories too and is content if the directory exists. The macro
        // has to expand to a string literal, as QStringLiteral takes nothing else.
        QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
        // grab renders the widget itself rather than the screen, so the menu and the strip of
        // icons need not be shown.
        const QPixmap picture = widget.grab();
        return !picture.isNull()
            && picture.save(QDir(QStringLiteral(QV_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        // A failure here skips all the other slots, so none of them runs without its home.
        QVERIFY(m_Home.isValid());
        TestDatabase::useHome(m_Home.path());
    }

    void trayMenu()
    {
        QMenu menu;
        menu.setObjectName(QStringLiteral("trayMenu"));
        menu.addAction(
            CQuorvexIcons::instance()->getIcon(Icons::Tray::SYNC_ONLINE), QStringLiteral("Quorvex online"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Quorvex anzeigen"));
        menu.addAction(QStringLiteral("Sync an"));
        menu.addAction(QStringLiteral("Einstellungen ..."));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Beenden"));
        // Declared after the menu it points to, so it is destroyed first.
        CAnimatedTray tray(&menu);
        tray.onUpdate();
        QCOMPARE(tray.trayIcon().contextMenu(), &menu);
        // The menu is never popped up, so it has to be brought to its proper size before it is
        // rendered.
        menu.adjustSize();
        QVERIFY(save(menu, QStringLiteral("tray_menu")));

        // The six tray pictures side by side.
        QWidget strip;
        auto *layout = new QHBoxLayout(&strip);
        // The IDs are spelled as numbers and cast to the enum, so this list has to follow if the
        // tray's values change.
        for (int id : {208, 209, 210, 211, 212, 213}) {
            auto *label = new QLabel(&strip);
            label->setPixmap(CQuorvexIcons::instance()->getIcon(Icons::Tray::_QRCIDTray_(id)).pixmap(32, 32));
            layout->addWidget(label);
        }
        strip.adjustSize();
        QVERIFY(save(strip, QStringLiteral("tray_icons")));
    }

    void messageFrameOpen()
    {
        CDialogBase dialog(nullptr, Qt::Dialog);
        dialog.setWindowTitle(QStringLiteral("Proxy"));
        auto *layout = new QVBoxLayout(&dialog);
        auto *frame = new QFrame(&dialog);
        frame->setObjectName(QStringLiteral("frmMessage"));
        // The second rule applies while the frame carries the dynamic property green with the
        // value true, which the pair passed to open sets. Being more specific, it wins over the
        // first.
        frame->setStyleSheet(
            QStringLiteral("#frmMessage { background: #fbe3a0; border: 1px solid #d9a400; }"
                           "#frmMessage[green=\"true\"] { background: #c9efc4; border-color: #3c9a3a; }"));
        auto *inner = new QVBoxLayout(frame);
        auto *label = new QLabel(frame);
        inner->addWidget(label);
        layout->addWidget(frame);
        layout->addWidget(new QLabel(QStringLiteral("Host:"), &dialog));
        layout->addWidget(new QLineEdit(QStringLiteral("proxy.example.org"), &dialog));
        layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog));
        CMessageFrame strip(frame, label, nullptr);
        dialog.resize(360, 200);
        dialog.show();
        // Attached before open, so the signal cannot be missed.
        QSignalSpy done(&strip, &CMessageFrame::animationFinished);
        strip.open(QStringLiteral("Die Einstellungen wurden gespeichert."),
            qMakePair(QStringLiteral("green"), QVariant(true)));
        // Waits for the end of the slide; a picture taken earlier would show the strip half open
        // or not at all.
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(frame->height() > 0);
        QVERIFY(save(dialog, QStringLiteral("message_frame")));
    }

    void dialogBase()
    {
        CDialogBase dialog(nullptr, Qt::Dialog);
        dialog.setWindowTitle(QStringLiteral("Quorvex"));
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Ein Dialog auf der Grundlage des Programms."), &dialog));
        layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok, &dialog));
        dialog.resize(320, 120);
        // Shown without exec, which would block here until someone closed the dialog.
        dialog.show();
        QVERIFY(save(dialog, QStringLiteral("dialog_base")));
    }
};

QTEST_MAIN(TstGuiScreenshots)
#include "tst_guiscreenshots.moc"
