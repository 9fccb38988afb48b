"""The write log of the guest's disk, in the dm-log-writes format that
QEMU's blklogwrites driver writes: a super block that counts the entries,
then each entry, a header sector followed by the sectors it wrote."""

import dataclasses
import struct

SECTOR = 512
MAGIC = 0x6A736677736872
FLUSH, FUA, DISCARD, MARK = 1, 2, 4, 8


@dataclasses.dataclass(frozen=True)
class Entry:
    sector: int   # the first sector written
    count: int    # sectors written
    flags: int
    data_at: int  # where its data lie in the log

    @property
    def flushes(self):
        """The disk's cache is flushed before this entry's write, if any."""
        return bool(self.flags & FLUSH)

    @property
    def is_write(self):
        return self.count > 0 and not self.flags & DISCARD

    def payload(self, data):
        return data[self.data_at:self.data_at + self.count * SECTOR]


def parse_log(data):
    """The entries of a log's bytes, as many as its super block counts: a
    log shorter than that is refused, and what follows them is not read."""
    magic, version, count, sector_size = struct.unpack_from("<QQQI", data, 0)
    if magic != MAGIC or version != 1 or sector_size != SECTOR:
        raise ValueError("not a write log")
    entries = []
    at = SECTOR
    for number in range(count):
        if at + SECTOR > len(data):
            raise ValueError("the log ends at entry %d of %d" % (number, count))
        sector, sectors, flags, _ = struct.unpack_from("<QQQQ", data, at)
        at += SECTOR
        entries.append(Entry(sector, sectors, flags, at))
        if not flags & DISCARD:
            at += sectors * SECTOR
        if at > len(data):
            raise ValueError("entry %d's data run past the log" % number)
    return entries


def read_log(path):
    with open(path, "rb") as log:
        data = log.read()
    return parse_log(data), data


def find_mark(entries, data, sector, word):
    """The index of the guest's write of `word` at `sector`."""
    for index, entry in enumerate(entries):
        if (entry.is_write and entry.sector == sector
                and entry.payload(data).startswith(word)):
            return index
    raise RuntimeError("the log holds no mark %r" % word)
