#pragma once

// What a restamp may make of a file, reckoned from the rules a user is told
// and from how a crash can cut a write short, not from the code that applies
// them: the reference the random-header test and the header fuzz target
// hold every restamp to. Standard library only, for the fuzz targets.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorbel::testing {

// What the reference foretells of a file.
enum class Foretold {
  kRestamped,  // its header can take the whole stamp: restamped to exactly
               // the bytes foretold
  kRefused,    // it cannot: refused, every byte kept
  // It holds this very stamp's cards, or pieces of them cut at a sector,
  // beside cards they had yet to replace: a restamp a crash cut short. It
  // may be refused, every byte kept (where a piece is too short to be sure
  // of), or completed to exactly the bytes foretold: every DATE-OBS and
  // TIME-OBS card replaced and each piece made whole.
  kCutShort,
};

namespace reference {

inline constexpr std::size_t kRecord = 80;
inline constexpr std::size_t kSector = 512;  // a disk writes these whole
inline constexpr std::size_t kMaxRecords = 500;
inline constexpr std::size_t kKeyword = 8;
inline constexpr std::size_t kValue = 11;  // the column after the quote

inline bool Begins(std::string_view record, std::string_view text) {
  return record.substr(0, text.size()) == text;
}

// The keyword field is exactly `keyword`, as the cards replaced are matched.
inline bool Keyword(std::string_view record, std::string_view keyword) {
  std::string field(keyword);
  field.resize(kKeyword, ' ');
  return record.substr(0, kKeyword) == field;
}

// The keyword field is UT in any mix of case, as FITS readers take it.
inline bool UtInAnyCase(std::string_view record) {
  return (record[0] == 'U' || record[0] == 'u') &&
         (record[1] == 'T' || record[1] == 't') &&
         record.substr(2, kKeyword - 2) == "      ";
}

// A card of `card`'s form, whatever its quoted value.
inline bool OfForm(std::string_view record, std::string_view card) {
  const std::size_t close = card.find('\'', kValue);
  return record.substr(0, kValue) == card.substr(0, kValue) &&
         record.substr(close) == card.substr(close);
}

// The record at `offset` is a piece of `card`, which replaces cards of
// `keyword`: a sector's edge runs through it, and on one side of the edge
// it holds what `card` holds, on the other what the replaced card held,
// whose keyword field lies before every edge a record can have.
inline bool Piece(std::string_view record, std::size_t offset,
                  std::string_view card, std::string_view keyword) {
  const std::size_t edge = kSector - offset % kSector;
  if (edge >= kRecord || record == card) return false;
  const bool head = record.substr(0, edge) == card.substr(0, edge);
  const bool tail =
      record.substr(edge) == card.substr(edge) && Keyword(record, keyword);
  return head || tail;
}

// The header's records: whole records up to the first that begins "END" or
// "End" (keywords that begin so end a header too). None where more than
// 500 records hold no end card among the first 500.
inline std::size_t HeaderRecords(std::string_view bytes) {
  const std::size_t records = bytes.size() / kRecord;
  for (std::size_t i = 0; i < records && i < kMaxRecords; ++i) {
    const std::string_view record = bytes.substr(i * kRecord, kRecord);
    if (Begins(record, "END") || Begins(record, "End")) return i + 1;
  }
  return records > kMaxRecords ? 0 : records;
}

}  // namespace reference

// What a restamp to the stamp of `time_card` and `date_card` must make of
// `bytes`; `restamped` gets the bytes foretold where it is not kRefused.
inline Foretold Foretell(const std::string& bytes, const std::string& time_card,
                         const std::string& date_card, std::string& restamped) {
  using namespace reference;
  const std::size_t records = HeaderRecords(bytes);
  if (records == 0) return Foretold::kRefused;
  bool own = false;   // this stamp's card, whole
  bool cut = false;   // a piece of one
  bool date = false;  // a card a stamp replaces, of each kind
  bool time = false;
  bool in_the_way = false;
  restamped = bytes;
  for (std::size_t i = 0; i < records; ++i) {
    const std::string record = bytes.substr(i * kRecord, kRecord);
    // Another stamp of this tool's: the file's time moved since it was
    // written.
    if ((OfForm(record, time_card) && record != time_card) ||
        (OfForm(record, date_card) && record != date_card)) {
      return Foretold::kRefused;
    }
    const bool is_date = Keyword(record, "DATE-OBS");
    const bool is_time = Keyword(record, "TIME-OBS");
    const bool time_piece = Piece(record, i * kRecord, time_card, "TIME-OBS");
    const bool date_piece = Piece(record, i * kRecord, date_card, "DATE-OBS");
    const bool is_own = record == time_card || record == date_card;
    if (is_date || date_piece)
      restamped.replace(i * kRecord, kRecord, date_card);
    if (is_time || time_piece)
      restamped.replace(i * kRecord, kRecord, time_card);
    own = own || is_own;
    cut = cut || time_piece || date_piece;
    date = date || is_date;
    time = time || is_time;
    // Another program's UT card would stand beside the new one; a value
    // continued on a CONTINUE card would stay joined to the new value.
    const bool continued =
        i + 1 < records &&
        Keyword(std::string_view(bytes).substr((i + 1) * kRecord), "CONTINUE");
    in_the_way = in_the_way ||
                 (UtInAnyCase(record) && record != time_card && !time_piece) ||
                 ((is_date || is_time || is_own || time_piece || date_piece) &&
                  continued);
  }
  if (in_the_way) return Foretold::kRefused;
  if (cut || (own && (date || time))) {
    // Completed, it holds the whole stamp, as it did when the restamp began.
    const std::string_view whole(restamped.data(), records * kRecord);
    bool holds_time = false;
    bool holds_date = false;
    for (std::size_t at = 0; at < whole.size(); at += kRecord) {
      holds_time = holds_time || whole.substr(at, kRecord) == time_card;
      holds_date = holds_date || whole.substr(at, kRecord) == date_card;
    }
    return holds_time && holds_date ? Foretold::kCutShort : Foretold::kRefused;
  }
  if (own || !date || !time) return Foretold::kRefused;
  return Foretold::kRestamped;
}

// What of the reference `after` breaks, where `before` was restamped to
// `after` (or refused, as `restamped` says) with the stamp of `time_card`
// and `date_card`; nullptr where nothing does. The file's time is the
// caller's to check.
inline const char* RestampBroke(const std::string& before,
                                const std::string& after, bool restamped,
                                const std::string& time_card,
                                const std::string& date_card) {
  std::string foretold;
  const Foretold verdict = Foretell(before, time_card, date_card, foretold);
  if (!restamped) {
    if (verdict == Foretold::kRestamped) return "whole header restamped";
    return after == before ? nullptr : "refused file untouched";
  }
  if (verdict == Foretold::kRefused) {
    return "header that cannot take a whole stamp refused";
  }
  if (after.size() != before.size()) return "size kept";
  return after == foretold ? nullptr
         : verdict == Foretold::kRestamped
             ? "only DATE-OBS and TIME-OBS records replaced"
             : "a restamp cut short completed by its pieces";
}

}  // namespace quorbel::testing
