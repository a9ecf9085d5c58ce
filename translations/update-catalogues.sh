#!/usr/bin/env bash
# Brings both catalogues up to the texts of src/ (the forms, tr() and the *_NOOP markers) and fills
# them from catalogue_texts.py. A text the tables do not know yet is listed and stays unfinished:
# add its row to catalogue_texts.py and run this again.
set -euo pipefail
cd "$(dirname "$0")/.."
catalogues=(translations/QuorvexVel_en.ts translations/QuorvexVel_de.ts)
lupdate -silent -no-obsolete -locations none -source-language en src -ts "${catalogues[@]}"
status=0
python3 translations/fill_catalogues.py "${catalogues[@]}" || status=$?
# Once more, so the files keep lupdate's own layout.
lupdate -silent -no-obsolete -locations none -source-language en src -ts "${catalogues[@]}"
exit $status
