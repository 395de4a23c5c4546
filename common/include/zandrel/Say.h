#pragma once

#include <fmt/core.h>

#include <string>
#include <utility>

#include "zandrel/Language.h"

namespace zandrel {

/// A message in the output language: the English format string looked up in
/// the catalog, then filled in ("step {}: bound \"{}\": {}").
template <class... Args>
std::string Say(const char* english, Args&&... args) {
    return fmt::format(fmt::runtime(Tr(english)), std::forward<Args>(args)...);
}

}  // namespace zandrel
