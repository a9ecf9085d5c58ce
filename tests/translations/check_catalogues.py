#!/usr/bin/env python3
"""The catalogues test: both catalogues are complete for the texts of src/ as they stand.

Copies translations/QuorvexVel_en.ts and QuorvexVel_de.ts into a temporary folder, runs lupdate
over src/ into the copies (so a text added to the forms or the code and not yet translated shows
up as unfinished), then fails, naming each message, when one is unfinished, empty, lacks a plural
form, drops or adds a placeholder of its source text, or still shows a stand-in text; and when
lrelease reports an unfinished or untranslated message. Also fails when the committed catalogues
are not what lupdate makes of them (update-catalogues.sh was not run after a change of texts).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%L?\d|%n")
# Stand-ins and misspellings that must never reach a person, whatever the source text says.
FORBIDDEN = [
    re.compile(r"\bTR\s*\.\."),
    re.compile(r"^TR "),
    re.compile(r"Hier kommt der Text"),
    re.compile(r"Syncronis", re.IGNORECASE),
    re.compile(r"\bk\.a\.", re.IGNORECASE),
    re.compile(r"Lokaler Path"),
    re.compile(r"Bingo Bongo"),
    re.compile(r"Doubletten-Text"),
    re.compile(r"Finger weg"),
]
# Helpers that hand a literal to the catalogue in a context lupdate does not see: every literal they
# are called with must be in the catalogue in that context (listed in
# src/app/TextsTranslatedByHelpers.h).
HELPERS = [
    ("src/gui/forms/CSideWindowSharedSpaceInfo.cpp", r'\btr_\("((?:[^"\\]|\\.)*)"\)', "CSideWindowSharedSpaceInfo"),
    ("src/gui/forms/CSideWindowSharedSpaceInfo.cpp", r'\btrCount\("((?:[^"\\]|\\.)*)"', "CSideWindowSharedSpaceInfo"),
    ("src/spaceWizard/CSpaceDepotChoice.cpp", r'\btrChoice\("((?:[^"\\]|\\.)*)"[,)]', "CSpaceDepotChoice"),
    ("src/QV2DataModules/CTreeItemUser.cpp", r'\btr\("((?:[^"\\]|\\.)*)"\)', "QObject"),
    ("src/gui/dialogs/CDepotDialogCommon.cpp", r'translate\(context, "((?:[^"\\]|\\.)*)"\)', "CDepotDialog"),
]
# A number put into a text that counts things ("%1 file(s)", "%1 Dateien"): the catalogue gives it
# in the count's plural form only when the text is a plural one (%n, numerus forms).
COUNTING = re.compile(r"%L?1 (\w+ ){0,2}\w*\((s|n|en|e)\)"
                      r"|^%L?1 (neue |gesperrte )?(Dateien|Pakete|Nachrichten|Versionen|files|packages|messages|versions)\b"
                      r"|^%L?1 (Bytes|bytes)$|\bKeep %L?1 versions\b")
GERMAN_MARKS = re.compile(r"[äöüÄÖÜß]|\b(und|oder|nicht|Sie|Ihre?|bitte|wurde|werden|Datei|Fehler|Mitglieder|loeschen|waehlen)\b")


def messages(path):
    root = ET.parse(path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            yield name, message


def check_file(path, language):
    problems = []
    count = 0
    for context, message in messages(path):
        count += 1
        source = message.findtext("source") or ""
        where = "%s: %s / %r" % (language, context, source)
        translation = message.find("translation")
        if translation is None:
            problems.append(where + ": no translation")
            continue
        kind = translation.get("type")
        if kind in ("unfinished", "vanished", "obsolete"):
            problems.append("%s: %s" % (where, kind))
            continue
        if message.get("numerus") != "yes" and ("%n" in source or COUNTING.search(source)):
            problems.append(where + ": counts without plural forms (use %n and the count)")
        if message.get("numerus") == "yes":
            forms = [f.text or "" for f in translation.findall("numerusform")]
            if len(forms) != 2 or any(not f for f in forms):
                problems.append(where + ": needs two plural forms")
                continue
        else:
            forms = [translation.text or ""]
            if source and not forms[0]:
                problems.append(where + ": empty translation")
                continue
        for form in forms:
            if sorted(set(PLACEHOLDER.findall(form))) != sorted(set(PLACEHOLDER.findall(source))):
                problems.append("%s: placeholders differ in %r" % (where, form))
            for pattern in FORBIDDEN:
                if pattern.search(form):
                    problems.append("%s: stand-in or misspelling %r in %r" % (where, pattern.pattern, form))
            # An English text with German words in it.
            if language == "en" and GERMAN_MARKS.search(form) and not re.search(r"1und1|<html", form):
                problems.append("%s: German in the English catalogue: %r" % (where, form))
    return count, problems


def lrelease_problems(lrelease, path, language, out_dir):
    qm = os.path.join(out_dir, "check_%s.qm" % language)
    result = subprocess.run([lrelease, path, "-qm", qm], capture_output=True, text=True)
    text = result.stdout + result.stderr
    problems = []
    if result.returncode != 0:
        problems.append("%s: lrelease failed: %s" % (language, text.strip()))
    generated = re.search(r"Generated (\d+) translation\(s\) \((\d+) finished and (\d+) unfinished\)", text)
    if not generated:
        problems.append("%s: lrelease reported no translations: %s" % (language, text.strip()))
    elif int(generated.group(3)) != 0:
        problems.append("%s: lrelease: %s unfinished" % (language, generated.group(3)))
    ignored = re.search(r"Ignored (\d+) untranslated source text", text)
    if ignored:
        problems.append("%s: lrelease: %s untranslated source texts" % (language, ignored.group(1)))
    return problems


def c_string(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def helper_problems(source_dir, path):
    known = {(c, m.findtext("source") or "") for c, m in messages(path)}
    problems = []
    for relative, expression, context in HELPERS:
        try:
            with open(os.path.join(source_dir, relative), encoding="utf-8") as code:
                text = code.read()
        except OSError:
            continue
        for literal in re.findall(expression, text):
            if (context, c_string(literal)) not in known:
                problems.append("%s hands %r to the catalogue in context %s, which lupdate cannot see: "
                                "list it in src/app/TextsTranslatedByHelpers.h" % (relative, literal, context))
    return problems


def keys(path):
    return sorted((c, m.findtext("source") or "", m.findtext("comment") or "") for c, m in messages(path))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--lupdate", default="lupdate")
    parser.add_argument("--lrelease", default="lrelease")
    args = parser.parse_args()

    problems = []
    with tempfile.TemporaryDirectory() as work:
        copies = []
        for language in ("en", "de"):
            committed = os.path.join(args.source, "translations", "QuorvexVel_%s.ts" % language)
            if not os.path.isfile(committed):
                problems.append("%s: %s is missing" % (language, committed))
                continue
            copy = os.path.join(work, os.path.basename(committed))
            shutil.copyfile(committed, copy)
            copies.append((language, committed, copy))
        if copies:
            result = subprocess.run(
                [args.lupdate, "-silent", "-no-obsolete", "-locations", "none", "-source-language", "en",
                 os.path.join(args.source, "src"), "-ts"] + [c for _, _, c in copies],
                capture_output=True, text=True)
            if result.returncode != 0:
                problems.append("lupdate failed: " + result.stderr.strip())
        for language, committed, copy in copies:
            count, found = check_file(copy, language)
            problems += found
            if count == 0:
                problems.append("%s: no messages" % language)
            if keys(committed) != keys(copy):
                missing = sorted(set(keys(copy)) - set(keys(committed)))
                extra = sorted(set(keys(committed)) - set(keys(copy)))
                problems.append("%s: the catalogue is not current (run translations/update-catalogues.sh): "
                                "new %r, gone %r" % (language, missing[:10], extra[:10]))
            problems += lrelease_problems(args.lrelease, copy, language, work)
            if language == "en":
                problems += helper_problems(args.source, copy)
            print("%s: %d messages" % (language, count))
    for problem in problems:
        print("FAIL " + problem)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
