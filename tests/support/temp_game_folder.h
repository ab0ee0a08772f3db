#pragma once
// TempGameFolder: a game folder in a fresh temporary folder, with the
// language switch held to a known state for the life of the fixture, so that
// neither the developer's environment nor another test decides the language.

#include <optional>
#include <string>

#include "support/game_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv7::testing {

class TempGameFolder {
 public:
  // `language_switch`: the value QV7_LANGUAGE holds meanwhile; none unsets it.
  explicit TempGameFolder(std::optional<std::string> language_switch = std::nullopt)
      : language_("QV7_LANGUAGE", std::move(language_switch)), game_(dir_.path()) {}

  const std::filesystem::path& root() const { return dir_.path(); }
  const GameFolderBuilder& game() const { return game_; }
  const GameFolderBuilder* operator->() const { return &game_; }

 private:
  ScopedEnv language_;
  TempDir dir_;
  GameFolderBuilder game_;
};

}  // namespace qv7::testing
