/*
 * Lets the user choose no proxy, the system's or a manual one, and normally puts the choice in
 * force only after a ping through it has succeeded. Opening loads the stored choice into the form.
 * OK reads the form into m_TestedKind and m_TestedProxy and starts a probe, held in m_Http while
 * the check runs. The probe's signals lead either to storeChoice, which applies, saves and closes,
 * or to the error page with the dialog still open. Choices that need no ping or have no ping
 * address go straight to storeChoice.
 */
#include "gui/dialogs/CDialogEditProxySettings.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "gui/dialogs/CModalPrompt.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "gui/dialogs/INetworkAccess.h"
#include "gui/forms/CIntValidator.h"
#include "gui/forms/CURLValidator.h"
#include "misc/CServerAddress.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QPushButton>

CDialogEditProxySettings::CDialogEditProxySettings(INetworkAccess &network, QWidget *parent)
    : CDialogBase(parent, CDialogPlacement::cDialogFlags)
    , m_OptionGroup(this)
    , m_ErrorFrame(nullptr, nullptr)
    , m_Network(network)
    , m_Progress(60000)
{
    m_Ui.setupUi(this);
    m_Ui.stackedWidget->setCurrentIndex(PageProgress);
    m_Ui.SubNavi->setAttribute(Qt::WA_StyledBackground);
    m_ErrorFrame.setFrameAndLabel(m_Ui.frameErrorsProxy, m_Ui.lblErrorsText);
    // The message may repeat a server's words.
    m_Ui.lblErrorsText->setTextFormat(Qt::PlainText);
    m_Ui.stackedWidget->hide();
    m_Ui.frameAutomaticProxyURI->hide();

    m_Ui.rdBtnAutomaticProxy->setChecked(true);
    m_Ui.rdBtnNoProxy->setChecked(false);
    m_Ui.rdBtnManualProxy->setChecked(false);
    m_Ui.rdBtnAutomaticProxyURI->setChecked(false);
    // The ids are the Options values, so checkedId can be compared with them directly in the
    // validation and when the form is read.
    m_OptionGroup.addButton(m_Ui.rdBtnNoProxy, NoProxy);
    m_OptionGroup.addButton(m_Ui.rdBtnAutomaticProxy, AutomaticProxy);
    m_OptionGroup.addButton(m_Ui.rdBtnManualProxy, ManualProxy);
    m_OptionGroup.addButton(m_Ui.rdBtnAutomaticProxyURI, AutomaticProxyURI);
    m_OptionGroup.setExclusive(true);

    m_Ui.lnEditPortHttp->setValidator(new CIntValidator(1, 65535, this));
    m_Ui.lnEditHttpProxy->setValidator(new CURLValidator(this));
    setManualProxyInputEnabled(false);
    setAutomaticProxyURIInputEnabled(false);
    m_Ui.lnEdit0PixelHack->setFixedWidth(0);

    // The results are chained with &&, so after one failed connection the later ones are not even
    // tried and the assertion below reports the failure.
    bool result
        = connect(&m_OptionGroup, &QButtonGroup::idClicked, this, &CDialogEditProxySettings::onOptionClicked);
    result = result
        && connect(
            m_Ui.dbbSubNavi, &QDialogButtonBox::accepted, this, &CDialogEditProxySettings::onOkayClicked);
    result = result
        && connect(
            m_Ui.dbbSubNavi, &QDialogButtonBox::rejected, this, &CDialogEditProxySettings::onCancelClicked);
    // textEdited reports typing only, not setText, so filling the form from code does not validate
    // it field by field; the code calls onValidateForm itself afterwards.
    for (QLineEdit *field :
        {m_Ui.lnEditHttpProxy, m_Ui.lnEditPortHttp, m_Ui.lnEditUsername, m_Ui.lnEditPassword})
        result = result
            && connect(field, &QLineEdit::textEdited, this, &CDialogEditProxySettings::onValidateForm);
    result = result
        && connect(m_Ui.chkBoxShowPassword, &QCheckBox::stateChanged, this,
            &CDialogEditProxySettings::onPasswordEchoChanged);
    if (!result)
        qvThrowAssert("result", __FILE__, __LINE__);

    // The bar runs evenly through its range in 60 seconds, updated every 80 milliseconds. It is
    // display only: nothing is connected to its end, and a time-out is reported by the probe.
    m_Progress.setUpdateInterval(80);
    m_Progress.setFrameRange(m_Ui.progressBar->minimum(), m_Ui.progressBar->maximum());
    m_Progress.setEasingCurve(QEasingCurve::Linear);
    result = connect(&m_Progress, &QTimeLine::frameChanged, m_Ui.progressBar, &QProgressBar::setValue);
    if (!result)
        qvThrowAssert("result", __FILE__, __LINE__);

    reset();
}

// Ends a check that is still running when the dialog is destroyed.
CDialogEditProxySettings::~CDialogEditProxySettings()
{
    cancelPing();
}

// Each opening starts again from the stored settings, so edits left over from a cancelled round
// are gone.
int CDialogEditProxySettings::exec()
{
    reset();
    return QDialog::exec();
}

// More than a getter: it also puts the stored proxy in force on the network. For the automatic
// choice the system's proxy wins over the stored copy, which is refreshed on the way. The checks
// at the end compare the proxy type with the stored choice.
CDialogEditProxySettings::TProxyChoice CDialogEditProxySettings::getCurrentProxy(INetworkAccess &network)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    QNetworkProxy proxy;
    const int stored = settings->readIncompleteProxySettings(proxy);
    const auto kind = CIniFileSettings::_ProxySettings_(stored);
    if (stored == CIniFileSettings::eAutomaticProxy) {
        const QNetworkProxy system = network.systemProxy();
        // Written back only when the system's proxy has changed, so an unchanged one causes no
        // write to the settings.
        if (!(system == proxy)) {
            QV_LOG_DEBUG << "automatic updating proxy";
            proxy = system;
            settings->writeProxySettings(proxy, CIniFileSettings::eAutomaticProxy);
        }
    }
    network.setProxy(proxy);
    switch (stored) {
    case CIniFileSettings::eNoProxy:
        if (proxy.type() != QNetworkProxy::NoProxy)
            qvPrintAssert("proxy.type() == QNetworkProxy::NoProxy", __FILE__, __LINE__);
        break;
    case CIniFileSettings::eManualProxy:
        if (proxy.type() != QNetworkProxy::HttpProxy)
            qvPrintAssert("proxy.type() == QNetworkProxy::HttpProxy", __FILE__, __LINE__);
        break;
    case CIniFileSettings::eAutomaticProxy:
        if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::NoProxy)
            qvPrintAssert(
                "proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::NoProxy",
                __FILE__, __LINE__);
        break;
    default:
        qvPrintAssert("false", __FILE__, __LINE__);
        break;
    }
    if (!(network.proxy() == proxy))
        qvPrintAssert("network.proxy() == proxy", __FILE__, __LINE__);
    QV_LOG_DEBUG << network.proxyDescription();
    return TProxyChoice(kind, proxy);
}

// Brings the form back to its idle state. Reading the settings also applies the stored proxy to
// the network, through getCurrentProxy. The last call, with an empty text, stands for "no check
// running, no error" and enables the buttons.
void CDialogEditProxySettings::reset()
{
    m_Ui.stackedWidget->setCurrentIndex(PageProgress);
    m_Ui.stackedWidget->hide();
    m_Ui.chkBoxShowPassword->setCheckState(Qt::Unchecked);
    // Set explicitly because unticking the box signals only a real change; if it was already
    // unticked, the echo slot would not run. A password made visible earlier is thus masked again.
    m_Ui.lnEditPassword->setEchoMode(QLineEdit::Password);
    readInProxySettings();
    onValidateForm();
    pingTestFinished(QString());
}

void CDialogEditProxySettings::readInProxySettings()
{
    const TProxyChoice choice = getCurrentProxy(m_Network);
    setProxySettings(choice.first, choice.second);
}

// The manual fields are filled for every kind, even where they end up disabled. A kind that is
// neither automatic nor manual selects "no proxy", which also covers an unexpected stored value.
// The result is always true.
bool CDialogEditProxySettings::setProxySettings(
    CIniFileSettings::_ProxySettings_ kind, const QNetworkProxy &proxy)
{
    m_Ui.lnEditHttpProxy->setText(proxy.hostName());
    m_Ui.lnEditPortHttp->setText(QString::number(proxy.port()));
    m_Ui.lnEditUsername->setText(proxy.user());
    m_Ui.lnEditPassword->setText(proxy.password());
    Options option = NoProxy;
    if (kind == CIniFileSettings::eAutomaticProxy)
        option = AutomaticProxy;
    else if (kind == CIniFileSettings::eManualProxy)
        option = ManualProxy;
    m_OptionGroup.button(option)->setChecked(true);
    // setChecked does not emit idClicked, so the slot is called by hand to enable the matching
    // inputs and validate them.
    onOptionClicked(option);
    return true;
}

// Copies the form into proxy and sets its type from the option chosen; false means that no usable
// option is selected, with kind left at eNoProxy.
bool CDialogEditProxySettings::getProxySettings(CIniFileSettings::_ProxySettings_ &kind, QNetworkProxy &proxy)
{
    QV_LOG_DEBUG << m_Network.proxyDescription();
    kind = CIniFileSettings::eNoProxy;
    proxy.setHostName(m_Ui.lnEditHttpProxy->text());
    bool isNumber = false;
    const uint port = m_Ui.lnEditPortHttp->text().toUInt(&isNumber);
    // Text that is no number, or a number above 65535, becomes port 0. Without the range test the
    // cast would wrap: 70000 would turn into 4464.
    proxy.setPort(isNumber && port <= 65535 ? quint16(port) : 0);
    proxy.setUser(m_Ui.lnEditUsername->text());
    proxy.setPassword(m_Ui.lnEditPassword->text());
    switch (m_OptionGroup.checkedId()) {
    case AutomaticProxy:
        kind = CIniFileSettings::eAutomaticProxy;
        // Replaces the whole object, so what was copied from the manual fields above has no effect
        // on the automatic choice.
        proxy = m_Network.systemProxy();
        return true;
    case ManualProxy:
        kind = CIniFileSettings::eManualProxy;
        proxy.setType(QNetworkProxy::HttpProxy);
        return true;
    case NoProxy:
        // Only the type changes; host, port and user from the fields stay in the object.
        proxy.setType(QNetworkProxy::NoProxy);
        return true;
    default:
        proxy.setType(QNetworkProxy::NoProxy);
        QV_LOG_CRITICAL << "invalid proxy settings";
        return false;
    }
}

void CDialogEditProxySettings::setManualProxyInputEnabled(bool enabled)
{
    for (QWidget *input : std::initializer_list<QWidget *> {m_Ui.lnEditHttpProxy, m_Ui.lnEditPortHttp,
             m_Ui.lnEditUsername, m_Ui.lnEditPassword, m_Ui.chkBoxShowPassword})
        input->setEnabled(enabled);
}

void CDialogEditProxySettings::setAutomaticProxyURIInputEnabled(bool enabled)
{
    m_Ui.lnEditAutomaticProxyURI->setEnabled(enabled);
    m_Ui.pshBtnReload->setEnabled(enabled);
}

// Serves clicks and setProxySettings alike. Validation comes along because the same field contents
// can be acceptable for one option and wrong for another.
void CDialogEditProxySettings::onOptionClicked(int id)
{
    setManualProxyInputEnabled(id == ManualProxy);
    setAutomaticProxyURIInputEnabled(id == AutomaticProxyURI);
    onValidateForm();
}

// Null if the button box has no OK button, so callers test the result before using it.
QPushButton *CDialogEditProxySettings::okButton() const
{
    QPushButton *ok = m_Ui.dbbSubNavi->button(QDialogButtonBox::Ok);
    if (!ok)
        qvPrintAssert("okButton", __FILE__, __LINE__);
    return ok;
}

// Marks the four manual fields and enables OK to match. Without a proxy or with the automatic one
// their contents do not count, so they are all shown as good; for a manual proxy each must hold
// acceptable input.
void CDialogEditProxySettings::onValidateForm()
{
    const QList<QLineEdit *> fields {
        m_Ui.lnEditHttpProxy, m_Ui.lnEditPortHttp, m_Ui.lnEditUsername, m_Ui.lnEditPassword};
    bool enable = false;
    // With nothing selected this is -1, which ends in the last branch below, as AutomaticProxyURI
    // does: OK is disabled.
    const int id = m_OptionGroup.checkedId();
    if (id == NoProxy || id == AutomaticProxy) {
        for (QLineEdit *field : fields)
            setBackground(*field, true);
        enable = true;
    } else if (id == ManualProxy) {
        enable = true;
        // Every field is marked, none skipped after the first bad one.
        for (QLineEdit *field : fields)
            enable = setBackground(*field, field->hasAcceptableInput()) && enable;
    } else {
        for (QLineEdit *field : fields)
            setBackground(*field, true);
        QV_LOG_CRITICAL << "invalid Proxy Settings State";
    }
    if (QPushButton *ok = okButton()) {
        ok->setDefault(enable);
        ok->setEnabled(enable);
    }
}

bool CDialogEditProxySettings::setBackground(QWidget &field, bool ok)
{
    // Starts from the palette of a fresh widget rather than the field's own, so an earlier red
    // background does not carry over. The flag is handed back for callers to combine.
    const QPalette standard = QWidget().palette();
    const QColor colour = ok ? standard.color(QPalette::Base) : QColor(255, 130, 130);
    QPalette palette = standard;
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(colour, Qt::SolidPattern));
    field.setPalette(palette);
    return ok;
}

void CDialogEditProxySettings::onPasswordEchoChanged(int state)
{
    m_Ui.lnEditPassword->setEchoMode(state == Qt::Checked ? QLineEdit::Normal : QLineEdit::Password);
    onValidateForm();
}

void CDialogEditProxySettings::onOkayClicked()
{
    onCheckProxySettings();
}

// Decides whether the choice can be tested. Three cases skip the ping and are stored at once: no
// proxy, a local account without a ping address of its own, and a ping address that is not valid.
// Otherwise the method only starts the check, and the probe's signals finish it.
void CDialogEditProxySettings::onCheckProxySettings()
{
    // Begins with the proxy in force; getProxySettings then overwrites its host, port, user,
    // password and type, or the whole object.
    QNetworkProxy proxy = m_Network.proxy();
    CIniFileSettings::_ProxySettings_ kind;
    if (!getProxySettings(kind, proxy)) {
        QV_LOG_CRITICAL << "failed to get proxy settings";
        return;
    }
    // Ends an earlier check first, so that its late result cannot be taken for the choice
    // remembered next.
    cancelPing();
    // Kept apart from the form, which stays editable during the check and may no longer show what
    // is being tested.
    m_TestedKind = kind;
    m_TestedProxy = proxy;
    if (kind == CIniFileSettings::eNoProxy) {
        storeChoice(kind, proxy);
        return;
    }
    // A local account pings no built-in address: without one the user set, the proxy is taken
    // untested (its depots show at once whether it works).
    if (!QV2GlobalData()->mayAskServer(QStringLiteral("communication/pingurl"))) {
        QV_LOG_WARNING
            << "local account: no ping address set (\"communication/pingurl\"), proxy stored untested";
        storeChoice(kind, proxy);
        return;
    }
    // No host is no server: nothing to ping.
    if (!CServerAddress::parse(CIniFileSettings::instance()->getPingURL()).isValid()) {
        QV_LOG_WARNING << "no ping address (\"communication/pingurl\"), proxy stored untested";
        storeChoice(kind, proxy);
        return;
    }
    // From here the page shows progress and OK is off, so a second check cannot be started over
    // this one. Cancel stays usable and ends the check.
    m_Ui.stackedWidget->setCurrentIndex(PageProgress);
    m_Ui.stackedWidget->show();
    m_Progress.start();
    m_ErrorFrame.forceClose();
    if (QPushButton *ok = okButton())
        ok->setEnabled(false);

    // The ping goes through the proxy under test.
    m_Http = m_Network.makeProbe(INetworkAccess::eHttp, &proxy);
    if (!m_Http) {
        qvPrintAssert("m_Http", __FILE__, __LINE__);
        return;
    }
    // Connected before the ping is sent, since its outcome is reported through these signals
    // alone.
    bool connRes = connect(m_Http, &IServerProbe::pinged, this, &CDialogEditProxySettings::onPingFinished);
    connRes
        = connRes && connect(m_Http, &IServerProbe::proxyError, this, &CDialogEditProxySettings::onPingError);
    connRes = connRes
        && connect(m_Http, &IServerProbe::proxyAuthenticationFailed, this,
            &CDialogEditProxySettings::onProxyAuthenticationFailed);
    connRes = connRes && connect(m_Http, &IServerProbe::timeOut, this, &CDialogEditProxySettings::onTimeOut);
    connRes = connRes
        && connect(m_Http, &IServerProbe::showInBrowser, this, &CDialogEditProxySettings::onShowInBrowser);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);

    CTransferUrl2 url(CServerAddress::parse(CIniFileSettings::instance()->getPingURL()).toUrl());
    url.setKVID(QString());
    m_Http->ping(url, QByteArray());
}

// Getting an answer at all is the proof that the proxy works; its content is not looked at.
void CDialogEditProxySettings::onPingFinished(QByteArray body)
{
    Q_UNUSED(body)
    // What was tested is stored, whatever the form was changed to meanwhile.
    storeChoice(m_TestedKind, m_TestedProxy);
}

// The one place where a choice made here takes effect, reached after a successful ping or directly
// when none is made. It ends by closing the dialog with an accepted result.
void CDialogEditProxySettings::storeChoice(CIniFileSettings::_ProxySettings_ kind, const QNetworkProxy &proxy)
{
    if (m_Http) {
        // Its request has ended: nothing to abort.
        m_Http->deleteLater();
        m_Http = nullptr;
    }
    m_Network.setProxy(proxy);
    QV_LOG_DEBUG << m_Network.proxyDescription();
    CIniFileSettings::instance()->writeProxySettings(proxy, kind);
    // Sent after the new proxy is applied and saved, so a receiver that starts transfers again
    // already finds it in place.
    emit doAbortTransfers();
    pingTestFinished(QString());
    m_Progress.stop();
    // Has to come after pingTestFinished, which shows the stacked widget again.
    m_Ui.stackedWidget->hide();
    accept();
}

// The end of a failed check: the probe is released and the reason shown. The proxy under test was
// given to the probe only, so the network keeps the one it had, and the user can correct the form
// and try again.
void CDialogEditProxySettings::onPingError(QNetworkReply::NetworkError error)
{
    cancelPing();
    pingTestFinished(tr("Error: %1").arg(AProtocol::networkErrorToString(error)));
}

// Has no error code of its own, so it passes the matching one on and shares the clean-up and the
// message.
void CDialogEditProxySettings::onProxyAuthenticationFailed()
{
    onPingError(QNetworkReply::ProxyAuthenticationRequiredError);
}

void CDialogEditProxySettings::onTimeOut()
{
    // Judged by the choice under test: a direct connection times out, a proxy does.
    onPingError(m_TestedKind == CIniFileSettings::eNoProxy ? QNetworkReply::TimeoutError
                                                           : QNetworkReply::ProxyTimeoutError);
}

void CDialogEditProxySettings::onShowInBrowser(QString url)
{
    pingTestFinished(tr("Quorvex has been redirected to an unknown website !"));
    CModalPrompt::openWebAddress(url);
}

// The common end of a check: switches from progress to the message page and makes OK usable again.
// An empty text means there is no error to report, as after a reset, a cancel or a success.
void CDialogEditProxySettings::pingTestFinished(const QString &text)
{
    m_Ui.stackedWidget->setCurrentIndex(PageError);
    m_Ui.stackedWidget->show();
    m_ErrorFrame.open(text);
    m_Ui.dbbSubNavi->setEnabled(true);
    if (QPushButton *ok = okButton()) {
        ok->setDefault(true);
        ok->setEnabled(true);
    }
}

// Can be called whether or not a check is running; starting a check, a failed ping, Cancel and the
// destructor all rely on that.
void CDialogEditProxySettings::cancelPing()
{
    IServerProbe::release(m_Http);
    m_Progress.stop();
}

void CDialogEditProxySettings::onCancelClicked()
{
    // A check runs while its protocol object lives: the time line alone would let Cancel close
    // the dialog over a request still pending after its 60 seconds.
    if (m_Http || m_Progress.state() == QTimeLine::Running) {
        // The first Cancel ends only the check and keeps the dialog open with the user's input;
        // with no check running, Cancel closes it.
        cancelPing();
        pingTestFinished(QString());
        return;
    }
    reject();
}
