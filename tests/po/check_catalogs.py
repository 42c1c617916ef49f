#!/usr/bin/env python3
"""Checks the translation catalogs for structure, not wording.

Usage: check_catalogs.py SOURCE_DIR MO_DIR

- The template (data/po/ravlet.pot) holds exactly the texts the sources mark for translation and
  the desktop entries' translatable keys (xgettext over them).
- Each catalog of data/po/LINGUAS passes msgfmt --check (formats, header, plural forms) and
  translates every text, none fuzzy.
- Mnemonics ("~" before a letter) stay one a label, and unique within each menu and button set.
- The keys after a tab, the line breaks and the %d stay as the English has them.
- The Clear all question, formatted with every count from 1 to 64, fits the program's buffer.
Prints one line a failure, then "N passed, N failed".
"""
import gettext
import os
import subprocess
import sys
import tempfile

SOURCE = sys.argv[1]
MO_DIR = sys.argv[2]
PO_DIR = os.path.join(SOURCE, "data", "po")

# Texts whose mnemonics must differ from each other: the menu bar, each menu, each button set.
MNEMONIC_GROUPS = {
    "the menu bar": ["~File", "~Help"],
    "the File menu": ["~Edit...\tEnter", "~Copy\tCtrl+C", "~Paste into previous window\tShift+Enter",
                      "~Delete\tDel", "Pa~use history", "C~lear all", "~Quit"],
    "the Help menu": ["~About..."],
    "Yes, No, Cancel": ["~Yes", "~No", "Cancel"],
    "Abort, Retry, Ignore": ["~Abort", "~Retry", "~Ignore"],
    "Retry, Cancel": ["~Retry", "Cancel"],
    "Enter": ["~Enter"],
}
QUESTION = "Delete all %d entries of the history?"
QUESTION_BUFFER = 256  # the program's buffer, its terminating zero included
SOURCES = ["mainwin/command_line.cpp", "mainwin/history_commands.cpp", "mainwin/history_commands.h",
           "mainwin/history_pause.cpp", "mainwin/menu_bar.cpp", "editor/edit_command.cpp",
           "editor/editor_window.cpp", "platform/controls/message_box.cpp"]
DESKTOP_ENTRIES = ["data/ravlet.desktop.in", "data/ravlet-autostart.desktop.in"]

failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)


def msgids_of_po(path):
    """The msgids of a PO file, through msgfmt and Python's reader of its output."""
    with tempfile.NamedTemporaryFile(suffix=".mo") as mo:
        subprocess.run(["msgfmt", "-o", mo.name, path], check=True)
        with open(mo.name, "rb") as f:
            catalog = gettext.GNUTranslations(f)
    return catalog


def template_msgids():
    """The template's msgids (the singular of a plural), read with msgcat's help."""
    out = subprocess.run(["msgcat", "--no-wrap", "--no-location", os.path.join(PO_DIR, "ravlet.pot")],
                         check=True, capture_output=True, text=True).stdout
    return parse_msgids(out)


def parse_msgids(po_text):
    ids, current, reading = [], None, False
    for line in po_text.splitlines() + [""]:
        if line.startswith("msgid "):
            current, reading = line[6:], True
        elif reading and line.startswith('"'):
            current += line
        else:
            if reading and current is not None:
                text = "".join(eval(part) for part in split_quoted(current))
                if text:
                    ids.append(text)
            reading = False
    return ids


def split_quoted(text):
    parts, i = [], 0
    while i < len(text):
        if text[i] == '"':
            j = i + 1
            while text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            parts.append(text[i:j + 1])
            i = j + 1
        else:
            i += 1
    return parts


def extracted_msgids():
    """What the sources and desktop entries mark for translation, as xgettext finds it."""
    with tempfile.TemporaryDirectory() as d:
        code = os.path.join(d, "code.pot")
        subprocess.run(["xgettext", "--from-code=UTF-8", "-k", "-kgettext", "-kngettext:1,2", "-kN_",
                        "--no-location", "-o", code] + SOURCES, cwd=SOURCE, check=True)
        desktop = os.path.join(d, "desktop.pot")
        subprocess.run(["xgettext", "-L", "Desktop", "-k", "-kGenericName", "-kComment", "-kKeywords",
                        "--no-location", "-o", desktop] + DESKTOP_ENTRIES, cwd=SOURCE, check=True)
        merged = subprocess.run(["msgcat", "--no-wrap", code, desktop], check=True, capture_output=True,
                                text=True).stdout
    return parse_msgids(merged)


def mnemonic_of(label):
    i = label.find("~")
    return label[i + 1].lower() if 0 <= i < len(label) - 1 else None


# 1. The template against the sources.
template = template_msgids()
extracted = extracted_msgids()
check(set(template) == set(extracted),
      "the template and the sources differ: only in the template %r, only in the sources %r"
      % (sorted(set(template) - set(extracted)), sorted(set(extracted) - set(template))))

with open(os.path.join(PO_DIR, "LINGUAS")) as f:
    languages = [line.strip() for line in f if line.strip() and not line.startswith("#")]
check(len(languages) >= 9, "fewer than nine catalogs: %r" % languages)

for language in languages:
    po = os.path.join(PO_DIR, language + ".po")
    # 2. Formats, header and plural forms; every text translated, none fuzzy.
    result = subprocess.run(["msgfmt", "--check", "--statistics", "-o", "/dev/null", po], capture_output=True,
                            text=True)
    check(result.returncode == 0, "%s: msgfmt --check: %s" % (language, result.stderr.strip()))
    stats = result.stderr.strip()
    check("fuzzy" not in stats and "untranslated" not in stats, "%s: not all translated: %s" % (language, stats))
    catalog = msgids_of_po(po)
    # The compiled catalog the program loads is the catalog here.
    mo = os.path.join(MO_DIR, language, "LC_MESSAGES", "ravlet.mo")
    check(os.path.isfile(mo), "%s: no compiled catalog at %s" % (language, mo))

    singular = [t for t in template if t != QUESTION]
    for text in singular:
        translated = catalog.gettext(text)
        check(translated != "" , "%s: %r has an empty translation" % (language, text))
        # 3. One mnemonic where the English has one, none where it has none; keys and lines kept.
        check(translated.count("~") == text.count("~") and (mnemonic_of(translated) is not None) == ("~" in text),
              "%s: the mnemonic of %r in %r" % (language, text, translated))
        if "\t" in text:
            check(translated.endswith(text[text.index("\t"):]), "%s: the key of %r in %r" % (language, text, translated))
        check(translated.count("\n") == text.count("\n") and translated.endswith("\n") == text.endswith("\n"),
              "%s: the line breaks of %r in %r" % (language, text, translated))
        check("%" not in translated.replace("%%", ""), "%s: a %% conversion in %r" % (language, translated))
    for group, labels in MNEMONIC_GROUPS.items():
        letters = [mnemonic_of(catalog.gettext(label)) for label in labels if "~" in label]
        check(len(letters) == len(set(letters)), "%s: mnemonics repeat in %s: %r" % (language, group, letters))
    # 4. The question: one %d in every form, and room for it at every count.
    for count in range(1, 65):
        form = catalog.ngettext(QUESTION, QUESTION, count)
        check(form.replace("%%", "").count("%") == 1 and "%d" in form,
              "%s: the question for %d holds no single %%d: %r" % (language, count, form))
        check(len((form % count).encode("utf-8")) < QUESTION_BUFFER,
              "%s: the question for %d does not fit the buffer" % (language, count))

for failure in failures:
    print("FAILED: " + failure)
print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
