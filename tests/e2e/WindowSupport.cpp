/*
 * Turns what a person does at a device's windows into small JSON requests and sends them through
 * the device's command call. Each action goes through until(), which repeats one request until the
 * device answers "ok" or the bound runs out, so callers need no waits of their own between steps.
 * Refusals are kept as text in m_Error, and a wait that fails adds or reports what was open or
 * shown at the time. Beside that it starts and stops the X server the windows are drawn on,
 * fetches a link, and waits for a condition while asking devices to sync.
 */
#include "WindowSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The pause between two tries of a request, so a step goes on soon after its widget becomes
// usable.
const int cWindowStepMs = 100;
// A typed field that does not show the text by then is typed again.
const int cRetypeAfterMs = 10000;
const int cWindowSyncEveryMs = 3000;
const int cDisplayStartMs = 30000;

// Keeps letters, digits and hyphens and turns the rest into underscores, so a step name cannot add
// a folder or an extension: "a/b.c" becomes "a_b_c". Different texts may end up the same.
QString safeFileName(QString text)
{
    for (QChar &c : text)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return text;
}

} // namespace

namespace E2E {

// m_Server is null when start() was not called or found no Xvfb. The server is first asked to end
// and gets 10 seconds, then it is killed; the second wait lets the process end before QProcess is
// destroyed.
CVirtualDisplay::~CVirtualDisplay()
{
    if (m_Server && m_Server->state() != QProcess::NotRunning) {
        m_Server->terminate();
        if (!m_Server->waitForFinished(10000)) {
            m_Server->kill();
            m_Server->waitForFinished(5000);
        }
    }
}

bool CVirtualDisplay::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return false;
    m_Server.reset(new QProcess);
    m_Server->setProgram(program);
    // The server picks a free display and writes its number on its output; only this machine's
    // programs reach it (no TCP).
    m_Server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"),
        QStringLiteral("tcp"), QStringLiteral("-ac")});
    m_Server->setStandardInputFile(QProcess::nullDevice());
    m_Server->setProcessChannelMode(QProcess::SeparateChannels);
    m_Server->start();
    if (!m_Server->waitForStarted(10000))
        return false;
    // The output may come in pieces, so it is collected until the newline: without that "9" could
    // be taken for a display whose number is "99". A server that exits also ends the wait, which
    // saves the rest of the 30 seconds.
    QByteArray number;
    const bool up = StartUpSupport::waitFor(
        [&]() {
            number += m_Server->readAllStandardOutput();
            return number.contains('\n') || m_Server->state() == QProcess::NotRunning;
        },
        cDisplayStartMs);
    // The wait also succeeds when the server exited, so the newline is what proves that a number
    // came.
    if (!up || !number.contains('\n'))
        return false;
    // "99\n" becomes ":99". m_Display is set only here, so it stays empty after each failed start.
    m_Display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

// The device is held by reference and must outlive the person.
CPerson::CPerson(CDevice &device, const QString &pictures)
    : m_Device(device)
    , m_Pictures(pictures)
{
}

// Sends the request once, without waiting for the widget. A success leaves m_Error as it was, so
// error() tells something only after a call that failed.
QJsonObject CPerson::gui(const QJsonObject &request)
{
    QJsonObject full = request;
    full.insert(QStringLiteral("command"), QStringLiteral("gui"));
    const QJsonObject reply = m_Device.command(full, 30000);
    if (!reply.value(QStringLiteral("ok")).toBool())
        m_Error = QStringLiteral("%1: %2 %3")
                      .arg(m_Device.name(), reply.value(QStringLiteral("error")).toString(),
                          QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    return reply;
}

// Each refused try overwrites m_Error, so after the bound it holds the last refusal, to which the
// open windows are added.
bool CPerson::until(const QJsonObject &request, int boundMs)
{
    const bool done = StartUpSupport::waitFor(
        [&]() { return gui(request).value(QStringLiteral("ok")).toBool(); }, boundMs, cWindowStepMs);
    if (!done)
        m_Error += QStringLiteral("\nwindows: ") + windows();
    return done;
}

// The window's name is also given as the widget to read, so the window itself is what has to
// answer.
bool CPerson::waitForWindow(const QString &window, int boundMs)
{
    return until(QJsonObject {{"action", "read"}, {"window", window}, {"name", window}}, boundMs);
}

// A window counts as open while its name or its class matches. A refused request proves nothing
// about the windows, so it is tried again rather than taken as gone.
bool CPerson::waitWindowGone(const QString &window, int boundMs)
{
    const bool gone = StartUpSupport::waitFor(
        [&]() {
            const QJsonObject reply = gui(QJsonObject {{"action", "windows"}});
            if (!reply.value(QStringLiteral("ok")).toBool())
                return false;
            for (const QJsonValue &value : reply.value(QStringLiteral("windows")).toArray()) {
                const QJsonObject shown = value.toObject();
                if (shown.value(QStringLiteral("name")).toString() == window
                    || shown.value(QStringLiteral("class")).toString() == window)
                    return false;
            }
            return true;
        },
        boundMs, cWindowStepMs);
    if (!gone)
        m_Error = QStringLiteral("%1: the window %2 is still open").arg(m_Device.name(), window);
    return gone;
}

bool CPerson::click(const QString &window, const QString &name, int boundMs)
{
    return until(QJsonObject {{"action", "click"}, {"window", window}, {"name", name}}, boundMs);
}

bool CPerson::clickText(const QString &window, const QString &text, int boundMs)
{
    return until(QJsonObject {{"action", "click"}, {"window", window}, {"text", text}}, boundMs);
}

bool CPerson::type(const QString &window, const QString &name, const QString &text, int boundMs)
{
    // The keys are typed from the event loop: the field shows them before the next step. A
    // window that lost the focus on the way may have written over them: typed again, as a
    // person would, until the bound.
    QElapsedTimer clock;
    clock.start();
    do {
        // With a bound of 25000 and a field that never shows the text, the passes have about
        // 25000, 15000 and 5000 ms left and wait 10000, 10000 and 5000 ms for it. At least 1 ms is
        // kept so the bound never turns zero or negative.
        const int left = int(qMax<qint64>(1, boundMs - clock.elapsed()));
        if (!until(QJsonObject {{"action", "type"}, {"window", window}, {"name", name}, {"text", text},
                       {"clear", true}},
                left))
            return false;
        if (waitForText(
                window, name, [&text](const QString &shown) { return shown == text; },
                qMin(left, cRetypeAfterMs)))
            return true;
    } while (clock.elapsed() < boundMs);
    return false;
}

bool CPerson::key(const QString &window, const QString &name, const QString &key, int boundMs)
{
    return until(QJsonObject {{"action", "key"}, {"window", window}, {"name", name}, {"key", key}}, boundMs);
}

bool CPerson::choose(const QString &window, const QString &name, const QString &item, int boundMs)
{
    return until(
        QJsonObject {{"action", "choose"}, {"window", window}, {"name", name}, {"text", item}}, boundMs);
}

bool CPerson::chooseRow(
    const QString &window, const QString &name, const QStringList &path, bool twice, int boundMs)
{
    return until(QJsonObject {{"action", "choose"}, {"window", window}, {"name", name},
                     {"path", QJsonArray::fromStringList(path)}, {"double", twice}},
        boundMs);
}

bool CPerson::trigger(const QString &action, int boundMs)
{
    return until(QJsonObject {{"action", "trigger"}, {"name", action}}, boundMs);
}

QJsonObject CPerson::read(const QString &window, const QString &name)
{
    return gui(QJsonObject {{"action", "read"}, {"window", window}, {"name", name}});
}

// A refused request gives an empty list, just as a view without rows does; only the refusal sets
// m_Error.
QList<QStringList> CPerson::rows(
    const QString &window, const QString &name, const QStringList &path, const QString &role)
{
    QList<QStringList> rows;
    const QJsonObject reply = gui(QJsonObject {{"action", "rows"}, {"window", window}, {"name", name},
        {"path", QJsonArray::fromStringList(path)}, {"role", role}});
    for (const QJsonValue &row : reply.value(QStringLiteral("rows")).toArray()) {
        QStringList columns;
        for (const QJsonValue &column : row.toArray())
            columns << column.toString();
        rows << columns;
    }
    return rows;
}

// The reply must be "ok" as well as the text good: a refused read gives an empty text, which a
// `good` that accepts empty fields would take for the field's content.
bool CPerson::waitForText(
    const QString &window, const QString &name, const std::function<bool(const QString &)> &good, int boundMs)
{
    QString last;
    const bool done = StartUpSupport::waitFor(
        [&]() {
            const QJsonObject reply = read(window, name);
            last = reply.value(QStringLiteral("text")).toString();
            return reply.value(QStringLiteral("ok")).toBool() && good(last);
        },
        boundMs, cWindowStepMs);
    // Replaces the error of the last read. One arg() call fills in all five texts at once, so a
    // "%1" inside the shown text is left as it is.
    if (!done)
        m_Error = QStringLiteral("%1: %2/%3 shows \"%4\"; windows: %5")
                      .arg(m_Device.name(), window, name, last, windows());
    return done;
}

// Step "01-open" on device "annapc" gives "01-open-annapc-frmQuorvexMain.png" for that window. The
// request is sent once, so the window has to be open already.
bool CPerson::picture(const QString &step, const QString &window)
{
    const QString file
        = QDir(m_Pictures)
              .filePath(QStringLiteral("%1-%2-%3.png")
                            .arg(safeFileName(step), safeFileName(m_Device.name()), safeFileName(window)));
    return gui(QJsonObject {{"action", "screenshot"}, {"window", window}, {"file", file}})
        .value(QStringLiteral("ok"))
        .toBool();
}

// Calls the device directly instead of through gui(): a failure here would otherwise overwrite the
// very m_Error that until() is adding this list to.
QString CPerson::windows()
{
    const QJsonObject reply
        = m_Device.command(QJsonObject {{"command", "gui"}, {"action", "windows"}}, 10000);
    QStringList names;
    for (const QJsonValue &value : reply.value(QStringLiteral("windows")).toArray()) {
        const QJsonObject shown = value.toObject();
        const QString name = shown.value(QStringLiteral("name")).toString();
        names << QStringLiteral("%1 (%2, \"%3\")")
                     .arg(name.isEmpty() ? QStringLiteral("-") : name,
                         shown.value(QStringLiteral("class")).toString(),
                         shown.value(QStringLiteral("title")).toString());
    }
    return names.join(QStringLiteral(", "));
}

bool followLink(const QString &url, int boundMs, QString &why)
{
    QNetworkAccessManager browser;
    // Declared after the manager, so the reply is deleted first, while the manager that made it
    // still exists.
    std::unique_ptr<QNetworkReply> reply(browser.get(QNetworkRequest(QUrl(url))));
    const bool done = StartUpSupport::waitFor([&reply]() { return reply->isFinished(); }, boundMs);
    // Without an HTTP answer the attribute is empty and the status becomes 0, which fails the
    // check for 200 too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!done || status != 200) {
        why = QStringLiteral("the link %1 answered %2 %3").arg(url).arg(status).arg(reply->errorString());
        return false;
    }
    return true;
}

// With no people this is a plain bounded wait. `done` is asked first in each round, so a condition
// that already holds wins over a device that has stopped.
bool waitWhileSyncing(const std::function<bool()> &done, int boundMs, const QList<CPerson *> &people)
{
    QElapsedTimer sinceSync;
    sinceSync.start();
    bool died = false;
    const bool ended = StartUpSupport::waitFor(
        [&]() {
            if (done())
                return true;
            for (CPerson *person : people)
                died = died || !person->device().isRunning();
            // Returning true only ends the wait early, since a stopped device would otherwise cost
            // the whole bound; the result is still false through `died`.
            if (died)
                return true;
            // The clock starts with the wait, so one that ends within 3 seconds asks for no sync
            // at all.
            if (sinceSync.elapsed() >= cWindowSyncEveryMs) {
                // Disabled while the last one runs: then it is simply not asked again yet.
                for (CPerson *person : people)
                    person->gui(QJsonObject {{"action", "trigger"}, {"name", "actnSyncNow"}});
                sinceSync.restart();
            }
            return false;
        },
        boundMs, 250);
    if (died)
        qWarning("a device stopped running while it was waited for");
    // `ended` is also true when a device stopped, hence the second condition.
    return ended && !died;
}

} // namespace E2E
