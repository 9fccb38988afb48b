#include "window/dropped.h"

#include <QByteArray>
#include <QDir>
#include <QUrl>

#include "texts/words.h"

namespace quorbel {

QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
#ifdef Q_OS_WIN
    // Explorer's URL names a drive ("file:///C:/frames") or, by its host, a
    // share ("file://nas/frames"), in UTF-8, as Windows' names are Unicode:
    // read as Windows writes such a path (C:\frames, \\nas\frames).
    paths << QDir::toNativeSeparators(url.toLocalFile());
#else
    // The bytes of each path, which need not be UTF-8, kept.
    const QByteArray bytes = QByteArray::fromPercentEncoding(
        url.path(QUrl::FullyEncoded).toLatin1());
    paths << Shown(bytes.toStdString());
#endif
  }
  return paths;
}

}  // namespace quorbel
