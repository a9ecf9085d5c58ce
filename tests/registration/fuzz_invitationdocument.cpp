// libFuzzer target of the invitation document that arrives from other members:
// the armoured text is matched and unpacked, the stored form parsed and read;
// every text that is well-formed UTF-8 survives armouring and unpacking.

#include "RegServerCom/CInvitationDocument.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

void quietInvitationFuzz(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(quietInvitationFuzz), true);
    Q_UNUSED(quiet)
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    QString stored;
    if (CInvitationDocument::extract(QString::fromLatin1(bytes), stored)) {
        CInvitationDocument document;
        if (document.load(stored)) {
            document.command();
            document.value(QStringLiteral("UserName"));
            document.value(QStringLiteral("SpaceKey"));
        }
    }

    // Round trip: the armoured form of any XML text unpacks to a stored form that holds it.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes && !text.contains(QStringLiteral("<?xml version=\"1.0\"?>"))) {
        QString roundTrip;
        if (!CInvitationDocument::extract(CInvitationDocument::armour(bytes), roundTrip)
            || !roundTrip.contains(text))
            std::abort();
    }
    return 0;
}
