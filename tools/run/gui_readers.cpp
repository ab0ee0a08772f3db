#include "run/gui_readers.h"

namespace qv7::run {

std::pair<bool, std::optional<script::ObjId>> top_menu_page_thunk(script::Vm& vm) {
  // Not built yet: the world's menu stack reader; no page is ever open.
  (void)vm;
  return {false, std::nullopt};
}

}  // namespace qv7::run
