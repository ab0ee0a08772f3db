#version 450
// Alpha-blended and additive particles: fragments that would add nothing
// visible are dropped.

layout(set = 1, binding = 0) uniform texture2D tex;
layout(set = 1, binding = 1) uniform sampler samp;

layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;

layout(location = 0) out vec4 out_color;

void main() {
  vec4 p = texture(sampler2D(tex, samp), uv) * color;
  if (p.a < 0.004) {
    discard;
  }
  out_color = p;
}
