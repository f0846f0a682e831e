#!/usr/bin/env python3
"""A null-modem cable between two Wine COM ports, for the serial link's tests.

    null_modem.py start STATE_DIR COMa COMb
    null_modem.py stop STATE_DIR

start makes two pseudo-terminals, links $WINEPREFIX/dosdevices/coma and comb
to them and, in a background process, copies whatever one side sends to the
other until stop. The terminals are left in their default cooked mode, as a
fresh port is, so only the program's own line settings make them raw.
"""

import os
import pty
import select
import signal
import sys
import time


def dosdevices():
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    folder = os.path.join(prefix, "dosdevices")
    if not os.path.isdir(folder):
        sys.exit(f"null_modem: no Wine prefix at {prefix} (run wineboot first)")
    return folder


def link_path(port):
    return os.path.join(dosdevices(), port.lower())


def relay(masters, stop_fd):
    peer = {masters[0]: masters[1], masters[1]: masters[0]}
    while True:
        ready, _, _ = select.select(list(masters) + [stop_fd], [], [])
        if stop_fd in ready:
            return
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                # The slave side has no opener at the moment; that is no end.
                time.sleep(0.01)
                continue
            view = memoryview(data)
            while view:
                written = os.write(peer[fd], view)
                view = view[written:]


def start(state_dir, ports):
    os.makedirs(state_dir, exist_ok=True)
    pairs = [pty.openpty() for _ in ports]
    links = [link_path(port) for port in ports]
    for (_, slave), link in zip(pairs, links):
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)

    ready_read, ready_write = os.pipe()
    pid = os.fork()
    if pid:
        os.close(ready_write)
        if os.read(ready_read, 1) != b"1":
            sys.exit("null_modem: the relay did not start")
        with open(os.path.join(state_dir, "pid"), "w") as f:
            f.write(f"{pid}\n")
        with open(os.path.join(state_dir, "links"), "w") as f:
            f.write("\n".join(links) + "\n")
        return

    # The relay: detached, so that ctest does not wait for it, and silent.
    os.close(ready_read)
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    stop_read, stop_write = os.pipe()
    signal.signal(signal.SIGTERM, lambda *_: os.write(stop_write, b"x"))
    os.write(ready_write, b"1")
    os.close(ready_write)
    # The slaves stay open here, so that a master never sees a hang-up while
    # no test holds the port.
    relay([master for master, _ in pairs], stop_read)
    for link in links:
        if os.path.islink(link):
            os.unlink(link)
    os._exit(0)


def stop(state_dir):
    pid_file = os.path.join(state_dir, "pid")
    try:
        with open(pid_file) as f:
            pid = int(f.read())
    except FileNotFoundError:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    for _ in range(500):
        if not running(pid):
            break
        time.sleep(0.01)
    os.unlink(pid_file)


def running(pid):
    # An ended relay may stay a zombie for a while, until whoever inherited
    # it reaps it.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "start":
        start(sys.argv[2], sys.argv[3:5])
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
