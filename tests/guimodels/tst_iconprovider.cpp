// The icon provider and the file-type icon table: every image of the bundle by its ID, mode and
// state; the values between the groups' runs refused; the file type chosen from the name.
#include "QV2DataModules/CQuorvexIcons.h"
#include "threading/CException.h"

#include <QImage>
#include <QtTest>

using namespace Icons;

namespace {

struct SImage
{
    unsigned int id;
    QString path;
    QIcon::Mode mode;
    QIcon::State state;
};

const QList<SImage> &images()
{
    static const QList<SImage> list {
#define QV_ICON_IMAGE(id, path, mode, state) {id, QStringLiteral(path), mode, state},
#include "QV2DataModules/TQRCIDTable.inc"
#undef QV_ICON_IMAGE
    };
    return list;
}

template <typename F> bool throwsAssert(F &&f, const char *expression)
{
    try {
        f();
    } catch (CException *e) {
        const bool ok = QString::fromUtf8(e->what()).contains(QLatin1String(expression));
        delete e;
        return ok;
    }
    return false;
}

QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(32, 32).toImage();
}

} // namespace

class TstIconProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyImageLoads();
    void modesAndStates_data();
    void modesAndStates();
    void gapsAndBeyondFail();
    void scriptIsNoImage();
    void overloadDoesNotCheckTheGroup();
    void fileIcons_data();
    void fileIcons();
    void filePixmap();
    void fileTableSize();
};

void TstIconProvider::initTestCase()
{
    // The shipped pictures themselves: with no icon theme nothing stands in for them (the theme's
    // icons are tst_themeicons').
    QIcon::setThemeName(QStringLiteral("qv-no-such-theme"));
}

void TstIconProvider::everyImageLoads()
{
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    QCOMPARE(images().size(), 235);
    QCOMPARE(icons->pixmapCount(), 235);
    QCOMPARE(icons->iconCount(), 210);
    QSet<unsigned int> ids;
    for (const SImage &image : images()) {
        ids.insert(image.id);
        QVERIFY2(QFile::exists(image.path), qPrintable(image.path));
        if (image.id == Scripts::POST_INSTALL)
            continue;
        const QPixmap pixmap = icons->getPixmap(Files::_QRCIDFiles_(image.id), image.mode, image.state);
        QVERIFY2(!pixmap.isNull(), qPrintable(image.path));
        QCOMPARE(pixmap.toImage(), QPixmap(image.path).toImage());
        QVERIFY2(!icons->getIcon(Files::_QRCIDFiles_(image.id)).isNull(), qPrintable(image.path));
    }
    QCOMPARE(ids.size(), 210);
}

void TstIconProvider::modesAndStates_data()
{
    QTest::addColumn<unsigned int>("id");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("stored");
    const auto row = [](const char *tag, unsigned int id, QIcon::Mode m, QIcon::State s, bool stored) {
        QTest::newRow(tag) << id << int(m) << int(s) << stored;
    };
    row("default_default normal off", Files::DEFAULT_DEFAULT, QIcon::Normal, QIcon::Off, true);
    row("default_default active", Files::DEFAULT_DEFAULT, QIcon::Active, QIcon::Off, false);
    row("read_only on", Spaces::READ_ONLY, QIcon::Normal, QIcon::On, true);
    row("read_only off", Spaces::READ_ONLY, QIcon::Normal, QIcon::Off, false);
    row("tray 210 on", Tray::SYNC_ONLINE, QIcon::Normal, QIcon::On, true);
    row("tray 211 off", Tray::SYNC_ONLINE_DATA_TO_BE_SENT, QIcon::Normal, QIcon::Off, false);
    row("tray 208 off", Tray::ERROR, QIcon::Normal, QIcon::Off, true);
    row("tray 212 on", Tray::SYNC_OFFLINE, QIcon::Normal, QIcon::On, false);
    row("statusbar 187 selected off", Statusbar::DETAILS, QIcon::Selected, QIcon::Off, true);
    row("statusbar 187 disabled on", Statusbar::DETAILS, QIcon::Disabled, QIcon::On, true);
    row("statusbar 187 normal off", Statusbar::DETAILS, QIcon::Normal, QIcon::Off, false);
    row("statusbar 190 selected on", Statusbar::MESSAGES, QIcon::Selected, QIcon::On, true);
    row("statusbar 190 disabled off", Statusbar::MESSAGES, QIcon::Disabled, QIcon::Off, true);
    row("statusbar 188 only normal off", Statusbar::DOWNLOADS, QIcon::Active, QIcon::Off, false);
    row("spacewizard 184 disabled", Spacewizard::CREATE_EXISTING, QIcon::Disabled, QIcon::Off, true);
}

void TstIconProvider::modesAndStates()
{
    QFETCH(unsigned int, id);
    QFETCH(int, mode);
    QFETCH(int, state);
    QFETCH(bool, stored);
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    const auto look = [&] {
        return icons->getPixmap(Statusbar::_QRCIDStatusbar_(id), QIcon::Mode(mode), QIcon::State(state));
    };
    if (stored)
        QVERIFY(!look().isNull());
    else
        QVERIFY(throwsAssert(look, "m_Pixmaps.contains(pair)"));
    // The icon serves every mode and state.
    QVERIFY(!icons->getIcon(Statusbar::_QRCIDStatusbar_(id)).isNull());
}

void TstIconProvider::gapsAndBeyondFail()
{
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    for (unsigned int gap :
        {7u, 10u, 20u, 122u, 130u, 151u, 154u, 163u, 175u, 183u, 186u, 194u, 207u, 214u, 223u, 225u, 1000u}) {
        QVERIFY(throwsAssert(
            [&] { icons->getIcon(Users::_QRCIDUsers_(gap)); }, "m_Icons.contains((quint32) key)"));
        QVERIFY(
            throwsAssert([&] { icons->getPixmap(Users::_QRCIDUsers_(gap)); }, "m_Pixmaps.contains(pair)"));
    }
    // The failure names the provider's source.
    try {
        icons->getIcon(Users::_QRCIDUsers_(223));
        QFAIL("no assertion");
    } catch (CException *e) {
        QVERIFY(QString::fromUtf8(e->what()).contains(QLatin1String("src/QV2DataModules/TQRCID")));
        delete e;
    }
}

void TstIconProvider::scriptIsNoImage()
{
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    QVERIFY(icons->getPixmap(Scripts::POST_INSTALL).isNull());
    QVERIFY(icons->getIcon(Scripts::POST_INSTALL).isNull());
    QFile script(QStringLiteral(":/scripts/scripts/postInstall.sh"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QVERIFY(script.readAll().startsWith("#!/bin/sh"));
}

void TstIconProvider::overloadDoesNotCheckTheGroup()
{
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    QCOMPARE(imageOf(icons->getIcon(Files::_QRCIDFiles_(215))), imageOf(icons->getIcon(Users::DEFAULT)));
    QCOMPARE(
        imageOf(icons->getIcon(CIconProvider::eGroupUsers, 215)), imageOf(icons->getIcon(Users::DEFAULT)));
}

void TstIconProvider::fileIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");
    QTest::addColumn<unsigned int>("id");
    const auto row = [](const char *name, int state, unsigned int id) {
        QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QString::fromUtf8(name)).arg(state)))
            << QString::fromUtf8(name) << state << id;
    };
    row("Report.PDF", 0, 40);
    row("report.pdf", 0, 40);
    row("report.pdf", 1, 66);
    row("archive.tar.gz", 0, 26);
    row("Makefile", 0, 26);
    row("rules.make", 0, 44);
    row("notes.d/readme", 0, 26);
    row("notes.", 1, 52);
    row("", 2, 76);
    row("", 3, 101);
    row(".txt", 0, 44);
    row(".profile", 0, 26);
    row("main.c#", 0, 44);
    row("MAIN.C#", 0, 44);
    row("paper.dvi", 0, 45);
    row("clip.div", 0, 45);
    row("page.ps", 0, 44);
    row("logo.eps", 0, 29);
    row("song.aif", 0, 26);
    row("notes.default", 0, 26);
    row("anything.pdf", 4, 47);
    row("unknown.xyz", 4, 47);
    row("table.ods", 2, 84);
    row("deck.pptx", 3, 116);
    row("movie.mov", 1, 71);
    row("letter.docm", 2, 96);
    // A state outside the five: the type default of the normal family.
    row("report.pdf", 9, 26);
}

void TstIconProvider::fileIcons()
{
    QFETCH(QString, name);
    QFETCH(int, state);
    QFETCH(unsigned int, id);
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    const QIcon got = icons->getFileIconByName(name, CQuorvexIcons::_FileState_(state));
    QVERIFY(!got.isNull());
    QCOMPARE(imageOf(got), imageOf(icons->getIcon(Files::_QRCIDFiles_(id))));
}

void TstIconProvider::filePixmap()
{
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    const QPixmap got = icons->getFilePixmapByName(QStringLiteral("photo.JPG"), CQuorvexIcons::eFileGrey);
    QCOMPARE(got.toImage(), icons->getPixmap(Files::GREY_IMG, QIcon::Normal, QIcon::Off).toImage());
}

void TstIconProvider::fileTableSize()
{
    QCOMPARE(CQuorvexIcons::instance()->fileTableSize(), 525);
    QCOMPARE(qHash(QList<Files::_QRCIDFiles_> {Files::DEFAULT_PDF, Files::GREY_PDF}), uint(40 + 66));
}

QTEST_MAIN(TstIconProvider)
#include "tst_iconprovider.moc"
