#version 450
// Terrain layers: light comes from the vertex colour alone (halved, so
// doubled here); the alpha map in the lightmap slot weights the layer over
// the ones below it.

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
  float weight = texture(sampler2D(lightmap, lsamp), light_uv).r;
  out_color = vec4(texel.rgb * color * 2.0, weight);
}
