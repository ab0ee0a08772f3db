#version 450
// Translucent mesh sections (alpha-blended and additive): only texels that
// are practically invisible are cut out; the alpha goes to the blend.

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
  if (texel.a < 0.01) {
    discard;
  }
  out_color = vec4(texel.rgb * m.light.rgb * 2.0, texel.a);
}
