/*
 * Drives the program's windows the way a person would, through chooser, pass phrase, message box,
 * settings and space wizard windows, and reads back what the views show. A road consists of short
 * chained steps: each waits for its window, acts on it, takes a numbered picture and then waits
 * for the window to go, so the next step starts from a settled screen. The longer roads are built
 * from the shorter ones, and the first step that fails ends the road. STwoPeople starts the depot,
 * display, devices and people in that order, and must hand the people to the road before anything
 * waits on syncing.
 */
#include "WindowRoadSupport.h"
#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ShownTextSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace E2E {

// Empties the folder by deleting and remaking it, so pictures of an earlier run cannot mix with
// those of this one. The result is that of mkpath alone, which also succeeds when the folder
// already exists.
bool CWindowRoad::preparePictures()
{
    QDir(m_Pictures).removeRecursively();
    return QDir().mkpath(m_Pictures);
}

// Numbers the pictures in the order they are taken: with the counter at 4, the name backup-chosen
// becomes 05-backup-chosen. The zero padding keeps names sorted up to 99. Every call advances the
// counter, so call it once per picture.
QString CWindowRoad::step(const QString &name)
{
    return QStringLiteral("%1-%2").arg(++m_Step, 2, 10, QLatin1Char('0')).arg(name);
}

bool CWindowRoad::waitWhileSyncing(const std::function<bool()> &done, int boundMs)
{
    // The E2E qualifier is needed: without it the name would find this member, which takes no list
    // of people. The people come from setPeople.
    return E2E::waitWhileSyncing(done, boundMs, m_People);
}

// Takes the first column of each row below the path; an empty path gives the top level, where the
// spaces stand.
QStringList CWindowRoad::names(CPerson &person, const QString &view, const QStringList &path)
{
    QStringList shown;
    for (const QStringList &row : person.rows(QLatin1String(cRoadMain), view, path))
        shown << row.value(0);
    return shown;
}

// The files view is read afresh at each check, so the condition may be called many times and
// should only look at the names it is given.
bool CWindowRoad::waitForNames(CPerson &person, const QStringList &path,
    const std::function<bool(const QStringList &)> &good, int boundMs)
{
    return waitWhileSyncing([&]() { return good(names(person, QLatin1String(cRoadFiles), path)); }, boundMs);
}

// The versions view follows the row chosen in the files view, so the file is chosen first. For
// space S and file docs/a.txt the path is S, docs, a.txt. An empty list means the file could not
// be chosen, the versions view did not show exactly one file, or that file has no version rows.
QList<QStringList> CWindowRoad::versionRows(CPerson &person, const QString &space, const QString &file)
{
    QStringList path {space};
    path += file.split(QLatin1Char('/'));
    if (!person.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), path, false, 10000))
        return {};
    const QList<QStringList> files = person.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions));
    if (files.size() != 1)
        return {};
    return person.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions), {files.first().value(0)});
}

// Puts the top rows of the versions view on one line for a message: columns are joined by a bar,
// rows by a semicolon.
QString CWindowRoad::versionsText(CPerson &person)
{
    QStringList text;
    for (const QStringList &row : person.rows(QLatin1String(cRoadMain), QLatin1String(cRoadVersions)))
        text << row.join(QLatin1Char('|'));
    return text.join(QStringLiteral("; "));
}

// The space's row is chosen before the action is triggered, and a row that cannot be chosen leaves
// the action untouched.
bool CWindowRoad::scanFromTheWindow(CPerson &person, const QString &space)
{
    return person.chooseRow(QLatin1String(cRoadMain), QLatin1String(cRoadFiles), {space})
        && person.trigger(QStringLiteral("actnSpaceScann"));
}

// The depot side makes the space's access data first; the wizard then calls back with its page
// name when it is time to enter that data in the depot dialog.
bool CWindowRoad::createSpaceOnANewWebDavDepot(
    CPerson &person, ADepot &depot, const QString &space, QString &why)
{
    const QJsonObject access = depot.createSpace(space).value(QStringLiteral("depot")).toObject();
    return createSpaceThroughTheWizard(
        person, space, [&](const QString &page) { return makeWebDavDepot(person, page, access); }, why);
}

// The picture is taken after the path is typed and before Return closes the chooser, since
// afterwards there is nothing left to show. Works for a file as well as a folder.
bool CWindowRoad::pick(CPerson &person, const QString &path, const QString &picture)
{
    const QString chooser = QStringLiteral("QFileDialog");
    return person.waitForWindow(chooser) && person.type(chooser, QStringLiteral("fileNameEdit"), path)
        && person.picture(step(picture), chooser)
        && person.key(chooser, QStringLiteral("fileNameEdit"), QStringLiteral("Return"))
        && person.waitWindowGone(chooser);
}

// With twice set, the phrase also goes into the repeat field, as when a new phrase is being set;
// opening something already protected asks for it once.
bool CWindowRoad::enterPassPhrase(CPerson &person, const QString &phrase, bool twice, const QString &picture)
{
    const QString prompt = QStringLiteral("DialogPassPhrase");
    return person.waitForWindow(prompt) && person.type(prompt, QStringLiteral("lnEditPassPhrase"), phrase)
        && (!twice || person.type(prompt, QStringLiteral("lnEditPassPhraseRepeat"), phrase))
        && person.picture(step(picture), prompt) && person.click(prompt, QStringLiteral("pshBtnPassPhraseOk"))
        && person.waitWindowGone(prompt);
}

// The wait's own result is not needed: the condition stores each text it sees and ends the wait at
// the first one that is not empty, so an empty return means no box text came up in time.
QString CWindowRoad::boxText(CPerson &person)
{
    QString text;
    person.waitForText(
        QStringLiteral("QMessageBox"), QStringLiteral("qt_msgbox_label"), [&text](const QString &shown) {
            text = shown;
            return !shown.isEmpty();
        });
    return text;
}

bool CWindowRoad::closeBox(CPerson &person, const QString &picture, const QString &key)
{
    const QString box = QStringLiteral("QMessageBox");
    return person.picture(step(picture), box) && person.key(box, QStringLiteral("qt_msgbox_label"), key)
        && person.waitWindowGone(box);
}

// The text is read before the key closes the box. An empty return stands for both no box and a box
// that did not close.
QString CWindowRoad::answerBox(CPerson &person, const QString &picture, const QString &key)
{
    const QString text = boxText(person);
    return !text.isEmpty() && closeBox(person, picture, key) ? text : QString();
}

// One chain in a fixed order: the group is switched on before its folder button is clicked, and
// the pass phrase prompt comes only after the folder is picked. The settings window is closed at
// the end so that later steps find the main window free.
bool CWindowRoad::backUpAccessFiles(CPerson &person, const QString &folder, const QString &phrase)
{
    const QString settings = QStringLiteral("frmAdminPanel");
    return person.trigger(QStringLiteral("actnGUIShowPreferences")) && person.waitForWindow(settings)
        && person.click(settings, QStringLiteral("tBtnOptions"))
        // The group's own check box turns the backup on; then the folder for the space files.
        && person.key(settings, QStringLiteral("grpBoxSpaceFiles"), QStringLiteral("Space"))
        && person.click(settings, QStringLiteral("pshBtnChangePSSPath"))
        && pick(person, folder, QStringLiteral("backup-folder"))
        // The copies leave the device there: the person protects them with a pass phrase, twice.
        && enterPassPhrase(person, phrase, true, QStringLiteral("backup-pass-phrase"))
        && person.picture(step(QStringLiteral("backup-chosen")), settings)
        && person.key(settings, settings, QStringLiteral("Escape")) && person.waitWindowGone(settings);
}

// The answer callback gets each box's text and returns the label of the button to click, or an
// empty string for the last box, which is closed with Escape. The why text is set only on failure.
bool CWindowRoad::importAccessFile(CPerson &person, const QString &file, const QString &phrase,
    const std::function<QString(const QString &text)> &answer, QString &why)
{
    const QString settings = QStringLiteral("frmAdminPanel");
    // Adds the person's last error at the moment of failure, before another step can replace it.
    const auto failed = [&](const QString &what) {
        why = what + QStringLiteral(": ") + person.error();
        return false;
    };
    if (!person.trigger(QStringLiteral("actnGUIShowPreferences")) || !person.waitForWindow(settings)
        || !person.click(settings, QStringLiteral("tBtnOptions")))
        return failed(QStringLiteral("no settings window"));
    if (!person.click(settings, QStringLiteral("pshBtnImportPSS"))
        || !pick(person, file, QStringLiteral("import-chosen")))
        return failed(QStringLiteral("no file chosen"));
    if (!enterPassPhrase(person, phrase, false, QStringLiteral("import-pass-phrase")))
        return failed(QStringLiteral("no pass phrase given"));
    // Each box the import opens, in order, until the answer is no key: the summary is the last.
    const QString box = QStringLiteral("QMessageBox");
    // With one question and a summary this runs twice: the first pass clicks the answer and waits
    // until the label's text differs from the question, the second reads the summary, gets no
    // button and leaves the loop. Without that wait the second pass could read the old question
    // again. Two boxes in a row must therefore differ in text.
    for (;;) {
        const QString text = boxText(person);
        if (text.isEmpty())
            return failed(QStringLiteral("no box"));
        const QString button = answer(text);
        if (!person.picture(step(QStringLiteral("import-box")), box))
            return failed(QStringLiteral("no picture of the box"));
        if (button.isEmpty()) {
            if (!person.key(box, QStringLiteral("qt_msgbox_label"), QStringLiteral("Escape"))
                || !person.waitWindowGone(box))
                return failed(QStringLiteral("box not closed: ") + text);
            break;
        }
        // A question answered: the import goes on, and its summary follows in a box of its own.
        if (!person.clickText(box, button)
            || !person.waitForText(box, QStringLiteral("qt_msgbox_label"),
                [&text](const QString &shown) { return shown != text; }))
            return failed(QStringLiteral("box not answered: ") + text);
    }
    if (!person.key(settings, settings, QStringLiteral("Escape")) || !person.waitWindowGone(settings))
        return failed(QStringLiteral("settings window not closed"));
    return true;
}

// Fills the dialog opened from the wizard page and returns with the new depot chosen on that page,
// which the wizard needs before it can go on.
bool CWindowRoad::makeWebDavDepot(CPerson &a, const QString &page, const QJsonObject &depot)
{
    // No depot yet: the person makes one from the list's entry.
    if (!a.choose(page, QStringLiteral("cmbBoxDepot"), E2E::shown("Create new WebDav Access ...")))
        return false;
    const QString dialog = QStringLiteral("DialogEditWebDavDepot");
    const QList<std::pair<QString, QString>> fields {
        {QStringLiteral("lnEditWebDavDepotName"), QStringLiteral("Team")},
        {QStringLiteral("lnEditWebDavUrl"), depot.value(QStringLiteral("hostUrl")).toString()},
        {QStringLiteral("lnEditWebDavUserName"), depot.value(QStringLiteral("user")).toString()},
        {QStringLiteral("lnEditWebDavPassword"), depot.value(QStringLiteral("password")).toString()},
        {QStringLiteral("lnEditWebDavStartDir"), QStringLiteral("spaces")}};
    if (!a.waitForWindow(dialog))
        return false;
    for (const auto &field : fields)
        if (!a.type(dialog, field.first, field.second))
            return false;
    if (!a.picture(step(QStringLiteral("depot-dialog")), dialog))
        return false;
    // Next runs the compatibility test and makes the depot's folder.
    if (!a.click(dialog, QStringLiteral("pshBtnNext"))
        || !a.waitForText(
            dialog, QStringLiteral("lblInfo"),
            [](const QString &text) { return text == E2E::shown("Depot successfully created."); }, 120000))
        return false;
    if (!a.picture(step(QStringLiteral("depot-tested")), dialog))
        return false;
    if (!a.click(dialog, QStringLiteral("pshBtnClose")) || !a.waitWindowGone(dialog))
        return false;
    // The new depot is in the list now (under the name given to it), made the default and chosen.
    return a.waitForText(page, QStringLiteral("cmbBoxDepot"),
        [](const QString &text) { return text.startsWith(QLatin1String("Team (WebDAV)")); });
}

// The chooseDepot callback runs with the new space page open and the name already typed, and must
// leave a depot chosen there. Success means the space stands in the files view, not merely that
// the wizard closed.
bool CWindowRoad::createSpaceThroughTheWizard(CPerson &a, const QString &space,
    const std::function<bool(const QString &page)> &chooseDepot, QString &why)
{
    const auto failed = [&](const QString &what) {
        why = what + QStringLiteral(": ") + a.error();
        return false;
    };
    if (!a.trigger(QStringLiteral("actnSpaceCreate")) || !a.waitForWindow(QStringLiteral("SpaceWizardStart")))
        return failed(QStringLiteral("no space wizard"));
    if (!a.picture(step(QStringLiteral("wizard-start")), QStringLiteral("SpaceWizardStart")))
        return failed(QStringLiteral("no picture of the wizard"));
    if (!a.click(QStringLiteral("SpaceWizardStart"), QStringLiteral("tBtnNewSpace")))
        return failed(QStringLiteral("no new space"));

    const QString page = QStringLiteral("SpaceWizardNewSpace");
    if (!a.waitForWindow(page) || !a.type(page, QStringLiteral("lnEditSpaceName"), space))
        return failed(QStringLiteral("no name typed"));
    if (!chooseDepot(page))
        return failed(QStringLiteral("no depot chosen"));
    // The person picks a limit of ten versions.
    if (!a.choose(page, QStringLiteral("cmbBoxVersions"),
            E2E::shown("Keep %1 versions on server (maximum)", 10).arg(10))
        || !a.waitForText(page, QStringLiteral("cmbBoxVersions"),
            [](const QString &text) { return text.contains(QLatin1String("10 versions")); }))
        return failed(QStringLiteral("no version limit chosen"));
    if (!a.picture(step(QStringLiteral("wizard-new-space")), page))
        return failed(QStringLiteral("no picture of ") + page);
    if (!a.click(page, QStringLiteral("pshBtnNext")))
        return failed(QStringLiteral("no next"));

    const QString summary = QStringLiteral("SpaceWizardSummaryNew");
    if (!a.waitForWindow(summary)
        || !a.waitForText(
            summary, QStringLiteral("lblHostConnection"),
            [](const QString &text) {
                // The source text here is German; shown turns it into the catalogue's English,
                // which is what the label is compared with. The wait allows two minutes because
                // the space is made on the depot meanwhile.
                return text == E2E::shown("<b>Space erfolgreich auf Server angelegt</b>");
            },
            120000))
        return failed(QStringLiteral("the space was not made"));
    if (!a.picture(step(QStringLiteral("wizard-created")), summary))
        return failed(QStringLiteral("no picture of ") + summary);
    if (!a.click(summary, QStringLiteral("pshBtnNext")) || !a.waitWindowGone(summary))
        return failed(QStringLiteral("the summary stays"));
    // The space shows in the window.
    if (!waitForNames(a, {}, [&space](const QStringList &shown) { return shown.contains(space); }))
        return failed(QStringLiteral("the space is not in the tree"));
    return true;
}

// Returns at the first failure with the reason in error and undoes nothing already started.
bool STwoPeople::start(
    ADepot &depot, CVirtualDisplay &display, CWindowRoad &road, const QString &user, QString &error)
{
    if (!depot.start(error))
        return false;
    if (!road.preparePictures()) {
        error = QStringLiteral("no folder for the pictures");
        return false;
    }
    display.start();
    a.reset(new CDevice(user, QStringLiteral("device-a")));
    b.reset(new CDevice(user, QStringLiteral("device-b")));
    for (CDevice *device : {a.get(), b.get()}) {
        // The device is told its display before it is started.
        device->showWindow(display.display());
        if (!startDeviceOn(depot, *device, error))
            return false;
    }
    personA.reset(new CPerson(*a, road.pictures()));
    personB.reset(new CPerson(*b, road.pictures()));
    // The road gets bare pointers while the people stay owned here, so the road can use them only
    // until stop or another start.
    road.setPeople({personA.get(), personB.get()});
    for (CPerson *person : {personA.get(), personB.get()}) {
        if (!person->waitForWindow(QLatin1String(cRoadMain))) {
            error = person->error();
            return false;
        }
    }
    return true;
}

// Gives 0 when no space has that name on the device.
quint32 STwoPeople::spaceNamed(CDevice &device, const QString &name)
{
    return device.rows(QStringLiteral("SELECT ID FROM tbl_space WHERE LocalName = '%1'").arg(name))
        .value(0)
        .toUInt();
}

// The people go first because they were built on the devices, which stopTwoDevices then takes down
// together with the depot.
bool STwoPeople::stop(ADepot &depot, QString &why)
{
    personA.reset();
    personB.reset();
    return stopTwoDevices(depot, a, b, why);
}

// An empty result means the file could not be opened; an empty file still has a digest of 16
// bytes. Check for the empty result before comparing two digests, as two unreadable files would
// look equal. The whole file is read into memory.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5)
                                          : QByteArray();
}

// Gives the full path only when exactly one .pss file is there; with none or with two it is empty,
// so a test never picks one by chance.
QString onlyAccessFileIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.pss")}, QDir::Files);
    return names.size() == 1 ? QDir(folder).filePath(names.first()) : QString();
}

} // namespace E2E
