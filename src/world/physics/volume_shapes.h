#pragma once
// The physics volumes of the running level, collected on first use into
// World::volumes, and the memo of which classes are volume classes
// (World::volume_class_cache).

namespace qv7::world {

// One physics volume's shape; filled with the physics volumes.
struct PhysicsVolumeShape {};

// What a class is as a volume; filled with the physics volumes.
struct VolumeClassRecord {};

}  // namespace qv7::world
