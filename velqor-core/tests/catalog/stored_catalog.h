// The catalog the program ships, loaded once for all tests of an executable.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "catalog/catalog.h"

namespace velqor::catalog_test {

inline const Catalog& stored() {
  static const Catalog catalog = [] {
    auto loaded = load_embedded_catalog();
    if (!loaded.ok()) ADD_FAILURE() << fmt_catalog_error(loaded.error());
    return loaded.ok() ? std::move(loaded).value() : Catalog{};
  }();
  return catalog;
}

}  // namespace velqor::catalog_test
