#pragma once

#include "ui_DialogPassPhrase.h"

#include <QDialog>
#include <QString>

// Asks for the pass phrase that protects the space access files and depot key files carried to
// another device: when a backup folder is chosen, twice, with what the files hold and that the pass phrase is
// their only protection; when a carried file is imported, once. OK stays disabled until the entry can be
// taken. Run through CModalPrompt::exec; the caller reads the pass phrase after Accepted.
class CDialogPassPhrase : public QDialog
{
    Q_OBJECT

public:
    enum EMode
    {
        eChoose,
        eEnter
    };
    // What a pass phrase is entered for (the headline names it).
    enum EContent
    {
        eSpaceAccessFile,
        eDepotKeyFile
    };
    // A chosen pass phrase has at least this many characters.
    static const int cMinimumLength = 8;

    CDialogPassPhrase(EMode mode, QWidget *parent, EContent content = eSpaceAccessFile);
    ~CDialogPassPhrase() override;

    // The file a pass phrase is entered for, named in the text.
    void setFileName(const QString &name);
    EMode mode() const { return m_Mode; }
    // Whether the entries can be taken (what enables OK).
    bool isAcceptable() const;
    QString passPhrase() const;
    // Empties both entries.
    void clear();

    Ui_DialogPassPhrase &form() { return m_Ui; }

private slots:
    void validate();

private:
    // Why the entries cannot be taken yet; empty when they can.
    QString problem() const;
    void fitText();

    Ui_DialogPassPhrase m_Ui;
    EMode m_Mode;
};
