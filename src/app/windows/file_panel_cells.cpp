#include "app/windows/file_panel_cells.h"

#include <QFileSystemModel>
#include <QLocale>
#include <QMimeDatabase>

namespace zavo {
namespace {

// The columns of the toolkit's file model.
enum Column { name, size, kind, modified };

}  // namespace

QVariant HelperFilePanelCells::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || !files || !index.isValid())
    return QIdentityProxyModel::data(index, role);
  const QModelIndex source = mapToSource(index);
  const QLocale locale;
  switch (index.column()) {
    case size:
      return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    case kind:
      // Files are named by their type's own description, which already follows the locale.
      if (files->isDir(source)) return QMimeDatabase().mimeTypeForName("inode/directory").comment();
      break;
    case modified: return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    default: break;
  }
  return QIdentityProxyModel::data(index, role);
}

}  // namespace zavo
