#!/usr/bin/env python3
"""The HTML pages the information server's end-to-end test kept, read with
Python's HTML parser as a browser would build their tables.

Usage: check_kept_pages.py FOLDER [HEADED]

Every *.html below FOLDER must be one tree of elements, each closed where it
was opened (void elements aside), and its tables must come out of a browser as
they stand in the text:
- no text and no element other than rows (or cells, in a row) between the
  table tags, where a browser would move it out of the table (fostering);
- every table has rows;
- a table with a header row (a grid or list with columns) has header cells
  over the same number of columns, spans counted, as every other row.
The pages below HEADED (the ones of the default formats file) also name every
column in its header cell, unless the column holds row headings itself.
Prints each fault with its file and line; exits 1 when there is any.
"""

import html.parser
import pathlib
import sys

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
        "source", "track", "wbr"}
# What may stand between the table tags besides comments and blanks.
TABLE_CHILDREN = {
    "table": {"caption", "colgroup", "thead", "tbody", "tfoot", "tr", "script", "template",
              "style"},
    "thead": {"tr", "script", "template", "style"},
    "tbody": {"tr", "script", "template", "style"},
    "tfoot": {"tr", "script", "template", "style"},
    "tr": {"td", "th", "script", "template", "style"},
}


class Table:
    def __init__(self, line):
        self.line = line
        self.head_rows = []  # rows of thead: lists of cells
        self.body_rows = []  # every other row
        self.row = None  # the row being read
        self.in_head = False


class Cell:
    def __init__(self, tag, attrs, line):
        self.tag = tag
        self.line = line
        self.text = ""
        self.colspan = Span(attrs.get("colspan"))
        self.rowspan = Span(attrs.get("rowspan"))


def Span(value):
    try:
        return max(1, int(value))
    except (TypeError, ValueError):
        return 1


class PageReader(html.parser.HTMLParser):
    def __init__(self, name):
        super().__init__(convert_charrefs=True)
        self.name = name
        self.faults = []
        self.open = []  # (tag, line)
        self.tables = []  # the tables open, innermost last
        self.cells = []  # the cells open, innermost last
        self.done = []  # every table read

    def Fault(self, text, line=None):
        self.faults.append(f"{self.name}:{line or self.getpos()[0]}: {text}")

    def Parent(self):
        return self.open[-1][0] if self.open else None

    def handle_starttag(self, tag, attrs):
        parent = self.Parent()
        if parent in TABLE_CHILDREN and tag not in TABLE_CHILDREN[parent]:
            hidden = tag == "input" and dict(attrs).get("type", "").lower() == "hidden"
            if not (parent == "table" and hidden):
                self.Fault(f"<{tag}> directly in <{parent}> is moved out of the table")
        line = self.getpos()[0]
        attributes = {k.lower(): (v or "") for k, v in attrs}
        if tag == "table":
            self.tables.append(Table(line))
        elif tag == "thead" and self.tables:
            self.tables[-1].in_head = True
        elif tag == "tr" and self.tables:
            self.tables[-1].row = []
        elif tag in ("td", "th") and self.tables:
            cell = Cell(tag, attributes, line)
            if self.tables[-1].row is not None:
                self.tables[-1].row.append(cell)
            self.cells.append(cell)
        if tag not in VOID:
            self.open.append((tag, line))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open:
            self.Fault(f"</{tag}> closes nothing")
            return
        opened, line = self.open[-1]
        if opened != tag:
            self.Fault(f"</{tag}> closes <{opened}> of line {line}")
            # Resynchronise at the element it closes, when one is open.
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i][0] == tag:
                    del self.open[i:]
                    break
            return
        self.open.pop()
        if tag in ("td", "th") and self.cells:
            self.cells.pop()
        elif tag == "tr" and self.tables and self.tables[-1].row is not None:
            table = self.tables[-1]
            (table.head_rows if table.in_head else table.body_rows).append(table.row)
            table.row = None
        elif tag == "thead" and self.tables:
            self.tables[-1].in_head = False
        elif tag == "table" and self.tables:
            self.done.append(self.tables.pop())

    def handle_data(self, data):
        parent = self.Parent()
        if parent in TABLE_CHILDREN and data.strip():
            self.Fault(f"text {data.strip()[:40]!r} directly in <{parent}> is moved out of the "
                       "table")
        if self.cells:
            self.cells[-1].text += data

    def close(self):
        super().close()
        for tag, line in self.open:
            self.Fault(f"<{tag}> is never closed", line)


def Grid(rows):
    """The cells of each slot: a list per row of (cell, first slot of the cell)."""
    pending = {}  # column -> rows still covered by a cell from above
    width = []
    slots = []
    for row in rows:
        column = 0
        placed = []
        for cell in row:
            while pending.get(column, 0) > 0:
                column += 1
            placed.append((cell, column))
            for c in range(column, column + cell.colspan):
                pending[c] = cell.rowspan
            column += cell.colspan
        used = max([c + 1 for c, n in pending.items() if n > 0], default=0)
        width.append(used)
        slots.append(placed)
        pending = {c: n - 1 for c, n in pending.items() if n > 1}
    return width, slots


def CheckTable(reader, table, headed):
    rows = table.head_rows + table.body_rows
    if not rows:
        reader.Fault("a table without rows", table.line)
        return
    if not table.head_rows:
        return
    width, slots = Grid(rows)
    columns = width[0]
    for row_width, placed in zip(width, slots):
        if row_width != columns:
            line = placed[0][0].line if placed else table.line
            reader.Fault(f"a row of {row_width} columns in a table of {columns} columns", line)
    row_heading_columns = set()
    for placed in slots[len(table.head_rows):]:
        for cell, column in placed:
            if cell.tag == "th":
                row_heading_columns.update(range(column, column + cell.colspan))
    for cell, column in slots[0]:
        if cell.tag != "th":
            reader.Fault("a header row with a data cell", cell.line)
        elif headed and not cell.text.strip() and column not in row_heading_columns:
            reader.Fault(f"column {column + 1} has no heading", cell.line)


def CheckPage(path, headed):
    reader = PageReader(str(path))
    reader.feed(path.read_text(encoding="utf-8"))
    reader.close()
    for table in reader.done:
        CheckTable(reader, table, headed)
    return reader.faults


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    pages = sorted(pathlib.Path(argv[1]).rglob("*.html"))
    headed = set(pathlib.Path(argv[2]).rglob("*.html")) if len(argv) == 3 else set()
    if not pages or (len(argv) == 3 and not headed):
        print(f"no pages below {' or '.join(argv[1:])}", file=sys.stderr)
        return 1
    faults = []
    for page in pages:
        faults += CheckPage(page, page in headed)
    for fault in faults:
        print(fault)
    print(f"{len(pages)} pages, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
