#pragma once

// A temporary home for the settings window's tests (settings file, user folder, key folders) and
// the answers the modal seam gives in place of a person.
#include "TestSupport.h"
#include "cryptography/CKeyDerivation.h"

#include <QAtomicInt>
#include <QAtomicPointer>
#include <QSemaphore>
#include <QThread>

#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include <memory>

class QDialog;

namespace GuiSettingsTest {

// What the seam was asked, in order: the title of each box or dialog.
struct SAsked
{
    QStringList titles;
    QStringList texts;
    QStringList folderCaptions;
};

class CEnvironment
{
public:
    CEnvironment();
    ~CEnvironment();
    bool isValid() const { return m_Valid; }
    const TestSupport::TempDir &dir() const { return *m_Dir; }

    // The next answers of message boxes and dialogs (QMessageBox buttons or dialog results);
    // without one a box answers its escape button (No, Cancel or Ok) and a dialog Rejected.
    void answer(const QList<int> &answers) { m_Answers = answers; }
    // The next folders the folder chooser gives (empty: cancelled), and the files of the files chooser.
    void chooseFolders(const QStringList &folders) { m_Folders = folders; }
    void chooseFiles(const QStringList &files) { m_Files = files; }
    // Run for every dialog that is not a message box before it is answered.
    void onDialog(std::function<int(QDialog *)> handler) { m_DialogHandler = std::move(handler); }
    // Every pass phrase prompt gets `phrase` typed and is accepted; other dialogs are rejected.
    void typePassPhrase(const QString &phrase);
    SAsked &asked() { return m_Asked; }
    void reset();

    // Empties the settings of the keys the window reads, and the key and space-access folders.
    void clearSettings();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    bool m_Valid = false;
    QList<int> m_Answers;
    QStringList m_Folders;
    QStringList m_Files;
    std::function<int(QDialog *)> m_DialogHandler;
    SAsked m_Asked;
};

// A key of the settings file as it stands on disk, and a value written there; the settings
// object is flushed before and reads the file again after.
QVariant storedValue(const QString &key);
void storeValue(const QString &key, const QVariant &value);

// The languages the tests offer: de, en and fr with their names.
void installLanguages();

// A carried copy of the access file of the space `name`, sealed under `key`, at `path`.
bool writeSealedAccessFile(const QString &path, const QString &name, const CPassPhraseSeal::TKey &key);

// A key derivation the test holds back until it lets it go (on the derivation's own thread).
struct SHeldDerivation
{
    QSemaphore go;
    QAtomicInt calls;
    QAtomicPointer<QThread> thread;

    CKeyDerivation::TDeriver deriver();
};

} // namespace GuiSettingsTest
