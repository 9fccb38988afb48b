#pragma once

// The directory entries of files on a FAT32 or exFAT card's image, read and
// written as the bytes a card holds: for tests that give a frame the times
// a Windows PC, a camera or Linux stores, and that check a run left an
// entry as it was. The image must not be mounted meanwhile. Only the root
// folder is searched.

#include <chrono>
#include <optional>
#include <string>

namespace quorbel::testing {

enum class CardKind { kFat32, kExfat };

// The bytes of the entry of the file `name` (as the volume was given it,
// "m51.fit") in the root folder of the image at `path`: FAT32's short entry
// (32 bytes), exFAT's whole entry set. Empty where it is not found.
std::string CardEntry(const std::string& path, CardKind kind,
                      const std::string& name);

// Stores `fields` (a wall clock, to the even second) as the file's
// creation, modification and access time; on exFAT with the offset from UTC
// `offset` marked valid, as Windows and Linux store it, or with none (the
// byte 0), as a camera may. False where the entry is not found.
bool SetCardTime(const std::string& path, CardKind kind,
                 const std::string& name, std::chrono::local_seconds fields,
                 std::optional<std::chrono::minutes> offset = std::nullopt);

}  // namespace quorbel::testing
