#pragma once

// What a drop or a paste of files from a file manager carries, as the
// list's text names them.

#include <QMimeData>
#include <QStringList>

namespace quorbel {

// The local files `data` carries (files dragged from a file manager, or
// copied there), as paths shown in the list; none where it carries
// anything else.
QStringList LocalPaths(const QMimeData* data);

}  // namespace quorbel
