#pragma once

// The program's words in the user's language: Japanese under a Japanese
// locale, English (the source) under any other. The Japanese comes from the
// tool's own translation (i18n/quorbel_ja.ts, built in) and from Qt's
// (qtbase_ja, for Qt's own buttons such as Cancel).

#include <QLocale>

namespace quorbel {

// True when `locale`'s first language for the user's interface is Japanese.
bool IsJapanese(const QLocale& locale);

// Installs the Japanese translations when `locale` is Japanese, and removes
// them otherwise; true when the words are now Japanese. Needs the
// application object.
bool UseLanguageOf(const QLocale& locale);

}  // namespace quorbel
