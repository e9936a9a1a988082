#!/usr/bin/env python3
"""Writes the checked-in Mork fixtures from the public description of the format.

    mork-fixtures.py OUTDIR

local-4.msf: a summary of four messages (an RFC 2047 subject, a 300-byte subject, long
References, an escaped ">From" subject, '$', ')' and '\\' in a value) followed by groups that mark
a message read and flagged, cut a row from the table and add one, rewrite a row whole (cut-all)
and an aborted group that a reader must skip. panacea.dat: a folder cache with one folder.
As in the client's own files every value of 1,024 bytes or less is defined in a dict before a
row uses it; a row naming an undefined value fails the load.
"""
import os
import sys

HEADER = '// <!-- <mdb:mork:z v="1.4"/> -->\n'


def escape(value):
    out = ''
    for byte in value.encode():
        char = chr(byte)
        if char in '$)\\':
            out += '\\' + char
        elif 0x20 <= byte <= 0x7E:
            out += char
        else:
            out += '$%02X' % byte
    return out


def summary():
    columns = ['ns:msg:db:row:scope:msgs:all', 'ns:msg:db:table:kind:msgs', 'subject', 'sender', 'message-id',
               'references', 'date', 'size', 'flags', 'storeToken', 'offlineMsgSize', 'numLines',
               'ns:msg:db:row:scope:dbfolderinfo:all', 'ns:msg:db:table:kind:dbfolderinfo', 'numMsgs', 'folderName']
    column = {name: 0x80 + i for i, name in enumerate(columns)}
    long_subject = 'L' + 'o' * 298 + 'g'
    refs = ' '.join('<ref%d.%s@example.org>' % (i, 'x' * 20) for i in range(12))
    messages = [
        (1, '=?UTF-8?B?R3LDvMOfZQ==?=', 'Alice <alice@example.org>', 'm1@example.org', '', 0x5F5E1000, 1200, 0x1, '0'),
        (2, long_subject, 'Bob <bob@example.org>', 'm2@example.org', refs, 0x5F5E2000, 2300, 0x0, '1260'),
        (3, '>From the start', 'Carol <carol@example.org>', 'm3@example.org', '<m1@example.org>', 0x5F5E3000, 800,
         0x0, '3620'),
        (4, 'Re: =?ISO-8859-1?Q?caf=E9?= (and $ \\ )', 'Dan <dan@example.org>', 'm4@example.org',
         '<m3@example.org>', 0x5F5E4000, 999, 0x0, '4480'),
    ]
    values = {}

    def value_id(value):
        if value not in values:
            values[value] = 0x100 + len(values)
        return values[value]

    rows = []
    for key, subject, sender, message_id, references, date, size, flags, token in messages:
        cells = [('subject', subject), ('sender', sender), ('message-id', message_id), ('date', '%x' % date),
                 ('size', '%x' % size), ('flags', '%x' % flags), ('storeToken', token)]
        if references:
            cells.append(('references', references))
        rows.append((key, cells))
    out = HEADER
    out += '< <(a=c)> // (f=iso-8859-1)\n  ' + ''.join('(%X=%s)' % (column[c], c) for c in columns) + '>\n'
    all_values = [v for _, cells in rows for _, v in cells] + ['Inbox', '4', '1', '8', '3d8']
    out += '<' + ''.join('(%X=%s)' % (value_id(v), escape(v)) for v in all_values) + '>\n'
    info = column['ns:msg:db:row:scope:dbfolderinfo:all']
    out += '{1:^%X {(k^%X:c)(s=9)} [1:^%X(^%X^%X)(^%X^%X)]}\n' % (
        info, column['ns:msg:db:table:kind:dbfolderinfo'], info, column['folderName'], value_id('Inbox'),
        column['numMsgs'], value_id('4'))
    out += '{1:^80 {(k^81:c)(s=9)}\n'
    for key, cells in rows:
        out += '  [%X' % key + ''.join('(^%X^%X)' % (column[c], value_id(v)) for c, v in cells) + ']\n'
    out += '}\n'
    # Message 1 read and flagged.
    out += '@$${1{@\n<(%X=5)>[1:^80(^%X^%X)]\n@$$}1}@\n' % (0x200, column['flags'], 0x200)
    # Message 3 cut from the table, message 5 added.
    out += ('@$${2{@\n<(201=Eve <eve@example.org>)(202=m5@example.org)(203=e)(204=5f5e5000)(205=3d8)(206=57e8)>\n'
            '{1:^80 {(k^81:c)} -3 [5(^82^202)(^83^201)(^84^202)(^86^204)(^87^205)(^89^206)(^88^%X)]}\n'
            '@$$}2}@\n') % value_id('8')
    # Message 4 rewritten whole.
    out += '@$${3{@\n[-4:^80(^82^%X)(^83^%X)(^84^%X)(^86^%X)(^87^%X)(^88^%X)(^89^%X)]\n@$$}3}@\n' % (
        value_id(rows[3][1][0][1]), value_id(rows[3][1][1][1]), value_id('m4@example.org'),
        value_id('5f5e4000'), value_id('3e7'), value_id('1'), value_id('4480'))
    # An aborted group.
    out += '@$${4{@\n[1:^80(^82^%X)]\n@$$}~~}@\n' % value_id('Inbox')
    return out


def folder_cache():
    return (HEADER +
            '< <(a=c)> (B8=ns:msg:db:row:scope:folders:all)(B9=ns:msg:db:table:kind:folders)\n'
            '  (BA=key)(BB=folderName)(BC=onlineName)(BD=hierDelim)(BE=flags)>\n'
            '<(C0=mailbox://nobody@Local%20Folders/Inbox)(C1=Inbox)(C3=2F)(C4=1004)>\n'
            '{1:^B8 {(k^B9:c)(s=9)}\n'
            '  [1(^BA^C0)(^BB^C1)(^BD^C3)(^BE^C4)]}\n')


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: mork-fixtures.py OUTDIR')
    for name, text in (('local-4.msf', summary()), ('panacea.dat', folder_cache())):
        with open(os.path.join(sys.argv[1], name), 'w', newline='\n') as out:
            out.write(text)


if __name__ == '__main__':
    main()
