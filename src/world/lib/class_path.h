#pragma once
// Objects named by a dotted path, "Package.Object", as the configuration,
// the console and the natives name classes and objects.

#include <optional>
#include <string_view>

#include "script/ids.h"
#include "script/property_type.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The script object that stands for the export `path` names: the package is
// the part before the first '.', loaded through the package set, and the
// rest is the export's path inside it. A class export is loaded into the
// class database and answered by its class object; any other export by its
// object as the object table has it (not yet live: readers of its values
// make it live with script::instantiate_object). With a class name, only an
// export of that class (package::export_class_name, ignoring ASCII case)
// matches. None when the path has no '.', the package does not load, no
// export matches or the class does not load.
std::optional<script::ObjId> load_class_by_path(
    script::Vm& vm, std::string_view path,
    std::optional<std::string_view> class_name = std::nullopt);

// The class the path names: the class a class object stands for, else the
// class of the object the path names; none when neither is there.
std::optional<script::EntryIndex> class_entry_by_path(script::Vm& vm, std::string_view path);

}  // namespace qv7::world
