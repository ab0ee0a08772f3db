#version 450
// The 2D overlay works in target pixels, y down from the top-left corner,
// with no half-pixel offset: pixel edge 0 is the clip edge -1.

layout(set = 0, binding = 0) uniform Screen {
  vec4 size;
} screen;

layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_color;

void main() {
  gl_Position = vec4(pos.x / screen.size.x * 2.0 - 1.0,
                     1.0 - pos.y / screen.size.y * 2.0, 0.0, 1.0);
  out_uv = uv;
  out_color = color;
}
