# Real HTTP servers on free loopback ports for the interop test and the
# download benchmark (sourced). Each server is bounded by `timeout` and
# stopped by stop_servers; nothing listens beyond 127.0.0.1.
# The start_* functions print their port and so run in $(...) subshells; the
# process ids go to a file that stop_servers reads back.
SERVER_PID_FILE=$(mktemp)

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

wait_for_port() {  # port
  for _ in $(seq 100); do
    if python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2).close()' "$1" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "server on port $1 did not start" >&2
  return 1
}

# start_nginx WORKDIR DOCROOT LIFETIME_SECONDS [CERT KEY] -> prints the port;
# with a certificate and its key it serves HTTPS instead of HTTP.
start_nginx() {
  local work=$1 root=$2 life=$3 cert=${4:-} key=${5:-} port dir listen tls=""
  port=$(free_port)
  dir="$work/nginx${cert:+-tls}"
  listen="127.0.0.1:$port"
  if [ -n "$cert" ]; then
    listen="$listen ssl"
    tls="ssl_certificate $cert; ssl_certificate_key $key;"
  fi
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process off;
user root;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  sendfile on;
  default_type application/octet-stream;
  server { listen $listen; $tls root $root; }
}
CONF
  timeout "$life" nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" >/dev/null 2>&1 &
  echo $! >>"$SERVER_PID_FILE"
  wait_for_port "$port" && echo "$port"
}

start_python() {  # DOCROOT LIFETIME_SECONDS -> port
  local root=$1 life=$2 port
  port=$(free_port)
  timeout "$life" python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root" >/dev/null 2>&1 &
  echo $! >>"$SERVER_PID_FILE"
  wait_for_port "$port" && echo "$port"
}

# Python's http.server answering HTTP/1.1 with every file sent chunked in
# pieces of varying size.
start_python_chunked() {  # DOCROOT LIFETIME_SECONDS -> port
  local root=$1 life=$2 port
  port=$(free_port)
  timeout "$life" python3 - "$port" "$root" >/dev/null 2>&1 <<'PY' &
import http.server, os, sys
port, root = int(sys.argv[1]), sys.argv[2]
class Chunked(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        path = os.path.join(root, self.path.lstrip("/"))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        with open(path, "rb") as f:
            size = 1
            while True:
                piece = f.read(size)
                if not piece:
                    break
                self.wfile.write(b"%x;n=%d\r\n%s\r\n" % (len(piece), size, piece))
                size = size * 3 + 1 if size < 40000 else 7
        self.wfile.write(b"0\r\nX-Trailer: 1\r\n\r\n")
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", port), Chunked).serve_forever()
PY
  echo $! >>"$SERVER_PID_FILE"
  wait_for_port "$port" && echo "$port"
}

start_busybox() {  # DOCROOT LIFETIME_SECONDS -> port
  local root=$1 life=$2 port
  port=$(free_port)
  timeout "$life" busybox httpd -f -p "127.0.0.1:$port" -h "$root" >/dev/null 2>&1 &
  echo $! >>"$SERVER_PID_FILE"
  wait_for_port "$port" && echo "$port"
}

stop_servers() {
  local pid
  while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$SERVER_PID_FILE"
  # They are not this shell's children (started in subshells): wait until gone.
  while read -r pid; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done <"$SERVER_PID_FILE"
  : >"$SERVER_PID_FILE"
}
