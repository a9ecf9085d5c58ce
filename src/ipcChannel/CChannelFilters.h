#pragma once

#include "IChannelFilterInterface.h"

#include <QObject>

// Passes every packet unchanged; it serves every filter type without a class of its own.
class CNullChannelFilter : public QObject, public IChannelFilterInterface
{
    Q_OBJECT

public:
    CNullChannelFilter()
        : QObject(nullptr)
    {
    }
    TChannelFilterType getType() const override { return eNullFilter; }
    QByteArray filter(const QByteArray &data) const override { return data; }
    QByteArray defilter(const QByteArray &data) const override { return data; }
    const IChannelFilterInterface *getIChannelFilter() const override { return this; }
};

// Base64 text on the wire (standard alphabet, padded).
class CBase64ChannelFilter : public QObject, public IChannelFilterInterface
{
    Q_OBJECT

public:
    CBase64ChannelFilter()
        : QObject(nullptr)
    {
    }
    TChannelFilterType getType() const override { return eBase64Filter; }
    QByteArray filter(const QByteArray &data) const override { return data.toBase64(); }
    QByteArray defilter(const QByteArray &data) const override { return QByteArray::fromBase64(data); }
    const IChannelFilterInterface *getIChannelFilter() const override { return this; }
};
