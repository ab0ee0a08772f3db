#version 450
// Opaque surfaces: texels below half alpha are cut out. Vertex colour and
// lightmap both hold light at half strength, hence the factor 4.

layout(set = 1, binding = 0) uniform texture2D tex;
layout(set = 1, binding = 1) uniform sampler samp;
layout(set = 1, binding = 2) uniform texture2D lightmap;
layout(set = 1, binding = 3) uniform sampler lsamp;

layout(location = 0) in vec2 uv;
layout(location = 1) in vec2 light_uv;
layout(location = 2) in vec3 color;

layout(location = 0) out vec4 out_color;

void main() {
  vec4 texel = texture(sampler2D(tex, samp), uv);
  if (texel.a < 0.5) {
    discard;
  }
  vec3 light = texture(sampler2D(lightmap, lsamp), light_uv).rgb * color * 4.0;
  out_color = vec4(texel.rgb * light, 1.0);
}
