#version 450
// Particles arrive as world-space quads already facing the camera.

layout(set = 0, binding = 0) uniform Globals {
  mat4 view_proj;
} globals;

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_color;

void main() {
  gl_Position = globals.view_proj * vec4(position, 1.0);
  out_uv = uv;
  out_color = color;
}
