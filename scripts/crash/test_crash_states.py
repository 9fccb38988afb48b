"""The crash harness's own rules, on small made-up write logs: what the log
reader takes from a log, and which crash states come of its entries."""

import struct

import pytest

from crash_states import HEADER_MARK, CrashState, States, epochs_of, pieces
from crashlog import DISCARD, FLUSH, MAGIC, SECTOR, find_mark, parse_log


def log(*entries, count=None, trailing=b""):
    """A log of `entries`, each (sector, flags, data), its super block
    counting `count` of them (all unless told), `trailing` after them."""
    body = b""
    for sector, flags, data in entries:
        assert len(data) % SECTOR == 0
        header = struct.pack("<QQQQ", sector, len(data) // SECTOR, flags,
                             len(data))
        body += header.ljust(SECTOR, b"\0") + data
    count = len(entries) if count is None else count
    head = struct.pack("<QQQI", MAGIC, 1, count, SECTOR).ljust(SECTOR, b"\0")
    return head + body + trailing


def write(sector, data, flags=0):
    return (sector, flags, data.ljust(-(-len(data) // SECTOR) * SECTOR, b"\0"))


def flush():
    return (0, FLUSH, b"")


START, FINISH = write(1000, b"QUORBEL-START"), write(1256, b"QUORBEL-FINISH")
HEADER = b"UT      = '21:40:14'  " + HEADER_MARK


def states_of(*run):
    data = log(START, *run, FINISH)
    entries = parse_log(data)
    start = find_mark(entries, data, 1000, b"QUORBEL-START")
    finish = find_mark(entries, data, 1256, b"QUORBEL-FINISH")
    return entries, data, States(entries, data, start, finish, seed=1,
                                 limit=0)


def test_the_log_ends_where_its_super_block_says():
    # Bytes after the counted entries, even ones that read as an entry, are
    # not entries.
    stray = struct.pack("<QQQQ", 7, 1, 0, SECTOR).ljust(2 * SECTOR, b"\0")
    entries = parse_log(log(write(3, b"a"), flush(), trailing=stray))
    assert [(e.sector, e.count, e.flags) for e in entries] == [
        (3, 1, 0), (0, 0, FLUSH)]
    with pytest.raises(ValueError):
        parse_log(log(write(3, b"a"), count=2))


def test_a_discard_carries_no_data():
    # Its sector count is not followed by data: the next entry comes next.
    data = log((5, DISCARD, b""), write(6, b"b"))
    data = data[:SECTOR] + struct.pack("<QQQQ", 5, 4, DISCARD, 0).ljust(
        SECTOR, b"\0") + data[2 * SECTOR:]
    entries = parse_log(data)
    assert not entries[0].is_write
    assert entries[1].payload(data)[:1] == b"b"


def test_a_flush_parts_the_writes_into_epochs():
    entries, _, states = states_of(write(10, b"a"), flush(), write(11, b"b"),
                                   write(12, b"c"))
    assert states.epochs == [[1], [3, 4]]
    assert states.flushes == 1
    # The disk at each flush, and after each write in order, are among the
    # states; so is a later write kept without an earlier one.
    assert CrashState(0) in states.states
    assert CrashState(1, (3,)) in states.states
    assert CrashState(1, (4,)) in states.states
    assert states.after_finish(CrashState(1, (3, 4)))


def test_a_flush_that_carries_data_ends_the_epoch_before_its_write():
    entries = parse_log(log(START, write(10, b"a"), write(11, b"b", FLUSH),
                            FINISH))
    assert epochs_of(entries, 0, len(entries) - 1) == [[1], [2]]


def test_a_header_write_is_cut_at_every_sector_and_applied_cut():
    two_sectors = HEADER.ljust(SECTOR, b" ") + b"DATE-OBS" + HEADER_MARK
    entries, data, states = states_of(write(20, two_sectors))
    assert [s.cut for s in states.cut_states()] == [SECTOR]
    cut = states.cut_states()[0]
    applied = list(pieces(entries, data, cut.writes, cut.cut))
    assert applied == [(20 * SECTOR, two_sectors[:SECTOR])]


def test_no_cut_where_no_header_is_written_in_more_than_one_sector():
    _, _, states = states_of(write(20, HEADER), write(30, b"x" * 2 * SECTOR))
    assert states.cut_states() == []


def test_states_that_leave_the_same_disk_are_checked_once():
    # Writing the same bytes twice: "first only" and "second only" leave one
    # disk.
    _, _, states = states_of(write(10, b"a"), write(10, b"a"))
    disks = [s for s in states.states if s.epoch == 0 and len(s.writes) == 1]
    assert len(disks) == 1
