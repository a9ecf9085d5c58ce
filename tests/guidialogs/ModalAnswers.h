#pragma once

// Answers the dialogs' modal calls for a test and records them: message boxes as
// "title|text", folder choosers as "title|start folder", addresses handed to the desktop.
#include "gui/dialogs/CModalPrompt.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class CModalAnswers
{
public:
    CModalAnswers()
    {
        CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
            boxes << request.title + QLatin1Char('|') + request.text;
            parents << request.parent;
            return answer;
        });
        CModalPrompt::setFolderAnswerer([this](const CModalPrompt::Request &request) {
            boxes << request.title + QLatin1Char('|') + request.folder;
            parents << request.parent;
            return folders.isEmpty() ? QString() : folders.takeFirst();
        });
        CModalPrompt::setUrlOpener([this](const CModalPrompt::Request &request) {
            opened << request.url;
            return true;
        });
    }
    ~CModalAnswers() { CModalPrompt::clearAnswerers(); }
    CModalAnswers(const CModalAnswers &) = delete;
    CModalAnswers &operator=(const CModalAnswers &) = delete;

    void clear()
    {
        boxes.clear();
        parents.clear();
        folders.clear();
        opened.clear();
        answer = QMessageBox::Ok;
    }

    QStringList boxes;
    QList<QWidget *> parents;
    // The folders the chooser gives, in turn; none left: cancelled.
    QStringList folders;
    QList<QUrl> opened;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};
