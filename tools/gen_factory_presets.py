#!/usr/bin/env python3
"""Generates the factory preset table (C++) from its markdown data file.

The data file holds five markdown tables: the value order (record position ->
parameter id), the categories (index ranges) and three tables of values, each
giving twelve positions of every preset. This script checks that they agree
(same indices and names in every table, columns in value order, every category
range filled, names distinct, every value a plain decimal) and writes
processor/FactoryPresetTable.cpp.

    tools/gen_factory_presets.py            rewrite the C++ table
    tools/gen_factory_presets.py --check    exit 1 if the committed table differs
"""

import argparse
import difflib
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "processor" / "presets" / "factory-presets.md"
OUTPUT = ROOT / "processor" / "FactoryPresetTable.cpp"

DECIMAL = re.compile(r"^-?\d+(\.\d+)?$")


class DataError(Exception):
    pass


def read_tables(text):
    """Returns the markdown tables in file order, each a list of rows of cells."""
    tables, current = [], None
    for line in text.splitlines():
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if current is None:
                current = []
                tables.append(current)
            if all(re.fullmatch(r":?-+:?", c) for c in cells):
                continue  # the header separator
            current.append(cells)
        else:
            current = None
    return tables


def unquote(cell, what):
    if len(cell) < 2 or cell[0] != cell[-1] or cell[0] not in "\"`":
        raise DataError(f"{what}: expected a quoted text, found {cell!r}")
    return cell[1:-1]


def parse_value_order(table):
    header, rows = table[0], table[1:]
    if len(header) % 2 != 0 or any(h != ("pos" if i % 2 == 0 else "parameter") for i, h in enumerate(header)):
        raise DataError(f"value order: unexpected header {header}")
    order = {}
    for row in rows:
        for pos, pid in zip(row[0::2], row[1::2]):
            index = int(pos)
            if index in order:
                raise DataError(f"value order: position {index} appears twice")
            order[index] = unquote(pid, f"value order position {index}")
    if sorted(order) != list(range(len(order))):
        raise DataError("value order: positions are not 0 to n-1")
    ids = [order[i] for i in range(len(order))]
    if len(set(ids)) != len(ids):
        raise DataError("value order: a parameter appears twice")
    return ids


def parse_categories(table):
    if table[0] != ["category", "indices", "presets"]:
        raise DataError(f"categories: unexpected header {table[0]}")
    spans, expected_first = [], 0
    for name_cell, indices, count in table[1:]:
        name = unquote(name_cell, "category")
        m = re.fullmatch(r"(\d+) to (\d+)", indices)
        if not m:
            raise DataError(f"categories: bad range {indices!r}")
        first, last = int(m.group(1)), int(m.group(2))
        if first != expected_first or last < first or last - first + 1 != int(count):
            raise DataError(f"categories: range of {name} does not follow on or does not hold {count}")
        spans.append((name, first, last))
        expected_first = last + 1
    return spans, expected_first


def parse_value_tables(tables, ids):
    presets = None  # index -> [name, values by position]
    positions_seen = []
    for table in tables:
        header, rows = table[0], table[1:]
        if header[:2] != ["#", "name"]:
            raise DataError(f"value table: unexpected header {header[:2]}")
        columns = [unquote(h, "value table column") for h in header[2:]]
        try:
            positions = [ids.index(c) for c in columns]
        except ValueError as e:
            raise DataError(f"value table: unknown parameter column ({e})")
        if positions != list(range(positions[0], positions[0] + len(positions))):
            raise DataError(f"value table: columns {columns} are not consecutive in value order")
        positions_seen.extend(positions)

        if presets is None:
            presets = [[None, [None] * len(ids)] for _ in rows]
        if len(rows) != len(presets):
            raise DataError(f"value table starting at {columns[0]}: {len(rows)} rows, expected {len(presets)}")

        for expected_index, row in enumerate(rows):
            if len(row) != len(header):
                raise DataError(f"row {row[:2]}: {len(row)} cells, expected {len(header)}")
            if int(row[0]) != expected_index:
                raise DataError(f"row {row[:2]}: index out of order, expected {expected_index}")
            name = unquote(row[1], f"row {expected_index} name")
            entry = presets[expected_index]
            if entry[0] is None:
                entry[0] = name
            elif entry[0] != name:
                raise DataError(f"row {expected_index}: name {name!r} differs from {entry[0]!r}")
            for pos, cell in zip(positions, row[2:]):
                if not DECIMAL.match(cell):
                    raise DataError(f"row {expected_index} ({name}), {ids[pos]}: {cell!r} is not a plain decimal")
                entry[1][pos] = cell

    if sorted(positions_seen) != list(range(len(ids))):
        raise DataError("value tables: the columns do not cover every position exactly once")
    names = [p[0] for p in presets]
    if len(set(names)) != len(names):
        raise DataError("value tables: preset names are not distinct")
    return presets


def float_literal(text):
    return (text if "." in text else text + ".0") + "f"


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def generate(data_text):
    tables = read_tables(data_text)
    if len(tables) != 5:
        raise DataError(f"expected 5 tables (value order, categories, three value tables), found {len(tables)}")

    ids = parse_value_order(tables[0])
    spans, count = parse_categories(tables[1])
    presets = parse_value_tables(tables[2:], ids)
    if len(presets) != count:
        raise DataError(f"{len(presets)} presets, but the categories cover {count}")

    category_of = {}
    for name, first, last in spans:
        for i in range(first, last + 1):
            category_of[i] = name

    out = []
    out.append("// Generated by tools/gen_factory_presets.py from processor/presets/factory-presets.md.")
    out.append("// Do not edit: change the data file and run the script.")
    out.append('#include "FactoryPresets.h"')
    out.append("")
    out.append("namespace quoril::presets")
    out.append("{")
    out.append("")
    out.append(f"static_assert (numPresetValues == {len(ids)} && numFactoryPresets == {len(presets)});")
    out.append("")
    out.append("const std::array<const char*, numPresetValues> valueOrder {{")
    for i in range(0, len(ids), 6):
        out.append("    " + " ".join(cpp_string(x) + "," for x in ids[i:i + 6]))
    out.append("}};")
    out.append("")
    out.append("const std::array<FactoryPresetRow, numFactoryPresets> factoryPresetRows {{")
    for index, (name, values) in enumerate(presets):
        out.append(f"    {{ {cpp_string(name)}, {cpp_string(category_of[index])}, {{{{  // {index}")
        for i in range(0, len(values), 12):
            out.append("        " + " ".join(float_literal(v) + "," for v in values[i:i + 12]))
        out.append("    }} },")
    out.append("}};")
    out.append("")
    out.append("} // namespace quoril::presets")
    out.append("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the committed table instead of writing it")
    parser.add_argument("--data", type=Path, default=DATA)
    parser.add_argument("--output", type=Path, default=OUTPUT)
    args = parser.parse_args()

    try:
        generated = generate(args.data.read_text(encoding="utf-8"))
    except (DataError, ValueError) as e:
        print(f"{args.data}: {e}", file=sys.stderr)
        return 2

    if args.check:
        committed = args.output.read_text(encoding="utf-8") if args.output.exists() else ""
        if committed != generated:
            sys.stdout.writelines(difflib.unified_diff(committed.splitlines(True), generated.splitlines(True),
                                                       str(args.output), "generated"))
            print(f"{args.output} differs from what {args.data} gives: run tools/gen_factory_presets.py",
                  file=sys.stderr)
            return 1
        print(f"{args.output} matches {args.data}")
        return 0

    args.output.write_text(generated, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
