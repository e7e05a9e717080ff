#!/usr/bin/env python3
"""A bounded load on the probe's metrics endpoint, on 127.0.0.1 only: good
scrapes, garbage, oversized requests, other paths and methods, and
connections that never send, 1000 requests in all, a few at a time. Every
good scrape must be answered in full; every bad request must get its
status or be closed. With --pid, the probe's threads and open descriptors
must be the same after the load as before (once it has closed the
connections the load left).

usage: metrics_load.py PORT [--pid PID]
Exit status 0 when every check holds."""
import os
import random
import socket
import sys
import threading
import time

HOST = "127.0.0.1"
REQUESTS = 950        # and SILENT: 1000 requests in all
SILENT = 50          # connections held open, sending nothing, through the load
WORKERS = 4
DEADLINE = 300         # seconds for the whole load, at most
SOCKET_TIMEOUT = 30    # for each answer


def exchange(port, request, close_early=False):
    """Sends request; the whole answer, or None when the probe closed at once."""
    with socket.create_connection((HOST, port), timeout=SOCKET_TIMEOUT) as conn:
        try:
            conn.sendall(request)
            if close_early:
                return b""
            conn.shutdown(socket.SHUT_WR)
        except (BrokenPipeError, ConnectionResetError):
            pass  # an oversized request may be refused before it is all sent
        answer = b""
        try:
            while True:
                part = conn.recv(65536)
                if not part:
                    break
                answer += part
        except ConnectionResetError:
            pass
        return answer


def status_of(answer):
    if not answer.startswith(b"HTTP/1."):
        return None
    return int(answer.split(b" ", 2)[1])


def good(port):
    answer = exchange(port, b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    head, _, body = answer.partition(b"\r\n\r\n")
    if status_of(answer) != 200:
        return "a good scrape got %r" % answer[:60]
    length = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")]
    if not length or int(length[0].split(b":")[1]) != len(body):
        return "a good scrape's body is not its Content-Length"
    if b"\nquorvel_probe_packets_total " not in body:
        return "a good scrape lacks the packet counter"
    return None


def garbage(port):
    rng = random.Random()
    data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 400))) + b"\r\n\r\n"
    answer = exchange(port, data)
    if answer and status_of(answer) not in (400, 404, 405, 431):
        return "garbage got %r" % answer[:60]
    return None


def expect(port, request, statuses, what):
    answer = exchange(port, request)
    if answer and status_of(answer) not in statuses:
        return "%s got %r" % (what, answer[:60])
    if not answer and 431 not in statuses:
        return "%s got no answer" % what
    return None


KINDS = [
    (good, 40),
    (garbage, 20),
    (lambda p: expect(p, b"GET /metrics HTTP/1.1\r\nX: " + b"a" * 9000 + b"\r\n\r\n", (431,),
                      "an oversized request"), 10),
    (lambda p: expect(p, b"GET /other HTTP/1.1\r\n\r\n", (404,), "another path"), 10),
    (lambda p: expect(p, b"POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", (405,),
                      "a POST"), 10),
    (lambda p: expect(p, b"GET\r\n\r\n", (400,), "a broken request line"), 10),
]


def plan():
    kinds = []
    for kind, share in KINDS:
        kinds += [kind] * (REQUESTS * share // 100)
    random.Random(7).shuffle(kinds)
    return kinds


def run_load(port):
    kinds = plan()
    errors = []
    lock = threading.Lock()
    end = time.monotonic() + DEADLINE
    answered = [0]

    def worker(start):
        for index in range(start, len(kinds), WORKERS):
            if time.monotonic() > end:
                with lock:
                    errors.append("the load took longer than %d s" % DEADLINE)
                return
            try:
                error = kinds[index](port)
            except OSError as failure:
                error = "request %d: %s" % (index, failure)
            with lock:
                answered[0] += 1
                if error:
                    errors.append(error)

    silent = [socket.create_connection((HOST, port), timeout=SOCKET_TIMEOUT)
              for _ in range(SILENT)]
    threads = [threading.Thread(target=worker, args=(i,)) for i in range(WORKERS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for conn in silent:
        conn.close()
    print("  %d requests, %d good scrapes, %d silent connections held"
          % (answered[0] + SILENT, kinds.count(good), SILENT))
    return errors


def resources(pid):
    return (len(os.listdir("/proc/%d/task" % pid)), len(os.listdir("/proc/%d/fd" % pid)))


def main():
    port = int(sys.argv[1])
    pid = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == "--pid" else None
    before = resources(pid) if pid else None
    errors = run_load(port)
    if pid:
        # The probe drops a silent connection within seconds: wait for it,
        # bounded, by looking again.
        after = resources(pid)
        limit = time.monotonic() + 60
        while after != before and time.monotonic() < limit:
            time.sleep(0.2)
            after = resources(pid)
        print("  threads, descriptors: %s before, %s after" % (before, after))
        if after != before:
            errors.append("threads and descriptors %s before the load, %s after" % (before, after))
    for error in errors[:20]:
        print("  " + error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
