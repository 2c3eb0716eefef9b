#!/usr/bin/env python3
"""Reads a folio, changes the title of its first drawing, writes it back and reads the file
again to show the change.

    python3 title.py DATAFILE

Exit status 0 when the new title reads back, 1 when something failed (said on stderr), 2 for
wrong arguments.
"""

import sys

import kestrix


def main(argv):
    if len(argv) != 2:
        print("usage: title.py DATAFILE", file=sys.stderr)
        return 2
    path = argv[1]
    try:
        with kestrix.Folio.read(path) as folio:
            drawing = folio.drawings[0]
            print(f"{drawing.file_number}: {drawing.doc_title}")
            drawing.doc_title = drawing.doc_title + "（修订）"
            drawing.stamp["图名"].value = drawing.doc_title  # the title as the stamp shows it
            new_title = drawing.doc_title
            folio.write()

        with kestrix.Folio.read(path) as folio:
            again = folio.drawings[0]
            print(f"{again.file_number}: {again.doc_title} (stamp: {again.stamp['图名'].value})")
            if again.doc_title != new_title:
                print("title.py: the new title did not read back", file=sys.stderr)
                return 1
    except kestrix.Error as e:  # every failure says its cause
        print(f"title.py: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
