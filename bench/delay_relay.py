#!/usr/bin/env python3
"""A TCP relay that holds every byte back for half a round trip each way, as
a network between the tool and a board's host would.

    delay_relay.py --listen PORT --connect HOST:PORT --round-trip MS [--pty LINK]

It listens on 127.0.0.1 only and says "listening PORT" on standard output
once it does (PORT 0 picks a free one). Each accepted connection gets its own
connection to HOST:PORT; what arrives on one side leaves on the other
round-trip/2 later, in order, with Nagle off on both. With --pty it serves a
pseudo-terminal at LINK instead of listening, for a tool that has only serial
ports: then the delayed path is pty -> relay -> HOST:PORT.
"""

import argparse
import collections
import os
import select
import socket
import sys
import termios
import threading
import time
import tty


# How long before bytes are due the relay stops waiting and watches the clock.
EARLY = 0.0005


class DelayedPipe:
    """Bytes read from src reach dst `delay` seconds after they arrived.

    One thread per direction both reads and writes, waiting in select for
    whichever comes first, the next bytes or the time the oldest are due:
    a reader handing bytes to a writer thread cost each answer two thread
    wake-ups, about half a millisecond a way on a loaded machine, which the
    floor took for the tool's.
    """

    def __init__(self, read, write, delay, on_end, fileno):
        self.read = read
        self.write = write
        self.delay = delay
        self.on_end = on_end
        self.fileno = fileno

    def start(self):
        target = self._passthrough if self.delay <= 0 else self._delayed
        threading.Thread(target=target, daemon=True).start()

    def _passthrough(self):
        while True:
            try:
                data = self.read()
                if not data:
                    break
                self.write(data)
            except OSError:
                break
        self.on_end()

    def _delayed(self):
        queue = collections.deque()
        closed = False
        while queue or not closed:
            now = time.monotonic()
            try:
                while queue and queue[0][0] <= now:
                    self.write(queue.popleft()[1])
            except OSError:
                break
            if closed:
                if queue:
                    time.sleep(max(0.0, queue[0][0] - time.monotonic()))
                continue
            wait = None
            if queue:
                wait = queue[0][0] - now
                if wait <= EARLY:
                    # A timed wait ends late by a tenth of a millisecond or
                    # more, on each side of every round trip: the last part
                    # is spun off, yielding the interpreter to the other way.
                    while time.monotonic() < queue[0][0]:
                        time.sleep(0)
                    continue
                wait -= EARLY
            ready, _, _ = select.select([self.fileno], [], [], wait)
            if not ready:
                continue
            try:
                data = self.read()
            except OSError:
                data = b""
            if not data:
                closed = True
            else:
                queue.append((time.monotonic() + self.delay, data))
        self.on_end()


def connect(target):
    host, port = target.rsplit(":", 1)
    sock = socket.create_connection((host, int(port)))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def relay_socket(client, target, delay):
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        server = connect(target)
    except OSError as error:
        print(f"delay_relay: {target}: {error}", file=sys.stderr)
        client.close()
        return
    done = threading.Event()

    def end():
        if done.is_set():
            return
        done.set()
        for sock in (client, server):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    for src, dst in ((client, server), (server, client)):
        DelayedPipe(lambda s=src: s.recv(65536), dst.sendall, delay, end, src.fileno()).start()


def serve_pty(link, target, delay):
    master, slave = os.openpty()
    tty.setraw(slave)
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    name = os.ttyname(slave)
    try:
        os.unlink(link)
    except FileNotFoundError:
        pass
    os.symlink(name, link)
    server = connect(target)
    print(f"pty {link}", flush=True)

    def read_master():
        while True:
            try:
                return os.read(master, 65536)
            except OSError as error:
                # EIO while no program holds the other end: wait for the next.
                if error.errno != 5:
                    raise
                select.select([], [], [], 0.01)

    def write_master(data):
        view = memoryview(data)
        while view:
            view = view[os.write(master, view):]

    stop = threading.Event()
    DelayedPipe(read_master, server.sendall, delay, stop.set, master).start()
    DelayedPipe(lambda: server.recv(65536), write_master, delay, stop.set, server.fileno()).start()
    stop.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", type=int, default=0)
    parser.add_argument("--connect", required=True)
    parser.add_argument("--round-trip", type=float, default=0.0, help="milliseconds")
    parser.add_argument("--pty")
    args = parser.parse_args()
    delay = args.round_trip / 2000.0
    if args.pty:
        serve_pty(args.pty, args.connect, delay)
        return
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.listen))
    listener.listen(8)
    print(f"listening {listener.getsockname()[1]}", flush=True)
    while True:
        client, _ = listener.accept()
        relay_socket(client, args.connect, delay)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
