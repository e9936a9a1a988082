#!/usr/bin/env python3
"""Reads Mork files on its own and compares the reading with mork-dump's JSON.

    mork-check.py MORK-DUMP FILE...

A second, independent reader of the Mork text format, written from the format's public
description only (dicts of atoms, rows of cells, tables of rows, groups committed or aborted),
so that what the engine reads from files the mail client wrote is checked against a reading
that shares none of its code. For every FILE it compares all tables (scope, id, kind, rows in
table order with every cell) and every message header (key, message-id, sender, subject, date,
size, flags, storeToken, offline size) with what `MORK-DUMP FILE` prints. Where the mail client
itself recorded its reading of a summary beside it (FILE.thunderbird.json), the dumped headers
must equal that too. It lists each difference and exits 1 when there is one, 0 when every file
agrees.
"""
import json
import subprocess
import sys

HEX = b'0123456789abcdefABCDEF'
BLANK = b' \t\r\n\f'


class MorkError(Exception):
    pass


class Reader:
    """One pass over the text: atoms into two spaces (column names 'c', values 'v'), rows keyed
    by (scope token, id), tables keyed the same way with their kind and ordered row keys."""

    def __init__(self, data):
        self.data = data
        self.at = 0
        self.columns = {}       # token -> name (bytes), names below 0x80 are their own byte
        self.values = {}        # value id -> bytes
        self.rows = {}          # (scope, id) -> {column token: bytes}, in cell order
        self.tables = {}        # (scope, id) -> {'kind': token, 'rows': [(scope, id), ...]}
        self.table_order = []

    # --- bytes -------------------------------------------------------------------------------
    def peek(self):
        return self.data[self.at] if self.at < len(self.data) else None

    def take(self):
        c = self.peek()
        if c is None:
            raise MorkError('unexpected end of file at %d' % self.at)
        self.at += 1
        return c

    def expect(self, byte):
        c = self.take()
        if c != byte:
            raise MorkError('expected %r at %d, found %r' % (chr(byte), self.at - 1, chr(c)))

    def skip_blanks(self):
        """Blanks, line ends and '//' comments up to the line end."""
        while self.at < len(self.data):
            c = self.data[self.at]
            if c in BLANK:
                self.at += 1
            elif self.data.startswith(b'//', self.at):
                end = self.data.find(b'\n', self.at)
                self.at = len(self.data) if end < 0 else end + 1
            else:
                break

    def hex_id(self):
        start = self.at
        while self.peek() is not None and self.peek() in HEX:
            self.at += 1
        if start == self.at:
            raise MorkError('hex id expected at %d' % start)
        return int(self.data[start:self.at], 16)

    def name(self, stops):
        start = self.at
        while self.peek() is not None and self.peek() not in stops:
            self.at += 1
        return self.data[start:self.at]

    def value_text(self):
        """A literal value up to its unescaped ')': '\\' takes the next byte as it is (a line end
        after it continues the value), '$' and two hex digits give that byte."""
        out = bytearray()
        while True:
            c = self.take()
            if c == ord(')'):
                return bytes(out)
            if c == ord('\\'):
                n = self.take()
                if n in b'\r\n':
                    if n == ord('\r') and self.peek() == ord('\n'):
                        self.at += 1
                    continue
                out.append(n)
            elif c == ord('$'):
                digits = self.data[self.at:self.at + 2]
                if len(digits) != 2 or any(d not in HEX for d in digits):
                    raise MorkError('bad $ escape at %d' % self.at)
                out.append(int(digits, 16))
                self.at += 2
            else:
                out.append(c)

    # --- tokens ------------------------------------------------------------------------------
    def token_for_name(self, name):
        if len(name) == 1:
            return name[0]
        for token, known in self.columns.items():
            if known == name:
                return token
        raise MorkError('column name %r never defined' % name)

    def column(self, stops):
        """'^' and a hex token, or a column name written out."""
        if self.peek() == ord('^'):
            self.at += 1
            return self.hex_id()
        return self.token_for_name(self.name(stops).strip())

    def scope_suffix(self, default):
        if self.peek() != ord(':'):
            return default
        self.at += 1
        return self.column(BLANK + b'()[]{}<>')

    # --- dicts -------------------------------------------------------------------------------
    def dict(self):
        self.expect(ord('<'))
        space = 'v'
        while True:
            self.skip_blanks()
            c = self.take()
            if c == ord('>'):
                return
            if c == ord('<'):          # the dict's meta: (a=c) puts its atoms among column names
                while True:
                    self.skip_blanks()
                    m = self.take()
                    if m == ord('>'):
                        break
                    if m != ord('('):
                        raise MorkError('bad dict meta at %d' % (self.at - 1))
                    key = self.name(b'=')
                    self.expect(ord('='))
                    value = self.value_text()
                    if key == b'a':
                        space = value.decode('latin-1')
            elif c == ord('('):
                self.skip_blanks()
                atom = self.hex_id()
                self.skip_blanks()
                self.expect(ord('='))
                text = self.value_text()
                if space == 'c':
                    self.columns[atom] = text
                else:
                    self.values[atom] = text
            else:
                raise MorkError('unexpected %r in dict at %d' % (chr(c), self.at - 1))

    # --- cells and rows ----------------------------------------------------------------------
    def cell(self, cells):
        self.expect(ord('('))
        self.skip_blanks()
        column = self.column(b'=^)' + BLANK)
        self.skip_blanks()
        c = self.take()
        if c == ord('='):
            cells[column] = self.value_text()
        elif c == ord('^'):
            self.skip_blanks()
            atom = self.hex_id()
            scope = self.scope_suffix(None)
            self.skip_blanks()
            self.expect(ord(')'))
            if scope == ord('c'):      # a column token as the value (a table's kind)
                cells[column] = ('token', atom)
            elif atom not in self.values:
                raise MorkError('value id %X never defined' % atom)
            else:
                cells[column] = self.values[atom]
        else:
            raise MorkError('bad cell at %d' % (self.at - 1))

    def row(self, default_scope):
        """'[' ['-' cuts every cell first] id [':' scope] [a '[' meta ']'] cells ']'."""
        self.expect(ord('['))
        self.skip_blanks()
        cut_all = False
        if self.peek() == ord('-'):
            cut_all = True
            self.at += 1
        row_id = self.hex_id()
        key = (self.scope_suffix(default_scope), row_id)
        cells = self.rows.setdefault(key, {})
        if cut_all:
            cells.clear()
        while True:
            self.skip_blanks()
            c = self.peek()
            if c == ord(']'):
                self.at += 1
                return key
            if c == ord('('):
                self.cell(cells)
            elif c == ord('['):        # a row meta: read and set aside
                self.at += 1
                while True:
                    self.skip_blanks()
                    if self.peek() == ord(']'):
                        self.at += 1
                        break
                    self.cell({})
            else:
                raise MorkError('unexpected %r in row at %d' % (chr(c), self.at))

    # --- tables ------------------------------------------------------------------------------
    def table(self):
        self.expect(ord('{'))
        self.skip_blanks()
        cut_all = False
        if self.peek() == ord('-'):
            cut_all = True
            self.at += 1
        table_id = self.hex_id()
        scope = self.scope_suffix(None)
        key = (scope, table_id)
        if key not in self.tables:
            self.tables[key] = {'kind': None, 'rows': []}
            self.table_order.append(key)
        table = self.tables[key]
        if cut_all:
            table['rows'] = []
        members = table['rows']
        cut_next = False
        while True:
            self.skip_blanks()
            c = self.peek()
            if c == ord('}'):
                self.at += 1
                return
            if c == ord('{'):          # the table's meta: its kind, and row ids set aside
                self.at += 1
                while True:
                    self.skip_blanks()
                    m = self.peek()
                    if m == ord('}'):
                        self.at += 1
                        break
                    if m == ord('('):
                        meta = {}
                        self.cell(meta)
                        kind = meta.get(ord('k'))
                        if isinstance(kind, tuple):
                            table['kind'] = kind[1]
                        elif kind is not None:
                            table['kind'] = self.token_for_name(kind)
                    elif m == ord('['):
                        self.row(scope)
                    else:
                        self.hex_id()
                        self.scope_suffix(scope)
                continue
            if c == ord('-'):
                cut_next = True
                self.at += 1
                continue
            if c == ord('['):
                row_key = self.row(scope)
            else:
                row_key = (None, self.hex_id())
                row_key = (self.scope_suffix(scope), row_key[1])
            if cut_next:
                if row_key in members:
                    members.remove(row_key)
            elif row_key not in members:
                members.append(row_key)
            cut_next = False

    # --- groups and the file -----------------------------------------------------------------
    def items(self, until_group_end):
        while True:
            self.skip_blanks()
            c = self.peek()
            if c is None:
                if until_group_end:
                    raise MorkError('group not ended')
                return
            if c == ord('<'):
                self.dict()
            elif c == ord('['):
                self.row(None)
            elif c == ord('{'):
                self.table()
            elif self.data.startswith(b'@$${', self.at):
                self.group()
            elif self.data.startswith(b'@$$}', self.at) and until_group_end:
                return
            else:
                raise MorkError('unexpected %r at %d' % (chr(c), self.at))

    def group(self):
        """'@$${' id '{@' items '@$$}' id '}@' commits; '@$$}~~}@' aborts: the group is skipped
        up to that mark, as a value cannot hold "@$$}" (its '$' is escaped)."""
        self.at += 4
        group_id = self.hex_id()
        if not self.data.startswith(b'{@', self.at):
            raise MorkError('bad group start at %d' % self.at)
        self.at += 2
        end = self.data.find(b'@$$}', self.at)
        if end < 0:
            raise MorkError('group %X not ended' % group_id)
        if self.data.startswith(b'@$$}~~}@', end):
            self.at = end + 8
            return
        self.items(True)
        self.at += 4
        if self.hex_id() != group_id or not self.data.startswith(b'}@', self.at):
            raise MorkError('group %X ends with another id at %d' % (group_id, self.at))
        self.at += 2

    def read(self):
        if not self.data.startswith(b'// <!-- <mdb:mork:z v="1.4"/> -->'):
            raise MorkError('not a Mork 1.4 file')
        self.items(False)
        return self


def token_name(reader, token):
    if token is None:
        return None
    if token < 0x80:
        return chr(token)
    name = reader.columns.get(token)
    return name.decode('latin-1') if name is not None else '^%X' % token


def read_file(path):
    with open(path, 'rb') as f:
        return Reader(f.read()).read()


def hex_cell(text, digits):
    """Hex digits from the start of a cell, up to the first other byte."""
    value = 0
    for c in text[:digits]:
        if c not in HEX:
            break
        value = value * 16 + int(chr(c), 16)
    return value


def expected_dump(reader):
    tables = []
    for key in reader.table_order:
        table = reader.tables[key]
        rows = []
        for row_key in table['rows']:
            cells = reader.rows.get(row_key, {})
            rows.append({'id': '%X' % row_key[1],
                         'cells': {token_name(reader, c): v.decode('latin-1') for c, v in cells.items()}})
        tables.append({'scope': token_name(reader, key[0]), 'id': '%X' % key[1],
                       'kind': token_name(reader, table['kind']), 'rows': rows})
    headers = []
    msgs_scope = next((t for t, n in reader.columns.items() if n == b'ns:msg:db:row:scope:msgs:all'), None)
    table = reader.tables.get((msgs_scope, 1))
    if table:
        names = {n: t for t, n in reader.columns.items()}

        def cell(row, name):
            token = names.get(name.encode())
            return reader.rows.get(row, {}).get(token, b'') if token is not None else b''
        for row in table['rows']:
            headers.append({
                'key': row[1],
                'message-id': cell(row, 'message-id').decode('latin-1'),
                'sender': cell(row, 'sender').decode('latin-1'),
                'subject': cell(row, 'subject').decode('latin-1'),
                'date': hex_cell(cell(row, 'date'), 8),
                'size': hex_cell(cell(row, 'size'), 8),
                'flags': hex_cell(cell(row, 'flags'), 8),
                'storeToken': cell(row, 'storeToken').decode('latin-1'),
                'offlineSize': hex_cell(cell(row, 'offlineMsgSize'), 8),
            })
    return tables, headers


def compare(dump_tool, path):
    """Differences between mork-dump's reading of PATH and this one, as lines."""
    ours = subprocess.run([dump_tool, path], capture_output=True)
    if ours.returncode != 0:
        return ['%s: mork-dump failed: %s' % (path, ours.stderr.decode('latin-1').strip())]
    try:
        dumped = json.loads(ours.stdout.decode('latin-1'))
    except ValueError as e:
        return ['%s: mork-dump printed no JSON: %s' % (path, e)]
    try:
        reader = read_file(path)
    except MorkError as e:
        return ['%s: the independent reader failed: %s' % (path, e)]
    tables, headers = expected_dump(reader)
    problems = []
    compare.headers += len(headers)
    by_key = {(t['scope'], t['id']): t for t in dumped['tables']}
    for table in tables:
        got = by_key.pop((table['scope'], table['id']), None)
        where = '%s: table %s:%s' % (path, table['scope'], table['id'])
        if got is None:
            problems.append(where + ' missing from the dump')
            continue
        if got['kind'] != table['kind']:
            problems.append('%s kind %r, read %r' % (where, got['kind'], table['kind']))
        if [r['id'] for r in got['rows']] != [r['id'] for r in table['rows']]:
            problems.append('%s rows %s, read %s' % (where, [r['id'] for r in got['rows']][:20],
                                                     [r['id'] for r in table['rows']][:20]))
        else:
            for mine, theirs in zip(table['rows'], got['rows']):
                if mine['cells'] != theirs['cells']:
                    problems.append('%s row %s cells %r, read %r' % (where, mine['id'], theirs['cells'], mine['cells']))
    for key in by_key:
        problems.append('%s: table %s:%s in the dump only' % (path, key[0], key[1]))
    problems += compare_with_thunderbird(path, dumped['headers'])
    if len(dumped['headers']) != len(headers):
        problems.append('%s: %d headers dumped, %d read' % (path, len(dumped['headers']), len(headers)))
    for mine, theirs in zip(headers, dumped['headers']):
        if mine != theirs:
            problems.append('%s: header %s dumped %r, read %r' % (path, mine['key'], theirs, mine))
    return problems


compare.headers = 0


def compare_with_thunderbird(path, dumped):
    """With PATH.thunderbird.json beside the file (Thunderbird's own reading of every header,
    written by scripts/thunderbird-profile.py --read), the dumped headers equal it in order."""
    try:
        with open(path + '.thunderbird.json', encoding='utf-8') as f:
            recorded = json.load(f)
    except FileNotFoundError:
        return []
    except ValueError as e:
        return ['%s: Thunderbird\'s recorded reading is no JSON: %s' % (path, e)]

    def as_bytes(header):  # the dump's texts are bytes read as Latin-1; Thunderbird's are UTF-8
        return {k: v.encode('utf-8').decode('latin-1') if isinstance(v, str) else v for k, v in header.items()}
    recorded = [as_bytes(h) for h in recorded]
    compare_with_thunderbird.headers += len(recorded)
    if len(recorded) != len(dumped):
        return ['%s: %d headers dumped, Thunderbird read %d' % (path, len(dumped), len(recorded))]
    return ['%s: header %s dumped %r, Thunderbird read %r' % (path, theirs['key'], mine, theirs)
            for mine, theirs in zip(dumped, recorded) if mine != theirs]


compare_with_thunderbird.headers = 0


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    problems = []
    for path in sys.argv[2:]:
        problems += compare(sys.argv[1], path)
    for line in problems[:50]:
        print(line)
    if problems:
        print('%d differences' % len(problems))
        return 1
    print('%d files, %d headers: equal; %d of them also to Thunderbird\'s reading' %
          (len(sys.argv) - 2, compare.headers, compare_with_thunderbird.headers))
    return 0


if __name__ == '__main__':
    sys.exit(main())
