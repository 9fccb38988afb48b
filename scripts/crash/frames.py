"""The frames of the crash test: their headers in each layout, the bytes a
run must write into them, and what a crash state holds of each: the old
header, the new one, or one torn between them, under the old time or a
moved one."""

import calendar
import io
import tarfile
import time

from crashlog import SECTOR

CARD = 80
BLOCK = 2880


def card(text):
    return text[:CARD].ljust(CARD).encode("ascii")


def ut_card(stamp):
    return card("UT      = '%02d:%02d:%02d'           / TIME OF START "
                "(ASSUMES PC CLOCK)" % (stamp.tm_hour, stamp.tm_min,
                                         stamp.tm_sec))


def date_card(stamp):
    return card("DATE-OBS= '%04d/%02d/%02d'         / DATE OF START "
                "(ASSUMES PC CLOCK)" % (stamp.tm_year, stamp.tm_mon,
                                         stamp.tm_mday))


# Header layouts: the records (from 0) of TIME-OBS and DATE-OBS. Record 6
# straddles a sector (bytes 480-560) and record 51 a page (4080-4160).
LAYOUTS = {
    "one sector": (3, 4),
    "two sectors": (3, 8),
    "across a sector": (3, 6),
    "two pages": (3, 60),
    "across a page": (51, 3),
    "second block": (40, 41),
}


def make_header(time_record, date_record):
    records = max(time_record, date_record) + 2
    cards = [card("COMMENT   record %d" % i) for i in range(records)]
    cards[0] = card("SIMPLE  =                    T")
    cards[1] = card("BITPIX  =                   16")
    cards[2] = card("NAXIS   =                    0")
    cards[time_record] = card("TIME-OBS= '01:02:03'         / time of exposure")
    cards[date_record] = card("DATE-OBS= '1999-01-01'       / date of exposure")
    cards[records - 1] = card("END")
    header = b"".join(cards)
    return header + b" " * (-len(header) % BLOCK)


class Frame:
    """One file of the test: its bytes and time before the run, and the
    bytes a run writes."""

    def __init__(self, name, layout, index, mtime):
        self.name, self.layout, self.mtime = name, layout, mtime
        data = bytes((index + i) % 251 + 1 for i in range(1000))
        if layout == "restamped":
            # Restamped by an earlier run: must stay exactly as it is.
            earlier = time.gmtime(1000000000)
            header = make_header(3, 4)
            header = (header[:3 * CARD] + ut_card(earlier) + date_card(earlier)
                      + header[5 * CARD:])
            self.slots = ()
            self.old = self.new = header + data
            return
        time_record, date_record = LAYOUTS[layout]
        self.slots = (time_record, date_record)
        self.old = make_header(time_record, date_record) + data
        stamp = time.gmtime(mtime - 16)
        new = bytearray(self.old)
        new[time_record * CARD:(time_record + 1) * CARD] = ut_card(stamp)
        new[date_record * CARD:(date_record + 1) * CARD] = date_card(stamp)
        self.new = bytes(new)

    def classify(self, data, mtime):
        """What a state holds of the file: see ALLOWED and TORN."""
        if data is None:
            return "missing"
        moved = mtime != self.mtime
        if not self.slots:
            return "old" if data == self.old and not moved else "restamped changed"
        if data == self.old:
            return "old under a moved time" if moved else "old"
        if data == self.new:
            return "new" if moved else "new under the old time"
        if len(data) != len(self.old):
            return "other bytes"
        changed = [slot for slot in range(len(data) // CARD + 1)
                   if data[slot * CARD:(slot + 1) * CARD]
                   != self.old[slot * CARD:(slot + 1) * CARD]]
        if all(slot in self.slots and self.torn_record(data, slot)
               for slot in changed):
            return "torn under a moved time" if moved else TORN
        return "other bytes"

    def torn_record(self, data, slot):
        """True when the record is new, or old up to a sector boundary and
        new after it, or new and then old: a write cut at a sector."""
        start, end = slot * CARD, (slot + 1) * CARD
        if data[start:end] == self.new[start:end]:
            return True
        for cut in range((start // SECTOR + 1) * SECTOR, end, SECTOR):
            if data[start:end] in (self.old[start:cut] + self.new[cut:end],
                                   self.new[start:cut] + self.old[cut:end]):
                return True
        return False


ALLOWED = {"old", "new under the old time", "new"}
TORN = "torn"


def make_frames(count):
    observed = calendar.timegm((2011, 11, 20, 21, 40, 30))
    layouts = list(LAYOUTS)
    frames = []
    for i in range(count):
        # Even seconds, as FAT keeps them.
        mtime = observed + 2 * i
        if i < count - 2:
            frames.append(Frame("f%03d.fit" % i, layouts[i % len(layouts)], i,
                                mtime))
        else:
            frames.append(Frame("r%03d.fit" % i, "restamped", i, mtime))
    return frames


def frames_archive(frames):
    """The frames and the list of their names, as a tar archive."""
    blob = io.BytesIO()
    with tarfile.open(fileobj=blob, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        listing = "".join(f.name + "\r\n" for f in frames).encode()
        for name, data, mtime in ([(f.name, f.old, f.mtime) for f in frames]
                                  + [("list.txt", listing, 0)]):
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(data), mtime, 0o644
            tar.addfile(info, io.BytesIO(data))
    return blob.getvalue()
