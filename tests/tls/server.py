#!/usr/bin/env python3
"""Loopback servers for the TLS tests, all in one process that ends itself.

server.py DIR LIFETIME_SECONDS: DIR holds the certificates and the files to
serve; the listening ports are written to DIR/ports as NAME PORT lines once
every listener is up. Listeners (each on its own free 127.0.0.1 port):
  good, chained, otherhost, expired, clientonly, selfsigned
                      TLS with DIR/NAME.pem and NAME.key;
                      GET /cl/F sends file F with Content-Length,
                      /chunked/F in chunks of varied sizes, /close/F with
                      neither (the body ends when the connection closes);
                      /status/N answers with status N and a small body;
                      /to-https/F redirects to ../cl/F on the same server,
                      /to-http/F to http://127.0.0.1:PLAIN/cl/F;
                      /corrupt/F announces F's full length, sends half
                      of it, then a record that fails to decrypt
  plain               no TLS: answers any bytes with a plain HTTP response
  stall               accepts, reads the client's first flight, sends nothing
  hangup              accepts, reads the client's first flight, closes
"""
import os
import socket
import ssl
import sys
import threading
import time

root = sys.argv[1]
lifetime = float(sys.argv[2])


def serve_http(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            return
        data += piece
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    path = parts[1] if len(parts) > 1 else "/"
    kind, _, name = path.lstrip("/").partition("/")
    if kind == "to-http":
        # A redirect that would leave TLS: to the plain listener.
        conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%d/cl/%s\r\nContent-Length: 0\r\n\r\n"
                     % (ports["plain"], name.encode()))
        return
    if kind == "to-https":
        conn.sendall(b"HTTP/1.1 301 Moved\r\nLocation: ../cl/%s\r\nContent-Length: 3\r\n\r\nold" % name.encode())
        return
    if kind == "status":
        body = b"status body"
        conn.sendall(b"HTTP/1.1 %s Whatever\r\nContent-Length: %d\r\n\r\n" % (name.encode(), len(body)) + body)
        return
    try:
        with open(os.path.join(root, "files", os.path.basename(name)), "rb") as f:
            body = f.read()
    except OSError:
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        return
    if kind == "cl":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    elif kind == "corrupt":
        # Half the body, then a record that cannot be decrypted.
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body[: len(body) // 2])
        raw = socket.socket(fileno=os.dup(conn.fileno()))
        raw.sendall(b"\x17\x03\x03\x00\x20" + os.urandom(32))
        raw.close()
        return False
    elif kind == "close":
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body)
    elif kind == "chunked":
        out = [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"]
        sizes = [1, 7, 300, 2048, 5000, 16384, 40000]
        pos, i = 0, 0
        while pos < len(body):
            n = min(sizes[i % len(sizes)], len(body) - pos)
            out.append(b"%x\r\n" % n + body[pos : pos + n] + b"\r\n")
            pos += n
            i += 1
        out.append(b"0\r\n\r\n")
        conn.sendall(b"".join(out))
    else:
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")


def handle(kind, conn, context):
    try:
        conn.settimeout(30)
        if kind == "plain":
            conn.recv(4096)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
        elif kind == "stall":
            conn.recv(4096)
            time.sleep(lifetime)
        elif kind == "hangup":
            conn.recv(4096)
        else:
            tls = context.wrap_socket(conn, server_side=True)
            try:
                if serve_http(tls) is not False:
                    try:
                        tls.unwrap()
                    except (OSError, ssl.SSLError):
                        pass
            finally:
                tls.close()
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def listen(kind):
    context = None
    if kind in ("good", "chained", "otherhost", "expired", "clientonly", "selfsigned"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(root, kind + ".pem"), os.path.join(root, kind + ".key"))
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(32)

    def loop():
        while True:
            conn, _ = sock.accept()
            threading.Thread(target=handle, args=(kind, conn, context), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return sock.getsockname()[1]


kinds = ["good", "chained", "otherhost", "expired", "clientonly", "selfsigned", "plain", "stall", "hangup"]
ports = {kind: listen(kind) for kind in kinds}
with open(os.path.join(root, "ports.tmp"), "w") as f:
    for kind in kinds:
        f.write("%s %d\n" % (kind, ports[kind]))
os.rename(os.path.join(root, "ports.tmp"), os.path.join(root, "ports"))
time.sleep(lifetime)
os._exit(0)
