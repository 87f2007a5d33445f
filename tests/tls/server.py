#!/usr/bin/env python3
"""Loopback servers for the TLS tests, all in one process that ends itself.

server.py DIR LIFETIME_SECONDS: DIR holds the certificates and the files to
serve; the listening ports are written to DIR/ports as NAME PORT lines once
every listener is up. Listeners (each on its own free 127.0.0.1 port):
  good, chained, otherhost, expired, clientonly, selfsigned
                      TLS with DIR/NAME.pem and NAME.key;
  tls13, tls12        TLS with good's certificate, only TLS 1.3 or at
                      most TLS 1.2; the same paths;
                      GET /cl/F sends file F with Content-Length,
                      /chunked/F in chunks of varied sizes, /close/F with
                      neither (the body ends when the connection closes);
                      /status/N answers with status N and a small body;
                      /to-https/F redirects to ../cl/F on the same server,
                      /to-http/F to http://127.0.0.1:PLAIN/cl/F;
                      /corrupt/F announces F's full length, sends half
                      of it, then a record that fails to decrypt
  plain               no TLS: answers any bytes with a plain HTTP response
  http, http6         plain HTTP with the paths above, on 127.0.0.1 and on
                      ::1
  proxy               an HTTP proxy: CONNECT host:port opens a tunnel to
                      127.0.0.1:port, an absolute-form GET is forwarded
                      as it came
  interim             the same, answering a CONNECT with interim 1xx
                      replies before its 200
  refuse407, refuse502, tunnelclose
                      proxies that answer 407 or 502, or close after the
                      CONNECT line
Each TLS listener appends "NAME VERSION" to DIR/versions.log for every
handshake it completes (VERSION as Python names it: TLSv1.3). Every request
head a listener reads (through TLS for the TLS listeners) is
appended to DIR/requests.log as "NAME: " and the head's repr.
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


log_lock = threading.Lock()


def read_head(conn, kind):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            return None
        data += piece
    with log_lock, open(os.path.join(root, "requests.log"), "a") as f:
        f.write("%s: %r\n" % (kind, data.split(b"\r\n\r\n", 1)[0]))
    return data


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                piece = src.recv(65536)
                if not piece:
                    break
                dst.sendall(piece)
        except OSError:
            pass
        finally:
            try:
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    t = threading.Thread(target=pump, args=(b, a), daemon=True)
    t.start()
    pump(a, b)
    t.join()


def serve_proxy(conn, kind):
    data = read_head(conn, kind)
    if data is None:
        return
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    method, target = (line.split(" ") + ["", ""])[:2]
    if kind == "refuse407":
        conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
        return
    if kind == "refuse502":
        conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        return
    if kind == "tunnelclose":
        return
    if method == "CONNECT":
        port = int(target.rsplit(":", 1)[1])
        upstream = socket.create_connection(("127.0.0.1", port))
        if kind == "interim":
            conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n")
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    else:
        rest = target.split("://", 1)[1]
        authority = rest.split("/", 1)[0]
        host, _, port = authority.rpartition(":") if not authority.endswith("]") else (authority, "", "80")
        upstream = socket.create_connection(("::1" if host.startswith("[") else "127.0.0.1", int(port)))
        # Forwarded as a proxy does: in origin form, without the proxy's own header.
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        origin = "/" + rest_of_url.split("/", 1)[1] if "/" in (rest_of_url := target.split("://", 1)[1]) else "/"
        lines[0] = ("%s %s HTTP/1.1" % (method, origin)).encode()
        lines = [l for l in lines if not l.lower().startswith(b"proxy-authorization:")]
        upstream.sendall(b"\r\n".join(lines) + b"\r\n\r\n" + rest)
    with upstream:
        relay(conn, upstream)


def serve_http(conn, kind):
    data = read_head(conn, kind)
    if data is None:
        return
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    path = parts[1] if len(parts) > 1 else "/"
    kind, _, name = path.split("?", 1)[0].lstrip("/").partition("/")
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
        if kind in ("proxy", "interim", "refuse407", "refuse502", "tunnelclose"):
            serve_proxy(conn, kind)
        elif kind in ("http", "http6"):
            serve_http(conn, kind)
        elif kind == "plain":
            conn.recv(4096)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
        elif kind == "stall":
            conn.recv(4096)
            time.sleep(lifetime)
        elif kind == "hangup":
            conn.recv(4096)
        else:
            tls = context.wrap_socket(conn, server_side=True)
            with log_lock, open(os.path.join(root, "versions.log"), "a") as f:
                f.write("%s %s\n" % (kind, tls.version()))
            try:
                if serve_http(tls, kind) is not False:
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
    if kind in ("good", "chained", "otherhost", "expired", "clientonly", "selfsigned", "tls13", "tls12"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        name = "good" if kind in ("tls13", "tls12") else kind
        context.load_cert_chain(os.path.join(root, name + ".pem"), os.path.join(root, name + ".key"))
        if kind == "tls13":
            context.minimum_version = ssl.TLSVersion.TLSv1_3
        elif kind == "tls12":
            context.maximum_version = ssl.TLSVersion.TLSv1_2
    family, address = (socket.AF_INET6, "::1") if kind == "http6" else (socket.AF_INET, "127.0.0.1")
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((address, 0))
    sock.listen(32)

    def loop():
        while True:
            conn, _ = sock.accept()
            threading.Thread(target=handle, args=(kind, conn, context), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return sock.getsockname()[1]


kinds = ["good", "chained", "otherhost", "expired", "clientonly", "selfsigned", "plain", "stall", "hangup", "http",
         "http6", "proxy", "interim", "refuse407", "refuse502", "tunnelclose", "tls13", "tls12"]
ports = {kind: listen(kind) for kind in kinds}
with open(os.path.join(root, "ports.tmp"), "w") as f:
    for kind in kinds:
        f.write("%s %d\n" % (kind, ports[kind]))
os.rename(os.path.join(root, "ports.tmp"), os.path.join(root, "ports"))
time.sleep(lifetime)
os._exit(0)
