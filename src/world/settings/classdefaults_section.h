#pragma once
// Class default values the player changed at run time, kept in the settings
// file's section "qv7.classdefaults" under "<Class>.<Property>" keys and
// applied again at every level load; and the console's reading and writing
// of class defaults as text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

inline constexpr char kClassDefaultsSection[] = "qv7.classdefaults";

// The packages a class name without a package is looked for in, in order.
inline constexpr std::string_view kConsoleClassPackages[] = {"Engine", "ZRGame", "QGame"};

// "<package>.<name>" for each package, in order.
std::vector<std::string> collect_formatted_names(std::span<const std::string_view> packages,
                                                 std::string_view name);

// The class a console names: a dotted name is the only path tried; a bare
// one is tried in each of kConsoleClassPackages. The first path that gives
// a class decides.
std::optional<script::EntryIndex> console_find_class(script::Vm& vm, std::string_view class_name);

// The class default as text: numbers in decimal, Bool "True"/"False",
// Float in the script's form, a Name's text, a Str itself; the empty text
// for any other kind of value. None when the class, the property (never
// added to the name table) or its default is missing.
std::optional<std::string> value_to_text(script::Vm& vm, std::string_view class_name,
                                         std::string_view property);

// A class default parsed from text and where it goes.
struct ClassDefaultChange {
  script::EntryIndex class_entry = 0;
  std::uint64_t slot = 0;
  std::string class_short_name;  // the class name's text after its last '.'
  std::string property;
  script::Value value;
};
// The change `text` asks for, or none when the class or property is
// missing or the text does not parse for the property's type.
std::optional<ClassDefaultChange> parse_class_default(script::Vm& vm, std::string_view class_name,
                                                      std::string_view property,
                                                      std::string_view text);
// Stores the default, and sets the property on the live object the player
// controller holds under the class's short name (its PlayerInput, say) so
// that it follows.
void apply_class_default(script::Vm& vm, const ClassDefaultChange& change);
// Both: whether the text parsed and was applied.
bool set_class_default_text(script::Vm& vm, std::string_view class_name,
                            std::string_view property, std::string_view text);

// Applies every entry of the settings section "qv7.classdefaults" of the
// attached World's configuration, in file order; keys without a '.' are
// skipped, values that do not apply are ignored.
void apply_classdefaults_section(script::Vm& vm);

}  // namespace qv7::world
