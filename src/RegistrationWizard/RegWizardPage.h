#pragma once
// The base of the registration wizard's pages: the wizard, the page's widget and the small
// helpers every page shares (controller, marks, checked connections).

#include "cwiz/CWiz.h"

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QString>

class CRegController;
class QLineEdit;
class QValidator;
class QWidget;
class RegWizard;

// The input patterns of the pages (QRegExp syntax).
// A new account's user name: letters A to Z, digits, '_', '.' and '-', at least five.
inline const char *const cRegNewUserNamePattern = "([A-Za-z_.\\-0-9]){5,}$";
// A new password: no white space, at least eight characters.
inline const char *const cRegNewPasswordPattern = "^([^\\s]){8,}$";
// The login's user name and password.
inline const char *const cRegLoginUserNamePattern = "([\\w.\\-]){1,}$";
inline const char *const cRegLoginPasswordPattern = "^([^\\s]){5,}$";

// Gives the widget a fresh application palette whose Text brush (all groups) and whose `role`
// brush (active group) are `color`; earlier palette changes of the widget are dropped.
void changeColor(QWidget &widget, QColor color, QPalette::ColorRole role);

class RegWizardPage : public CWizPage
{
    Q_OBJECT

public:
    explicit RegWizardPage(RegWizard *wizard);
    // A page widget that was never shown has no parent and goes with the page; one that was
    // shown belongs to the wizard's page area.
    ~RegWizardPage() override;

    QWidget *pageWidget() const override { return m_PageWidget; }
    CWiz *wizard() const override;
    RegWizard *regWizard() const { return m_Wizard; }

protected:
    CRegController *controller() const;
    // The new parentless widget the page's form is set up on.
    QWidget *newPageWidget();
    // Page progress "number of count" in the wizard's information band; count < 0 keeps the
    // count an earlier page set.
    void setProgress(int number, int count = -1) const;

    // The red mark of wrong input, addressed by the widget's object name (with a tooltip).
    static void markInvalid(QLineEdit &edit);
    static void markInvalid(QLineEdit &edit, const QString &toolTip);
    static void clearMark(QLineEdit &edit);
    // An exact match of the whole text (what a validator accepts as complete).
    static bool isAcceptable(const QValidator &validator, const QString &text);

private:
    RegWizard *m_Wizard;
    QPointer<QWidget> m_PageWidget;
};

// A connection made by page code that must hold.
#define QV_REG_CONNECT(...)                                                                                  \
    do {                                                                                                     \
        if (!QObject::connect(__VA_ARGS__))                                                                  \
            qvThrowAssert("connResult", __FILE__, __LINE__);                                                 \
    } while (false)
