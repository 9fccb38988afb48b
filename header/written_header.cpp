#include "header/written_header.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace quorbel {
namespace {

using Piece = WrittenHeader::Piece;

std::int64_t OffsetOf(std::size_t slot) {
  return static_cast<std::int64_t>(slot * kCardSize);
}

// The records to write, as pieces to write one at a time: the records that
// differ between `old_cards` and `new_cards`, and, within one page of
// `page` bytes of the system's cache (which writes a file back a page at a
// time or less: premise P2 of docs/durability.md), those between them too, so
// that the changed records of a page go in one write and a crash that tears the
// header tears it at a sector at most (premises P1, P2). The piece that holds
// slot `lead` goes first.
std::vector<Piece> Pieces(const std::vector<HeaderCard>& old_cards,
                          const std::vector<HeaderCard>& new_cards,
                          std::size_t lead, std::size_t page) {
  std::vector<Piece> pieces;
  for (std::size_t slot = 0; slot < new_cards.size(); ++slot) {
    if (old_cards[slot] == new_cards[slot]) continue;
    if (!pieces.empty() && ((slot + 1) * kCardSize - 1) / page ==
                               pieces.back().first * kCardSize / page) {
      pieces.back().count = slot + 1 - pieces.back().first;
    } else {
      pieces.push_back({slot, 1});
    }
  }
  const auto first =
      std::find_if(pieces.begin(), pieces.end(), [&](const Piece& piece) {
        return lead >= piece.first && lead < piece.first + piece.count;
      });
  if (first != pieces.end()) std::rotate(pieces.begin(), first, first + 1);
  return pieces;
}

// The pieces of a file on a served volume (a server's or a FUSE daemon's):
// one, from the first changed record to the last, with those between them
// as they were read. Such a volume moves the file's time with every write
// it is sent, and may make that time durable with the write itself: an
// NFS client sends the write that a time set follows as a synchronous one,
// which the server commits with the time it moved. Two pages sent apart
// could leave the first of them new on the server's disk under a moved
// time, a header the next run cannot finish; sent as one, the server has
// the whole header on its disk before it commits any moved time.
std::vector<Piece> AsOnePiece(const std::vector<Piece>& pieces) {
  if (pieces.size() < 2) return pieces;
  std::size_t first = pieces.front().first;
  std::size_t end = first;
  for (const Piece& piece : pieces) {
    first = std::min(first, piece.first);
    end = std::max(end, piece.first + piece.count);
  }
  return {{first, end - first}};
}

// The first `count` of `pieces`.
std::vector<Piece> Leading(const std::vector<Piece>& pieces,
                           std::size_t count) {
  return {pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The bytes of `cards` in `piece`.
const char* BytesOf(const std::vector<HeaderCard>& cards, const Piece& piece) {
  return reinterpret_cast<const char*>(cards.data() + piece.first);
}

Status WritePiece(platform::File& file, const Piece& piece,
                  const std::vector<HeaderCard>& cards) {
  return file.WriteAt(OffsetOf(piece.first), BytesOf(cards, piece),
                      piece.count * kCardSize);
}

Status WritePieces(platform::File& file, const std::vector<Piece>& pieces,
                   const std::vector<HeaderCard>& cards) {
  for (const Piece& piece : pieces) {
    if (Status written = WritePiece(file, piece, cards); !written.ok()) {
      return written;
    }
  }
  return Status::Ok();
}

// What a re-read of the records found.
enum class Found { kExpected, kOther, kUnreadable };

// Whether the file's records in `pieces` now hold the cards of `cards`,
// as the storage holds them where it lies beyond this machine's cache.
Found ReadBack(const platform::File& file, const std::vector<Piece>& pieces,
               const std::vector<HeaderCard>& cards, Status& unread) {
  std::vector<HeaderCard> now;
  for (const Piece& piece : pieces) {
    now.resize(piece.count);
    if (Status read = file.ReadStoredAt(OffsetOf(piece.first),
                                        reinterpret_cast<char*>(now.data()),
                                        piece.count * kCardSize);
        !read.ok()) {
      unread = read;
      return Found::kUnreadable;
    }
    if (!std::equal(now.begin(), now.end(),
                    cards.begin() + static_cast<std::ptrdiff_t>(piece.first))) {
      return Found::kOther;
    }
  }
  return Found::kExpected;
}

// The rollback: makes the file hold its old records in `pieces` and its old
// time again, as far as the system lets it, and says what a re-read found.
LeftFacts PutBack(platform::File& file, const std::vector<Piece>& pieces,
                  const std::vector<HeaderCard>& old_cards) {
  LeftFacts outcome;
  const auto set_old_time = [&file, &outcome] {
    if (Status put_back = file.SetModifiedTime(file.modified());
        !put_back.ok()) {
      outcome.time_not_back = put_back.AsCause();
    }
  };
  Status unread = Status::Ok();
  Found found = ReadBack(file, pieces, old_cards, unread);
  if (found == Found::kExpected) {
    outcome.left = Left::kNothingChanged;
    set_old_time();
  } else {
    Status back = WritePieces(file, pieces, old_cards);
    // Step R: the old time again at once, as at step 3c, so that the flush
    // takes the old records to the storage under the old time. Flushed
    // before it, they would lie there under the time the write moved until
    // it is set, a round trip on a served volume: a cut then loses the
    // frame's observation time.
    set_old_time();
    if (back.ok()) back = file.Flush();
    found = ReadBack(file, pieces, old_cards, unread);
    if (found == Found::kExpected) {
      outcome.left =
          back.ok() ? Left::kWrittenBack : Left::kWrittenBackUnflushed;
    } else if (found == Found::kOther) {
      // With no failure of the write back, the records read back changed.
      outcome.left = Left::kPartlyRewritten;
    }
    if (!back.ok()) outcome.left_cause = back.AsCause();
  }
  if (found == Found::kUnreadable) {
    outcome.left = Left::kUnknown;
    outcome.left_cause = unread.AsCause();
  }
  return outcome;
}

// After `failure` part-way through a write: puts the old records and time
// back (PutBack) and names the file with the failure and what was found.
Status Recover(platform::File& file, const std::vector<Piece>& pieces,
               const std::vector<HeaderCard>& old_cards,
               const Status& failure) {
  const LeftFacts outcome = PutBack(file, pieces, old_cards);
  return failure.Of(Subject(file.path())).With(outcome);
}

}  // namespace

namespace {

// Step 3 for one file: its pieces written one at a time, each read again
// just before it is written and followed at once by the old time again.
class UnderOldTime {
 public:
  UnderOldTime(platform::File& file, const std::vector<HeaderCard>& old_cards,
               const std::vector<HeaderCard>& new_cards,
               const std::vector<Piece>& pieces)
      : file_(file),
        old_cards_(old_cards),
        new_cards_(new_cards),
        pieces_(pieces),
        original_(file.modified()) {}

  // Step 3a up to the look at the file's time: refuses a file whose time
  // another program changed.
  Status Check() const;
  // The rest of step 3a (the wait for `turn`, then the ask whether the time
  // can be set), then steps 3b and 3c for every piece: in one durable write
  // where the volume makes one write durable on its own, with the time it
  // moves, the wait and the ask after the read again (WriteDurably);
  // directly where the file is cold on a volume that offers it; through the
  // cache otherwise.
  Status Write(const std::function<void()>& turn) {
    if (DurableInOne()) return WriteDurably(turn);
    if (Status settable = TimeSettable(turn); !settable.ok()) return settable;
    if (!file_.cached() && file_.storage() == platform::Storage::kLocal) {
      if (Status direct = WriteDirectly(); !direct.ok()) return direct;
    }
    return WriteThroughCache();
  }

  // Whether the one piece of a served file goes in one write that the
  // server makes durable with the time it moves (File::WriteDurablyAt: an
  // NFS share's FILE_SYNC WRITE, an SMB share's write and FLUSH): the
  // server's disk then goes from the old header under the old time to the
  // new one under the new time in one commit of its journal, a header torn
  // by a cut of its disk lying under the old time.
  bool DurableInOne() const {
    return file_.storage() == platform::Storage::kServed &&
           pieces_.size() == 1 &&
           pieces_.front().count * kCardSize <= file_.volume().durable_write;
  }
  // After a durable write, the time it moved the file to where the write
  // told it (File::WriteDurablyAt); else none.
  const std::optional<platform::FileTime>& moved_to() const {
    return moved_to_;
  }

 private:
  // Writes pieces directly, each block read directly just before (that read
  // is the re-read), until all are written or the volume offers no direct
  // write for the rest.
  Status WriteDirectly();
  // Writes the pieces not written yet through the cache, once the file is
  // found to hold their old records still.
  Status WriteThroughCache();
  // Step 3b, then the one piece in one durable write, with no old time set
  // again after it.
  Status WriteDurably(const std::function<void()>& turn);
  // The end of step 3a: waits for `turn`, then refuses the file if this
  // user cannot set its time.
  Status TimeSettable(const std::function<void()>& turn) const;
  // Step 3b for the pieces not written yet: they are read again from the
  // storage and must hold their old records still.
  Status ReadAgain() const;
  // Step 3c after piece number done_ was written: its old time back at once.
  Status KeepTime();
  // A refusal before piece number done_ was written: the pieces before it
  // are put back (with none written, there is nothing to put back).
  Status Refuse(const Status& why) const;
  // A failure of the write of piece number done_ (which may have reached the
  // file in part): it and the pieces before it are put back.
  Status WriteFailed(const Status& why) const {
    return Recover(file_, Leading(pieces_, done_ + 1), old_cards_, why);
  }

  platform::File& file_;
  const std::vector<HeaderCard>& old_cards_;
  const std::vector<HeaderCard>& new_cards_;
  const std::vector<Piece>& pieces_;
  const platform::FileTime original_;  // the time the stamp was made from
  std::size_t done_ = 0;               // pieces written
  std::optional<platform::FileTime> moved_to_;
};

Status UnderOldTime::Check() const {
  // The stamp was made from the time the file had when it was opened. A
  // time another program set since is its word on the observation, and the
  // old time set again after the write would undo it: such a file is left
  // as it is. (Asked before the time is set to find out whether it can be.)
  std::int64_t size_now = 0;
  platform::FileTime time_now;
  if (Status now = file_.Current(size_now, time_now); !now.ok()) {
    return now.With(LeftFacts{.left = Left::kNothingWritten});
  }
  if (time_now != original_) {
    return Status::Failure(Subject(file_.path()), WriteCode::kTimeChanged);
  }
  return Status::Ok();
}

Status UnderOldTime::TimeSettable(const std::function<void()>& turn) const {
  if (turn) turn();
  if (Status settable = file_.EnsureTimeSettable(); !settable.ok()) {
    return Status::Failure(Subject(file_.path()), WriteCode::kTimeNotSettable,
                           settable.AsCause());
  }
  return Status::Ok();
}

Status UnderOldTime::WriteDirectly() {
  using Direct = platform::File::Direct;
  for (; done_ < pieces_.size(); ++done_) {
    const Piece& piece = pieces_[done_];
    Direct outcome = Direct::kNotOffered;
    const Status direct = file_.ReplaceDirect(
        OffsetOf(piece.first), BytesOf(old_cards_, piece),
        BytesOf(new_cards_, piece), piece.count * kCardSize, outcome);
    switch (outcome) {
      case Direct::kNotOffered:
        return Status::Ok();  // the rest through the cache
      case Direct::kChanged:
        return Refuse(Status::Failure(WriteCode::kHeaderChanged));
      case Direct::kReadFailed:
        return Refuse(direct);
      case Direct::kWriteFailed:
        return WriteFailed(direct);
      case Direct::kReplaced:
        break;
    }
    if (Status kept = KeepTime(); !kept.ok()) return kept;
  }
  return Status::Ok();
}

Status UnderOldTime::ReadAgain() const {
  // Step 3b: the records are read again just before they are written. A
  // file that no longer reaches them shrank since the read: writing would
  // lengthen it.
  const std::vector<Piece> rest(
      pieces_.begin() + static_cast<std::ptrdiff_t>(done_), pieces_.end());
  Status unread = Status::Ok();
  switch (ReadBack(file_, rest, old_cards_, unread)) {
    case Found::kExpected:
      return Status::Ok();
    case Found::kOther:
      return Refuse(Status::Failure(WriteCode::kHeaderChanged));
    case Found::kUnreadable:
      break;
  }
  return Refuse(unread.code() == BaseCode::kEndedEarly
                    ? Status::Failure(WriteCode::kShrank)
                    : unread);
}

Status UnderOldTime::WriteDurably(const std::function<void()>& turn) {
  // On a share the read again is a round trip to the server: it goes on
  // beside the check of the file before, as the look at the time does, and
  // the wait for that check, which ends in a round trip too, keeps it close
  // to the write. Whether the time can be set is asked after the wait: the
  // ask may set it, and the server commits what is set.
  if (Status again = ReadAgain(); !again.ok()) return again;
  if (Status settable = TimeSettable(turn); !settable.ok()) return settable;
  const Piece& piece = pieces_.front();
  if (Status written = file_.WriteDurablyAt(OffsetOf(piece.first),
                                            BytesOf(new_cards_, piece),
                                            piece.count * kCardSize, moved_to_);
      !written.ok()) {
    return WriteFailed(written);
  }
  done_ = 1;
  return Status::Ok();
}

Status UnderOldTime::WriteThroughCache() {
  if (Status again = ReadAgain(); !again.ok()) return again;
  for (; done_ < pieces_.size(); ++done_) {
    if (Status written = WritePiece(file_, pieces_[done_], new_cards_);
        !written.ok()) {
      return WriteFailed(written);
    }
    if (Status kept = KeepTime(); !kept.ok()) return kept;
  }
  return Status::Ok();
}

Status UnderOldTime::KeepTime() {
  // Each write moves the time to now; until the new records are on disk the
  // old time must be the one the volume may commit, so it is set again
  // right after each write, with no other call between.
  if (Status kept = file_.SetModifiedTime(original_); !kept.ok()) {
    return WriteFailed(
        Status::Failure(WriteCode::kTimeNotKept, kept.AsCause()));
  }
  return Status::Ok();
}

Status UnderOldTime::Refuse(const Status& why) const {
  if (done_ == 0) {
    LeftFacts left = why.facts<LeftFacts>();
    left.left = Left::kNothingWritten;
    return why.Of(Subject(file_.path())).With(left);
  }
  return Recover(file_, Leading(pieces_, done_), old_cards_, why);
}

}  // namespace

Status WriteUnderOldTime(platform::File& file,
                         const std::vector<HeaderCard>& old_cards,
                         const std::vector<HeaderCard>& new_cards,
                         std::size_t lead, WrittenHeader& written,
                         const std::function<void()>& turn) {
  written = WrittenHeader();
  if (old_cards.size() != new_cards.size()) {
    return Status::Failure(Subject(file.path()), WriteCode::kCardsNotRead);
  }
  // Nothing to write leaves the file alone, its time included: that time is
  // the only record of when the frame was taken.
  std::vector<Piece> pieces =
      Pieces(old_cards, new_cards, lead, file.cache_page());
  if (pieces.empty()) return Status::Ok();
  if (file.storage() == platform::Storage::kServed) {
    pieces = AsOnePiece(pieces);
  }
  UnderOldTime step(file, old_cards, new_cards, pieces);
  if (Status checked = step.Check(); !checked.ok()) return checked;
  written.durable_ = step.DurableInOne();
  if (Status wrote = step.Write(turn); !wrote.ok()) return wrote;
  // After a durable write, the time it moved the file to, where it told
  // it; else the check looks at that time first.
  written.kept_ = written.durable_ ? step.moved_to() : file.modified();
  if (file.storage() == platform::Storage::kServed && !written.durable_) {
    // The time as the share keeps it: the check after the flush holds the
    // file to it, and so never takes a share's coarser time for another
    // program's write.
    std::int64_t size = 0;
    platform::FileTime held;
    if (Status now = file.Current(size, held); now.ok()) written.kept_ = held;
  }
  written.pieces_ = std::move(pieces);
  written.old_cards_ = old_cards;
  written.new_cards_ = new_cards;
  return Status::Ok();
}

WrittenHeader::WrittenHeader(WrittenHeader&& other) noexcept
    : pieces_(std::exchange(other.pieces_, {})),
      old_cards_(std::exchange(other.old_cards_, {})),
      new_cards_(std::exchange(other.new_cards_, {})),
      kept_(other.kept_),
      durable_(other.durable_) {}

WrittenHeader& WrittenHeader::operator=(WrittenHeader&& other) noexcept {
  pieces_ = std::exchange(other.pieces_, {});
  old_cards_ = std::exchange(other.old_cards_, {});
  new_cards_ = std::exchange(other.new_cards_, {});
  kept_ = other.kept_;
  durable_ = other.durable_;
  return *this;
}

namespace {

// Steps 5 and 6 for a file whose written records the flush put on its
// storage.
Status CheckAndMoveTime(platform::File& file, const std::vector<Piece>& pieces,
                        const std::vector<HeaderCard>& old_cards,
                        const std::vector<HeaderCard>& new_cards,
                        const std::optional<platform::FileTime>& time_kept,
                        bool time_moved) {
  // The time the check below holds the file to: the old one as set again
  // after the write, or the one a durable write moved it to. Where that
  // write did not tell it, it is looked at here, as the share keeps it:
  // this look and the check may run on another thread than the write,
  // beside the next file's look at its time.
  platform::FileTime kept;
  if (time_kept) {
    kept = *time_kept;
  } else {
    std::int64_t size = 0;
    if (Status now = file.Current(size, kept); !now.ok()) {
      return Status::Failure(Subject(file.path()), WriteCode::kNotChecked,
                             now.AsCause(), CheckFacts{.time_moved = true});
    }
  }
  // Another program may have written the file since the write (read the
  // header block and written it back whole, say), or put another file at
  // its name.
  Status unread = Status::Ok();
  const Found found = ReadBack(file, pieces, new_cards, unread);
  platform::AtName at_name = platform::AtName::kThisFile;
  std::int64_t size = 0;
  platform::FileTime time;
  const Status now = found == Found::kUnreadable
                         ? unread
                         : file.CurrentAtName(at_name, size, time);
  if (!now.ok()) {
    return Status::Failure(Subject(file.path()), WriteCode::kNotChecked,
                           now.AsCause(), CheckFacts{.time_moved = time_moved});
  }
  if (at_name != platform::AtName::kThisFile) {
    // The file written is no longer the one the list names: it gets its old
    // records back, unless the other program wrote it too. What is said is
    // the name's outcome, whatever that recovery finds.
    if (found == Found::kExpected && file.Current(size, time).ok() &&
        time == kept) {
      static_cast<void>(PutBack(file, pieces, old_cards));
    }
    return Status::Failure(Subject(file.path()),
                           at_name == platform::AtName::kOtherFile
                               ? WriteCode::kReplaced
                               : WriteCode::kRemoved);
  }
  if (found == Found::kOther) {
    return Status::Failure(Subject(file.path()), WriteCode::kRewritten);
  }
  // The time as set again after the write: the one the file had, which the
  // volume holds at its own fineness (FAT keeps two seconds; a share set
  // through a client that sets times by name, whole seconds).
  if (time != kept || size != file.size()) {
    // Its header holds the new stamp, but its time is that program's.
    return Status::Failure(
        Subject(file.path()), WriteCode::kWrittenMeanwhile,
        SizeFacts{.size_before = file.size(), .size_after = size});
  }
  // A durable write moved it already, with the new records.
  if (time_moved) return Status::Ok();
  if (Status moved = file.SetModifiedTimeToNow(); !moved.ok()) {
    return Status::Failure(Subject(file.path()), WriteCode::kTimeNotMoved,
                           moved.AsCause());
  }
  return Status::Ok();
}

}  // namespace

Status WrittenHeader::Settle(platform::File& file, const Status& flushed) && {
  const WrittenHeader settled = std::move(*this);
  if (!settled.pending()) {
    return flushed.ok() ? Status::Ok() : flushed.Of(Subject(file.path()));
  }
  if (!flushed.ok()) {
    return Recover(file, settled.pieces_, settled.old_cards_, flushed);
  }
  return CheckAndMoveTime(file, settled.pieces_, settled.old_cards_,
                          settled.new_cards_, settled.kept_, settled.durable_);
}

}  // namespace quorbel
