// The player block and its world reports (zones, terrain, animation), and
// the scenarios' list filters, over the report kit world.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "report_world.h"
#include "run/player_report.h"
#include "script/state.h"
#include "script/vm.h"
#include "world/anim/anim_registry.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

// Takes the world by non-const reference because the report does more than read: it calls the
// script function PlayerCalcView, which tests replace with their own handler. Most tests then cut
// out the stretch between two markers, so they depend on the order of the blocks.
std::string player_report_text(ReportWorld& r) {
  std::ostringstream out;
  report_player(r.vm(), out);
  return out.str();
}

// Everything hangs on a player controller. A pawn nobody controls and two enabled debug switches
// still produce no text.
TEST(PlayerReport, NothingWithoutAController) {
  ReportWorld r;
  ReportSwitches switches({{"QV7_ZONE_DEBUG", "1"}, {"QV7_ANIM_DEBUG", "1"}});
  r.w().add_actor("Pawn", "Loose");
  EXPECT_EQ(player_report_text(r), "");
}

// The zone, terrain and animation rows belong to the pawn part. With no pawn the report stops at
// "no pawn", although Zone0 exists and the switches are on.
TEST(PlayerReport, ControllerWithoutAPawn) {
  ReportWorld r;
  ReportSwitches switches({{"QV7_ZONE_DEBUG", "1"}, {"QV7_TERRAIN_DEBUG", "1"}, {"QV7_ANIM_DEBUG", "1"}});
  r.add_player(false);
  r.w().add_actor("ZoneInfo", "Zone0");
  r.w().set(r.player(), "aForward", Value::of_float(1));
  EXPECT_EQ(player_report_text(r),
            "player controller Some(\"PlayerController\") in state None\n"
            "  pc.aBaseY = Float(0.0)\n"
            "  pc.aForward = Float(1.0)\n"
            "  pc.aStrafe = Float(0.0)\n"
            "  pc.bMovePawn = Empty\n"
            "  pc.bUpdatePosition = Empty\n"
            "  pc.bCanMove = Empty\n"
            "  pc.Pawn = Object(None)\n"
            "no pawn\n");
}

// With no debug switch given, the pawn block holds only its standard lines. The view actor stands
// at (0, 0, 200) while the handler returns (1, 2, 3), which keeps the two printed positions apart.
TEST(PlayerReport, PawnBlockWithTheView) {
  ReportWorld r;
  ReportSwitches switches;
  r.add_player(true);
  const ObjId view = r.w().add_actor("Camera", "View0");
  r.set_vector(view, "Location", {0, 0, 200});
  r.vm().latent_waits.insert_or_assign(view, script::LatentWait{script::LatentWait::Sleep{1.5f}});
  // The frame is printed with one decimal here, 12.75 becoming 12.8. Sequence 3 has no name to
  // show in this world, so the row says None.
  r.world().anim.states[r.pawn()].channels = {world::AnimChannel{.sequence = 3, .frame = 12.75f, .playing = true}};
  r.w().set(r.pawn(), "Mesh", Value::of_object(r.w().add_object("Picture", "Body")));
  // The handler answers through its arguments: 0 is the view actor and 1 the location. It leaves
  // the rotation alone, so that prints as Empty. The id is captured by value because the handler
  // is stored and called later, from within the report.
  r.w().on("PlayerController.PlayerCalcView",
           {.run = [view](script::Vm&, std::optional<ObjId>, std::span<Value> args) -> script::NativeResult {
             args[0] = Value::of_object(view);
             args[1] = Value::vector(1, 2, 3);
             return Value();
           }});
  const std::string report = player_report_text(r);
  // Starts at pc.Pawn, since the controller lines before it are checked in the test without a
  // pawn.
  EXPECT_EQ(report.substr(report.find("  pc.Pawn")),
            "  pc.Pawn = Object(Some(ObjId(" + std::to_string(r.pawn().index) + ")))\n"
            "  pawn anim channel 0: None frame 12.8 rate 0.0 looping false playing true\n"
            "  pawn mesh Body\n"
            "  pawn.Acceleration = Struct([Float(0.0), Float(0.0), Float(0.0)])\n"
            "  pawn.Velocity = Struct([Float(0.0), Float(0.0), Float(0.0)])\n"
            "  pawn.GroundSpeed = Float(0.0)\n"
            "  pawn.AccelRate = Float(0.0)\n"
            "  pawn.Controller = Object(Some(ObjId(" + std::to_string(r.player().index) + ")))\n"
            "  pawn.AnimSequence = Name(Name(0))\n"
            "  pawn's controller is Some(\"PlayerController\") in state None\n"
            "  pc.PlayerInput = Object(None)\n"
            "  PlayerCalcView -> Ok(Empty): view actor Object(Some(ObjId(" + std::to_string(view.index) +
            "))), location Struct([Float(1.0), Float(2.0), Float(3.0)]), rotation Empty\n"
            "  view actor Some(\"Camera\") state None at Struct([Float(0.0), Float(0.0), Float(200.0)]) physics "
            "Byte(0) latent Some(Sleep(1.5))\n"
            "pawn Some(\"Pawn\") at Struct([Float(0.0), Float(0.0), Float(0.0)]), physics Byte(0), state None\n");

  // A failing call is printed and the report carries on to the pawn line. The view arguments are
  // back to None and Empty, so nothing is left over from the earlier successful call, and the view
  // actor's own line is dropped.
  r.w().on("PlayerController.PlayerCalcView", {.error = "no camera"});
  const std::string failed = player_report_text(r);
  EXPECT_NE(failed.find("  PlayerCalcView -> Err(Runtime(\"no camera\")): view actor Object(None), location Empty, "
                        "rotation Empty\npawn Some"),
            std::string::npos)
      << failed;
}

// Mesh-drawn actors by the integer reading modulo 256.
TEST(PlayerReport, AnimationRows) {
  ReportWorld r;
  ReportSwitches switches({{"QV7_ANIM_DEBUG", ""}});
  r.add_player(true);
  // Draw type 2 selects an actor after conversion to an integer: 2.9 is cut to 2 and 258 wraps to
  // 2, so both qualify along with the plain byte. "One" has the wrong type, and "Gone" is
  // destroyed below although its type fits.
  const struct {
    const char* name;
    Value draw_type;
  } actors[] = {{"ByteTwo", Value::of_byte(2)}, {"FloatTwo", Value::of_float(2.9f)}, {"Int258", Value::of_int(258)},
                {"One", Value::of_byte(1)},     {"Gone", Value::of_byte(2)}};
  for (const auto& a : actors) r.w().set(r.w().add_actor("Thing", a.name), "DrawType", a.draw_type);
  const ObjId gone = r.world().actors.back();
  r.vm().db.objects.at(gone).destroyed = true;
  // The controller and the pawn come first in the actor list, so position 2 is ByteTwo and
  // position 3 is FloatTwo. Adding an actor before the loop would shift both.
  const ObjId first = r.world().actors[2];
  // The animation row cuts the frame to a whole number, 12.9 to 12, where the pawn block rounds to
  // one decimal.
  r.world().anim.states[first].channels = {world::AnimChannel{.sequence = 3, .frame = 12.9f, .playing = true}};
  // Indexing creates the entry. An empty channel list must print ch0 None, just like Int258, which
  // has no state at all.
  r.world().anim.states[r.world().actors[3]];  // a state without channels
  // Physics wraps like the draw type, 258 to 2, and the nonzero integer in the next line reads as
  // true.
  r.w().set(first, "Physics", Value::of_int(258));
  r.w().set(first, "bPhysicsAnimUpdate", Value::of_int(5));
  const std::string report = player_report_text(r);
  // The two leading blanks in the marker keep the "pawn anim channel" line from matching, and the
  // dot in the end marker separates property lines from it.
  const std::string rows = report.substr(report.find("  anim "), report.find("  pawn.") - report.find("  anim "));
  EXPECT_EQ(rows,
            "  anim Thing                        phys 2 state None AnimSequence Name(Name(0)) physanim true ch0 "
            "Some((Some(3), 12, true))\n"
            "  anim Thing                        phys 0 state None AnimSequence Name(Name(0)) physanim false ch0 "
            "None\n"
            "  anim Thing                        phys 0 state None AnimSequence Name(Name(0)) physanim false ch0 "
            "None\n");
}

// Attachments in ascending order of the attached actor, whatever the
// table's own order.
TEST(PlayerReport, AttachmentRows) {
  ReportWorld r;
  ReportSwitches switches({{"QV7_ATTACH_DEBUG", "1"}});
  r.add_player(true);
  const ObjId wand = r.w().add_actor("Thing", "Wand0");
  const ObjId hat = r.w().add_actor("Thing", "Hat0");
  // 258.5 loses its fraction and then wraps to 2, the "dt 2" of the hat's row. The wand keeps the
  // default of 0.
  r.w().set(hat, "DrawType", Value::of_float(258.5f));
  r.w().set(hat, "Mesh", Value::of_object(r.w().add_object("Picture", "HatMesh")));
  // The hat is entered first although the wand has the lower index, so matching insertion order
  // would fail. Bone names are printed in lower case, "Head" as "head".
  r.world().anim.bone_attachments[hat] = {r.pawn(), r.vm().db.intern_name("Head")};
  r.world().anim.bone_attachments[wand] = {r.pawn(), r.vm().db.intern_name("RHand")};
  const std::string report = player_report_text(r);
  const std::size_t from = report.find("  attach ");
  // Stops here if the rows are absent, because substr with npos as its start would throw and hide
  // the report text.
  ASSERT_NE(from, std::string::npos) << report;
  const std::string pawn = fmt::format("ObjId({})", r.pawn().index);
  EXPECT_EQ(report.substr(from, report.find("  pawn.") - from),
            "  attach Thing to " + pawn + ".rhand: dt 0 mesh None sm None scale Float(1.0) "
            "Struct([Float(0.0), Float(0.0), Float(0.0)]) rel Struct([Float(0.0), Float(0.0), Float(0.0)])\n"
            "  attach Thing to " + pawn + ".head: dt 2 mesh Some(\"HatMesh\") sm None scale Float(1.0) "
            "Struct([Float(0.0), Float(0.0), Float(0.0)]) rel Struct([Float(0.0), Float(0.0), Float(0.0)])\n");
}

// LevelInfo0 gets a zone row, so zones are not limited to the class ZoneInfo. The SubTerrain
// actor, in contrast, gets no terrain row.
TEST(PlayerReport, ZonesAndTerrain) {
  ReportWorld r;
  ReportSwitches switches({{"QV7_ZONE_DEBUG", "1"}, {"QV7_TERRAIN_DEBUG", "1"}});
  r.add_player(true);
  const ObjId level = r.w().add_actor("LevelInfo", "LevelInfo0");
  r.w().set(level, "AmbientBrightness", Value::of_byte(40));
  const ObjId terrain = r.w().add_actor("TerrainInfo", "Terrain0");
  r.w().add_actor("SubTerrain", "Other0");
  const ObjId grass = r.w().add_object("Picture", "Grass");
  const auto layer = [](std::vector<Value> members) { return Value::of_struct(std::move(members)); };
  // Ten members is the long form of a layer: 0 is the texture, 1 the alpha map, 2 and 3 the
  // scales, 6 the axis and 9 the matrix. The filler 0.5 therefore shows up as uscale, vscale and
  // axis.
  std::vector<Value> full(10, Value::of_float(0.5f));
  full[0] = Value::of_object(grass);
  full[1] = Value::of_object(grass);
  full[9] = Value::of_int(9);
  std::vector<Value>& values = *r.vm().db.objects.at(terrain).live_values();
  // The elements of Layers sit in consecutive slots, so layer n is written at slot + n directly in
  // the object's values.
  const std::uint64_t slot = world::find_property(r.vm(), terrain, "Layers").slot;
  values[slot + 0] = layer({Value::none_object(), Value::of_object(grass)});  // no texture: skipped
  values[slot + 2] = layer(full);
  // Only seven members, so there is no entry 9 and the matrix prints as None instead of being read
  // past the end. The row keeps its slot number, 31, even though most layers before it are
  // skipped.
  values[slot + 31] = layer({Value::of_object(grass), Value::none_object(), Value::of_float(2),
                             Value::of_float(3), Value(), Value(), Value::of_int(1)});
  const std::string report = player_report_text(r);
  const std::size_t from = report.find("  zone ");
  EXPECT_EQ(report.substr(from, report.find("  pawn.") - from),
            "  zone LevelInfo0: AmbientBrightness=Byte(40) AmbientHue=Empty AmbientSaturation=Empty "
            "AmbientVector=Struct([Float(0.0), Float(0.0), Float(0.0)]) DistanceFogColor=Empty DistanceFogStart=Empty "
            "DistanceFogEnd=Empty\n"
            "  terrain Terrain0 scale Struct([Float(0.0), Float(0.0), Float(0.0)]) at Struct([Float(0.0), Float(0.0), "
            "Float(0.0)])\n"
            "    layer 2: Some(\"Grass\") alpha Some(\"Grass\") uscale Float(0.5) vscale Float(0.5) axis Float(0.5) "
            "matrix Some(Int(9))\n"
            "    layer 31: Some(\"Grass\") alpha None uscale Float(2.0) vscale Float(3.0) axis Int(1) matrix None\n");
}

// The filter goes by the object that vulnerableToClass refers to: the fire spell passes and the
// ice spell does not. The result keeps the order of the input, c before a, and is not sorted by
// id.
TEST(ReportFilters, SpellVulnerableAndValueNames) {
  ReportWorld r;
  const ObjId spell = r.w().add_object("Picture", "EmbrixcastFireSpell");
  const ObjId other = r.w().add_object("Picture", "EmbrixcastIceSpell");
  const ObjId a = r.w().add_actor("Thing", "A");
  const ObjId b = r.w().add_actor("Thing", "B");
  const ObjId c = r.w().add_actor("Thing", "C");
  r.w().set(a, "vulnerableToClass", Value::of_object(spell));
  r.w().set(b, "vulnerableToClass", Value::of_object(other));
  r.w().set(c, "vulnerableToClass", Value::of_object(spell));
  const std::vector<ObjId> actors = {c, b, a};
  EXPECT_EQ(filter_spell_vulnerable(r.vm(), actors), (std::vector<ObjId>{c, a}));
  // Only references to an object yield a name. The none reference and the integer are left out
  // without a placeholder, so the result can be shorter than the input and positions do not
  // correspond.
  const Value values[] = {Value::of_object(b), Value::none_object(), Value::of_int(3), Value::of_object(spell)};
  EXPECT_EQ(object_value_names(r.vm(), values), (std::vector<std::string>{"B", "EmbrixcastFireSpell"}));
}

}  // namespace
}  // namespace qv7::run
