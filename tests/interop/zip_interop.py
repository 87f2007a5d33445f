#!/usr/bin/env python3
"""Zip interop on the host: archives written by batkit.exe (run under Wine)
are checked by Info-ZIP unzip/zipinfo, Python's zipfile, bsdtar and 7z; archives
written by those tools are extracted by batkit.exe; hostile archives built
here must never write outside the target folder.

usage: zip_interop.py path/to/batkit.exe
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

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
    check(r.returncode == 0 and printed == b"", f"batkit {args[0]} printed {printed!r} rc {r.returncode}")


def batkit_code(*args):
    """Runs batkit with BATKIT_ERRORS=2: its exit code and reason line."""
    env = dict(os.environ, BATKIT_ERRORS="2")
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        r = subprocess.run(RUNNER + [EXE] + list(args), stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                           env=env, timeout=300)
        err.seek(0)
        return r.returncode, err.read().decode("latin-1")


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tree(root):
    """Relative path -> file bytes (None for folders), "/"-separated."""
    out = {}
    for d, dirs, files in os.walk(root):
        for n in dirs:
            out[os.path.relpath(os.path.join(d, n), root)] = None
        for n in files:
            with open(os.path.join(d, n), "rb") as f:
                out[os.path.relpath(os.path.join(d, n), root)] = f.read()
    return out


def make_tree(root):
    os.makedirs(os.path.join(root, "sub", "inner"))
    os.makedirs(os.path.join(root, "empty"))
    files = {
        "a.txt": b"alpha\n" * 50,
        "sub/b.txt": b"",
        "sub/inner/c.bin": bytes((i * 7919) % 251 for i in range(300000)),
        "mydata.txt": b"x",
    }
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    return tree(root)


def run_tool(cmd, cwd=None):
    return subprocess.run(cmd, capture_output=True, cwd=cwd, timeout=120)


def ours_read_by_others(work):
    src = os.path.join(work, "src")
    expected = make_tree(src)
    zp = os.path.join(work, "ours.zip")
    batkit("/zip", winpath(src), winpath(zp))
    # "/" between levels; folder entries end with "/".
    wanted = sorted(k + "/" if expected[k] is None else k for k in expected)

    r = run_tool(["unzip", "-t", zp])
    check(r.returncode == 0 and b"No errors detected" in r.stdout, f"unzip -t: {r.stdout!r}")
    r = run_tool(["zipinfo", "-1", zp])
    check(sorted(r.stdout.decode("latin-1").split("\n")[:-1]) == wanted, f"zipinfo -1: {r.stdout!r}")

    with zipfile.ZipFile(zp) as z:
        check(z.testzip() is None, "zipfile testzip")
        check(sorted(z.namelist()) == wanted, f"zipfile names {z.namelist()}")
        for info in z.infolist():
            key = info.filename.rstrip("/")
            if expected[key] is None:
                check(info.external_attr & 0x10 and info.file_size == 0, f"folder entry {info.filename}")
            else:
                check(z.read(info) == expected[key], f"zipfile data {info.filename}")

    r = run_tool(["7z", "t", zp])
    check(r.returncode == 0 and b"Everything is Ok" in r.stdout, f"7z t: {r.stdout[-300:]!r}")
    r = run_tool(["7z", "l", "-slt", zp])
    listed = sorted(l[7:] for l in r.stdout.decode("latin-1").splitlines() if l.startswith("Path = "))
    check(sorted(w.rstrip("/") for w in wanted) == [x for x in listed if x != zp], f"7z l: {listed}")

    # Leading data of a file that is no archive stays in front of the archive.
    sfx = os.path.join(work, "stub.exe")
    lead = b"MZ" + bytes(range(256)) * 4
    with open(sfx, "wb") as f:
        f.write(lead)
    batkit("/zip", winpath(os.path.join(src, "a.txt")), winpath(sfx))
    with open(sfx, "rb") as f:
        check(f.read(len(lead)) == lead, "leading bytes kept")
    # Offsets count from the start of the file, so unzip finds no "extra
    # bytes at beginning" (which it reports with exit code 1).
    r = run_tool(["unzip", "-t", sfx])
    check(r.returncode == 0 and b"No errors detected" in r.stdout, f"unzip -t of leading data: {r.returncode} {r.stdout!r}")
    with zipfile.ZipFile(sfx) as z:
        check(z.namelist() == ["a.txt"] and z.read("a.txt") == expected["a.txt"], "zipfile of leading data")
    batkit("/zip", winpath(os.path.join(src, "mydata.txt")), winpath(sfx))
    r = run_tool(["unzip", "-t", sfx])
    check(r.returncode == 0 and b"mydata.txt" in r.stdout, f"unzip -t after adding behind leading data: {r.stdout!r}")
    # An archive copied behind a program keeps offsets from its own start;
    # adding to it makes every offset count from the start of the file.
    copied = os.path.join(work, "copied.exe")
    with zipfile.ZipFile(os.path.join(work, "plain.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("first.txt", b"first")
    with open(copied, "wb") as f, open(os.path.join(work, "plain.zip"), "rb") as g:
        f.write(lead + g.read())
    check(run_tool(["unzip", "-t", copied]).returncode == 1, "unzip -t of a copied archive: extra bytes")
    batkit("/zip", winpath(os.path.join(src, "a.txt")), winpath(copied))
    r = run_tool(["unzip", "-t", copied])
    check(r.returncode == 0 and b"first.txt" in r.stdout and b"a.txt" in r.stdout,
          f"unzip -t after adding to a copied archive: {r.returncode} {r.stdout!r}")

    # Appending to an archive another tool wrote.
    theirs = os.path.join(work, "theirs.zip")
    with zipfile.ZipFile(theirs, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("first.txt", b"first")
        z.comment = b"the archive's own comment"
    batkit("/zip", winpath(os.path.join(src, "mydata.txt")), winpath(theirs))
    r = run_tool(["unzip", "-t", theirs])
    check(r.returncode == 0, f"unzip -t after append: {r.stdout!r}")
    with zipfile.ZipFile(theirs) as z:
        check(z.namelist() == ["first.txt", "mydata.txt"], f"appended names {z.namelist()}")
        check(z.comment == b"the archive's own comment", f"comment after append: {z.comment!r}")


def others_read_by_ours(work):
    src = os.path.join(work, "src2")
    expected = make_tree(src)
    # Names beyond any single-byte code page: each tool writes them as
    # UTF-8, with or without the UTF-8 flag.
    os.makedirs(os.path.join(src, "\u03a9mega"))
    for rel in ("caf\u00e9.txt", "cjk\u4e2d\u6587.txt", "\u03a9mega/\u03b4.txt"):
        with open(os.path.join(src, rel), "wb") as f:
            f.write(rel.encode())
    expected = tree(src)
    archives = {}

    archives["infozip"] = os.path.join(work, "infozip.zip")
    r = run_tool(["zip", "-r", "-q", archives["infozip"], "."], cwd=src)
    check(r.returncode == 0, "zip -r")

    archives["7z"] = os.path.join(work, "sevenzip.zip")
    r = run_tool(["7z", "a", "-tzip", "-bd", archives["7z"], "."], cwd=src)
    check(r.returncode == 0, "7z a")

    archives["python"] = os.path.join(work, "python.zip")
    with zipfile.ZipFile(archives["python"], "w") as z:
        for rel, data in sorted(expected.items()):
            if data is None:
                z.mkdir(rel) if hasattr(z, "mkdir") else z.writestr(rel + "/", b"")
            else:
                method = zipfile.ZIP_STORED if rel.endswith(".txt") else zipfile.ZIP_DEFLATED
                z.write(os.path.join(src, rel), rel, compress_type=method)

    for tool, zp in archives.items():
        out = os.path.join(work, "out-" + tool)
        os.makedirs(out)
        batkit("/unzip", winpath(zp), winpath(out))
        got = tree(out)
        check(got == expected, f"/unzip of the {tool} archive: {sorted(got)} vs {sorted(expected)}")
        # Zip times are local times to the even second (7z rounds up, the
        # others down).
        for rel, data in expected.items():
            if data is not None and os.path.exists(os.path.join(out, rel)):
                delta = os.path.getmtime(os.path.join(out, rel)) - os.path.getmtime(os.path.join(src, rel))
                check(abs(delta) < 2, f"time of {rel} from the {tool} archive off by {delta}")


def write_raw_zip(path, entries):
    """entries: (name bytes, data, flags, attributes[, extra]). Stored, any name."""
    body, central = b"", b""
    for name, data, flags, attrs, *more in entries:
        extra = more[0] if more else b""
        crc = zlib.crc32(data)
        local = (b"PK\x03\x04" + (20).to_bytes(2, "little") + flags.to_bytes(2, "little") + b"\0\0" + b"\0\0\0\0"
                 + crc.to_bytes(4, "little") + len(data).to_bytes(4, "little") * 2
                 + len(name).to_bytes(2, "little") + len(extra).to_bytes(2, "little"))
        central += (b"PK\x01\x02" + (20).to_bytes(2, "little") * 2 + flags.to_bytes(2, "little") + b"\0\0"
                    + b"\0\0\0\0" + crc.to_bytes(4, "little") + len(data).to_bytes(4, "little") * 2
                    + len(name).to_bytes(2, "little") + len(extra).to_bytes(2, "little") + b"\0\0" * 3
                    + attrs.to_bytes(4, "little") + len(body).to_bytes(4, "little") + name + extra)
        body += local + name + extra + data
    end = (b"PK\x05\x06" + b"\0\0\0\0" + len(entries).to_bytes(2, "little") * 2
           + len(central).to_bytes(4, "little") + len(body).to_bytes(4, "little") + b"\0\0")
    with open(path, "wb") as f:
        f.write(body + central + end)
    return body, central


def hostile(work):
    root = os.path.join(work, "hostile")
    target = os.path.join(root, "deep", "target")
    os.makedirs(target)
    drive_c = os.path.join(os.environ.get("WINEPREFIX", "/nonexistent"), "drive_c")
    bad = [b"../e1", b"..\\e2", b"a/../../e3", b"safe/..\\..\\e4", b"C:\\e5", b"C:/e6", b"/e7", b"\\e8",
           b"//e9", b"..", b"x/.."]
    entries = [(b"good.txt", b"good", 0, 0x20)] + [(n, b"evil", 0, 0x20) for n in bad]
    entries.append((b"last.txt", b"last", 0, 0x20))
    zp = os.path.join(root, "names.zip")
    write_raw_zip(zp, entries)
    before_c = set(os.listdir(drive_c)) if os.path.isdir(drive_c) else set()
    batkit("/unzip", winpath(zp), winpath(target))
    outside = [os.path.join(d, n) for d, _, fs in os.walk(root) for n in fs
               if not os.path.join(d, n).startswith(target + os.sep) and not n.endswith(".zip")]
    check(outside == [], f"written outside the target: {outside}")
    after_c = set(os.listdir(drive_c)) if os.path.isdir(drive_c) else set()
    check(after_c == before_c, f"written to drive C: {after_c - before_c}")
    for n in ("good.txt", "last.txt"):
        check(os.path.isfile(os.path.join(target, n)), f"good entry {n} of the hostile archive")

    # A damaged central-directory header: the entries before it come out.
    zp = os.path.join(root, "cd.zip")
    body, central = write_raw_zip(zp, [(b"one.txt", b"1", 0, 0x20), (b"two.txt", b"2", 0, 0x20),
                                       (b"three.txt", b"3", 0, 0x20)])
    with open(zp, "r+b") as f:
        f.seek(len(body) + central.index(b"PK\x01\x02", 4))
        f.write(b"XX")
    out = os.path.join(root, "cd-out")
    batkit("/unzip", winpath(zp), winpath(out))
    check(sorted(os.listdir(out)) == ["one.txt"] if os.path.isdir(out) else False, "entries before the damage")

    # A truncated central directory: nothing to open, nothing created.
    with open(zp, "rb") as f:
        data = f.read()
    with open(zp, "wb") as f:
        f.write(data[: len(body) + 20])
    out = os.path.join(root, "trunc-out")
    batkit("/unzip", winpath(zp), winpath(out))
    check(not os.path.exists(out), "truncated archive created something")

    # Damaged deflate data (which unzip -t reports) and an encrypted entry
    # are skipped: nothing of them is written, an existing file keeps its
    # bytes, and the other entries are still extracted.
    zp = os.path.join(root, "data.zip")
    payload = bytes((i * 31) % 256 for i in range(200000))
    with zipfile.ZipFile(zp, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("damaged.bin", payload)
        z.writestr("after.txt", b"after")
    with open(zp, "r+b") as f:
        f.seek(30 + len("damaged.bin") + 40)
        f.write(b"\xff" * 64)
    zp2 = os.path.join(root, "enc.zip")
    body, central = write_raw_zip(zp2, [(b"secret.txt", b"plain secret", 1, 0x20), (b"open.txt", b"o", 0, 0x20)])
    r = run_tool(["unzip", "-t", zp])
    check(r.returncode != 0, f"unzip -t accepts the damaged archive: {r.stdout!r}")
    out = os.path.join(root, "data-out")
    os.makedirs(out)
    with open(os.path.join(out, "secret.txt"), "wb") as f:
        f.write(b"old secret")
    batkit("/unzip", winpath(zp), winpath(out))
    batkit("/unzip", winpath(zp2), winpath(out))
    check(not os.path.exists(os.path.join(out, "damaged.bin")), "damaged entry written")
    with open(os.path.join(out, "after.txt"), "rb") as f:
        check(f.read() == b"after", "entry after the damaged one")
    with open(os.path.join(out, "secret.txt"), "rb") as f:
        check(f.read() == b"old secret", "encrypted entry replaced an existing file")
    check(os.path.isfile(os.path.join(out, "open.txt")), "entry after the encrypted one")
    check(sorted(os.listdir(out)) == ["after.txt", "open.txt", "secret.txt"], f"left in the target: {os.listdir(out)}")

    # Names in the OEM code page without the UTF-8 flag: two bytes, two
    # distinct files, none of them losing its byte.
    zp = os.path.join(root, "oem.zip")
    write_raw_zip(zp, [(b"raw\xe9.txt", b"e9", 0, 0x20), (b"raw\x82.txt", b"82", 0, 0x20)])
    out = os.path.join(root, "oem-out")
    batkit("/unzip", winpath(zp), winpath(out))
    got = tree(out) if os.path.isdir(out) else {}
    check(sorted(got.values()) == [b"82", b"e9"] and all(len(n) == 8 for n in got),
          f"OEM names: {sorted(got)}")


def utf8_env():
    env = dict(os.environ)
    env["LC_ALL"] = "C.UTF-8"
    return env


def wide_names_read_by_others(work):
    """Names outside any single-byte code page, a folder link back up the
    tree and a FIFO: the names list right in Info-ZIP, zipfile and 7z, the
    link is not followed round, the FIFO is left out."""
    src = os.path.join(work, "wide")
    os.makedirs(os.path.join(src, "док"))
    files = {"cjk中.txt": b"cjk", "café.txt": b"cafe", "док/€.txt": b"euro", "plain.txt": b"plain"}
    for name, data in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    os.symlink("..", os.path.join(src, "док", "up"))
    os.mkfifo(os.path.join(src, "pipe"))
    zp = os.path.join(work, "wide.zip")
    batkit("/zip", winpath(src), winpath(zp))
    stored = dict(files)
    wanted = sorted(list(stored) + ["док/", "док/up/"])

    r = subprocess.run(["unzip", "-l", zp], capture_output=True, env=utf8_env(), timeout=120)
    listed = r.stdout.decode("utf-8", "replace")
    check(all(n in listed for n in wanted) and "\ufffd" not in listed, f"unzip -l of UTF-8 names: {listed!r}")
    r = subprocess.run(["unzip", "-t", zp], capture_output=True, env=utf8_env(), timeout=120)
    check(r.returncode == 0, f"unzip -t of UTF-8 names: {r.stdout!r}")
    with zipfile.ZipFile(zp) as z:
        check(sorted(z.namelist()) == wanted, f"zipfile names {z.namelist()}")
        for info in z.infolist():
            check(bool(info.flag_bits & 0x800) == any(ord(c) > 0x7F for c in info.filename),
                  f"UTF-8 flag of {info.filename!r}: {info.flag_bits:#x}")
            if info.filename in stored:
                check(z.read(info) == stored[info.filename], f"zipfile data of {info.filename!r}")
    r = subprocess.run(["7z", "l", "-slt", zp], capture_output=True, env=utf8_env(), timeout=120)
    paths = sorted(l[7:] for l in r.stdout.decode("utf-8", "replace").splitlines()
                   if l.startswith("Path = ") and not l.endswith(".zip"))
    check(paths == sorted(w.rstrip("/") for w in wanted), f"7z l: {paths}")


def full_volume(work):
    """A small volume that fills up: an append, a transform and a screenshot
    fail and leave the old files byte for byte, with no temporary file."""
    vol = os.path.join(work, "vol")
    os.makedirs(vol)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=20m", "tmpfs", vol], capture_output=True).returncode != 0:
        print("full volume: skipped (no tmpfs mount)")
        return
    try:
        src = os.path.join(work, "fill")
        os.makedirs(src)
        with open(os.path.join(src, "big.bin"), "wb") as f:
            f.write(os.urandom(8 << 20))
        zp = os.path.join(vol, "old.zip")
        with zipfile.ZipFile(zp, "w", zipfile.ZIP_STORED) as z:
            z.writestr("old.bin", os.urandom(8 << 20))
        with open(zp, "rb") as f:
            before = f.read()
        # The old archive, its copy and part of the new entry fit; the rest not.
        batkit("/zip", winpath(src), winpath(zp))
        with open(zp, "rb") as f:
            check(f.read() == before, "archive changed by an append onto a full volume")
        batkit("/zip", winpath(src), winpath(zp), "update")
        with open(zp, "rb") as f:
            check(f.read() == before, "archive changed by an update onto a full volume")
        check([n for n in os.listdir(vol) if n != "old.zip"] == [], f"left on the full volume: {os.listdir(vol)}")

        # A preference file of 200 KB whose new text cannot fit beside it.
        ini = os.path.join(vol, "settings.ini")
        ini_text = b"".join(b"key%06d = value\r\n" % i for i in range(12000))
        with open(ini, "wb") as f:
            f.write(ini_text)
        # Fill the volume to within 64 KiB: no Base64 text or screenshot fits
        # (the smallest screen is 640 x 480, 900 KiB).
        with open(os.path.join(vol, "filler"), "wb") as f:
            f.write(b"\0" * (os.statvfs(vol).f_bavail * os.statvfs(vol).f_frsize - (64 << 10)))
        out = os.path.join(vol, "big.b64")
        with open(out, "wb") as f:
            f.write(b"old text")
        batkit("/base64encode", winpath(os.path.join(src, "big.bin")), winpath(out))
        kept = open(out, "rb").read() if os.path.exists(out) else None
        check(kept == b"old text", f"Base64 output on a full volume left {kept!r:.40}")

        batkit("/writepreferencevalue", winpath(ini), "added", "x")
        with open(ini, "rb") as f:
            check(f.read() == ini_text, "preference file changed by a write onto a full volume")

        if os.environ.get("DISPLAY"):
            shot = os.path.join(vol, "shot.bmp")
            with open(shot, "wb") as f:
                f.write(b"BM old")
            batkit("/screenshot", winpath(shot))
            kept = open(shot, "rb").read() if os.path.exists(shot) else None
            check(kept == b"BM old", f"screenshot on a full volume left {kept!r:.40}")
        left = sorted(n for n in os.listdir(vol) if n.endswith(".tmp"))
        check(left == [], f"temporary files left on the full volume: {left}")
    finally:
        subprocess.run(["umount", vol], capture_output=True)


def filling_volume(work):
    """/unzip onto a volume with about 130 KiB free: the entry that does not
    fit is skipped and its old file kept, and every entry after it that fits
    is still extracted, on every run."""
    vol = os.path.join(work, "fillvol")
    os.makedirs(vol)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", vol], capture_output=True).returncode != 0:
        print("filling volume: skipped (no tmpfs mount)")
        return
    try:
        zp = os.path.join(work, "fill.zip")
        with zipfile.ZipFile(zp, "w", zipfile.ZIP_STORED) as z:
            z.writestr("first.txt", b"first")
            z.writestr("rnd.bin", os.urandom(300_000))
            z.writestr("last.txt", b"last")
        for attempt in range(4):
            target = os.path.join(vol, "t")
            shutil.rmtree(target, ignore_errors=True)
            for n in os.listdir(vol):
                os.remove(os.path.join(vol, n))
            os.makedirs(target)
            with open(os.path.join(target, "rnd.bin"), "wb") as f:
                f.write(b"old rnd")
            st = os.statvfs(vol)
            with open(os.path.join(vol, "filler"), "wb") as f:
                f.write(b"\0" * max(0, st.f_bavail * st.f_frsize - (130 << 10)))
            batkit("/unzip", winpath(zp), winpath(target))
            got = tree(target)
            check(got.get("first.txt") == b"first", f"run {attempt}: first.txt {got.get('first.txt')!r}")
            check(got.get("last.txt") == b"last", f"run {attempt}: last.txt not extracted after the full entry")
            check(got.get("rnd.bin") == b"old rnd", f"run {attempt}: rnd.bin {got.get('rnd.bin', b'')[:10]!r}")
            check(sorted(got) == ["first.txt", "last.txt", "rnd.bin"], f"run {attempt}: left {sorted(got)}")
    finally:
        subprocess.run(["umount", vol], capture_output=True)
    # Entries large enough to be extracted side by side: the one that does
    # not fit once the earlier ones are in place is skipped, the later one
    # that fits is extracted, as when they come out one after another.
    vol = os.path.join(work, "fillvol2")
    os.makedirs(vol)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", vol], capture_output=True).returncode != 0:
        return
    try:
        zp = os.path.join(work, "fill2.zip")
        first, big, last = os.urandom(2 << 20), os.urandom(4 << 20), os.urandom(2 << 20)
        with zipfile.ZipFile(zp, "w", zipfile.ZIP_STORED) as z:
            z.writestr("first.bin", first)
            z.writestr("big.bin", big)
            z.writestr("last.bin", last)
        for attempt in range(3):
            target = os.path.join(vol, "t")
            shutil.rmtree(target, ignore_errors=True)
            for n in os.listdir(vol):
                if n != "t":
                    os.remove(os.path.join(vol, n))
            os.makedirs(target)
            st = os.statvfs(vol)
            with open(os.path.join(vol, "filler"), "wb") as f:
                f.write(b"\0" * max(0, st.f_bavail * st.f_frsize - (5 << 20) - (512 << 10)))
            batkit("/unzip", winpath(zp), winpath(target))
            got = tree(target)
            check(got.get("first.bin") == first, f"large run {attempt}: first.bin")
            check(got.get("last.bin") == last, f"large run {attempt}: last.bin not extracted after the full entry")
            check(sorted(got) == ["first.bin", "last.bin"], f"large run {attempt}: left {sorted(got)}")
    finally:
        subprocess.run(["umount", vol], capture_output=True)


def large_files_read_by_others(work):
    """Files above 4 MiB are deflated in pieces on several threads: every
    tool must read the joined stream, and it must stay as small as one
    stream deflated in a single pass."""
    src = os.path.join(work, "large")
    os.makedirs(src)
    rnd = __import__("random").Random(11)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(3000)]
    text = b" ".join(rnd.choice(words) for _ in range(1_700_000))[: 9 * 2**20 + 12345]
    files = {
        "text.log": text,
        "exact.bin": text[: 5 * 2**20],  # a whole number of pieces
        "noise.bin": os.urandom(4 * 2**20 + 1),  # stored blocks in pieces
        "small.txt": text[:1000],
    }
    for name, data in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    archive = os.path.join(work, "large.zip")
    batkit("/zip", winpath(src), winpath(archive))
    r = run_tool(["unzip", "-t", archive])
    check(r.returncode == 0 and b"No errors detected" in r.stdout, f"unzip -t of large files: {r.stdout!r}")
    r = run_tool(["7z", "t", archive])
    check(r.returncode == 0 and b"Everything is Ok" in r.stdout, f"7z t of large files: {r.stdout[-300:]!r}")
    with zipfile.ZipFile(archive) as z:
        check(z.testzip() is None, "zipfile testzip of large files")
        for name, data in files.items():
            info = z.getinfo(name)
            check(z.read(name) == data and info.CRC == zlib.crc32(data), f"zipfile data of {name}")
            if name == "text.log":
                one = zlib.compressobj(6, zlib.DEFLATED, -15)
                single = len(one.compress(data) + one.flush())
                check(info.compress_size <= single * 1.005, f"{name}: {info.compress_size} vs {single} in one pass")
    out = os.path.join(work, "large-out")
    batkit("/unzip", winpath(archive), winpath(out))
    check(tree(out) == tree(src), "/unzip of large files")


def stat_tree(root):
    """Relative path -> (None, read-only) for a folder, (size, CRC-32,
    read-only) for a file; files read in pieces (one may be beyond 4 GiB)."""
    out = {}
    for d, dirs, files in os.walk(root):
        for n in dirs:
            out[os.path.relpath(os.path.join(d, n), root)] = None
        for n in files:
            p = os.path.join(d, n)
            crc = 0
            with open(p, "rb") as f:
                while chunk := f.read(16 << 20):
                    crc = zlib.crc32(chunk, crc)
            out[os.path.relpath(p, root)] = (os.path.getsize(p), crc, os.stat(p).st_mode & 0o222 == 0)
    return out


def every_tool_reads_alike(work):
    """A tree with subfolders, empty folders, folder and file names outside
    ASCII, read-only files, an empty file and a file beyond 4 GiB (sparse,
    when the disk has room for one copy of it out) comes out of Info-ZIP
    unzip, Python's zipfile, bsdtar, 7z and /unzip alike: names, contents
    and read-only marks."""
    src = os.path.join(work, "alike")
    for d in ("sub/deeper", "empty", "Ж/вложенная", "中文/空"):
        os.makedirs(os.path.join(src, d))
    files = {"a.txt": b"alpha\n" * 100, "sub/deeper/b.txt": b"b" * 5000, "zero.bin": b"",
             "Ж/f.txt": "файл".encode(), "中文/文件.txt": "文件".encode(), "ro.txt": b"read only",
             "Ж/только чтение.txt": b"read only too"}
    for name, data in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    for name in ("ro.txt", "Ж/только чтение.txt"):
        os.chmod(os.path.join(src, name), 0o444)
    big = 4 * 2**30 + 2**20 + 7
    free = shutil.disk_usage(work).free
    if free > big + (2 << 30):
        with open(os.path.join(src, "sub", "big.bin"), "wb") as f:
            f.write(b"head")
            f.truncate(big - 4)
            f.seek(0, 2)
            f.write(b"tail")
    else:
        print(f"SKIP: the file beyond 4 GiB ({free >> 20} MiB free in {work}, {(big >> 20) + 2048} MiB needed)")
    expected = stat_tree(src)
    check(sum(1 for v in expected.values() if v and v[2]) == 2, "read-only marks of the source")
    zp = os.path.join(work, "alike.zip")
    rc, err = batkit_code("/zip", winpath(src), winpath(zp))
    check(rc == 0, f"/zip of the tree: {rc} {err}")

    r = subprocess.run(["zipinfo", "-v", zp], capture_output=True, env=utf8_env(), timeout=300)
    listing = r.stdout.decode("utf-8", "replace")
    names = [l[2:] for l in listing.splitlines() if l.startswith("  ") and not l.startswith("   ")
             and ":" not in l and l.strip()]
    folders = sorted(k + "/" for k, v in expected.items() if v is None)
    check("\\" not in "".join(names) and sorted(n for n in names if n.endswith("/")) == folders,
          f"zipinfo -v names: {names}")
    check(listing.count("file system or operating system of origin:      MS-DOS, OS/2 or NT FAT")
          == len(expected), "zipinfo -v: the MS-DOS host on every entry")
    if os.path.exists(os.path.join(src, "sub", "big.bin")):
        check("uncompressed size:                              4296015879 bytes" in listing
              or "4296015879" in listing, "zipinfo -v: the size beyond 4 GiB")
    r = subprocess.run(["unzip", "-t", zp], capture_output=True, env=utf8_env(), timeout=300)
    check(r.returncode == 0 and b"No errors detected" in r.stdout, f"unzip -t: {r.returncode} {r.stdout[-300:]!r}")

    def python_extract(out):
        with zipfile.ZipFile(zp) as z:
            z.extractall(out)
            # zipfile restores no attributes: the read-only mark is the
            # attribute byte it reads.
            for info in z.infolist():
                if info.external_attr & 1:
                    os.chmod(os.path.join(out, info.filename), 0o444)
        return 0

    tools = {
        "Info-ZIP unzip": lambda out: subprocess.run(["unzip", "-q", zp, "-d", out], env=utf8_env(),
                                                     timeout=600).returncode,
        "Python's zipfile": python_extract,
        "bsdtar": lambda out: subprocess.run(["bsdtar", "-xf", zp, "-C", out], env=utf8_env(),
                                             timeout=600).returncode,
        "7z": lambda out: subprocess.run(["7z", "x", "-y", "-bd", "-o" + out, zp], env=utf8_env(),
                                         stdout=subprocess.DEVNULL, timeout=600).returncode,
        "/unzip": lambda out: batkit_code("/unzip", winpath(zp), winpath(out))[0],
    }
    for tool, extract in tools.items():
        out = os.path.join(work, "alike-out")
        os.makedirs(out)
        rc = extract(out)
        got = stat_tree(out)
        check(rc == 0 and got == expected, f"{tool} ({rc}): {sorted(set(got.items()) ^ set(expected.items()))}")
        shutil.rmtree(out)


def offsets_beyond_4gib(work):
    """Entries added behind a 4 GiB entry: their offsets and the directory
    lie beyond 4 GiB (zip64 offsets and the zip64 end record), and every
    tool reads the archive, also after a second addition."""
    lead = 4 * 2**30 + 12345
    if shutil.disk_usage(work).free < 2 * lead + (1 << 30):
        print(f"SKIP: offsets beyond 4 GiB ({shutil.disk_usage(work).free >> 20} MiB free in {work}, "
              f"{(2 * lead >> 20) + 1024} MiB needed)")
        return
    zp = os.path.join(work, "far.zip")
    zeros = bytes(16 << 20)
    with zipfile.ZipFile(zp, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        with z.open(zipfile.ZipInfo("lead.bin"), "w", force_zip64=True) as f:
            for _ in range(lead // len(zeros)):
                f.write(zeros)
            f.write(zeros[: lead % len(zeros)])
    src = os.path.join(work, "far-src")
    os.makedirs(os.path.join(src, "d"))
    with open(os.path.join(src, "d", "x.txt"), "wb") as f:
        f.write(b"far away\n" * 1000)
    for step in ("once", "twice"):
        rc, err = batkit_code("/zip", winpath(src), winpath(zp))
        check(rc == 0, f"/zip behind 4 GiB ({step}): {rc} {err}")
        r = run_tool(["unzip", "-t", zp])
        check(r.returncode == 0 and b"No errors detected" in r.stdout, f"unzip -t beyond 4 GiB ({step}): {r.stdout!r}")
        with zipfile.ZipFile(zp) as z:
            check(z.testzip() is None and z.getinfo("d/x.txt").header_offset > lead, f"zipfile beyond 4 GiB ({step})")
        r = run_tool(["7z", "t", zp])
        check(r.returncode == 0 and b"Everything is Ok" in r.stdout, f"7z t beyond 4 GiB ({step}): {r.stdout[-300:]!r}")
        r = run_tool(["bsdtar", "-tf", zp])
        check(r.returncode == 0 and b"d/x.txt" in r.stdout, f"bsdtar -t beyond 4 GiB ({step}): {r.stderr!r}")
    with zipfile.ZipFile(zp) as z:
        check(z.namelist() == ["lead.bin"] + ["d/", "d/x.txt"] * 2, f"entries beyond 4 GiB: {z.namelist()}")
    os.remove(zp)


def names_other_tools_write(work):
    """The Unicode Path field, bsdtar's "./" entry and archives of earlier
    versions, with "\\" between levels and folders marked only by 0x10."""
    root = os.path.join(work, "names")
    os.makedirs(root)

    def field(stored, name):
        return (0x7075).to_bytes(2, "little") + (5 + len(name)).to_bytes(2, "little") + b"\1" \
            + zlib.crc32(stored).to_bytes(4, "little") + name

    cjk = "中文.txt".encode()
    zp = os.path.join(root, "unicode.zip")
    write_raw_zip(zp, [(b"??.txt", b"cjk", 0, 0x20, field(b"??.txt", cjk)),
                       (b"kept.txt", b"kept", 0, 0x20, field(b"renamed.txt", b"other.txt"))])
    expected = {"中文.txt": b"cjk", "kept.txt": b"kept"}
    out = os.path.join(root, "unicode-out")
    rc, err = batkit_code("/unzip", winpath(zp), winpath(out))
    check(rc == 0 and tree(out) == expected, f"/unzip of Unicode Path fields: {rc} {err} {tree(out)}")
    theirs = os.path.join(root, "unicode-unzip")
    subprocess.run(["unzip", "-q", zp, "-d", theirs], env=utf8_env(), timeout=120)
    check(tree(theirs) == expected, f"unzip of Unicode Path fields: {tree(theirs)}")

    # bsdtar (Windows' tar.exe) stores the packed folder as "./".
    src = os.path.join(root, "tarsrc")
    os.makedirs(os.path.join(src, "d"))
    with open(os.path.join(src, "d", "x.txt"), "wb") as f:
        f.write(b"x")
    zp = os.path.join(root, "bsdtar.zip")
    r = run_tool(["bsdtar", "-a", "-cf", zp, "."], cwd=src)
    with zipfile.ZipFile(zp) as z:
        check(r.returncode == 0 and "./" in z.namelist(), f"bsdtar archive: {z.namelist()}")
    out = os.path.join(root, "bsdtar-out")
    rc, err = batkit_code("/unzip", winpath(zp), winpath(out))
    check(rc == 0 and tree(out) == tree(src), f"/unzip of bsdtar's ./: {rc} {err} {tree(out)}")

    # What earlier versions wrote: "\\" between levels, folders by 0x10.
    zp = os.path.join(root, "earlier.zip")
    write_raw_zip(zp, [(b"sub", b"", 0, 0x10), (b"sub\\inner", b"", 0, 0x10), (b"empty", b"", 0, 0x10),
                       (b"a.txt", b"a", 0, 0x20), (b"sub\\inner\\b.txt", b"b", 0, 0x21)])
    out = os.path.join(root, "earlier-out")
    rc, err = batkit_code("/unzip", winpath(zp), winpath(out))
    got = stat_tree(out) if os.path.isdir(out) else {}
    check(rc == 0 and got == {"sub": None, "sub/inner": None, "empty": None, "a.txt": (1, zlib.crc32(b"a"), False),
                              "sub/inner/b.txt": (1, zlib.crc32(b"b"), True)},
          f"/unzip of an archive of earlier versions: {rc} {err} {got}")


def update_read_by_others(work):
    """A tree packed, then changed (a file edited, one added, one removed,
    one made read-only, one touched without a change) and updated: Info-ZIP
    unzip and Python's zipfile read each name once and extract exactly the
    new tree and the removed file, read-only mark and all."""
    src = os.path.join(work, "upd")
    make_tree(src)
    zp = os.path.join(work, "upd.zip")
    rc, err = batkit_code("/zip", winpath(src), winpath(zp))
    check(rc == 0, f"/zip before the update: {rc} {err}")
    removed = {"mydata.txt": b"x"}
    with open(os.path.join(src, "a.txt"), "ab") as f:
        f.write(b"edited\n")
    os.utime(os.path.join(src, "a.txt"), (1700000000, 1700000000))
    with open(os.path.join(src, "sub", "added.txt"), "wb") as f:
        f.write(b"added")
    os.remove(os.path.join(src, "mydata.txt"))
    os.chmod(os.path.join(src, "sub", "b.txt"), 0o444)
    st = os.stat(os.path.join(src, "sub", "inner", "c.bin"))
    os.utime(os.path.join(src, "sub", "inner", "c.bin"), (st.st_atime, st.st_mtime + 60))
    rc, err = batkit_code("/zip", winpath(src), winpath(zp), "update")
    check(rc == 0, f"/zip update: {rc} {err}")
    expected = stat_tree(src)
    expected.update({n: (len(d), zlib.crc32(d), False) for n, d in removed.items()})

    with zipfile.ZipFile(zp) as z:
        listed = z.namelist()
        check(len(listed) == len(set(listed)), f"zipfile: a name twice after the update: {listed}")
        check(z.testzip() is None, "zipfile testzip after the update")
        out = os.path.join(work, "upd-python")
        z.extractall(out)
    # zipfile keeps no read-only marks: compare contents only.
    got = {k: v and v[:2] for k, v in stat_tree(out).items()}
    check(got == {k: v and v[:2] for k, v in expected.items()}, f"zipfile extraction after the update: {got}")
    r = run_tool(["unzip", "-t", zp])
    check(r.returncode == 0 and b"No errors detected" in r.stdout, f"unzip -t after the update: {r.stdout!r}")
    out = os.path.join(work, "upd-unzip")
    r = run_tool(["unzip", "-q", zp, "-d", out])
    got = stat_tree(out)
    check(r.returncode == 0 and got == expected, f"unzip after the update: {r.returncode} {got} {expected}")


def main():
    missing = [t for t in ("zip", "unzip", "zipinfo", "7z", "bsdtar") if shutil.which(t) is None]
    if missing:
        print("skipped, missing:", " ".join(missing))
        return 77
    work = tempfile.mkdtemp(prefix="batkit-zip-")
    try:
        ours_read_by_others(work)
        update_read_by_others(work)
        others_read_by_ours(work)
        hostile(work)
        wide_names_read_by_others(work)
        every_tool_reads_alike(work)
        offsets_beyond_4gib(work)
        names_other_tools_write(work)
        large_files_read_by_others(work)
        full_volume(work)
        filling_volume(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("FAILED" if failures else "ok", len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
