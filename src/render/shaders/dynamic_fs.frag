#version 450
// Opaque and masked mesh sections: cut out below half alpha; the draw's
// light is stored halved, hence the factor 2.

layout(set = 1, binding = 0) uniform texture2D tex;
layout(set = 1, binding = 1) uniform sampler samp;

layout(set = 2, binding = 0) uniform Model {
  mat4 model;
  vec4 light;
} m;

layout(location = 0) in vec2 uv;

layout(location = 0) out vec4 out_color;

void main() {
  vec4 texel = texture(sampler2D(tex, samp), uv);
  if (texel.a < 0.5) {
    discard;
  }
  out_color = vec4(texel.rgb * m.light.rgb * 2.0, 1.0);
}
