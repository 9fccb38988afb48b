"""The states a power cut can leave a disk in, from the run's part of its
write log: at each flush of the disk's cache; after each write of an epoch
(the writes between two flushes) in order, alone, or left out; with random
subsets of them (a volatile cache may keep any); and with a write of header
records cut at any sector."""

import dataclasses
import hashlib
import random
import struct

from crashlog import SECTOR

# What only a write of header records holds: the comment of the tool's cards.
HEADER_MARK = b"(ASSUMES PC CLOCK)"


@dataclasses.dataclass(frozen=True, order=True)
class CrashState:
    epoch: int          # the disk as it stood at the run's epoch-th flush
    writes: tuple = ()  # then these entries, in order
    cut: int = None     # bytes kept of the last of them; all where None

    def describe(self):
        text = "at flush %d, then writes %s" % (self.epoch, list(self.writes))
        if self.cut is not None:
            text += ", the last cut after %d bytes" % self.cut
        return text


def pieces(entries, data, writes, cut=None):
    """What `writes` leave on the disk, in order, as (byte offset on the
    disk, bytes); the last one, where `cut` is given, only its first `cut`
    bytes. This is the one place a state's writes are applied."""
    for n, index in enumerate(writes):
        entry = entries[index]
        length = entry.count * SECTOR
        if cut is not None and n == len(writes) - 1:
            length = cut
        yield entry.sector * SECTOR, data[entry.data_at:entry.data_at + length]


def apply_to_file(disk, at, entries, data, writes, cut=None):
    """Writes `writes` into the open image `disk`, whose disk starts at byte
    `at`."""
    for offset, chunk in pieces(entries, data, writes, cut):
        disk.seek(at + offset)
        disk.write(chunk)


def apply_to_sectors(disk, entries, data, writes, cut=None):
    """The same into `disk`, a dict of sector -> its bytes."""
    for offset, chunk in pieces(entries, data, writes, cut):
        for n in range(0, len(chunk), SECTOR):
            disk[offset // SECTOR + n // SECTOR] = chunk[n:n + SECTOR]


def epochs_of(entries, start, finish):
    """The writes of the run (after entry `start`, before entry `finish`)
    between its flushes: epochs[k] are those after the k-th flush. An entry
    that flushes and writes (a flush carrying data) ends its epoch before
    its own write."""
    epochs = [[]]
    for index in range(start + 1, finish):
        entry = entries[index]
        if entry.flushes:
            epochs.append([])
        if entry.is_write:
            epochs[-1].append(index)
    return epochs


class States:
    """The crash states of the run's part of a log, each a CrashState."""

    def __init__(self, entries, data, start, finish, seed, limit,
                 in_order_only=False):
        self.epochs = epochs_of(entries, start, finish)
        self.flushes = len(self.epochs) - 1
        rng = random.Random(seed)
        states = set()
        for k, writes in enumerate(self.epochs):
            states.add(CrashState(k))
            for j, index in enumerate(writes):
                states.add(CrashState(k, tuple(writes[:j + 1])))
                if in_order_only and k != self.flushes:
                    continue
                states.add(CrashState(k, (index,)))
                states.add(CrashState(k, tuple(w for w in writes if w != index)))
                entry = entries[index]
                if HEADER_MARK in entry.payload(data) and entry.count > 1:
                    # A write of header records, cut where a disk may cut
                    # it: at any sector (cuts that leave the same bytes are
                    # checked once, below).
                    for cut in range(SECTOR, entry.count * SECTOR, SECTOR):
                        states.add(CrashState(k, tuple(writes[:j + 1]), cut))
            for _ in range(0 if in_order_only else min(8, 2 ** len(writes))):
                states.add(CrashState(
                    k, tuple(w for w in writes if rng.random() < 0.5)))
        states = self._distinct(entries, data, states)
        if limit and len(states) > limit:
            finals = [s for s in states if self.after_finish(s)]
            others = [s for s in states if not self.after_finish(s)]
            states = finals + rng.sample(others, max(0, limit - len(finals)))
        self.states = states

    def _distinct(self, entries, data, states):
        """States that leave the same bytes on the disk, checked once."""
        before = {}  # sector -> data, everything up to the epoch's flush
        epoch_disks = []
        for writes in self.epochs:
            epoch_disks.append(dict(before))
            apply_to_sectors(before, entries, data, writes)
        unique = {}
        for state in sorted(states, key=lambda s: (s.epoch, len(s.writes),
                                                   s.writes, s.cut or 0)):
            disk = dict(epoch_disks[state.epoch])
            apply_to_sectors(disk, entries, data, state.writes, state.cut)
            digest = hashlib.sha256()
            for sector in sorted(disk):
                digest.update(struct.pack("<Q", sector) + disk[sector])
            unique.setdefault((self.after_finish(state), digest.digest()),
                              state)
        return list(unique.values())

    def after_finish(self, state):
        return state.epoch == self.flushes

    def cut_states(self):
        return [s for s in self.states if s.cut is not None]
