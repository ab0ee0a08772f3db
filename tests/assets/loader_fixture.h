#pragma once
// A game folder holding the Engine classes of the material hierarchy plus
// the packages a test writes, opened as a package set with a loader over it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>

#include "assets/loader.h"
#include "package/set.h"
#include "support/material_package.h"
#include "support/temp_game_folder.h"

namespace qv7::testing {

class LoaderFixture : public ::testing::Test {
 protected:
  void SetUp() override { game->package("System/Engine.u", engine_material_classes().bytes); }

  void write(std::string_view relative, const BuiltPackage& built) {
    game->package(std::filesystem::path(relative), built.bytes);
  }

  // Opens the set over everything written so far.
  assets::Loader& open() {
    auto opened = package::package_set_open(game.root(), std::nullopt);
    if (!opened.ok()) ADD_FAILURE() << opened.error().text();
    set.emplace(std::move(opened).value());
    loader = std::make_unique<assets::Loader>(*set);
    return *loader;
  }

  package::SharedPackage package(std::string_view name) {
    auto loaded = package::package_set_load(*set, name);
    if (!loaded.ok()) ADD_FAILURE() << loaded.error().text();
    return loaded.ok() ? *loaded : nullptr;
  }

  static std::size_t index_of(ObjRef export_ref) { return static_cast<std::size_t>(export_ref) - 1; }

  TempGameFolder game;
  std::optional<package::PackageSet> set;
  std::unique_ptr<assets::Loader> loader;
};

}  // namespace qv7::testing
