#!/usr/bin/env python3
"""Writes the small seed corpus of every fuzz target into OUT/<target>/.
Seeds are made here, from the cases the unit tests use; nothing is taken
from elsewhere. Targets that have no seed function here start empty."""
import os
import sys


def frontend():
    lines = [
        b'prog /left "hello world" 5', b'prog /left "" 3', b'prog /strlen "a"b', b'prog /strlen ab"c d"',
        b'prog /strlen "a b', b'"C:\\my dir\\b.exe" " /LEFT " abc 2', b'p /x $FF %101 -$10 +5 - 5 --5',
        b'p /x 9223372036854775808 18446744073709551616 $FFFFFFFFFFFFFFFF', b'p /hex\t-1',
    ]
    return lines


def utf8():
    return [bytes(range(256)), b'\xc3\xa9\xe2\x82\xac\xa9\xc3A\xf0\x9f\x98\x80', b'"C:\\x\\file.txt"',
            b'C:\\a|b\\c', b'archive.tar.gz', b'.profile']


def preference():
    # key length, value length, write buffer size, key, value, file
    key_values = [bytes([5, 3, 7]) + b'colorred', bytes([5, 7, 16]) + b'admin1\r\nx=2\r',
                  bytes([2, 1, 1]) + b' k1']
    files = [
        b'; comment\r\ncolor = blue\r\nlast run = 2026\r\n[history]\r\ncolor = red\r\n',
        b'\xef\xbb\xbfname = \xc3\xa9t\xc3\xa9\n\n[g]\nx=1\n',
        b'a=1\rb=2\r', b'no line end at all', b'=value\n key =  spaced  \n',
        b'\xff\xfe' + 'name=Alice\r\n[sec]\r\nx=\u0416\r\n'.encode('utf-16-le'),
        b'\xfe\xff' + 'color=blue\r\n[g]\r\n'.encode('utf-16-be') + b'\xd8\x00',
        'k=1\r\n'.encode('utf-16-le'),
    ]
    return [kv + f for kv in key_values for f in files]


def http():
    heads = [
        b'HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello',
        b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n',
        b'HTTP/1.0 302 Found\nLocation: x\n\nbody until close',
        b'HTTP/1.1 404 Not Found\r\n\r\n',
        b'HTTP/1.1 200 OK\r\ntransfer-encoding: CHUNKED\r\n\r\nFFFFFFFF\r\nab',
        b'HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nxyz',
    ]
    heads += [
        b'HTTP/1.1 301 Moved\r\nLocation: ../a b?c\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok',
        b'HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nok',
    ]
    urls = [b'http://user:pw@127.0.0.1:8080/path?q=1#f\n', b'HTTPS://h:443?@evil:81/x\n', b'h:1/a b\n']
    locations = [b'//other:82/p?q#f\n', b'../../x\n', b'ftp://x/\n']
    return [u + l + bytes([7]) + h for u in urls for l in locations for h in heads]


def zip_names():
    time = bytes([60, 5, 14, 12, 30, 15])
    names = ['sub\\inner\\b.txt', 'caf\u00e9.txt', 'cjk\u4e2d.txt', '\u20ac', '\U0001F600.txt', '']
    seeds = [time + n.encode('utf-16-le') for n in names]
    seeds.append(bytes([0, 0, 0, 0, 0, 0]) + b'x\x00\x00\xd8y\x00')  # a lone high surrogate
    seeds.append(bytes([255] * 6) + b'\x00\xdc')                   # a lone low surrogate
    return seeds


def unzip_layout():
    import io
    import zipfile
    seeds = []
    for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, 'w', method) as z:
            z.writestr('a.txt', b'alpha' * 20)
            z.writestr('dir/', b'')
            z.writestr('dir/caf\u00e9.txt', b'bravo')
        seeds.append(buf.getvalue())
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        z.writestr('big.bin', b'\0' * 64)
    seeds.append(b'LEADING' + buf.getvalue())
    return seeds


def base64():
    import base64 as b64
    raw = bytes(range(256)) * 2
    text = b64.encodebytes(raw).replace(b'\n', b'\r\n')
    return [text, b'SGVsbG8=', b'SGVsbA==', b'\tSGVs\r\nbG8=', b'-_-_', b'abc', b'====', b'']


def lzma():
    import lzma as xz
    seeds = []
    for payload in (b'hello hello hello', bytes(range(256)) * 8, b'a'):
        alone = xz.compress(payload, format=xz.FORMAT_ALONE,
                            filters=[{'id': xz.FILTER_LZMA1, 'dict_size': 1 << 24, 'lc': 3, 'lp': 0, 'pb': 2}])
        stream = alone[13:]  # drop the 13-byte header: 5 property bytes + 8-byte size
        seeds.append(bytes([0x5D, 0, 0, 0, 1]) + stream + len(payload).to_bytes(4, 'little'))
    seeds.append(bytes([0x5D, 0, 0, 0, 1]) + b'\0' * 8 + (0x7FFFFFFF).to_bytes(4, 'little'))
    return seeds


def key_list():
    # A layout byte, then the list in UTF-16 little-endian.
    lists = ['hello~world{ENTER}', '^a{DEL}+{LEFT 5}', '%^+(ab{x 3}c)', '{+}{^}{%}{~}{{}{}}{(}{)}',
             '{F16}{WIN}{PGDN 2}', '\u00e9\u0416\U0001F600', '+(a(b(c)))', '{FOO}', 'ab{ENTER', 'x)', '^']
    return [bytes([7]) + text.encode('utf-16-le') for text in lists]


SEEDS = {name: fn for name, fn in globals().items() if callable(fn) and not name.startswith('_')}


def main():
    out = sys.argv[1]
    targets = sys.argv[2:]
    for target in targets:
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        fn = SEEDS.get(target.removesuffix('_fuzz'))
        for i, seed in enumerate(fn() if fn else []):
            with open(os.path.join(folder, f'seed{i:03d}'), 'wb') as f:
                f.write(seed)


if __name__ == '__main__':
    main()
