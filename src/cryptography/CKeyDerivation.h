#pragma once

#include "cryptography/CPassPhraseSeal.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

// One pass phrase's key derived on a thread of its own, so that the window that asked keeps
// answering meanwhile (a derivation costs a good part of a second). `finished` comes back queued
// to the thread that started it; the key is then in key(). One derivation at a time.
class CKeyDerivation : public QObject
{
    Q_OBJECT

public:
    // What derives a key; CPassPhraseSeal::deriveKey unless a test hands in its own.
    using TDeriver = std::function<bool(
        const QString &passPhrase, const QByteArray &salt, quint32 iterations, CPassPhraseSeal::TKey &key)>;

    explicit CKeyDerivation(QObject *parent = nullptr, TDeriver deriver = TDeriver());
    // Waits for a derivation still running: its thread never outlives the object.
    ~CKeyDerivation() override;

    void setDeriver(TDeriver deriver);
    // Starts a derivation; false (nothing started) while one runs.
    bool start(const QString &passPhrase, const QByteArray &salt, quint32 iterations);
    bool isRunning() const { return m_Thread != nullptr; }
    // The key of the derivation that finished last; invalid when it failed.
    const CPassPhraseSeal::TKey &key() const { return m_Key; }
    void clear() { m_Key.wipe(); }

signals:
    void finished(bool derived);

private:
    struct TResult;

    void onThreadFinished();

    TDeriver m_Deriver;
    QThread *m_Thread = nullptr;
    std::shared_ptr<TResult> m_Result;
    CPassPhraseSeal::TKey m_Key;
};
