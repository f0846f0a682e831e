"""A digital output for the tests: a file that holds the line's state, with
every change appended to a log, so a test sees each press of Reset."""

import attr

from labgrid.driver.common import Driver
from labgrid.factory import target_factory
from labgrid.protocol import DigitalOutputProtocol


@target_factory.reg_driver
@attr.s(eq=False)
class LoggedDigitalOutputDriver(Driver, DigitalOutputProtocol):
    filepath = attr.ib(validator=attr.validators.instance_of(str))
    logpath = attr.ib(validator=attr.validators.instance_of(str))

    @Driver.check_active
    def get(self):
        with open(self.filepath) as line:
            return line.read() == "1\n"

    @Driver.check_active
    def set(self, status):
        value = "1" if status else "0"
        with open(self.filepath, "w") as line:
            line.write(value + "\n")
        with open(self.logpath, "a") as log:
            log.write(value + "\n")
