#pragma once
// What the demo game gives the play view: Engine's Actor hides itself from
// special views through bSpecialHidden, and PlayerController carries the
// screen flash (FlashScale (1, 1, 1) and FlashFog (0, 0, 0) by default, so
// a plain controller's frame is not tinted).

#include "support/script_package.h"

namespace qv7::testing::demo {

struct EngineViewRefs {
  ObjRef actor = 0;
  ObjRef player_controller = 0;
  ObjRef vector = 0;
};

void add_engine_view(ScriptPackageWriter& w, const EngineViewRefs& refs);

}  // namespace qv7::testing::demo
