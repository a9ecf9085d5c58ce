#!/usr/bin/env python3
"""Fills QuorvexVel_en.ts and QuorvexVel_de.ts from the tables in catalogue_texts.py.

Run after lupdate (update-catalogues.sh does both). Every message whose context and source
text the tables know gets its finished translation; the others stay unfinished and are listed.
With --check nothing is written: the exit status is 1 when a message is unfinished or a
translation does not carry the placeholders of its source text.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import catalogue_texts as tables  # noqa: E402

LANGUAGES = {"en": 1, "de": 2}
PLACEHOLDER = re.compile(r"%L?\d|%n")


def lookup(context, source):
    if (context, source) in tables.BY_CONTEXT:
        en, de = tables.BY_CONTEXT[(context, source)]
        return (source, en, de)
    return TEXTS.get(source)


TEXTS = {row[0]: row for row in tables.TEXTS}


def translation_of(context, source, language):
    row = lookup(context, source)
    if row is None:
        return None
    value = row[LANGUAGES[language]]
    return source if value is None else value


def placeholders(text):
    return sorted(set(PLACEHOLDER.findall(text)))


def fill(path, language, write):
    tree = ET.parse(path)
    root = tree.getroot()
    problems = []
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            numerus = message.get("numerus") == "yes"
            element = message.find("translation")
            if element is None:
                element = ET.SubElement(message, "translation")
            value = translation_of(name, source, language)
            if value is None:
                problems.append("%s: missing translation: %s / %r" % (language, name, source))
                continue
            forms = list(value) if isinstance(value, tuple) else [value]
            if numerus and len(forms) != 2:
                problems.append("%s: plural needs two forms: %s / %r" % (language, name, source))
                continue
            for form in forms:
                if placeholders(form) != placeholders(source):
                    problems.append("%s: placeholders differ: %s / %r -> %r" % (language, name, source, form))
            for child in list(element):
                element.remove(child)
            element.text = None
            if numerus:
                for form in forms:
                    ET.SubElement(element, "numerusform").text = form
            else:
                element.text = forms[0]
            element.attrib.pop("type", None)
    if write:
        body = ET.tostring(root, encoding="unicode")
        with open(path, "w", encoding="utf-8") as out:
            out.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n' + body + "\n")
    return problems


def main(argv):
    check = "--check" in argv
    files = [a for a in argv if not a.startswith("--")]
    if not files:
        files = [os.path.join(HERE, "QuorvexVel_%s.ts" % language) for language in LANGUAGES]
    problems = []
    for path in files:
        language = re.search(r"_([a-z]{2})\.ts$", path).group(1)
        problems += fill(path, language, not check)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
