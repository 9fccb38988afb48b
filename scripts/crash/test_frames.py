"""How the crash harness classifies what a state holds of a frame."""

import pytest

from frames import CARD, TORN, Frame

MTIME = 1321825230


def frame(layout="across a sector"):
    return Frame("f.fit", layout, 0, MTIME)


def torn_at(f, slot, edge):
    """`f`'s old bytes with record `slot` new up to byte `edge` of the file
    and old after it: a write of the record cut there."""
    start, end = slot * CARD, (slot + 1) * CARD
    return f.old[:start] + f.new[start:edge] + f.old[edge:end] + f.old[end:]


@pytest.mark.parametrize("held, moved, kind", [
    ("old", False, "old"),
    ("old", True, "old under a moved time"),
    ("new", False, "new under the old time"),
    ("new", True, "new"),
])
def test_whole_headers(held, moved, kind):
    f = frame()
    assert f.classify(getattr(f, held), MTIME + (60 if moved else 0)) == kind


def test_a_record_cut_at_a_sector_is_torn():
    f = frame("across a sector")  # the DATE-OBS record spans bytes 480-560
    torn = torn_at(f, 6, 512)
    assert f.classify(torn, MTIME) == TORN
    assert f.classify(torn, MTIME + 60) == "torn under a moved time"
    # Cut anywhere but at a sector, it is not what a disk leaves.
    assert f.classify(torn_at(f, 6, 500), MTIME) == "other bytes"


def test_any_other_change_is_named():
    f = frame()
    other = bytearray(f.old)
    other[-1] ^= 1
    assert f.classify(bytes(other), MTIME) == "other bytes"
    assert f.classify(f.old[:-1], MTIME) == "other bytes"
    assert f.classify(None, None) == "missing"
    restamped = Frame("r.fit", "restamped", 1, MTIME)
    assert restamped.classify(restamped.old, MTIME) == "old"
    assert restamped.classify(restamped.old, MTIME + 2) == "restamped changed"
