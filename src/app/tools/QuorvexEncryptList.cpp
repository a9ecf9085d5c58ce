// Encrypts one of the installation's lists the way the program reads them back:
//     QuorvexEncryptList <plain text file> <encrypted file>
// with the static-data crypter keyed by the built-in master pass phrase. The build makes the
// language lists ("Languages.ini", "LangForDist.ini" in Resources/) with it. Exit code 1 when a
// file cannot be read or written.

#include "IniFile/CIniFileSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "fsapi/CWholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: QuorvexEncryptList <plain text file> <encrypted file>\n");
        return 2;
    }
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "could not read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QByteArray plain = in.readAll();
    // The same key the program's language choice decrypts with: one character per byte.
    CStaticDataCrypter crypter(
        QString::fromLatin1(CSingleton<CIniFileSettings>::instance()->getMasterPassPhrase()),
        CEncryptionSettings());
    QByteArray encrypted;
    if (!crypter.encrypt(plain, encrypted)) {
        std::fprintf(stderr, "could not encrypt %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const CWholeFile::TResult written = CWholeFile::write(args.at(2), encrypted, CWholeFile::eDefaultMode);
    if (!written) {
        std::fprintf(stderr, "could not write %s: %s\n", qPrintable(args.at(2)), qPrintable(written.reason));
        return 1;
    }
    return 0;
}
