// Draws the program's own simple pictures for every image the resource file names, beside it.
// Build and run (from the source root):
//   g++ -std=c++17 -fPIC scripts/draw-icons.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw-icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw-icons src/QV2DataModules
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// Any family other than the three named here falls through to blue, so "default" and unknown names
// look the same.
QColor familyColour(const QString &family)
{
    if (family == "grey")
        return QColor(150, 150, 150);
    if (family == "red")
        return QColor(210, 50, 50);
    if (family == "yellow")
        return QColor(230, 180, 30);
    return QColor(60, 110, 200);
}

// Looks the type up in a fixed table; a type not listed there becomes its first four letters in
// capitals, so "archive" would read ARCH. "default" is listed with an empty text so that it does
// not turn into DEFA.
QString typeLabel(const QString &type)
{
    static const QMap<QString, QString> labels {{"access", "MDB"}, {"audio", "♪"}, {"default", ""},
        {"excel", "XLS"}, {"img", "IMG"}, {"powerpoint", "PPT"}, {"text", "TXT"}, {"vid", "▶"}, {"word", "DOC"}};
    return labels.value(type, type.toUpper().left(4));
}

// Draws in layers: the white sheet without its top right corner, the folded flap over the cut,
// then a coloured band across the lower 38 percent that carries the type text.
void page(QPainter &p, const QRectF &r, const QColor &colour)
{
    QPainterPath path;
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setBrush(colour.lighter(130));
    p.drawPolygon(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
        QPointF(r.right(), r.top() + fold)}));
    // The insets keep the band off the outline: for the 20 by 28 page at (6, 2) it spans x 7 to
    // 25.5 and y 19.36 to 29.5.
    p.fillRect(QRectF(r.left() + 1, r.bottom() - r.height() * 0.38, r.width() - 1.5, r.height() * 0.38 - 0.5),
        colour);
}

// Centres the text in the rectangle. The size is in pixels and loses its fraction, so 8.25 gives
// 8. The font and pen stay set on the painter afterwards, as with the other helpers here, so a
// caller sets its own pen before drawing more.
void label(QPainter &p, const QRectF &r, const QString &text, const QColor &colour, qreal size)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(size));
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// The head fills one half of the rectangle and the shaft, 30 percent as wide, the other. Without a
// pen the two shapes join with no line between them.
void arrow(QPainter &p, const QRectF &r, bool down, const QColor &colour)
{
    const qreal cx = r.center().x();
    QPolygonF head = down ? QPolygonF({QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()),
                                QPointF(cx, r.bottom())})
                          : QPolygonF({QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()),
                                QPointF(cx, r.top())});
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
    const qreal w = r.width() * 0.3;
    p.drawRect(down ? QRectF(cx - w / 2, r.top(), w, r.height() / 2) : QRectF(cx - w / 2, r.center().y(), w, r.height() / 2));
}

// The line width follows the size, about 2.3 pixels for a 14 pixel cross, and the round caps reach
// slightly beyond the rectangle.
void cross(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.setPen(QPen(colour, r.width() / 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void person(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    const qreal head = r.width() * 0.36;
    // Shoulders are the upper half of an ellipse: Qt counts angles in sixteenths of a degree, from
    // three o'clock counterclockwise, so 180 * 16 is the top half, closed by a straight line.
    p.drawEllipse(QRectF(r.center().x() - head / 2, r.top() + 1, head, head));
    p.drawChord(QRectF(r.left() + r.width() * 0.12, r.top() + head + 2, r.width() * 0.76, r.height() * 0.9), 0,
        180 * 16);
}

void badge(QPainter &p, const QRectF &r, const QColor &colour, const QString &text)
{
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawEllipse(r);
    label(p, r, text, Qt::white, r.height() * 0.75);
}

// The first match wins, so a name with both "disabled" and "active" is grey. A name with none of
// these words keeps the base colour.
QColor modeColour(const QString &name, const QColor &base)
{
    if (name.contains("disabled"))
        return QColor(185, 185, 185);
    if (name.contains("active"))
        return base.lighter(125);
    if (name.contains("selected"))
        return base.darker(130);
    return base;
}

// A short word for a plain button picture: the initials of the name's parts.
QString initials(const QString &name)
{
    QString s;
    // Skipping empty parts keeps at(0) valid when underscores are doubled. State words are left
    // out so that a button shows the same letters in each state: "folder_add_active" and
    // "folder_add" both give FA.
    for (const QString &part : name.split(QRegularExpression("[_/]"), Qt::SkipEmptyParts))
        if (part != "on" && part != "off" && part != "normal" && part != "active" && part != "disabled"
            && part != "selected" && part != "quorvex")
            s += part.at(0).toUpper();
    return s.left(3);
}

// Picks the motif by resource prefix and its details by the file's base name; a prefix without a
// branch of its own ends at the tile at the bottom. The branches with fixed coordinates count on
// the 32 by 32 canvas, while the tile scales with r and so also suits the 64 by 64 size.
QPixmap draw(const QString &prefix, const QString &rel)
{
    const QString name = QFileInfo(rel).completeBaseName();
    const bool background = prefix == "backgrounds";
    const QSize size = background ? QSize(240, 120) : (prefix == "spacewizard" ? QSize(64, 64) : QSize(32, 32));
    QPixmap pm(size);
    // A new pixmap has undefined content, so it is filled first, and before the painter opens,
    // since Qt refuses to fill a pixmap that is being painted on.
    pm.fill(background ? QColor(235, 240, 248) : QColor(Qt::transparent));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, size.width() - 4, size.height() - 4);
    if (background) {
        QLinearGradient g(0, 0, 0, size.height());
        g.setColorAt(0, QColor(250, 252, 255));
        g.setColorAt(1, name == "error" ? QColor(240, 200, 200) : QColor(200, 215, 240));
        p.fillRect(pm.rect(), g);
        // The pages' own texts stand on these: no word of the picture may show behind them.
        if (name == "invitation" || name == "recover" || name == "space_limit")
            return pm;
        // replace() changes its string in place, hence the copy of the const name.
        label(p, QRectF(pm.rect()), name == "quorvex_start" ? QStringLiteral("Quorvex") : QString(name).replace('_', ' '),
            QColor(40, 70, 130), name == "quorvex_start" ? 30 : 16);
        return pm;
    }
    if (prefix == "files") {
        const QRectF pg(6, 2, 20, 28);
        // The special names are tested before the general case, which would otherwise read
        // "delete" or "download" as a colour family.
        if (name.startsWith("copy")) {
            page(p, pg.translated(-3, -1), familyColour("default"));
            page(p, pg.translated(3, 1), familyColour("default"));
            if (name.endsWith("warning"))
                badge(p, QRectF(16, 16, 14, 14), QColor(230, 150, 0), "!");
        } else if (name == "delete_default") {
            page(p, pg, QColor(120, 120, 120));
            cross(p, QRectF(9, 9, 14, 14), QColor(200, 40, 40));
        } else if (name == "download_default" || name == "upload_default") {
            arrow(p, QRectF(6, 3, 20, 26), name.startsWith("down"), name.startsWith("down") ? QColor(40, 150, 60) : QColor(40, 90, 200));
        } else {
            // The text before the first underscore is the family, all after it the type:
            // "red_word" gives a red page marked DOC. Without an underscore the type is empty and
            // the band stays blank.
            const QString family = name.section('_', 0, 0);
            const QString type = name.section('_', 1);
            const QColor c = familyColour(family);
            page(p, pg, c);
            label(p, QRectF(6, 18, 20, 11), typeLabel(type), Qt::white, 7);
        }
        return pm;
    }
    if (prefix == "users") {
        QColor c(110, 130, 160);
        if (name.startsWith("self"))
            c = QColor(60, 160, 80);
        // An invitation turns the figure orange, except for "self" names, which stay green:
        // "email_invited" is orange and "self_invited" green, both with the @ badge.
        if (name.contains("invited"))
            c = name.startsWith("self") ? QColor(60, 160, 80) : QColor(230, 150, 30);
        person(p, r, c);
        if (name == "deleted")
            cross(p, QRectF(16, 16, 12, 12), QColor(200, 40, 40));
        else if (name == "left")
            arrow(p, QRectF(17, 15, 12, 14), true, QColor(200, 80, 40));
        else if (name == "join")
            badge(p, QRectF(17, 17, 13, 13), QColor(40, 150, 60), "+");
        else if (name == "email_invited" || name == "self_invited")
            badge(p, QRectF(17, 17, 13, 13), QColor(40, 90, 200), "@");
        return pm;
    }
    if (prefix == "devices") {
        const QColor c = name == "self" ? QColor(60, 160, 80) : QColor(90, 100, 120);
        p.setPen(QPen(c.darker(140), 1.5));
        p.setBrush(c.lighter(170));
        p.drawRoundedRect(QRectF(3, 4, 26, 18), 2, 2);
        p.fillRect(QRectF(13, 22, 6, 4), c);
        p.fillRect(QRectF(9, 26, 14, 2), c);
        return pm;
    }
    if (prefix == "folders" || prefix == "spaces") {
        QColor c = prefix == "spaces" ? QColor(60, 110, 200) : QColor(220, 180, 70);
        if (name == "win")
            c = QColor(70, 140, 210);
        // Trash names draw a bin and return before the folder shape is reached.
        if (name.startsWith("trash")) {
            p.setPen(QPen(QColor(90, 90, 90), 1.5));
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(8, 8, 16, 20));
            p.drawLine(QPointF(5, 7), QPointF(27, 7));
            if (name.endsWith("undelete"))
                arrow(p, QRectF(10, 10, 12, 14), false, QColor(40, 150, 60));
            return pm;
        }
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(3, 6, 11, 6), 1.5, 1.5);
        // The body is drawn after the tab and covers its lower half, so the two read as one
        // folder.
        p.drawRoundedRect(QRectF(3, 9, 26, 19), 2, 2);
        if (name == "add")
            badge(p, QRectF(17, 16, 13, 13), QColor(40, 150, 60), "+");
        else if (name == "delete" || name == "deleted" || name == "disable")
            cross(p, QRectF(18, 17, 11, 11), QColor(200, 40, 40));
        else if (name == "error")
            badge(p, QRectF(17, 16, 13, 13), QColor(210, 50, 50), "!");
        else if (name == "read_only")
            badge(p, QRectF(17, 16, 13, 13), QColor(120, 120, 120), "R");
        else if (name == "sync_off")
            badge(p, QRectF(17, 16, 13, 13), QColor(150, 150, 150), "×");
        else if (name == "meta")
            badge(p, QRectF(17, 16, 13, 13), QColor(40, 90, 200), "i");
        return pm;
    }
    if (prefix == "tray") {
        // An "error" name is red, "sync_online" green, everything else grey; the suffix below adds
        // its badge independently of that colour.
        QColor c = name.startsWith("error") ? QColor(210, 50, 50)
                   : name.startsWith("sync_online") ? QColor(40, 150, 60) : QColor(150, 150, 150);
        badge(p, r, c, "Q");
        if (name.endsWith("to_be_sent"))
            badge(p, QRectF(19, 19, 11, 11), QColor(40, 90, 200), "↑");
        return pm;
    }
    // Buttons and small images: a rounded tile with the name's initials, coloured by mode.
    QColor base(70, 110, 170);
    // These match anywhere in the name, and red is tested first, so "add_error" is red.
    if (name.contains("error") || name.contains("cross") || name.contains("delete"))
        base = QColor(200, 60, 60);
    else if (name.contains("ok") || name.contains("add") || name.contains("plus"))
        base = QColor(50, 150, 70);
    const QColor c = modeColour(name, base);
    // This name keeps its fully transparent canvas.
    if (name == "empty_11")
        return pm;
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r), r.width() / 5, r.width() / 5);
    // Three initials need smaller text to fit: on the 28 pixel tile they get 10 pixels, one or two
    // get 14.
    label(p, QRectF(r), initials(name), Qt::white, r.height() * (initials(name).size() > 2 ? 0.36 : 0.5));
    // Only a name that ends in "_on" gets the yellow corner mark; "_on_active" does not.
    if (name.endsWith("_on"))
        p.fillRect(QRectF(r.right() - 7, r.top() + 1, 6, 6), QColor(255, 220, 60));
    return pm;
}

} // namespace

// Reads the resource file line by line and writes each picture under the root, replacing a file
// already there. Returns 1 if the resource file cannot be opened and 2 at the first picture that
// cannot be saved; those drawn earlier stay on disk.
int main(int argc, char **argv)
{
    // Qt needs the application object before any QPixmap or font is used.
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QFile qrc(root + "/QV2DataModules.qrc");
    if (!qrc.open(QIODevice::ReadOnly))
        return 1;
    QString prefix;
    int drawn = 0;
    // The backslash keeps the bracket and quote from ending the raw string early; the expression
    // still matches a plain quote.
    const QRegularExpression prefixLine(R"(prefix="/([a-z]+)\")"), fileLine(R"(<file>(.+)</file>)");
    QTextStream in(&qrc);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const auto pm = prefixLine.match(line);
        // The prefix holds for all following file lines until another one matches.
        if (pm.hasMatch())
            prefix = pm.captured(1);
        const auto fm = fileLine.match(line);
        if (!fm.hasMatch() || !fm.captured(1).endsWith(".png"))
            continue;
        const QString path = root + '/' + fm.captured(1);
        // The result is not checked here: a folder that could not be made shows up as a failed
        // save.
        QDir().mkpath(QFileInfo(path).path());
        if (!draw(prefix, fm.captured(1)).save(path, "PNG"))
            return 2;
        ++drawn;
    }
    QTextStream(stdout) << drawn << " pictures\n";
    return 0;
}
