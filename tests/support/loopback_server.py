#!/usr/bin/env python3
"""A scripted HTTP and HTTPS server on one loopback port, for the tests.

The first byte of each connection decides: 0x16 starts a TLS handshake,
anything else is plain HTTP. Routes come from a JSON file; every request is
logged as one JSON line before it is answered. The server prints
{"port": N, "ca": PATH} on its first line and exits when its standard input
closes (the test that started it has finished).
"""
import argparse
import base64
import fcntl
import hashlib
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

import loopback_checks

LOG_LOCK = threading.Lock()


def make_certs(cert_dir):
    os.makedirs(cert_dir, exist_ok=True)
    ca_cert = os.path.join(cert_dir, "ca.pem")
    server_cert = os.path.join(cert_dir, "server.pem")
    server_key = os.path.join(cert_dir, "server.key")
    with open(os.path.join(cert_dir, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(server_cert) and os.path.exists(server_key):
            return ca_cert, server_cert, server_key
        ca_key = os.path.join(cert_dir, "ca.key")
        csr = os.path.join(cert_dir, "server.csr")
        ext = os.path.join(cert_dir, "server.ext")
        run = lambda *a: subprocess.run(a, check=True, capture_output=True)
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
            "ec_paramgen_curve:P-256", "-nodes", "-keyout", ca_key, "-out",
            ca_cert, "-days", "3650", "-subj", "/CN=Ambertide Test CA")
        run("openssl", "req", "-newkey", "ec", "-pkeyopt",
            "ec_paramgen_curve:P-256", "-nodes", "-keyout", server_key + ".tmp",
            "-out", csr, "-subj", "/CN=127.0.0.1")
        with open(ext, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                    "basicConstraints=CA:FALSE\n")
        run("openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey",
            ca_key, "-CAcreateserial", "-out", server_cert + ".tmp", "-days",
            "3650", "-extfile", ext)
        os.rename(server_key + ".tmp", server_key)
        os.rename(server_cert + ".tmp", server_cert)
        return ca_cert, server_cert, server_key


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 1 << 20:
            return None
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    parts = lines[0].decode("latin-1").split(" ")
    if len(parts) < 3:
        return None
    headers = []
    for line in lines[1:]:
        name, _, value = line.decode("latin-1").partition(":")
        headers.append([name, value.strip()])
    length = 0
    for name, value in headers:
        if name.lower() == "content-length":
            length = int(value or 0)
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    target = parts[1]
    url = urllib.parse.urlsplit(target)
    return {
        "method": parts[0],
        "target": target,
        "path": url.path if url.scheme else target.split("?")[0],
        "query": url.query if url.scheme else target.partition("?")[2],
        "version": parts[2],
        "headers": headers,
        "head": head.decode("latin-1"),
        "body": rest.decode("latin-1"),
        "raw": data,
    }


def header(request, name):
    for key, value in request["headers"]:
        if key.lower() == name.lower():
            return value
    return None


def find_route(routes, request):
    for route in routes:
        if route.get("path", request["path"]) != request["path"]:
            continue
        if "method" in route and route["method"] != request["method"]:
            continue
        if "query_contains" in route and route["query_contains"] not in \
                urllib.parse.unquote(request["query"]):
            continue
        if "body_contains" in route and route["body_contains"] not in \
                request["body"].encode("latin-1").decode("utf-8", "replace"):
            continue
        if "host" in route and route["host"] != header(request, "Host"):
            continue
        if "header" in route and \
                header(request, route["header"][0]) != route["header"][1]:
            continue
        return route
    return {"status": 404, "reason": "Not Found", "body": "no route"}


def aes_ecb_decrypt(key, data):
    """AES-128-ECB with PKCS#7 padding, by Debian's openssl command."""
    done = subprocess.run(
        ["openssl", "enc", "-d", "-aes-128-ecb", "-K", key.encode().hex(),
         "-nosalt"], input=data, capture_output=True)
    if done.returncode != 0:
        raise ValueError("cannot decrypt")
    return done.stdout


def verify_netease_eapi(route, request):
    """Decrypts the eapi `params` form value as the service does."""
    form = urllib.parse.parse_qs(request["body"])
    text = aes_ecb_decrypt(route["key"], bytes.fromhex(form["params"][0]))
    path, body, digest = text.decode("utf-8").split("-36cd479b6b5-")
    expected = hashlib.md5(("nobody%suse%smd5forencrypt" % (path, body))
                           .encode("utf-8")).hexdigest()
    if digest != expected or path != route["eapi_path"]:
        raise ValueError("bad digest or path")
    return {"path": path, "body": json.loads(body)}


def verify_qianqian_sign(route, request):
    """Recomputes `sign` with the secret, as the service does."""
    pairs = urllib.parse.parse_qsl(request["query"], keep_blank_values=True)
    sign = dict(pairs).get("sign", "")
    rest = sorted((k, v) for k, v in pairs if k != "sign")
    text = "&".join("%s=%s" % (k, v) for k, v in rest) + route["secret"]
    if hashlib.md5(text.encode("utf-8")).hexdigest() != sign or \
            "timestamp" not in dict(rest):
        raise ValueError("bad sign")
    return dict(rest)


VERIFIERS = {"netease_eapi": verify_netease_eapi,
             "qianqian_sign": verify_qianqian_sign}


def verify(route, request):
    """(True, what was read) when the request passes the route's check."""
    if "verify" not in route:
        return True, None
    try:
        return True, VERIFIERS[route["verify"]](route, request)
    except (KeyError, ValueError, UnicodeDecodeError):
        return False, None


def route_body(route, request, base_dir):
    if route.get("mode") == "echo":
        return request["raw"]
    if "body_file" in route:
        with open(os.path.join(base_dir, route["body_file"]), "rb") as f:
            return f.read()
    if "body_b64" in route:
        return base64.b64decode(route["body_b64"])
    if "body_repeat" in route:
        return route["body_repeat"].encode() * route.get("repeat", 1)
    return route.get("body", "").encode("utf-8")


def accept_request(conn, tls_context):
    """Reads one request; a first byte of 0x16 starts a TLS handshake."""
    first = conn.recv(1, socket.MSG_PEEK)
    if not first:
        return conn, None
    if first[0] == 0x16:
        conn = tls_context.wrap_socket(conn, server_side=True)
    return conn, read_request(conn)


def log_request(log_path, request, conn, tunnel=None, verified=None):
    entry = dict((k, v) for k, v in request.items() if k != "raw")
    if verified is not None:
        entry["verified"] = verified
    entry["tls"] = isinstance(conn, ssl.SSLSocket)
    # A request that came as to a proxy (in a CONNECT tunnel, or in absolute
    # form) records the proxy credentials it carried.
    if tunnel is not None:
        entry["via_proxy"] = header(tunnel, "Proxy-Authorization") or ""
    elif request["target"].startswith(("http://", "https://")):
        entry["via_proxy"] = header(request, "Proxy-Authorization") or ""
    entry["time"] = time.time()
    with LOG_LOCK:
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")


def serve(conn, routes, log_path, base_dir, tls_context):
    try:
        conn.settimeout(30)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn, request = accept_request(conn, tls_context)
        if request is None:
            return
        if request["method"] != "CONNECT":
            route = find_route(routes, request)
            passed, verified = verify(route, request)
            log_request(log_path, request, conn, verified=verified)
        else:
            log_request(log_path, request, conn)
        if request["method"] == "CONNECT":
            # Standing in for a proxy: the tunnel leads back to this server.
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            tunnel = request
            conn, request = accept_request(conn, tls_context)
            if request is None:
                return
            route = find_route(routes, request)
            passed, verified = verify(route, request)
            log_request(log_path, request, conn, tunnel, verified)
        if not passed:
            # The service's own refusal of a request that fails its check.
            route = {"status": route.get("refusal_status", 200),
                     "body": route.get("refusal", "")}
        route = loopback_checks.apply(route, request)
        mode = route.get("mode", "normal")
        time.sleep(route.get("delay_ms", 0) / 1000.0)
        if mode == "hang":
            time.sleep(route.get("hang_s", 60))
            return
        if mode == "close":
            return
        if mode == "continue":
            # Interim answers and never a final one.
            while True:
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
                time.sleep(0.1)
        if mode == "garbage":
            conn.sendall(route_body(route, request, base_dir) or b"\x00\xffgarbage")
            return
        body = route_body(route, request, base_dir)
        status = route.get("status", 200)
        reason = route.get("reason", "OK")
        head = "HTTP/1.1 %d %s\r\n" % (status, reason)
        headers = route.get("headers", [])
        names = [h[0].lower() for h in headers]
        for name, value in headers:
            # "{self}" stands for this server's own "127.0.0.1:PORT".
            value = value.replace("{self}", "%s:%d" % conn.getsockname()[:2])
            head += "%s: %s\r\n" % (name, value)
        declared = len(body) * 2 + 10 if mode == "cut" else len(body)
        if "content-length" not in names and mode != "raw":
            head += "Content-Length: %d\r\n" % declared
        if "connection" not in names:
            head += "Connection: close\r\n"
        head += "\r\n"
        if request["method"] == "HEAD":
            conn.sendall(head.encode("utf-8"))
            return
        if mode != "drip":
            # One write: head and body in the same segment.
            conn.sendall(head.encode("utf-8") + body)
            return
        conn.sendall(head.encode("utf-8"))
        if mode == "drip":
            interval = route.get("interval_ms", 1000) / 1000.0
            for i in range(len(body)):
                conn.sendall(body[i:i + 1])
                time.sleep(interval)
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert-dir", required=True)
    parser.add_argument("--base-dir", default=".")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    ca, cert, key = make_certs(args.cert_dir)
    tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls_context.load_cert_chain(cert, key)
    # No session tickets: every client here makes one request per connection.
    tls_context.num_tickets = 0
    # This OpenSSL makes X25519 key shares slowly; P-256 halves a handshake.
    tls_context.set_ecdh_curve("prime256v1")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(128)
    print(json.dumps({"port": listener.getsockname()[1], "ca": ca}), flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, daemon=True,
                         args=(conn, routes, args.log, args.base_dir,
                               tls_context)).start()


if __name__ == "__main__":
    main()
