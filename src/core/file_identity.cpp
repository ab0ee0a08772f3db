#include "core/file_identity.h"

#include <system_error>

#include "core/output_target.h"

namespace qv7::core {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  auto resolved = resolve_output_target(path);
  if (!resolved.ok()) return std::nullopt;
  const OutputTarget& target = resolved.value();
  if (target.kind == OutputKind::kDevice) return std::nullopt;
  if (target.kind != OutputKind::kMissing) return FileIdentity{std::pair{target.device, target.inode}};
  std::error_code ec;
  std::filesystem::path where = std::filesystem::weakly_canonical(std::filesystem::absolute(target.path, ec), ec);
  if (ec) return std::nullopt;
  return FileIdentity{std::move(where)};
}

}  // namespace qv7::core
