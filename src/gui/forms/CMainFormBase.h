#pragma once

#include <QMainWindow>

class QAbstractItemModel;
class QLabel;
class QListView;

// Base of the platform's main window. The least the program needs until the
// main window is built: a window with the program's title, a status line and
// the list of spaces.
class CMainFormBase : public QMainWindow
{
    Q_OBJECT

public:
    ~CMainFormBase() override;

    // Creates the platform's main window; the caller owns it.
    static CMainFormBase *getMainForm();

    // Shows the model's top-level rows (the spaces) in the window's list.
    void setSpaceModel(QAbstractItemModel *model);
    QAbstractItemModel *getSpaceModel() const;
    void setStatusText(const QString &text);
    QString getStatusText() const;

protected:
    explicit CMainFormBase(QWidget *parent = nullptr);

private:
    QLabel *m_Status;
    QListView *m_Spaces;
};
