"""A labgrid driver that writes a Zelvor board through the `zelvor` tool.

    imports:
      - path/to/contrib/labgrid/zelvor_driver.py
    targets:
      main:
        resources:
          NetworkSerialPort: {host: board-pi.lab, port: 3001}   # ser2net, RFC 2217
        drivers:
          ZelvorDriver: {}

`ZelvorDriver.write(path)` runs `zelvor write PATH --port ADDRESS --json` and
returns the tool's result object; a write that fails raises
`ZelvorWriteError` with the tool's own failure text and reason. When the
target also has a power driver (PowerProtocol: cycle) or a digital output on
the board's Reset line (DigitalOutputProtocol: set True, wait, set False), the
driver resets the board with it where a person would press Reset: the tool
runs a small reset command that asks this driver, and starts the handshake
when the driver has reset the board. Without either, the tool's reset pulse on
DTR (sent over RFC 2217) resets a board wired for it.
"""

import json
import os
import secrets
import shlex
import socket
import subprocess
import sys
import threading
import time

import attr

from labgrid.driver.common import Driver
from labgrid.factory import target_factory
from labgrid.protocol import DigitalOutputProtocol, PowerProtocol
from labgrid.resource import NetworkSerialPort, RawSerialPort
from labgrid.step import step

__all__ = ["ZelvorDriver", "ZelvorWriteError"]


class ZelvorWriteError(Exception):
    """A write that did not end with every frame acknowledged.

    failure and reason are the tool's ("Download failed at Code address
    $0040", "Problem Opening Port ..." and the system's word on it);
    exit_status and outcome are its exit status and that status's name."""

    def __init__(self, failure, reason=None, exit_status=None, outcome=None, result=None):
        self.failure = failure
        self.reason = reason
        self.exit_status = exit_status
        self.outcome = outcome
        self.result = result
        text = failure if not reason else f"{failure}: {reason}"
        super().__init__(text)


# Run by the tool through its shell as --reset-command: asks the driver, on
# the loopback address and with the token it was given, to reset the board,
# and exits 0 once the driver says it has.
_RESET_CLIENT = """
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(sys.argv[2].encode() + b"\\n")
answer = s.makefile().readline().strip()
if answer != "ok":
    sys.stderr.write("labgrid could not reset the board: " + answer + "\\n")
    sys.exit(1)
"""


class _ResetServer:
    """Takes the reset command's request and resets the board for it."""

    def __init__(self, reset, logger):
        self._reset = reset
        self._logger = logger
        self._token = secrets.token_hex(16)
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(4)
        # A closed socket does not wake a thread blocked in accept: the
        # thread looks at the flag this often instead.
        self._listener.settimeout(0.1)
        self._closed = threading.Event()
        self.resets = 0
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def command(self):
        args = [sys.executable, "-c", _RESET_CLIENT, str(self._listener.getsockname()[1]),
                self._token]
        if os.name == "nt":
            return subprocess.list2cmdline(args)
        return " ".join(shlex.quote(a) for a in args)

    def _serve(self):
        while not self._closed.is_set():
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(None)
            with conn:
                try:
                    token = conn.makefile().readline().strip()
                    if token != self._token:
                        conn.sendall(b"refused\n")
                        continue
                    self._reset()
                    self.resets += 1
                    conn.sendall(b"ok\n")
                except Exception as error:  # the tool is told, and fails the write
                    self._logger.warning("reset failed: %s", error)
                    try:
                        conn.sendall(f"{error}\n".encode())
                    except OSError:
                        pass

    def close(self):
        self._closed.set()
        self._thread.join()
        self._listener.close()


@target_factory.reg_driver
@attr.s(eq=False)
class ZelvorDriver(Driver):
    """Writes an Intel HEX file into a Zelvor board on a serial port, local
    (RawSerialPort) or served over the network (NetworkSerialPort, RFC 2217 or
    raw TCP).

    Args:
        timeout (float): how long the handshake may wait for the board, in
            seconds (the tool's --timeout); 0 waits for ever.
        reset_pulse (float): how long a digital output holds Reset, in seconds.
        extra_args (list): more options for `zelvor write` (--strict, ...).
    """

    bindings = {
        "port": {"NetworkSerialPort", "RawSerialPort"},
        "reset": {"PowerProtocol", "DigitalOutputProtocol", None},
    }
    timeout = attr.ib(default=30.0, validator=attr.validators.instance_of((int, float)))
    reset_pulse = attr.ib(default=0.1, validator=attr.validators.instance_of((int, float)))
    extra_args = attr.ib(default=attr.Factory(list), validator=attr.validators.instance_of(list))

    def __attrs_post_init__(self):
        super().__attrs_post_init__()
        import logging

        self.logger = logging.getLogger(f"{self}:{self.target}")
        self.last_result = None

    def _tool(self):
        if self.target is not None and self.target.env is not None:
            return self.target.env.config.get_tool("zelvor") or "zelvor"
        return "zelvor"

    def port_address(self):
        """The port as the tool names it."""
        port = self.port
        if isinstance(port, NetworkSerialPort):
            scheme = "socket" if port.protocol == "raw" else "rfc2217"
            return f"{scheme}://{port.host}:{port.port}"
        if isinstance(port, RawSerialPort):
            return port.port
        raise ValueError(f"no port the tool can open: {port}")

    def _reset_board(self):
        if isinstance(self.reset, PowerProtocol):
            self.reset.cycle()
        elif isinstance(self.reset, DigitalOutputProtocol):
            self.reset.set(True)
            time.sleep(self.reset_pulse)
            self.reset.set(False)

    @Driver.check_active
    @step(args=["path"], result=True)
    def write(self, path):
        """Writes the HEX file at path; returns the tool's result object and
        raises ZelvorWriteError when the write failed."""
        cmd = [self._tool(), "write", os.fspath(path), "--port", self.port_address(), "--json"]
        if self.timeout:
            cmd += ["--timeout", f"{self.timeout:g}"]
        cmd += [str(a) for a in self.extra_args]
        server = None
        if self.reset is not None:
            server = _ResetServer(self._reset_board, self.logger)
            cmd += ["--reset-command", server.command()]
        self.logger.debug("running %s", cmd)
        try:
            done = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, check=False)
        finally:
            if server is not None:
                server.close()
        result = None
        for line in done.stdout.splitlines():
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if isinstance(event, dict) and event.get("type") == "result":
                result = event
        self.last_result = result
        if result is None:
            # No result object: a usage error, or the tool did not run at all.
            stderr = done.stderr.strip().splitlines()
            raise ZelvorWriteError(stderr[-1] if stderr else f"zelvor exited {done.returncode}",
                                   exit_status=done.returncode)
        if not result.get("success") or done.returncode != 0:
            raise ZelvorWriteError(result.get("failure") or "the write failed",
                                   result.get("reason"), result.get("exit_status"),
                                   result.get("outcome"), result)
        return result
