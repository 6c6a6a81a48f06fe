// The sample windows of the gallery.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

namespace zavo::gallery {

// None for an unknown name.
std::unique_ptr<QWidget> makeWindow(const std::string& name, bool severalDevices);

}  // namespace zavo::gallery
