#version 450
// Modulating particles: the blend computes target x 2 x output, so an
// output of 0.5 leaves the target alone; alpha fades towards that.

layout(set = 1, binding = 0) uniform texture2D tex;
layout(set = 1, binding = 1) uniform sampler samp;

layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;

layout(location = 0) out vec4 out_color;

void main() {
  vec4 p = texture(sampler2D(tex, samp), uv) * color;
  out_color = vec4(mix(vec3(0.5), p.rgb, p.a), 1.0);
}
