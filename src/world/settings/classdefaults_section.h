#pragma once
// Class default values the player changed at run time, kept in the settings
// file's section "qv7.classdefaults" and applied again at every level load.

namespace qv7::script {
class Vm;
}

namespace qv7::world {

inline constexpr char kClassDefaultsSection[] = "qv7.classdefaults";

// Applies the stored class defaults of the attached World's configuration.
// Nothing is stored by this build yet, so nothing changes.
void apply_classdefaults_section(script::Vm& vm);

}  // namespace qv7::world
