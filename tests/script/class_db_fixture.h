#pragma once
// A game folder written by the test, opened as a package set with a class
// database over it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "package/set.h"
#include "script/class_db.h"
#include "support/script_library.h"
#include "support/temp_game_folder.h"

namespace qv7::script::test {

class GameDb {
 public:
  testing::TempGameFolder folder;

  void add(const std::string& relative, const testing::BuiltPackage& built) {
    folder->package(relative, built.bytes);
  }
  void add_standard_library() { testing::write_standard_library(folder.game()); }

  // Opens the set and a fresh database; call after writing the packages.
  ClassDb& open() {
    auto opened = package::package_set_open(folder.root(), std::nullopt);
    if (!opened.ok()) ADD_FAILURE() << opened.error().text();
    set_.emplace(std::move(*opened));
    db_ = std::make_unique<ClassDb>(*set_);
    return *db_;
  }
  ClassDb& db() { return *db_; }
  package::PackageSet& set() { return *set_; }
  package::SharedPackage load(const std::string& name) {
    auto loaded = package::package_set_load(*set_, name);
    if (!loaded.ok()) ADD_FAILURE() << loaded.error().text();
    return *loaded;
  }

  EntryIndex cls(const std::string& name) {
    std::optional<EntryIndex> found = db_->find_class_by_name(name);
    if (!found) ADD_FAILURE() << "no class " << name;
    return found.value_or(0);
  }
  const PropertyRecord& property(EntryIndex entry, const std::string& name) {
    const PropertyRecord* r = db_->entry_property(entry, db_->intern_name(name));
    if (!r) {
      ADD_FAILURE() << "no property " << name;
      static const PropertyRecord kNone{};
      return kNone;
    }
    return *r;
  }
  // The default value of a class's property element.
  const Value& default_of(EntryIndex entry, const std::string& name, std::uint64_t element = 0) {
    return db_->entry(entry).defaults.at(property(entry, name).slot + element);
  }

 private:
  std::optional<package::PackageSet> set_;
  std::unique_ptr<ClassDb> db_;
};

}  // namespace qv7::script::test
