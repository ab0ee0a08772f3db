#pragma once
// qv7-pkg lightmaps: what the asset decoders read of one package's baked
// lighting. The vertex colours and light lists of the first few static mesh
// instances, then for every BSP model its nodes, sections, lightmaps and
// lightmap pages with samples of their contents.

#include <ostream>
#include <string>

#include "pkg/table_reports.h"

namespace qv7::pkg {

// Static mesh instances reported at most.
inline constexpr std::size_t kReportedInstances = 4;

// `err` names the other packages that cannot be loaded.
CommandResult cmd_lightmaps(const std::string& game_folder, const std::string& package_name,
                            std::ostream& out, std::ostream& err);

}  // namespace qv7::pkg
