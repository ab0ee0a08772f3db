#version 450
// Live meshes: mesh space through the draw's model matrix, then the camera.
// The vertex record is the static scene's; only position and uv matter here.

layout(set = 0, binding = 0) uniform Globals {
  mat4 view_proj;
} globals;

layout(set = 2, binding = 0) uniform Model {
  mat4 model;
  vec4 light;
} m;

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec2 light_uv;
layout(location = 3) in vec3 color;

layout(location = 0) out vec2 out_uv;

void main() {
  gl_Position = globals.view_proj * m.model * vec4(position, 1.0);
  out_uv = uv;
}
