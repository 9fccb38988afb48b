#include "texts/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quorbel {
namespace {

// The tool's own Japanese words and Qt's, loaded the first time they are
// wanted and kept for the program's life.
struct Translators {
  QTranslator ours;
  QTranslator qt;
  bool loaded = false;
  bool installed = false;
};

Translators& TheTranslators() {
  static Translators translators;
  return translators;
}

}  // namespace

bool IsJapanese(const QLocale& locale) {
  const QStringList languages = locale.uiLanguages();
  return QLocale(languages.isEmpty() ? locale.name() : languages.front())
             .language() == QLocale::Japanese;
}

bool UseLanguageOf(const QLocale& locale) {
  Translators& translators = TheTranslators();
  if (IsJapanese(locale) && !translators.loaded) {
    translators.loaded = true;
    static_cast<void>(translators.ours.load(":/i18n/quorbel_ja.qm"));
    // Where Qt's own is not installed, its buttons stay in English.
    static_cast<void>(translators.qt.load(
        "qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  }
  const bool japanese = IsJapanese(locale) && !translators.ours.isEmpty();
  if (japanese && !translators.installed) {
    QCoreApplication::installTranslator(&translators.ours);
    QCoreApplication::installTranslator(&translators.qt);
  } else if (!japanese && translators.installed) {
    QCoreApplication::removeTranslator(&translators.ours);
    QCoreApplication::removeTranslator(&translators.qt);
  }
  translators.installed = japanese;
  return japanese;
}

}  // namespace quorbel
