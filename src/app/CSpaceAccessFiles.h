#pragma once

#include "gui/dialogs/ISpaceAccessFiles.h"

// The windows' way to the space access files of this device.
class CSpaceAccessFiles : public ISpaceAccessFiles
{
public:
    std::unique_ptr<CPSSFile> read(const QString &path) override;
    std::unique_ptr<CPSSFile> newRecord(const QString &path) override;
    bool save(CPSSFile &file) override;
    bool isOwn(const QString &path) const override;
    QString ownCopyOf(const QString &path) override;
};
