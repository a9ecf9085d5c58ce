/*
 * Answers lookups from the loaded catalogue, but guarantees a non-empty result for a fixed set of
 * application menu texts. Those match only by exact context and source text; anything else, null
 * pointers included, goes to QTranslator unchanged.
 */
#include "CTranslator.h"

#include <cstring>

namespace {
const char *const cApplicationMenuContext = "MAC_APPLICATION_MENU";
const char *const cApplicationMenuTexts[]
    = {"Services", "Hide %1", "Hide Others", "Show All", "Preferences...", "Quit %1", "About %1"};
} // namespace

CTranslator::CTranslator(QObject *parent)
    : QTranslator(parent)
{
}

CTranslator::~CTranslator() = default;

QString CTranslator::translate(
    const char *context, const char *sourceText, const char *disambiguation, int n) const
{
    if (context && sourceText && std::strcmp(context, cApplicationMenuContext) == 0) {
        for (const char *text : cApplicationMenuTexts) {
            if (std::strcmp(sourceText, text) == 0) {
                // The catalogue carries these texts under the translator's own context; the
                // menu's own text otherwise.
                const QString translated
                    = QTranslator::translate("CTranslator", sourceText, disambiguation, n);
                // Without a catalogue entry, "Quit %1" comes back as it is, with the placeholder
                // still in it for the caller to fill.
                return translated.isEmpty() ? QString::fromLatin1(text) : translated;
            }
        }
    }
    return QTranslator::translate(context, sourceText, disambiguation, n);
}

bool CTranslator::isEmpty() const
{
    // The menu texts are always there.
    return false;
}
