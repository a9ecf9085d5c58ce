// The main window's status bar in every sync state, as the program sets it: the network state
// changes, the controller's tray turns it into the sync word and the account of the depots beside
// it, the window shows both. In English and German, at the window's smallest width (that of a
// first start) and at every width above it, the sync word reads whole; what does not fit of the
// account gives way with "…", whole in its tip.
#include "ControllerBedSupport.h"
#include "GuiFilesSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "app/CMainController.h"
#include "core/CGUIFileEventBuffer.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CElidedStatusLabel.h"
#include "gui/forms/CMainFormBase.h"
#include "spaceFacts/CSpaceController.h"

#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTranslator>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;

namespace {

const QChar cEllipsis(0x2026);

// The widgets that show in the bar's row (the left buttons, the right part's widgets, the grip).
QList<QWidget *> rowWidgets(QStatusBar *bar)
{
    QList<QWidget *> out;
    for (QWidget *child : bar->findChildren<QWidget *>()) {
        if (!child->isVisible() || child->width() <= 0)
            continue;
        // Not the right part's frame, nor the labels' measuring probes.
        if (child->objectName() == QLatin1String("statusBarParts")
            || child->objectName() == QLatin1String("elidedStatusLabelProbe"))
            continue;
        out << child;
    }
    return out;
}

// Where a widget lies in the bar.
QRect inBar(QWidget *widget, QStatusBar *bar)
{
    return QRect(widget->mapTo(bar, QPoint(0, 0)), widget->size());
}

// Where each widget of the row lies, for a failure's message.
QString barLayout(QStatusBar *bar)
{
    QStringList parts;
    for (QWidget *child : rowWidgets(bar)) {
        const QRect r = inBar(child, bar);
        QString name = child->objectName().isEmpty() ? QString::fromLatin1(child->metaObject()->className())
                                                     : child->objectName();
        if (auto *label = qobject_cast<QLabel *>(child); label && !label->text().isEmpty())
            name += QStringLiteral(" \"%1\"").arg(label->text());
        parts << QStringLiteral("%1 %2..%3").arg(name).arg(r.left()).arg(r.right());
    }
    return QStringLiteral("bar %1 wide: %2").arg(bar->width()).arg(parts.join(QStringLiteral(", ")));
}

// The width a label of this one's font and format needs for `text`.
int neededWidth(const QLabel *label, const QString &text)
{
    QLabel probe;
    probe.setFont(label->font());
    probe.setTextFormat(label->textFormat());
    probe.setText(text);
    return probe.sizeHint().width();
}

} // namespace

class TstStatusBarStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void stateReadsWholeAtTheSmallestWidth_data();
    void stateReadsWholeAtTheSmallestWidth();
    void stateReadsWholeAtEveryWidth_data();
    void stateReadsWholeAtEveryWidth();

private:
    void rows();
    // Puts the network state in the row's state and the catalogue of its language in place; the
    // tray tells the window.
    void enterState();
    // The sync word whole and in sight, the account beside it whole or cut with its tip.
    void verifyReadable(const QString &where);

    std::unique_ptr<CGuiFilesFixture> m_F;
    std::unique_ptr<CControllerBed> m_Bed;
    quint32 m_Projects = 0;
    quint32 m_Photos = 0;
    QTranslator m_Catalogue;
    bool m_CatalogueInstalled = false;
};

void TstStatusBarStates::initTestCase()
{
    m_F = std::make_unique<CGuiFilesFixture>("statusbarstates");
    QVERIFY(m_F->isValid());
    m_Projects = m_F->addSpace(projectsSpace()).spaceId;
    m_Photos = m_F->addSpace(photosSpace()).spaceId;
    QVERIFY(m_Projects && m_Photos);
    // Each space on a depot of its own, as the account of the depots names them.
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_space SET DepotType = 4, URL = "
                                          "'dav.example.org:8443/remote/Projects/' WHERE ID = %1")
                               .arg(m_Projects)));
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_space SET DepotType = 4, URL = "
                                          "'photos.example.org/dav/Photos/' WHERE ID = %1")
                               .arg(m_Photos)));
    m_F->reloadSpaces();
    // A first start: no stored layout, the window at its first width.
    CIniFileSettings::instance()->removeSection(QStringLiteral("gui/general"));
    m_Bed = std::make_unique<CControllerBed>(*m_F);
    m_Bed->controller->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_Bed->form));
    // Packages queued both ways and their events under way, as the workers tell the GUI's event
    // buffer; its next flush shows them in the count bars.
    m_Bed->buffer->onRWTransferCounts(3, 1);
    m_Bed->buffer->onEventOutStartedTotally(12000);
    m_Bed->buffer->onEventOutFinishedTotally(4000);
    m_Bed->buffer->onEventInStartedTotally(20);
    for (int done = 0; done < 7; ++done)
        m_Bed->buffer->onEventInFinished(0);
    QStatusBar *bar = m_Bed->form->getStatusBar();
    for (const char *name : {"StatusbarUploadProgressBar", "StatusbarDownloadProgressBar"})
        QTRY_VERIFY_WITH_TIMEOUT(
            !bar->findChild<QProgressBar *>(QLatin1String(name))->text().isEmpty(), 20000);
    QVERIFY(m_Bed->controller->findChild<CAnimatedTray *>());
}

void TstStatusBarStates::cleanupTestCase()
{
    m_Bed.reset();
    m_F.reset();
}

void TstStatusBarStates::init()
{
    CNetworkState *state = CNetworkState::instance();
    state->setWaitingWork({});
    for (const quint32 space : {m_Projects, m_Photos})
        state->setDepotReachable(space, true);
    state->setSyncState(CNetworkState::eOnline);
    m_F->spaces()->onDepotStates({}, {}, {});
    CDepotFailure::forgetAll();
}

void TstStatusBarStates::cleanup()
{
    if (m_CatalogueInstalled)
        QCoreApplication::removeTranslator(&m_Catalogue);
    m_CatalogueInstalled = false;
    init();
}

void TstStatusBarStates::rows()
{
    QTest::addColumn<QString>("language");
    // on, off, lost; page, wait, storage: lost for that cause
    QTest::addColumn<QString>("state");
    // Which depots refused the login ("": none, "one", "all") and whether transfers wait.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("word");
    // The start of the account of the depots beside the word ("": none).
    QTest::addColumn<QString>("account");
    struct SRow
    {
        const char *tag;
        const char *state;
        const char *refused;
        bool waiting;
        const char *word[2];
        const char *account[2];
    };
    const SRow table[] = {
        {"on", "on", "", false, {"Sync on", "Sync an"}, {"", ""}},
        {"on beside a refused login", "on", "one", false, {"Sync on", "Sync an"},
            {"Login refused: ", "Anmeldung abgelehnt: "}},
        {"on beside waiting transfers", "on", "", true, {"Sync on", "Sync an"},
            {"Transfers wait, next try at ", "Übertragungen warten, nächster Versuch um "}},
        {"off", "off", "", false, {"Sync off", "Sync aus"}, {"", ""}},
        {"held", "on", "all", false, {"Sync held", "Sync ruht"},
            {"Login refused: ", "Anmeldung abgelehnt: "}},
        {"offline beside waiting transfers", "lost", "", true, {"Connection lost", "Verbindung verloren"},
            {"Transfers wait, next try at ", "Übertragungen warten, nächster Versuch um "}},
        {"offline beside a refused login", "lost", "one", false, {"Connection lost", "Verbindung verloren"},
            {"Login refused: ", "Anmeldung abgelehnt: "}},
        {"offline", "lost", "", false, {"Connection lost", "Verbindung verloren"}, {"", ""}},
        // A depot away for a cause the person can act on: the cause instead, its sentence beside.
        {"a page of the network", "page", "", true, {"Page of the network", "Seite des Netzwerks"},
            {"Depot https://dav.example.org:8443/remote/Projects/: ",
                "Depot https://dav.example.org:8443/remote/Projects/: "}},
        {"a server that asks to wait", "wait", "", true, {"Asked to wait", "Warten erbeten"},
            {"Depot https://dav.example.org:8443/remote/Projects/: ",
                "Depot https://dav.example.org:8443/remote/Projects/: "}},
        {"a storage server away", "storage", "", false, {"Storage offline", "Speicher offline"},
            {"Depot https://dav.example.org:8443/remote/Projects/: ",
                "Depot https://dav.example.org:8443/remote/Projects/: "}},
    };
    for (int language = 0; language < 2; ++language) {
        const QString code = language == 0 ? QStringLiteral("en") : QStringLiteral("de");
        for (const SRow &row : table)
            QTest::addRow("%s %s", qPrintable(code), row.tag)
                << code << QString::fromLatin1(row.state) << QString::fromLatin1(row.refused) << row.waiting
                << QString::fromUtf8(row.word[language]) << QString::fromUtf8(row.account[language]);
    }
}

void TstStatusBarStates::enterState()
{
    QFETCH(QString, language);
    QFETCH(QString, state);
    QFETCH(QString, refused);
    QFETCH(bool, waiting);
    QVERIFY(m_Catalogue.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR)));
    QVERIFY(QCoreApplication::installTranslator(&m_Catalogue));
    m_CatalogueInstalled = true;
    CNetworkState *network = CNetworkState::instance();
    // What the poller and the transfers report, in the order they report it.
    QSet<quint32> silent;
    QSet<quint32> refusing;
    QHash<quint32, QDateTime> next;
    const QUrl projects(QStringLiteral("https://dav.example.org:8443/remote/Projects/"));
    if (state == QLatin1String("page"))
        CDepotFailure::note(projects, CDepotFailure(CDepotFailure::ePageOfItsOwn, 511));
    else if (state == QLatin1String("wait"))
        CDepotFailure::note(
            projects, CDepotFailure::asksToWait(429, QDateTime::currentDateTimeUtc().addSecs(300)));
    else if (state == QLatin1String("storage"))
        CDepotFailure::note(projects,
            CDepotFailure::storageNotReachable(
                QUrl(QStringLiteral("https://files-of-the-depot.example.org/"))));
    if (state != QLatin1String("on") && state != QLatin1String("off")) {
        network->setDepotReachable(m_Projects, false);
        silent << m_Projects;
    }
    if (refused == QLatin1String("all") || refused == QLatin1String("one")) {
        network->setDepotLoginRefused(m_Photos);
        refusing << m_Photos;
    }
    if (refused == QLatin1String("all")) {
        network->setDepotLoginRefused(m_Projects);
        refusing << m_Projects;
    }
    if (waiting) {
        // Tried again in a quarter of an hour: today's time of day, as a person sees it.
        next.insert(m_Projects, QDateTime::currentDateTimeUtc().addSecs(900));
        network->setWaitingWork(next);
    }
    // What the core's relay carries into the space model.
    m_F->spaces()->onDepotStates(silent, refusing, next);
    network->setSyncState(state == QLatin1String("off") ? CNetworkState::eStopped : CNetworkState::eOnline);
    // The tray tells the window on every change; the catalogue came after the last of them.
    m_Bed->controller->findChild<CAnimatedTray *>()->onUpdate();
    QCoreApplication::processEvents();
}

void TstStatusBarStates::verifyReadable(const QString &where)
{
    QFETCH(QString, word);
    QFETCH(QString, account);
    CMainFormBase *w = m_Bed->form;
    QStatusBar *bar = w->getStatusBar();
    auto *online = bar->findChild<CElidedStatusLabel *>(QStringLiteral("lblStatusbarOnline"));
    CElidedStatusLabel *depot = w->depotStatusLabel();
    QVERIFY(online && depot);
    const QString layout = where + QLatin1Char(' ') + barLayout(bar);
    // The bar as wide as the window.
    QVERIFY2(bar->width() == w->width(), qPrintable(layout));
    // The word: whole, no "…", in the room its whole text needs, inside the bar.
    QCOMPARE(online->fullText(), word);
    QVERIFY2(online->isVisible(), qPrintable(layout));
    QVERIFY2(online->text() == word, qPrintable(layout));
    QVERIFY2(online->width() >= neededWidth(online, word), qPrintable(layout));
    const QRect stateRect = inBar(online, bar);
    QVERIFY2(stateRect.left() >= 0 && stateRect.right() < bar->width(), qPrintable(layout));
    // Nothing else of the bar lies over it; it stands last, only the bar's gap before the grip
    // right of it.
    int end = bar->width();
    for (QWidget *other : rowWidgets(bar)) {
        if (other == online)
            continue;
        const QRect r = inBar(other, bar);
        QVERIFY2(!r.intersects(stateRect),
            qPrintable(layout + QStringLiteral(" (over it: %1)").arg(other->objectName())));
        if (r.left() > stateRect.right())
            end = qMin(end, r.left());
    }
    QVERIFY2(end - (stateRect.right() + 1) <= 12, qPrintable(layout));
    // The counts: written whole where a bar has room for them, whole in its tip always.
    for (const char *name : {"StatusbarUploadProgressBar", "StatusbarDownloadProgressBar"}) {
        auto *count = bar->findChild<QProgressBar *>(QLatin1String(name));
        QVERIFY(count);
        QVERIFY(!count->text().isEmpty());
        QCOMPARE(count->toolTip(), count->text());
        if (count->width() > 0 && count->isTextVisible())
            QVERIFY2(
                count->fontMetrics().horizontalAdvance(count->text()) < count->width(), qPrintable(layout));
    }
    if (account.isEmpty()) {
        QVERIFY2(depot->isHidden(), qPrintable(layout));
        return;
    }
    // The account beside it: whole, or cut with "…" and whole in its tip, never out of sight.
    QVERIFY2(!depot->isHidden(), qPrintable(layout));
    QVERIFY2(depot->fullPlainText().startsWith(account), qPrintable(depot->fullPlainText()));
    QCOMPARE(depot->toolTip(), depot->fullPlainText());
    const QRect shown = inBar(depot, bar);
    QVERIFY2(shown.left() >= 0 && shown.right() < stateRect.left(), qPrintable(layout));
    QVERIFY2(depot->width() >= neededWidth(depot, depot->text()), qPrintable(layout));
    if (depot->text() != depot->fullText())
        QVERIFY2(depot->text().endsWith(cEllipsis), qPrintable(layout));
}

void TstStatusBarStates::stateReadsWholeAtTheSmallestWidth_data()
{
    rows();
}

void TstStatusBarStates::stateReadsWholeAtTheSmallestWidth()
{
    CMainFormBase *w = m_Bed->form;
    // The window of a first start, and no narrower.
    QCOMPARE(w->width(), 468);
    w->resize(300, w->height());
    QCOMPARE(w->width(), 468);
    enterState();
    QCOMPARE(w->width(), 468);
    verifyReadable(QStringLiteral("at 468 px:"));
}

void TstStatusBarStates::stateReadsWholeAtEveryWidth_data()
{
    rows();
}

void TstStatusBarStates::stateReadsWholeAtEveryWidth()
{
    CMainFormBase *w = m_Bed->form;
    const QSize first = w->size();
    const int widest = w->maximumWidth();
    // Beside its side window the window goes no wider than the test screen leaves it; every width
    // up to the screen's own is tried.
    w->setMaximumWidth(QWIDGETSIZE_MAX);
    const auto back = qScopeGuard([&] {
        w->resize(first);
        w->setMaximumWidth(widest);
    });
    enterState();
    for (int width = w->minimumWidth(); width <= 800; ++width) {
        w->resize(width, first.height());
        QCOMPARE(w->width(), width);
        QCoreApplication::processEvents();
        verifyReadable(QStringLiteral("at %1 px:").arg(width));
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TstStatusBarStates)
#include "tst_statusbarstates.moc"
