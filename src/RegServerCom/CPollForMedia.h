#pragma once

#include "CRegServerOperation.h"

#include <QByteArray>
#include <QString>

class CXMLReader;

// Fetches the two banners ("main" and "wizard", a picture and an HTML page each)
// with "getMediaUpdate" when a message poll said new ones wait, checks each file
// against the MD5 sum sent with it and replaces the files in the media folder
// atomically; then the cached media hashes are cleared, so that the next message
// poll reports the new files. Each request ends with exactly one doMediaUpdated
// (none after abort()).
class CPollForMedia : public CRegServerOperation
{
    Q_OBJECT

public:
    // The largest picture or page taken.
    static constexpr int cMaxBannerFile = 2 * 1024 * 1024;

    CPollForMedia();

    // Posts the request; false when none was posted.
    bool update();

signals:
    // The request ended; `written` banners were replaced.
    void doMediaUpdated(int written);

public slots:
    void onOperationSuccessful(const QByteArray &data) override;
    void onInternalError(AProtocol::TInternalErrorType error) override;
    void onTimeOut() override;

protected:
    bool saveBanner(
        CXMLReader &reader, const QString &tag, const QString &picturePath, const QString &htmlPath);
};
