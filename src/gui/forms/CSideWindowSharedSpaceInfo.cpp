#include "CSideWindowSharedSpaceInfo.h"

#include "CPlainText.h"
#include "QV2DataModules/CGuiHelper.h"
#include "spaceTypes/CRightMap.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString k_a()
{
    return QCoreApplication::translate("CSideWindowSharedSpaceInfo", "k.a.");
}

// The depot's words for the status line, in the catalogue under this page's context.
const char *const cLoginRefused = QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Login refused");
const char *const cLoginRefusedBy
    = QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "%1 refused the login (user name or password).");
const char *const cLostNextTry
    = QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Connection lost, next try at %1");
const char *const cTransfersWait = QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Transfers wait");
const char *const cTransfersWaitNextTry
    = QT_TRANSLATE_NOOP("CSideWindowSharedSpaceInfo", "Transfers wait, next try at %1");

QString tr_(const char *text)
{
    return QCoreApplication::translate("CSideWindowSharedSpaceInfo", text);
}

// A text counting something: the catalogue gives it in the plural form of the count.
QString trCount(const char *text, quint32 count)
{
    return QCoreApplication::translate("CSideWindowSharedSpaceInfo", text, nullptr, int(count));
}

QString mb(quint64 bytes)
{
    return tr_("<B> %1 MB </B>").arg(bytes / 1048576);
}

QLabel *valueLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

CSideWindowSharedSpaceInfo::CSideWindowSharedSpaceInfo(QWidget *parent)
    : QWidget(parent)
    , m_Owner(k_a())
    , m_LocalPath(k_a())
    , m_DisplayUrl(k_a())
    , m_OrigSpaceName(k_a())
    , m_SpaceName(k_a())
{
    m_Ui.setupUi(this);
    createLayout();
    resetForm();
    connect(m_Ui.pshBtnEditDepot, &QPushButton::clicked, this, [this] {
        if (m_SpaceID != 0)
            emit doEditDepot(m_SpaceID);
    });
}

CSideWindowSharedSpaceInfo::~CSideWindowSharedSpaceInfo()
{
    delete m_ProgressSpace;
    delete m_ProgressTraffic;
    delete m_ProgressSpaceQVPS;
}

void CSideWindowSharedSpaceInfo::createLayout()
{
    auto bar = [](QWidget *parent, const char *name) {
        auto *b = new QProgressBar(parent);
        b->setObjectName(QLatin1String(name));
        b->setMaximumHeight(15);
        if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows"))) {
            style->setParent(b);
            b->setStyle(style);
        }
        b->setValue(0);
        return b;
    };
    auto header = [](QWidget *parent, QVBoxLayout *layout) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // Wraps rather than being cut where the side window is narrower than the sentence.
        auto *note = new QLabel(tr_("Updates every 15 minutes"), parent);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(note);
        layout->addLayout(row);
    };
    auto figures
        = [](QWidget *parent, QVBoxLayout *layout, const char *a, QLabel *&va, const char *b, QLabel *&vb) {
              auto *row = new QHBoxLayout;
              row->setContentsMargins(0, 0, 0, 0);
              row->setSpacing(4);
              row->addWidget(new QLabel(tr_(a), parent));
              va = valueLabel(parent);
              row->addWidget(va);
              row->addItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
              row->addWidget(new QLabel(tr_(b), parent));
              vb = valueLabel(parent);
              row->addWidget(vb);
              layout->addLayout(row);
          };
    // A depot frame: the update note, the storage bar and its figures.
    auto storage
        = [&](QFrame *frame, const char *barName, QProgressBar *&storageBar, QLabel *&size, QLabel *&used) {
              auto *layout = new QVBoxLayout(frame);
              layout->setContentsMargins(6, 6, 6, 6);
              layout->setSpacing(4);
              header(frame, layout);
              storageBar = bar(frame, barName);
              layout->addWidget(storageBar);
              figures(frame, layout, "Size:", size, "Used:", used);
              return layout;
          };
    QVBoxLayout *own
        = storage(m_Ui.frameProgress, "ProgressSpaceLimit", m_ProgressSpace, m_SizeValue, m_UsedValue);
    m_ProgressTraffic = bar(m_Ui.frameProgress, "ProgressTrafficLimit");
    own->addWidget(m_ProgressTraffic);
    figures(m_Ui.frameProgress, own, "Traffic Limit:", m_TrafficLimitValue, "Traffic:", m_TrafficValue);
    QVBoxLayout *qvps = storage(m_Ui.frameBottomQVPS, "ProgressSpaceLimitQVPS", m_ProgressSpaceQVPS,
        m_SizeValueQVPS, m_UsedValueQVPS);
    qvps->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void CSideWindowSharedSpaceInfo::showElided(QLineEdit *field, const QString &text)
{
    CGuiHelper::showElided(field, text, Qt::ElideMiddle);
    // Names and paths come from members and depots: the tool tip shows them as plain text.
    field->setToolTip(plainToolTip(text));
}

void CSideWindowSharedSpaceInfo::setSpaceNameLabel(QString name)
{
    m_SpaceName = name;
    m_Ui.lblSpaceInfo->setText(clipPlain(m_Ui.lblSpaceInfo, name, Qt::ElideMiddle));
}

void CSideWindowSharedSpaceInfo::setSpaceOwner(QString owner)
{
    m_Owner = owner;
    showElided(m_Ui.lblOwnerInfo, owner);
}

void CSideWindowSharedSpaceInfo::setLocalPath(QString path)
{
    m_LocalPath = path;
    showElided(m_Ui.lblPathInfo, path);
}

void CSideWindowSharedSpaceInfo::setOrigSpaceName(QString name)
{
    m_OrigSpaceName = name;
    showElided(m_Ui.lblOrgSpaceNameInfo, name);
}

void CSideWindowSharedSpaceInfo::setFilesSize(quint64 bytes)
{
    m_Ui.lblSizeInfo->setText(
        CGuiHelper::bytesToTextRepresentation(qint64(bytes), 0, 'f', 1, QLatin1Char(' ')));
}

void CSideWindowSharedSpaceInfo::setFileCount(quint64 count)
{
    m_Ui.lblFilesInfo->setText(QString::number(count));
}

void CSideWindowSharedSpaceInfo::setSpaceServerID(QString id)
{
    m_Ui.lblIdInfo->setText(id);
}

QString CSideWindowSharedSpaceInfo::displayUrl(const QString &url, int &selector, QString &user, bool &hideId)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([^:]*)://([^:]*):(.*)@([^/@:]+)(:?([0-9]+|))/(.+)$"));
    const QRegularExpressionMatch match = pattern.match(url);
    QString scheme;
    QString server;
    user.clear();
    hideId = false;
    if (match.hasMatch()) {
        scheme = match.captured(1);
        user = match.captured(2);
        server = match.captured(4);
        if (!match.captured(6).isEmpty())
            server += QLatin1Char(':') + match.captured(6);
        server += QLatin1Char('/') + match.captured(7);
    }
    if (scheme == QLatin1String("dav") || scheme == QLatin1String("davs")) {
        selector = 2;
        hideId = true;
        user.clear();
        return (scheme == QLatin1String("dav") ? QStringLiteral("http://%1") : QStringLiteral("https://%1"))
            .arg(server);
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("qv2") || scheme == QLatin1String("qvp")) {
        selector = scheme == QLatin1String("qvp") ? 3 : 1;
        return QStringLiteral("http://%1").arg(server);
    }
    // Anything else is shown as given, but never with its credentials.
    selector = 1;
    user.clear();
    const QUrl parsed(url);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed.toString(QUrl::RemoveUserInfo);
    QString shown = url;
    const int at = shown.lastIndexOf(QLatin1Char('@'));
    const int schemeEnd = shown.indexOf(QStringLiteral("://"));
    if (at > 0)
        shown
            = (schemeEnd >= 0 && schemeEnd < at ? shown.left(schemeEnd + 3) : QString()) + shown.mid(at + 1);
    return shown;
}

void CSideWindowSharedSpaceInfo::setSpaceURL(QString url)
{
    int selector = 1;
    QString user;
    bool hideId = false;
    const QString shown = displayUrl(url, selector, user, hideId);
    setSpaceAddress(shown, selector, user, hideId);
}

void CSideWindowSharedSpaceInfo::setSpaceAddress(
    const QString &shownUrl, int selector, const QString &serverID, bool hideId)
{
    m_Ui.lblId->setVisible(!hideId);
    m_Ui.lblIdInfo->setVisible(!hideId);
    if (!hideId && !serverID.isEmpty())
        m_Ui.lblIdInfo->setText(serverID);
    m_DisplayUrl = shownUrl;
    showElided(m_Ui.lblServerUrlInfo, m_DisplayUrl);
    setDepotStatusFields(quint32(selector));
}

void CSideWindowSharedSpaceInfo::setDepotStatusFields(quint32 selector)
{
    m_DepotSelector = int(selector);
    m_Ui.frameBottomWebDav->setVisible(selector == 2);
    m_Ui.frameBottomQVPS->setVisible(selector == 3);
    m_Ui.frameProgress->setVisible(selector != 2 && selector != 3);
}

void CSideWindowSharedSpaceInfo::setSpaceType(quint32 versionCount, quint32 rights, bool onlyMetaData)
{
    QString text = versionCount == 0 || versionCount == 0xFFFFFFFFu
        ? tr_("Unlimited versioning")
        : trCount("%n versions on server", versionCount);
    if (!(rights & CRightMap::RIGHT_MODIFY_FILE))
        text += tr_(", Read only");
    if (onlyMetaData)
        text += tr_(", Only MetaData");
    // A label that wraps: the versions and the rights are read whole, in either language.
    m_Ui.lblTypInfo->setText(text);
}

void CSideWindowSharedSpaceInfo::setSpaceStatus(
    quint32 syncStatus, int stateFlags, int errorCode, quint32 depotType, const SDepotState &depot)
{
    const bool depotConnected = depot.connected;
    const QString nextTry
        = depot.waits && depot.nextTry.isValid() ? CGuiHelper::nextTimeText(depot.nextTry) : QString();
    // A refused login (the depot's own word, or the one the space keeps) is mended in the depot's
    // settings, which the button opens.
    const bool loginRefused = stateFlags == 0 && (depot.loginRefused || errorCode == 1);
    m_Ui.pshBtnEditDepot->setVisible(loginRefused);
    // The depot's name and the cause across the page's width, under the state.
    m_Ui.lblStatusDetail->setVisible(loginRefused && !depot.server.isEmpty());
    m_Ui.lblStatusDetail->setText(loginRefused ? tr_(cLoginRefusedBy).arg(depot.server) : QString());
    if (loginRefused) {
        m_Ui.lblStatusInfo->setStyleSheet(QStringLiteral("color: red;font-weight: bold;"));
        m_Ui.lblStatusInfo->setText(
            tr_("Fehler: %1").arg(depot.server.isEmpty() ? tr_("Logindaten falsch") : tr_(cLoginRefused)));
        return;
    }
    struct SBit
    {
        int bit;
        const char *text;
    };
    static const SBit bits[]
        = {{0x001, "Disabled for maintenance"}, {0x002, "Disabled by owner"}, {0x004, "Auf Server geloescht"},
            {0x008, "Physical Disk Limit reached"}, {0x010, "Speicherlimit erreicht"},
            {0x020, "Transferlimit erreicht"}, {0x040, "Deaktiviert"}, {0x080, "Space is Read-Only"},
            {0x100, "Disabled by Provider"}, {0x200, nullptr}, {0x400, "Auf Server geloescht"}};
    QString state;
    for (const SBit &b : bits) {
        if (!(stateFlags & b.bit))
            continue;
        state = b.text ? tr_(b.text)
                       : (depotType == 5 ? tr_("Disabled to Restore QVPS") : tr_("Disabled to Restore"));
        break;
    }
    if (!depotConnected && stateFlags == 0 && errorCode == 0) {
        state = !depot.cause.isEmpty() ? depot.cause
            : nextTry.isEmpty()        ? tr_("Verbindung verloren")
                                       : tr_(cLostNextTry).arg(nextTry);
        // The cause's sentence under the state, across the page's width.
        m_Ui.lblStatusDetail->setVisible(!depot.causeDetail.isEmpty());
        m_Ui.lblStatusDetail->setText(depot.causeDetail);
    }
    if (stateFlags != 0 || errorCode != 0 || !depotConnected) {
        switch (errorCode) {
        case 1:
            state = tr_("Logindaten falsch");
            break;
        case 5:
            state = tr_("Parser veraltet");
            break;
        case 6:
            state = tr_("Filesys");
            break;
        case 7:
            state = tr_("Fehler beim Initialisieren");
            break;
        default:
            break;
        }
        m_Ui.lblStatusInfo->setStyleSheet(QStringLiteral("color: red;font-weight: bold;"));
        m_Ui.lblStatusInfo->setText(tr_("Fehler: %1").arg(state));
        return;
    }
    if (depot.waits && syncStatus == 0) {
        // Not "OK" while something of the space waits: when it goes next.
        m_Ui.lblStatusInfo->setStyleSheet(QStringLiteral("color: #a05a00;font-weight: bold;"));
        m_Ui.lblStatusInfo->setText(
            nextTry.isEmpty() ? tr_(cTransfersWait) : tr_(cTransfersWaitNextTry).arg(nextTry));
        return;
    }
    m_Ui.lblStatusInfo->setStyleSheet(QStringLiteral("color: grey;font-weight: bold;"));
    m_Ui.lblStatusInfo->setText(syncStatus != 0 ? tr_("Beitritt") : tr_("Ok"));
}

void CSideWindowSharedSpaceInfo::colourBar(QProgressBar *bar, quint64 amount, quint64 limit)
{
    if (limit == 0)
        return;
    const double ratio = double(amount) / double(limit);
    const char *stop0 = "#C1FBC2";
    const char *stop1 = "#13BF2C";
    if (ratio > 0.9) {
        stop0 = "#fbbfc1";
        stop1 = "#be1216";
    } else if (ratio > 0.75) {
        stop0 = "#fbfabf";
        stop1 = "#bebc12";
    }
    bar->setStyleSheet(
        QStringLiteral("#%1::chunk { background-color: qlineargradient(x1: 0, y1: 0.4, x2: 0, y2: 0.6, "
                       "stop: 0 %2 stop: 1 %3); }")
            .arg(bar->objectName(), QLatin1String(stop0), QLatin1String(stop1)));
}

void CSideWindowSharedSpaceInfo::setDepotStatus(quint32 spaceID, quint64 trafficLimit, quint64 trafficAct,
    quint64 volumeLimit, quint64 volumeAct, quint32 depotType)
{
    m_SpaceID = spaceID;
    const bool qvps = depotType == 5;
    QProgressBar *storage = qvps ? m_ProgressSpaceQVPS : m_ProgressSpace;
    QLabel *sizeLabel = qvps ? m_SizeValueQVPS : m_SizeValue;
    QLabel *usedLabel = qvps ? m_UsedValueQVPS : m_UsedValue;
    const quint64 used = qMin(volumeAct, volumeLimit);
    auto capped = [](quint64 bytes) { return int(qMin<quint64>(bytes / 1048576, quint64(INT_MAX))); };
    sizeLabel->setText(mb(volumeLimit));
    storage->setMaximum(capped(volumeLimit) == 0 ? 1 : capped(volumeLimit));
    usedLabel->setText(mb(used));
    storage->setValue(capped(used));
    colourBar(storage, used, volumeLimit);
    if (qvps)
        return;
    const quint64 traffic = qMin(trafficAct, trafficLimit);
    m_TrafficLimitValue->setText(mb(trafficLimit));
    m_ProgressTraffic->setMaximum(capped(trafficLimit) == 0 ? 1 : capped(trafficLimit));
    m_TrafficValue->setText(mb(traffic));
    m_ProgressTraffic->setValue(capped(traffic));
    colourBar(m_ProgressTraffic, traffic, trafficLimit);
}

void CSideWindowSharedSpaceInfo::resetForm()
{
    for (QLineEdit *field : {m_Ui.lblServerUrlInfo, m_Ui.lblSizeInfo, m_Ui.lblFilesInfo, m_Ui.lblPathInfo,
             m_Ui.lblOwnerInfo, m_Ui.lblIdInfo, m_Ui.lblOrgSpaceNameInfo})
        field->setText(k_a());
    m_Ui.lblTypInfo->setText(k_a());
    m_Ui.lblStatusInfo->setText(k_a());
    m_Ui.pshBtnEditDepot->hide();
    m_Ui.lblStatusDetail->hide();
    setDepotStatusFields(1);
}

void CSideWindowSharedSpaceInfo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showElided(m_Ui.lblOwnerInfo, m_Owner);
    showElided(m_Ui.lblPathInfo, m_LocalPath);
    showElided(m_Ui.lblServerUrlInfo, m_DisplayUrl);
    showElided(m_Ui.lblOrgSpaceNameInfo, m_OrigSpaceName);
    m_Ui.lblSpaceInfo->setText(clipPlain(m_Ui.lblSpaceInfo, m_SpaceName, Qt::ElideMiddle));
}
