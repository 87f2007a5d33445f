#!/usr/bin/env python3
"""Preference files on the host: UTF-16 files (both byte orders), UTF-8
without a mark, and files with groups, as Windows PowerShell, Notepad and
INI tools write them, read and
written by batkit.exe (run under Wine) and read back by Python's decoder
and configparser.

usage: preference_interop.py path/to/batkit.exe
"""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile

EXE = os.path.abspath(sys.argv[1])
RUNNER = [] if os.name == "nt" else ["wine"]
failures = []


def winpath(p):
    p = os.path.abspath(p)
    return p if os.name == "nt" else "Z:" + p.replace("/", "\\")


def batkit(*args):
    # Output goes to a file, not a pipe: a Wine service started on the way
    # would inherit a pipe and hold it open long after batkit has ended.
    with tempfile.TemporaryFile() as out:
        r = subprocess.run(RUNNER + [EXE] + list(args), stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.DEVNULL, timeout=120)
        out.seek(0)
        printed = out.read()
    check(r.returncode == 0, f"batkit {args[0]} rc {r.returncode}")
    return printed


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def utf16_files(work):
    for encoding, mark in (("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff")):
        path = os.path.join(work, encoding + ".ini")
        text = "name=Alice\r\n[sec]\r\nx=1\r\ncity=M\u00fcnchen\r\nbug=\u0416\u0443\u043a\r\n"
        with open(path, "wb") as f:
            f.write(mark + text.encode(encoding))
        p = winpath(path)
        check(batkit("/readpreferencevalue", p, "name") == b"Alice", f"{encoding}: name")
        check(batkit("/readpreferencevalue", p, "X", "SEC") == b"1", f"{encoding}: x in sec")
        check(batkit("/readpreferencevalue", p, "city", "sec") == "M\u00fcnchen".encode("cp1252"), f"{encoding}: city")
        # Letters the code page lacks read as "?", never as look-alikes.
        check(batkit("/readpreferencevalue", p, "bug", "sec") == b"???", f"{encoding}: bug")
        batkit("/writepreferencevalue", p, "color", "blue")
        batkit("/writepreferencevalue", p, "y", "2", "sec")
        with open(path, "rb") as f:
            raw = f.read()
        check(raw.startswith(mark), f"{encoding}: the mark is gone")
        back = raw[2:].decode(encoding)
        lines = [line for line in back.split("\r\n") if line]
        check(lines == ["name = Alice", "color = blue", "[sec]", "x = 1", "city = M\u00fcnchen",
                        "bug = \u0416\u0443\u043a", "y = 2"], f"{encoding}: read back {lines}")
        check(batkit("/readpreferencevalue", p, "color") == b"blue", f"{encoding}: color read back")


def utf8_without_mark(work):
    # As Notepad saves a file since Windows 10 1903: UTF-8, no mark.
    path = os.path.join(work, "notepad.ini")
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("city=K\u00f6ln\n")
    p = winpath(path)
    check(batkit("/readpreferencevalue", p, "city") == "K\u00f6ln".encode("cp1252"), "utf-8: city")
    batkit("/writepreferencevalue", p, "word", "\u0416\u0443\u043a")
    with open(path, "rb") as f:
        raw = f.read()
    check(not raw.startswith(b"\xef\xbb\xbf"), "utf-8: a mark was added")
    check(raw.decode("utf-8") == "city = K\u00f6ln\r\nword = \u0416\u0443\u043a\r\n", f"utf-8: read back {raw!r}")


def groups(work):
    path = os.path.join(work, "groups.ini")
    parser = configparser.ConfigParser()
    parser.optionxform = str
    parser["database"] = {"host": "db1", "port": "5432"}
    parser["paths"] = {"data": "C:\\data"}
    with open(path, "w", newline="\r\n") as f:
        parser.write(f)
    p = winpath(path)
    check(batkit("/readpreferencevalue", p, "host", "database") == b"db1", "host in database")
    check(batkit("/readpreferencevalue", p, "host") == b"", "host outside any group")
    check(batkit("/readpreferencevalue", p, "data", "Paths") == b"C:\\data", "data in paths")
    batkit("/writepreferencevalue", p, "host", "db2", "database")
    batkit("/writepreferencevalue", p, "user", "admin", "database")
    batkit("/writepreferencevalue", p, "level", "3", "logging")
    for bad in ("a]b", " database", "database "):
        batkit("/writepreferencevalue", p, "host", "bad", bad)
    again = configparser.ConfigParser()
    again.optionxform = str
    again.read(path)
    check(dict(again["database"]) == {"host": "db2", "port": "5432", "user": "admin"},
          f"database read back {dict(again['database'])}")
    check(dict(again["paths"]) == {"data": "C:\\data"}, f"paths read back {dict(again['paths'])}")
    check(dict(again["logging"]) == {"level": "3"}, f"logging read back {dict(again['logging'])}")
    check(again.sections() == ["database", "paths", "logging"], f"sections {again.sections()}")


def main():
    work = tempfile.mkdtemp(prefix="batkit-prefs-")
    try:
        utf16_files(work)
        utf8_without_mark(work)
        groups(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("FAILED" if failures else "ok", len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
