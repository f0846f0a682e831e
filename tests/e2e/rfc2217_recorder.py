#!/usr/bin/env python3
"""An RFC 2217 server for the tests, in front of the simulated board's
pseudo-terminal: it records what the client asks (line settings, DTR, purge),
relays the data both ways with IAC undone and redone, and on request delays
everything it sends back, refuses the COM-port option, never confirms a
purge, or drops the connection after so many data bytes.

    rfc2217_recorder.py PTY PORTFILE RECORD [--delay MS] [--refuse] [--no-purge-reply]
                        [--drop-after N]

It listens on 127.0.0.1 only, on a port of the system's choosing, which it
writes to PORTFILE once it listens. One connection after another; it runs
until it is killed.
"""
import argparse
import os
import select
import socket
import termios
import time
import tty

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
COM_PORT = 44
NAMES = {1: "baud", 2: "datasize", 3: "parity", 4: "stopsize", 5: "control", 12: "purge"}


def escape(data):
    return data.replace(b"\xff", b"\xff\xff")


class Session:
    def __init__(self, conn, pty_fd, args, record):
        self.conn = conn
        self.pty = pty_fd
        self.args = args
        self.record = record
        self.state = "data"
        self.sub = bytearray()
        self.verb = 0
        self.data_in = 0
        # (when due, bytes) toward the client, in order.
        self.outgoing = []
        self.start = time.monotonic()

    def log(self, text):
        ms = (time.monotonic() - self.start) * 1000
        self.record.write(f"{ms:.1f} {text}\n")
        self.record.flush()

    def send(self, data):
        due = time.monotonic() + self.args.delay / 1000
        self.outgoing.append((due, bytes(data)))

    def command(self, payload):
        if len(payload) < 2 or payload[0] != COM_PORT:
            return
        code, value = payload[1], bytes(payload[2:])
        name = NAMES.get(code, f"command{code}")
        number = int.from_bytes(value, "big") if value else 0
        self.log(f"{name} {number}")
        if code == 12:
            # What the board sent before the purge is thrown away here too.
            termios.tcflush(self.pty, termios.TCIOFLUSH)
            if self.args.no_purge_reply:
                return
        self.send(bytes([IAC, SB, COM_PORT, code + 100]) + escape(value) + bytes([IAC, SE]))

    def negotiation(self, verb, option):
        names = {DO: "do", DONT: "dont", WILL: "will", WONT: "wont"}
        self.log(f"{names[verb]} {option}")
        if verb == WILL and option == COM_PORT:
            self.send(bytes([IAC, DONT if self.args.refuse else DO, COM_PORT]))
        elif verb == WILL:
            self.send(bytes([IAC, DO, option]))
        elif verb == DO:
            self.send(bytes([IAC, WILL, option]))

    def from_client(self, chunk):
        data = bytearray()
        for b in chunk:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    data.append(b)
            elif self.state == "iac":
                if b == IAC:
                    data.append(IAC)
                    self.state = "data"
                elif b in (DO, DONT, WILL, WONT):
                    self.verb = b
                    self.state = "verb"
                elif b == SB:
                    self.sub = bytearray()
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "verb":
                self.negotiation(self.verb, b)
                self.state = "data"
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sbiac"
                else:
                    self.sub.append(b)
            elif self.state == "sbiac":
                if b == SE:
                    self.command(self.sub)
                    self.state = "data"
                else:
                    self.sub.append(b)
                    self.state = "sb"
        if data:
            if self.args.drop_after is not None and self.data_in + len(data) >= self.args.drop_after:
                self.log("drop")
                return False
            self.data_in += len(data)
            os.write(self.pty, bytes(data))
        return True

    def run(self):
        while True:
            now = time.monotonic()
            while self.outgoing and self.outgoing[0][0] <= now:
                self.conn.sendall(self.outgoing.pop(0)[1])
            wait = max(0.0, self.outgoing[0][0] - now) if self.outgoing else None
            ready, _, _ = select.select([self.conn, self.pty], [], [], wait)
            if self.conn in ready:
                chunk = self.conn.recv(4096)
                if not chunk or not self.from_client(chunk):
                    return
            if self.pty in ready:
                try:
                    chunk = os.read(self.pty, 4096)
                except OSError:
                    return
                self.send(escape(chunk))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pty")
    parser.add_argument("portfile")
    parser.add_argument("record")
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--no-purge-reply", action="store_true")
    parser.add_argument("--drop-after", type=int)
    args = parser.parse_args()

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(args.portfile + ".tmp", "w") as f:
        f.write(f"{server.getsockname()[1]}\n")
    os.replace(args.portfile + ".tmp", args.portfile)
    with open(args.record, "a") as record:
        while True:
            conn, _ = server.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            pty_fd = os.open(args.pty, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(pty_fd)
            try:
                Session(conn, pty_fd, args, record).run()
            except (ConnectionError, OSError):
                pass
            finally:
                os.close(pty_fd)
                conn.close()


if __name__ == "__main__":
    main()
