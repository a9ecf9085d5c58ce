/*
 * Two widgets that present one member: a header with icon, shortened name and a box of spaces, and
 * a panel with the profile fields. Both show what their setters give them and look nothing up
 * themselves. They report back by signals: another space in the box is sent on with the member's
 * name, and the header's onEditProfile() adds name and space to an edit request, which the panel's
 * own signal does not carry.
 */
#include "CItemWidgetUserInfo.h"

#include "CPlainText.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "threading/QVAssert.h"

#include <QComboBox>

CItemWidgetUserInfoTop::CItemWidgetUserInfoTop(QWidget *parent)
    : QFrame(parent)
{
    m_Ui.setupUi(this);
    m_Ui.lblUsername->resize(calcLblWidth(), m_Ui.lblUsername->height());
    // The box emits this for changes made by code as well, so filling it or calling
    // changeCurrentSpace() reaches the listeners just like a choice by hand.
    const bool connRes = bool(connect(m_Ui.cmbBoxSpaces, QOverload<int>::of(&QComboBox::currentIndexChanged),
        this, [this](int index) { onCurrentIndexChanged(m_Ui.cmbBoxSpaces->itemText(index)); }));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

CItemWidgetUserInfoTop::~CItemWidgetUserInfoTop() = default;

void CItemWidgetUserInfoTop::showName()
{
    // Member names come from other members: plain text, elided, the whole name as tool tip.
    m_Ui.lblUsername->setText(clipPlain(m_Ui.lblUsername, m_UserName, Qt::ElideMiddle));
}

void CItemWidgetUserInfoTop::setUserName(QString name)
{
    m_UserName = name;
    showName();
}

void CItemWidgetUserInfoTop::setSpaces(QList<QString> spaces)
{
    // Clearing reports an empty text, which onCurrentIndexChanged() drops. Adding names to the
    // empty box then selects the first one and reports it, so an earlier choice does not survive a
    // refill.
    m_Ui.cmbBoxSpaces->clear();
    if (spaces.isEmpty()) {
        m_Ui.cmbBoxSpaces->hide();
        return;
    }
    m_Ui.cmbBoxSpaces->addItems(spaces);
    m_Ui.cmbBoxSpaces->show();
}

// A name that is not in the box gives -1 and leaves the choice as it is; the one already chosen is
// not set again.
void CItemWidgetUserInfoTop::changeCurrentSpace(QString spaceName) const
{
    const int index = m_Ui.cmbBoxSpaces->findText(spaceName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0 && index != m_Ui.cmbBoxSpaces->currentIndex())
        m_Ui.cmbBoxSpaces->setCurrentIndex(index);
}

QString CItemWidgetUserInfoTop::getCurrentSpace() const
{
    return m_Ui.cmbBoxSpaces->currentText();
}

// The picture depends on localUser alone.
void CItemWidgetUserInfoTop::setUserStatusForIcon(quint32, bool localUser)
{
    m_LocalUser = localUser;
    const Icons::CIconProvider &icons = *CSingleton<CQuorvexIcons>::instance();
    m_Ui.lblIcon->setPixmap(icons.getPixmap(localUser ? Icons::Users::SELF : Icons::Users::DEFAULT));
}

// Hides QWidget::setStyleSheet(), which is not virtual: a call through a QWidget pointer would
// style the whole widget instead of the inner frame.
void CItemWidgetUserInfoTop::setStyleSheet(const QString &styleSheet)
{
    m_Ui.frameTop->setStyleSheet(styleSheet);
}

void CItemWidgetUserInfoTop::setStyleSheetProperty(const char *name, const QVariant &value)
{
    m_Ui.frameTop->setProperty(name, value);
}

int CItemWidgetUserInfoTop::calcLblWidth() const
{
    // A row of 348 pixels with a box of 100 leaves 198 for the name. In a very narrow row the
    // result turns negative, which is why resizeEvent() bounds it at 0.
    return width() - m_Ui.cmbBoxSpaces->width() - 50;
}

void CItemWidgetUserInfoTop::onCurrentIndexChanged(const QString &itemText)
{
    if (!itemText.isEmpty())
        emit currentIndexChanged(itemText, m_UserName);
}

void CItemWidgetUserInfoTop::onEditProfile()
{
    emit editProfile(m_UserName, m_Ui.cmbBoxSpaces->currentText());
}

void CItemWidgetUserInfoTop::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_Ui.lblUsername->resize(qMax(0, calcLblWidth()), m_Ui.lblUsername->height());
    m_Ui.lblUsername->setMaximumWidth(qMax(0, calcLblWidth()));
    // The name is shortened again from m_UserName, not from the text on show, so it grows back
    // when the row widens.
    showName();
}

CItemWidgetUserInfoBottom::CItemWidgetUserInfoBottom(QWidget *parent)
    : QWidget(parent)
{
    m_Ui.setupUi(this);
    const bool connRes
        = bool(connect(m_Ui.tbtEdit, &QToolButton::clicked, this, &CItemWidgetUserInfoBottom::editProfile));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    // Until the setters say otherwise, the panel is that of another member who shares a space: no
    // hint about missing spaces and no edit button.
    m_Ui.widgetBottomNoSpace->hide();
    m_Ui.tbtEdit->hide();
}

CItemWidgetUserInfoBottom::~CItemWidgetUserInfoBottom() = default;

void CItemWidgetUserInfoBottom::setName(QString text)
{
    m_Ui.lblFirstnameInfo->setText(text);
}

void CItemWidgetUserInfoBottom::setSurName(QString text)
{
    m_Ui.lblLastnameInfo->setText(text);
}

void CItemWidgetUserInfoBottom::setEmail(QString text)
{
    m_Ui.lblEmailInfo->setFullText(text);
}

void CItemWidgetUserInfoBottom::setPhoneNumber(QString text)
{
    m_Ui.lblPhoneInfo->setText(text);
}

void CItemWidgetUserInfoBottom::setMobileNumber(QString text)
{
    m_Ui.lblMobileInfo->setText(text);
}

void CItemWidgetUserInfoBottom::setMiscellaneous(QString text)
{
    m_Ui.lblMiscellaneousInfo->setText(text);
}

void CItemWidgetUserInfoBottom::setRights(QString text)
{
    m_Ui.lblRights->setText(text);
    // The grid beside the member's details keeps only an explicit minimum: the tab holds the
    // role's whole name ("Lesen / Schreiben") that way.
    m_Ui.frameRights->setMinimumWidth(0);
    m_Ui.frameRights->setMinimumWidth(m_Ui.frameRights->minimumSizeHint().width());
}

void CItemWidgetUserInfoBottom::setIsLocalUser(bool local)
{
    m_Ui.tbtEdit->setVisible(local);
}

void CItemWidgetUserInfoBottom::setUserHasSpaces(bool hasSpaces)
{
    // The two parts exclude each other, so exactly one of them is switched on.
    m_Ui.widgetBottomSpace->setVisible(hasSpaces);
    m_Ui.widgetBottomNoSpace->setVisible(!hasSpaces);
}
