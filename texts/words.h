#pragma once

// A failure in words, in the user's language: what happened to which file,
// made from the failure's code and facts where it is shown. English is the
// source; the Japanese comes from the translation (translations.h).

#include <QString>
#include <string>

#include "base/status.h"

namespace quorbel {

// Why, for a user: "no TIME-OBS card before the end card at record 7, so
// the stamp's time of day would be lost; nothing was changed".
QString Reason(const Status& failure);

// "name: reason", or the reason alone when no file or folder is named.
QString Message(const Status& failure);

// What files refused alike have in common, in a few words: the reason
// without the record, the file or the value each one names.
QString GroupLabel(const Status& failure);

// Bytes of a name as the boxes show them: UTF-8 decoded, each byte that is
// not UTF-8 kept as ToListText keeps it.
QString Shown(const std::string& bytes);

}  // namespace quorbel
