#version 450
// Static level geometry: world positions through the camera's view-projection.

layout(set = 0, binding = 0) uniform Globals {
  mat4 view_proj;
} globals;

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec2 light_uv;
layout(location = 3) in vec3 color;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec2 out_light_uv;
layout(location = 2) out vec3 out_color;

void main() {
  gl_Position = globals.view_proj * vec4(position, 1.0);
  out_uv = uv;
  out_light_uv = light_uv;
  out_color = color;
}
