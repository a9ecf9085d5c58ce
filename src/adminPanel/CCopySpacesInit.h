#pragma once

#include "ui_DialogSpacePathChange.h"

#include <QDialog>
#include <QString>

// Asks, for a new default folder of spaces, whether a folder "Quorvex Spaces/" is made below it.
// It makes and copies nothing itself.
class CCopySpacesInit : public QDialog
{
    Q_OBJECT

public:
    explicit CCopySpacesInit(QWidget *parent);
    ~CCopySpacesInit() override;

    void setTargetPath(QString path);
    void setCreateDefaultFolderEnabled(bool on);
    bool createDefaultFolder() const;
    bool copyOldSpaces() const;

    Ui_DialogSpacePathChange &form() { return m_Ui; }

    static const char *const cDefaultFolderName;

protected slots:
    void changePathText();

private:
    Ui_DialogSpacePathChange m_Ui;
    QString m_TargetPath;
};
