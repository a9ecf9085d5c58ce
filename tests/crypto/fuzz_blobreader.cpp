// libFuzzer target of the readers that take bytes from other members: the
// blob reader first, then (by the first input byte) the encrypted-array
// reader, the AES stream reader and the armoured key block reader.

#include "cryptography/CBlobConverter.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CStaticDataCrypter.h"
#include "cryptography/keystore/CSAES.h"
#include "cryptography/keystore/KVLMKey.h"

#include <QByteArray>
#include <QtCrypto>
#include <cstdint>
#include <cstdlib>

namespace {

// Drops every log line, since damaged input makes the readers log again and again.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// Members are constructed in the order they are declared, so QCA is started before the converter
// and the crypter exist.
struct Fixture
{
    QCA::Initializer initializer;
    CBlobConverter converter;
    CStaticDataCrypter crypter;
    const QByteArray key;

    Fixture()
        : converter(4096, CCompressionSettings(5242880, 1, QString()), CEncryptionSettings(), CHasher::eMD5)
        , crypter(QStringLiteral("fuzz pass phrase"))
        , key(32, 'k')
    {
        qInstallMessageHandler(quiet);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once at the first input and never deleted, so the inputs after it do not pay for the
    // setup.
    static Fixture *fixture = new Fixture;
    if (size == 0)
        return 0;
    // The first byte chooses the reader and is not part of its input; an empty input has no such
    // byte.
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QByteArray out("prefix");
    // A first byte of 4 and one of 134 (0x86) both leave 4 and reach the key reader, but only the
    // second has the top bit set, which importKey gets as its last argument.
    switch (data[0] % 5) {
    case 0:
        fixture->converter.blobToArray(input, out, fixture->key, true);
        break;
    case 1:
        fixture->converter.blobToArray(input, out, fixture->key, false);
        break;
    case 2: {
        fixture->crypter.decrypt(input, out);
        CEncryptedXMLReader reader(&fixture->crypter);
        reader.readEncrypted(input);
        break;
    }
    case 3: {
        CSAESBuffer aes;
        unsigned char *plain = nullptr;
        aes.aes_decrypt_data(reinterpret_cast<const unsigned char *>(fixture->key.constData()), 16,
            reinterpret_cast<const unsigned char *>(input.constData()), input.size(), &plain);
        // plain stays null if the reader sets no buffer, and free accepts null.
        std::free(plain);
        break;
    }
    default: {
        KVLMKey key;
        // The key functions take C strings, so the input gets a terminating zero.
        const QByteArray block = input + '\0';
        if (key.importKey("block pass", block.constData(), data[0] & 0x80)) {
            CSVarchar message = key.decrypt(block.constData(), "private pass");
            message.setNull();
        }
        break;
    }
    }
    return 0;
}
