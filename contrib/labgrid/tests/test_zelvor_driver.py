"""ZelvorDriver through labgrid's pytest plugin, against simulated boards that
tests/e2e/labgrid.sh serves (--lg-env names the environment it writes)."""

import os

import pytest

from zelvor_driver import ZelvorWriteError

BLINK = os.path.join(os.environ["ZELVOR_EXAMPLES"], "blink.hex")
EEPROM = os.path.join(os.environ["ZELVOR_EXAMPLES"], "eeprom_config.hex")


def driver(env, name):
    target = env.get_target(name)
    zelvor = target.get_driver("ZelvorDriver")
    return target, zelvor


@pytest.mark.parametrize(
    "name, address",
    [
        ("local", lambda env: os.environ["ZELVOR_LOCAL_PORT"]),
        ("rfc2217", lambda env: f"rfc2217://127.0.0.1:{os.environ['ZELVOR_RFC2217_PORT']}"),
        ("raw", lambda env: f"socket://127.0.0.1:{os.environ['ZELVOR_RAW_PORT']}"),
    ],
)
def test_writes_the_board_on_each_kind_of_port(env, name, address):
    _, zelvor = driver(env, name)
    assert zelvor.port_address() == address(env)
    result = zelvor.write(EEPROM)
    assert result["success"] is True
    assert result["exit_status"] == 0
    assert result["frames_acknowledged"] == result["frames_sent"]
    assert result["frames_acknowledged"]["eeprom"] == 256


def test_resets_through_the_digital_output_once_a_write(env):
    target, zelvor = driver(env, "local")
    line = os.environ["ZELVOR_RESET_LINE"]
    with open(line, "w") as out:
        out.write("0\n")
    log = os.environ["ZELVOR_RESET_LOG"]
    before = os.path.getsize(log) if os.path.exists(log) else 0
    zelvor.write(BLINK)
    # The output was raised and let go again, once, by the write.
    with open(log) as seen:
        seen.seek(before)
        assert seen.read().split() == ["1", "0"]
    with open(line) as now:
        assert now.read() == "0\n"


def test_a_reset_that_fails_ends_the_write_before_any_frame(env):
    _, zelvor = driver(env, "reset_fails")
    with pytest.raises(ZelvorWriteError) as raised:
        zelvor.write(BLINK)
    assert raised.value.exit_status == 5
    assert raised.value.failure == "Download Cancelled"
    assert raised.value.reason.startswith("The reset command ")
    assert raised.value.reason.endswith(" failed: exit status 1")
    assert raised.value.result["frames_sent"] == {"code": 0, "eeprom": 0}


def test_a_refused_frame_raises_with_the_tools_failure_text(env):
    _, zelvor = driver(env, "refusing")
    with pytest.raises(ZelvorWriteError) as raised:
        zelvor.write(BLINK)
    assert raised.value.failure == "Download failed at Code address $0080"
    assert raised.value.exit_status == 6
    assert raised.value.outcome == "refused"
    assert str(raised.value).startswith("Download failed at Code address $0080")


def test_a_port_nobody_serves_raises_with_the_systems_reason(env):
    _, zelvor = driver(env, "nobody")
    with pytest.raises(ZelvorWriteError) as raised:
        zelvor.write(BLINK)
    assert raised.value.exit_status == 4
    assert raised.value.reason, "the system's word on it"
