#pragma once

// What a person does more than once on a road through devices' windows: the steps' pictures in
// order, the waits that ask every device for a sync now, the names a view shows, a file's
// versions, a scan asked for from the window, and a new space made through the space wizard.

#include "WindowSupport.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace E2E {

class ADepot;
class CDevice;

const char *const cRoadMain = "frmQuorvexMain";
const char *const cRoadFiles = "treeViewFiles";
const char *const cRoadVersions = "treeViewVersions";
const int cRoadSyncBoundMs = 300000;

class CWindowRoad
{
public:
    // `pictures`: the folder of the steps' pictures (emptied by preparePictures()).
    explicit CWindowRoad(const QString &pictures)
        : m_Pictures(pictures)
    {
    }

    QString pictures() const { return m_Pictures; }
    bool preparePictures();
    // "NN-name": the pictures of the steps sort in the order taken.
    QString step(const QString &name);
    // The people asked for a sync now while the road waits.
    void setPeople(const QList<CPerson *> &people) { m_People = people; }
    bool waitWhileSyncing(const std::function<bool()> &done, int boundMs = cRoadSyncBoundMs);

    // The names a view of the main window shows under the path (column 0).
    QStringList names(CPerson &person, const QString &view, const QStringList &path);
    bool waitForNames(CPerson &person, const QStringList &path,
        const std::function<bool(const QStringList &)> &good, int boundMs = cRoadSyncBoundMs);
    // The versions list's rows of the file (path in the space) once the person selected it: the
    // list shows the file, its versions under it.
    QList<QStringList> versionRows(CPerson &person, const QString &space, const QString &file);
    QString versionsText(CPerson &person);
    // The person asks his window for a scan of the space (after changing files in its folder).
    bool scanFromTheWindow(CPerson &person, const QString &space);

    // The person picks `path` in the file or folder chooser that opened.
    bool pick(CPerson &person, const QString &path, const QString &picture);
    // The person types the pass phrase into the prompt that opened (twice when it asks so) and
    // confirms it.
    bool enterPassPhrase(CPerson &person, const QString &phrase, bool twice, const QString &picture);
    // The text of the message box that opened, taken in a picture; the person then answers it
    // with `key` ("Escape" closes it, "Return" takes its default button). Empty (with the
    // person's error) when none came.
    QString answerBox(CPerson &person, const QString &picture, const QString &key = QStringLiteral("Escape"));
    // The text of the message box that opened; empty (with the person's error) when none came.
    QString boxText(CPerson &person);
    // The box's picture, then the person's `key` on it, until it is gone.
    bool closeBox(CPerson &person, const QString &picture, const QString &key);
    // In the settings window's options the person turns the backup of the space files on into
    // `folder`, protecting the copies with `phrase` (typed twice); true once the window closed,
    // which seals the files there.
    bool backUpAccessFiles(CPerson &person, const QString &folder, const QString &phrase);
    // In the settings window's options the person imports `file` ("Import PSS Files") with the
    // pass phrase; `answer` gets the text of each box the import opens, in order, and names the
    // button the person clicks (empty: the box is closed, and it was the last). The window is
    // closed after. False (with `why`) when a step failed.
    bool importAccessFile(CPerson &person, const QString &file, const QString &phrase,
        const std::function<QString(const QString &text)> &answer, QString &why);

    // On the new-space page `page`, the person makes a new WebDAV depot (`depot`: hostUrl, user,
    // password) in the depot dialog with its compatibility test; true once the page has it chosen.
    bool makeWebDavDepot(CPerson &person, const QString &page, const QJsonObject &depot);
    // The person makes the space through the space wizard: its name, the depot (`chooseDepot` on
    // the new-space page), the new folder, a limit of ten versions; true once the space shows in
    // the window's tree, else false with `why`.
    bool createSpaceThroughTheWizard(CPerson &person, const QString &space,
        const std::function<bool(const QString &page)> &chooseDepot, QString &why);
    // The same on a new WebDAV depot of `depot` (its createSpace() access) that the person makes
    // on the new-space page (makeWebDavDepot).
    bool createSpaceOnANewWebDavDepot(CPerson &person, ADepot &depot, const QString &space, QString &why);

private:
    QString m_Pictures;
    QList<CPerson *> m_People;
    int m_Step = 0;
};

// Two devices of one local account on one depot, each shown on the display with a person at it.
struct STwoPeople
{
    // Starts the depot, empties the road's pictures, starts the display, then both devices (A,
    // then B) and waits for their main windows; false with the reason.
    bool start(
        ADepot &depot, CVirtualDisplay &display, CWindowRoad &road, const QString &user, QString &error);
    // The local id of the space of that name on the device; 0 when there is none.
    static quint32 spaceNamed(CDevice &device, const QString &name);
    // The people leave, then the devices and the depot stop (stopTwoDevices).
    bool stop(ADepot &depot, QString &why);

    std::unique_ptr<CDevice> a;
    std::unique_ptr<CDevice> b;
    std::unique_ptr<CPerson> personA;
    std::unique_ptr<CPerson> personB;
};

// The MD5 digest of a file's content; empty when it cannot be read.
QByteArray fileDigest(const QString &path);
// The one space access file of the folder, or empty.
QString onlyAccessFileIn(const QString &folder);

} // namespace E2E
