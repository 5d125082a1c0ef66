#!/usr/bin/env python3
"""A loopback HTTP server for media files, for the download tests and the
download benchmark.

Routes come from a JSON file: a list of {"path": "/a.mp3", "file": PATH,
"content_type": "audio/mpeg", "range": true, "drop_after": N, "drops": K,
"stall_after": N, "body": TEXT}. With "range" a "Range: bytes=A-" request
gets 206 and the rest of the file; without it Range is ignored. "drop_after"
sends the full Content-Length but closes the connection after N body bytes,
for the first K requests (every request when "drops" is absent);
"stall_after" sends N bytes and then nothing for a minute. "body" answers
that text instead of a file. Every request is logged as one JSON line. The
server prints {"port": N} first and exits when its standard input closes.
"""
import argparse
import json
import os
import socket
import sys
import threading
import time

LOCK = threading.Lock()
COUNTS = {}


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 1 << 16:
            return None
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    lines = head.split("\r\n")
    parts = lines[0].split(" ")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return {"method": parts[0], "path": parts[1].split("?")[0],
            "headers": headers}


def serve(conn, routes, log_path):
    try:
        conn.settimeout(120)
        request = read_head(conn)
        if request is None:
            return
        route = next((r for r in routes if r["path"] == request["path"]), None)
        with LOCK:
            count = COUNTS.get(request["path"], 0)
            COUNTS[request["path"]] = count + 1
            with open(log_path, "a") as log:
                log.write(json.dumps({"path": request["path"],
                                      "range": request["headers"].get("range", ""),
                                      "time": time.time()}) + "\n")
        if route is None:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                         b"Connection: close\r\n\r\n")
            return
        content_type = route.get("content_type", "audio/mpeg")
        if "body" in route:
            body = route["body"].encode("utf-8")
            conn.sendall(("HTTP/1.1 %d OK\r\nContent-Type: %s\r\n"
                          "Content-Length: %d\r\nConnection: close\r\n\r\n" %
                          (route.get("status", 200), content_type, len(body))
                          ).encode() + body)
            return
        size = os.path.getsize(route["file"])
        start = 0
        status = "200 OK"
        extra = ""
        wanted = request["headers"].get("range", "")
        if route.get("range") and wanted.startswith("bytes=") and \
                wanted.endswith("-"):
            start = int(wanted[6:-1])
            if start >= size:
                conn.sendall(("HTTP/1.1 416 Range Not Satisfiable\r\n"
                              "Content-Range: bytes */%d\r\nContent-Length: 0"
                              "\r\nConnection: close\r\n\r\n" % size).encode())
                return
            status = "206 Partial Content"
            extra = "Content-Range: bytes %d-%d/%d\r\n" % (start, size - 1, size)
        if route.get("range"):
            extra += "Accept-Ranges: bytes\r\n"
        head = ("HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n%s"
                "Connection: close\r\n\r\n" %
                (status, content_type, size - start, extra))
        conn.sendall(head.encode())
        count_limit = route.get("drops")
        dropping = "drop_after" in route and (count_limit is None or
                                              count < count_limit)
        limit = size - start
        if dropping:
            limit = min(limit, route["drop_after"])
        if "stall_after" in route:
            limit = min(limit, route["stall_after"])
        with open(route["file"], "rb") as f:
            f.seek(start)
            sent = 0
            while sent < limit:
                n = conn.sendfile(f, start + sent, limit - sent)
                if n == 0:
                    break
                sent += n
        if "stall_after" in route:
            time.sleep(60)
    except OSError:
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
    args = parser.parse_args()
    with open(args.routes) as f:
        routes = json.load(f)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(json.dumps({"port": listener.getsockname()[1]}), flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, routes, args.log),
                         daemon=True).start()


if __name__ == "__main__":
    main()
