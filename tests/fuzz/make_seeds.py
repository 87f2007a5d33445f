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
