/*
 * Runs one form in two modes: choosing a pass phrase with a repeat field, or entering an existing
 * one. Each change of either field goes through validate(), which takes its message from problem()
 * and the state of OK from isAcceptable(). The caller has to fetch the phrase before clear() or
 * the destructor empties the fields.
 */
#include "gui/dialogs/CDialogPassPhrase.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "threading/QVAssert.h"

#include <QPushButton>

#define QV_CONNECT_CHECKED(...) QV_CHECKED_CONNECT("connRes", __VA_ARGS__)

CDialogPassPhrase::CDialogPassPhrase(EMode mode, QWidget *parent, EContent content)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
    , m_Mode(mode)
{
    m_Ui.setupUi(this);
    const bool choose = m_Mode == eChoose;
    m_Ui.lblPassPhraseRepeat->setVisible(choose);
    m_Ui.lnEditPassPhraseRepeat->setVisible(choose);
    if (choose) {
        setWindowTitle(tr("Pass phrase for the backup"));
        // One pass phrase seals both kinds of copy, wherever their folders lie.
        m_Ui.lblPassPhraseHeadline->setText(tr("Protect the backed-up access files"));
        m_Ui.lblPassPhraseText->setText(tr(
            "The backup folders receive a copy of each space access file and of each depot key file. A space "
            "access file holds the space's key and the address, user name and password of its depot; a depot "
            "key file holds a depot's address, user name and password: whoever opens a copy can join the "
            "space or use the depot. Choose a pass phrase for the copies; it is asked for when a copy is "
            "imported on another device. Quorvex keeps no copy of it and cannot recover a forgotten one."));
    } else {
        setWindowTitle(tr("Pass phrase of the backup"));
        m_Ui.lblPassPhraseHeadline->setText(content == eDepotKeyFile
                ? tr("Open a backed-up depot key file")
                : tr("Open a backed-up space access file"));
        // Fills in the wording without a file name, which stands until the caller names a file.
        setFileName(QString());
    }
    // textChanged also fires when the program alters the text, so clear() brings the message and
    // OK up to date too.
    QV_CONNECT_CHECKED(m_Ui.lnEditPassPhrase, &QLineEdit::textChanged, this, &CDialogPassPhrase::validate);
    QV_CONNECT_CHECKED(
        m_Ui.lnEditPassPhraseRepeat, &QLineEdit::textChanged, this, &CDialogPassPhrase::validate);
    QV_CONNECT_CHECKED(m_Ui.pshBtnPassPhraseOk, &QPushButton::clicked, this, &QDialog::accept);
    QV_CONNECT_CHECKED(m_Ui.pshBtnPassPhraseCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_Ui.lnEditPassPhrase->setFocus();
    // The connections react only to later changes, so this first call is what disables OK for the
    // empty form.
    validate();
    fitText();
}

void CDialogPassPhrase::fitText()
{
    // The wrapped text sets the height: the window is as tall as its lines need.
    layout()->activate();
    // The height only grows: a shorter text set later leaves the window as tall as it was. A
    // layout without height-for-width yields -1, and the current height then stays.
    resize(width(), qMax(height(), heightForWidth(width())));
}

CDialogPassPhrase::~CDialogPassPhrase()
{
    clear();
}

void CDialogPassPhrase::setFileName(const QString &name)
{
    // In choose mode the label holds the explanation of what the copies contain, which a file name
    // must not replace.
    if (m_Mode != eEnter)
        return;
    m_Ui.lblPassPhraseText->setText(
        name.isEmpty() ? tr(
            "The file is protected by the pass phrase chosen when it was backed up. Enter it to import the "
            "file.")
                       : tr("%1 is protected by the pass phrase chosen when it was backed up. Enter it to "
                            "import the file.")
                             .arg(name));
    fitText();
}

QString CDialogPassPhrase::problem() const
{
    const QString phrase = m_Ui.lnEditPassPhrase->text();
    // An existing phrase may be shorter than today's minimum and has no repeat to match, so
    // neither rule applies to it.
    if (m_Mode == eEnter)
        return QString();
    if (phrase.size() < cMinimumLength)
        return tr("At least %1 characters.").arg(cMinimumLength);
    if (phrase != m_Ui.lnEditPassPhraseRepeat->text())
        return tr("The two entries differ.");
    return QString();
}

bool CDialogPassPhrase::isAcceptable() const
{
    // The test for emptiness matters in enter mode, where problem() objects to nothing, not even
    // an empty field.
    return !m_Ui.lnEditPassPhrase->text().isEmpty() && problem().isEmpty();
}

QString CDialogPassPhrase::passPhrase() const
{
    // An empty result means the entries cannot be taken; a phrase that is too short or differs
    // from its repeat is not handed out.
    return isAcceptable() ? m_Ui.lnEditPassPhrase->text() : QString();
}

void CDialogPassPhrase::clear()
{
    m_Ui.lnEditPassPhrase->clear();
    m_Ui.lnEditPassPhraseRepeat->clear();
}

void CDialogPassPhrase::validate()
{
    // Nothing is said before there is something to judge: an empty entry, a repeat not begun.
    const bool begun = !m_Ui.lnEditPassPhrase->text().isEmpty()
        && (m_Ui.lnEditPassPhrase->text().size() < cMinimumLength
            || !m_Ui.lnEditPassPhraseRepeat->text().isEmpty());
    // With eight characters entered and the repeat still empty, no message appears, yet OK stays
    // disabled because problem() already finds the entries different. With seven, the length
    // message shows at once.
    const QString why = begun ? problem() : QString();
    m_Ui.lblPassPhraseProblem->setText(why);
    m_Ui.pshBtnPassPhraseOk->setEnabled(isAcceptable());
}
