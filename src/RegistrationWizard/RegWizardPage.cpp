#include "RegWizardPage.h"

#include "RegWizard.h"

#include <QApplication>
#include <QBrush>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>

void changeColor(QWidget &widget, QColor color, QPalette::ColorRole role)
{
    QPalette palette = QApplication::palette();
    const QBrush brush(color, Qt::SolidPattern);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Text, brush);
    palette.setBrush(QPalette::Active, role, brush);
    widget.setPalette(palette);
}

RegWizardPage::RegWizardPage(RegWizard *wizard)
    : m_Wizard(wizard)
{
}

RegWizardPage::~RegWizardPage()
{
    if (m_PageWidget && !m_PageWidget->parent())
        delete m_PageWidget.data();
}

CWiz *RegWizardPage::wizard() const
{
    return m_Wizard;
}

CRegController *RegWizardPage::controller() const
{
    return m_Wizard->controller();
}

QWidget *RegWizardPage::newPageWidget()
{
    m_PageWidget = new QWidget;
    return m_PageWidget;
}

void RegWizardPage::setProgress(int number, int count) const
{
    m_Wizard->setPageProgress(number, count < 0 ? m_Wizard->m_PageCount : count);
}

void RegWizardPage::markInvalid(QLineEdit &edit)
{
    edit.setStyleSheet(QStringLiteral("#%1 {border: 1px solid red;background: rgb(255, 204, 204) "
                                      ";selection-background-color: darkgray;} ")
                           .arg(edit.objectName()));
}

void RegWizardPage::markInvalid(QLineEdit &edit, const QString &toolTip)
{
    markInvalid(edit);
    edit.setToolTip(toolTip);
}

void RegWizardPage::clearMark(QLineEdit &edit)
{
    edit.setStyleSheet(QString());
    edit.setToolTip(tr(""));
}

bool RegWizardPage::isAcceptable(const QValidator &validator, const QString &text)
{
    QString copy = text;
    int position = 0;
    return validator.validate(copy, position) == QValidator::Acceptable;
}
