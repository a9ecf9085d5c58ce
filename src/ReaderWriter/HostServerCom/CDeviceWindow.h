#pragma once

#include <QIODevice>
#include <QPointer>

// A read-only window of `length` bytes from `offset` of another open, random-access device
// (a blob file that is still being written, say): it reads through to that device on demand,
// so a request body sent from it holds no more of the file in memory than the network layer
// asks for at a time. The window ends early when the device is shorter.
class CDeviceWindow : public QIODevice
{
    Q_OBJECT

public:
    CDeviceWindow(QIODevice *base, qint64 offset, qint64 length, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

    qint64 offset() const { return m_Offset; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QPointer<QIODevice> m_Base;
    qint64 m_Offset;
    qint64 m_Length;
};
