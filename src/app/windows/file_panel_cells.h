// What the file panels show of each file, in the application's own locale. The toolkit's file
// model formats sizes and dates in the locale of the environment and names folders in English,
// whatever the application chose; this model, between it and the panel, writes those cells again
// in the default locale, Simplified Chinese, and leaves every other cell as it was. Main thread.
#pragma once

#include <QIdentityProxyModel>

namespace zavo {

class HelperFilePanelCells final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace zavo
