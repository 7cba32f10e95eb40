#!/usr/bin/python3
"""Reads a .vcf file with python3-vobject and prints what it found, one card a line.

    check_vcard.py FILE

(Debian's python3-vobject belongs to /usr/bin/python3, hence the first line.)

Each line is one JSON object (json.dumps with sort_keys=True and ensure_ascii=True, so the
line is plain ASCII and its keys come in this order):

    {"ADR": [{"box": "", "city": "", "code": "", "country": "", "extended": "",
              "region": "", "street": ""}, ...],
     "FN": "..." or null,
     "N": {"additional": "", "family": "", "given": "", "prefix": "", "suffix": ""} or null,
     "NOTE": ["...", ...],
     "TEL": ["...", ...],
     "UID": "..." or null}

Texts are unescaped as vobject reads them (a NOTE's newlines are "\\n" in the JSON). An ADR
or N component that holds a comma list comes as a JSON list instead of a string. TEL, ADR
and NOTE list every such property of the card in the order of the file. A file vobject
cannot parse (or that is not UTF-8) prints "error: <what went wrong>" to standard error
and exits 1; the cards before the fault are printed. A BOM at the start is allowed.
"""
import json
import sys

import vobject

NAME_FIELDS = ("family", "given", "additional", "prefix", "suffix")
ADR_FIELDS = ("box", "extended", "street", "city", "region", "code", "country")


def text(value):
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    if isinstance(value, list):
        return [text(item) for item in value]
    return value


def card_summary(card):
    children = card.contents
    summary = {"UID": None, "FN": None, "N": None, "TEL": [], "ADR": [], "NOTE": []}
    if "uid" in children:
        summary["UID"] = text(children["uid"][0].value)
    if "fn" in children:
        summary["FN"] = text(children["fn"][0].value)
    if "n" in children:
        name = children["n"][0].value
        summary["N"] = {field: text(getattr(name, field)) for field in NAME_FIELDS}
    for tel in children.get("tel", []):
        summary["TEL"].append(text(tel.value))
    for adr in children.get("adr", []):
        address = adr.value
        summary["ADR"].append({field: text(getattr(address, field)) for field in ADR_FIELDS})
    for note in children.get("note", []):
        summary["NOTE"].append(text(note.value))
    return summary


def main():
    if len(sys.argv) != 2:
        print("usage: check_vcard.py FILE", file=sys.stderr)
        return 2
    try:
        # utf-8-sig: a BOM at the start is no part of the first line
        with open(sys.argv[1], encoding="utf-8-sig", newline="") as stream:
            data = stream.read()
        for card in vobject.readComponents(data):
            print(json.dumps(card_summary(card), sort_keys=True, ensure_ascii=True))
    except Exception as error:  # vobject and the decoder raise several kinds of errors
        print("error: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
