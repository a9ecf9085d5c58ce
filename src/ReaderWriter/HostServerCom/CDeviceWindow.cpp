/*
 * Maps positions in the window onto the base device: seek() and size() count from the window's
 * start, readData() adds the offset and cuts the read at the window's end.
 */
#include "CDeviceWindow.h"

CDeviceWindow::CDeviceWindow(QIODevice *base, qint64 offset, qint64 length, QObject *parent)
    : QIODevice(parent)
    , m_Base(base)
    , m_Offset(qMax<qint64>(0, offset))
    , m_Length(qMax<qint64>(0, length))
{
}

qint64 CDeviceWindow::size() const
{
    return m_Length;
}

bool CDeviceWindow::seek(qint64 pos)
{
    if (pos < 0 || pos > m_Length)
        return false;
    return QIODevice::seek(pos);
}

qint64 CDeviceWindow::readData(char *data, qint64 maxSize)
{
    if (!m_Base || !m_Base->isOpen() || m_Base->isSequential())
        return -1;
    const qint64 at = pos();
    const qint64 wanted = qMin(maxSize, m_Length - at);
    if (wanted <= 0)
        return 0;
    // The base is positioned anew for each read, as others may have moved it; with offset 100 and
    // length 50, reading 20 at 40 takes 10 bytes from 140.
    if (!m_Base->seek(m_Offset + at))
        return -1;
    const qint64 got = m_Base->read(data, wanted);
    // A device that ends inside the window is a source that shrank: nothing to send from it.
    return got <= 0 ? -1 : got;
}

qint64 CDeviceWindow::writeData(const char *, qint64)
{
    return -1;
}
