// GLSL ES 3.00 sources of the renderer: the same text runs on desktop GLES and in WebGL2.
#pragma once

namespace pieces::gl::shaders {

// The lines that start a lit mesh program's two sources (see kMeshVertexBody): the version,
// then the variant's defines. The browser's page reads these too (web/minify_page.py), to
// build the same programs while the program itself is still on the way.
inline constexpr const char* kVersionLine = "#version 300 es\n";
// Selects the shadowed variant in both stages. With it the vertex stage moves the point along its
// normal by uNormalOffset and projects it into the map, and the fragment stage samples there.
// vShadowCoord and vIncidence are declared with or without it, so a pair that disagrees still
// links: a shadowed fragment stage would then read the middle of the map, (0.5, 0.5), for the
// whole mesh. The newline belongs to the string because a directive ends with its line, and the
// version line has to stay in front, as GLSL ES 3.00 accepts nothing before it.
inline constexpr const char* kShadowsLine = "#define SHADOWS\n";
// Takes effect only together with SHADOWS, since the fragment body tests it inside that block; the
// vertex body never tests it. Without it a shadow has full strength however far away its caster
// is. uShadowFar and uShadowFade are declared in the other variants too but not read there, so a
// driver may drop them and report location -1, which must not be taken for a failed build.
inline constexpr const char* kFadeLine = "#define FADE\n";
// Has to be in both stages or in neither: the fragment stage reads vMarker and its companions, and
// linking fails if the vertex stage does not write them. It adds attributes 10 to 13, which makes
// 14 in use of the 16 that GLES 3.0 guarantees. Because the axes come divided by the radius, a dot
// product gives marker units directly: with radius 0.4 the right axis has length 2.5, so a point
// 0.2 to the right of the centre lands at x = 0.5.
inline constexpr const char* kMarkersLine = "#define MARKERS\n";

// --- Lit meshes, drawn instanced: one instance a MeshRenderer.
// Lighting is worked out per vertex and only the shadow per pixel: where shaders run on
// the CPU (software rasterisers, low-end phones) the pixel stage is what a frame costs, and
// the built-in meshes are fine enough that a highlight keeps its shape. The key light's
// share is kept apart so the shadow can take it away.
// After the version line, "#define SHADOWS" may be inserted, after it "#define FADE", and
// after that "#define MARKERS": the variant for pieces that carry a colour-blind marker,
// drawn on their face in the same pass (see MarkerShape below).
inline constexpr const char* kMeshVertexBody = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uLightDir;   // towards the key light
uniform vec3 uKeyColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uEye;
uniform vec3 uViewDir;    // the camera's forward axis
uniform int uOrthographic;
uniform mat4 uLightViewProj;
uniform float uNormalOffset;
out vec3 vUnlit;          // ambient and rim: not shadowed
out vec3 vKeyed;          // the key light's diffuse and highlight
out vec3 vShadowCoord;    // in the shadow map: uv and depth
out float vIncidence;     // how squarely the key light meets the surface
flat out float vAlpha;
#ifdef MARKERS
// The marker's frame, one vec4 each: its centre (w: the shape), and its right, up and out
// axes divided by its radius (out also by the depth that still counts as on the face).
layout(location = 10) in vec4 iMarkerCentre;
layout(location = 11) in vec4 iMarkerRight;
layout(location = 12) in vec4 iMarkerUp;
layout(location = 13) in vec4 iMarkerOut;
out vec3 vMarker;       // the point in the marker's frame: on the face while |z| < 1
flat out int vMarkerShape;
out float vAmbient;     // how much light the surface takes, to light the marker with
out float vKeyLight;
flat out vec3 vAlbedo;
#endif
void main() {
  vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
  vec3 n = normalize(mat3(iNormal0, iNormal1, iNormal2) * aNormal);
  vec3 v = uOrthographic == 1 ? -uViewDir : normalize(uEye - world.xyz);
  float ndl = dot(n, uLightDir);
  // Wrapped diffuse: the terminator falls softly, so shapes stay readable on the dark side.
  float diffuse = clamp(ndl * 0.75 + 0.25, 0.0, 1.0);
  vec3 ambient = mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5);
  float s = max(dot(n, normalize(uLightDir + v)), 0.0);
  s *= s; s *= s; s *= s; s *= s; s *= s;  // s^32
  float r = 1.0 - clamp(dot(n, v), 0.0, 1.0);
  r *= r;
  vUnlit = iColor.rgb * ambient + (r * r * 0.18) * uSkyColor;
  vKeyed = iColor.rgb * uKeyColor * diffuse + vec3(s * 0.25 * step(0.0, ndl));
  vAlpha = iColor.a;
#ifdef MARKERS
  vec3 m = world.xyz - iMarkerCentre.xyz;
  vMarker = vec3(dot(m, iMarkerRight.xyz), dot(m, iMarkerUp.xyz), dot(m, iMarkerOut.xyz));
  vMarkerShape = int(iMarkerCentre.w + 0.5);
  // The lights are all but grey: their brightness lights the marker well enough.
  vAmbient = dot(ambient, vec3(0.299, 0.587, 0.114));
  vKeyLight = dot(uKeyColor, vec3(0.299, 0.587, 0.114)) * diffuse;
  vAlbedo = iColor.rgb;
#endif
#ifdef SHADOWS
  // The light's projection is orthographic: the map position interpolates exactly.
  vShadowCoord = (uLightViewProj * vec4(world.xyz + n * uNormalOffset, 1.0)).xyz * 0.5 + 0.5;
  vIncidence = clamp(ndl, 0.05, 1.0);
#else
  vShadowCoord = vec3(0.5);
  vIncidence = 1.0;
#endif
  gl_Position = uViewProj * world;
}
)";

inline constexpr const char* kMeshFragmentBody = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 vUnlit;
in vec3 vKeyed;
in vec3 vShadowCoord;
in float vIncidence;
flat in float vAlpha;
uniform sampler2DShadow uShadowMap;
uniform highp sampler2D uShadowFar;  // the depth farthest from the light, backdrops left out
uniform vec2 uShadowFade;  // gaps to a caster (in map depth) where a shadow met head-on fades
out vec4 fragColor;
#ifdef MARKERS
in vec3 vMarker;
flat in int vMarkerShape;
in float vAmbient;
in float vKeyLight;
flat in vec3 vAlbedo;

float Box(vec2 p, vec2 b) {
  vec2 d = abs(p) - b;
  return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}
vec2 Turn45(vec2 p) { return vec2(p.x + p.y, p.y - p.x) * 0.70710678; }
// An equilateral triangle pointing up, centred on its centroid; r is half its side.
float Triangle(vec2 p, float r) {
  const float k = 1.7320508;
  p.x = abs(p.x) - r;
  p.y = p.y + r / k;
  if (p.x + k * p.y > 0.0) p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
  p.x -= clamp(p.x, -2.0 * r, 0.0);
  return -length(p) * sign(p.y);
}
// A five-pointed star, one point up: outer radius r, inner radius r * inner.
float Star(vec2 p, float r, float inner) {
  const vec2 k1 = vec2(0.80901699, -0.58778525);
  const vec2 k2 = vec2(-0.80901699, -0.58778525);
  p.x = abs(p.x);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= r;
  vec2 ba = inner * vec2(-k1.y, k1.x) - vec2(0.0, 1.0);
  float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
// A heart with its tip at the origin and its lobes about 1.1 above.
float Heart(vec2 p) {
  p.x = abs(p.x);
  if (p.y + p.x > 1.0) return length(p - vec2(0.25, 0.75)) - 0.35355339;
  vec2 a = p - vec2(0.0, 1.0);
  vec2 b = p - 0.5 * max(p.x + p.y, 0.0);
  return sqrt(min(dot(a, a), dot(b, b))) * sign(p.x - p.y);
}
// The signed distance to a marker's shape (negative inside), in the marker's frame, where
// the marker and its rim reach out to 1. The numbers are Marker in engine/render/markers.h.
float MarkerShape(int shape, vec2 p) {
  if (shape == 1) return length(p) - 0.70;                                   // circle
  if (shape == 2) return Box(p, vec2(0.52)) - 0.08;                          // square
  if (shape == 3) return Triangle(p + vec2(0.0, 0.12), 0.78) - 0.04;         // triangle
  if (shape == 4) return Box(Turn45(p), vec2(0.54)) - 0.05;                  // diamond
  if (shape == 5) return Star(p + vec2(0.0, 0.05), 0.86, 0.46) - 0.03;       // star
  if (shape == 6) return min(Box(p, vec2(0.78, 0.22)), Box(p, vec2(0.22, 0.78))) - 0.04;  // plus
  if (shape == 7) {                                                          // cross
    vec2 q = Turn45(p);
    return min(Box(q, vec2(0.80, 0.21)), Box(q, vec2(0.21, 0.80))) - 0.04;
  }
  if (shape == 8) return Heart((p + vec2(0.0, 0.76)) / 1.45) * 1.45;         // heart
  if (shape == 9) return abs(length(p) - 0.56) - 0.19;                       // ring
  if (shape == 10) {                                                         // moon
    return max(length(p) - 0.76, 0.62 - length(p - vec2(0.36, 0.20)));
  }
  if (shape == 11) return Box(p, vec2(0.80, 0.22)) - 0.05;                   // bar
  return 1.0;
}
#endif
void main() {
#ifdef SHADOWS
  // One filtered compare (2x2 texels): with a texel about a pixel on a phone screen that
  // gives clean, slightly soft edges. With FADE (what casts no shadow itself: a backdrop,
  // the ground), the shadow fades with the gap back to the farthest caster surface towards
  // the light, which for such a point is the caster nearest to it; sooner where the light
  // grazes the surface, which spreads the shadow's soft edge out over it. Outside the map
  // is lit; no branch, as a software rasteriser would run both sides anyway.
  vec3 c = vShadowCoord;
  float lit = texture(uShadowMap, vec3(c.xy, min(c.z, 1.0)));
#ifdef FADE
  float gap = c.z - texture(uShadowFar, c.xy).r;
  vec2 fade = uShadowFade * vIncidence;
  float shade = (1.0 - lit) * (1.0 - smoothstep(fade.x, fade.y, gap));
#else
  float shade = 1.0 - lit;
#endif
  vec2 inside = step(vec2(0.0), c.xy) * step(c.xy, vec2(1.0));
  float visibility = 1.0 - shade * inside.x * inside.y;
#else
  float visibility = 1.0;
#endif
#ifdef MARKERS
  // The marker is printed on the face: a light shape with a dark rim, lit as the surface
  // is (a little brighter than white, so it stays light on faces turned from the light).
  // Its edges are smoothed over about a pixel.
  // Most of a piece lies outside the marker's square: the shape is worked out only inside
  // it (the derivatives before the branch, where every pixel of a quad takes part).
  float pixel = length(fwidth(vMarker.xy)) * 0.75 + 1e-4;
  vec3 unlit = vUnlit;
  vec3 keyed = vKeyed;
  vec3 m = abs(vMarker);
  if (max(m.x, max(m.y, m.z)) < 1.0) {
    float d = MarkerShape(vMarkerShape, vMarker.xy);
    float fill = clamp(0.5 - d / pixel, 0.0, 1.0);
    float rim = clamp(0.5 - (d - 0.14) / pixel, 0.0, 1.0);
    vec3 albedo = mix(mix(vAlbedo, vAlbedo * 0.22, rim), vec3(1.2), fill);
    unlit += (albedo - vAlbedo) * vAmbient;
    keyed += (albedo - vAlbedo) * vKeyLight;
  }
  fragColor = vec4(min(unlit + keyed * visibility, vec3(1.0)), vAlpha);
#else
  fragColor = vec4(min(vUnlit + vKeyed * visibility, vec3(1.0)), vAlpha);
#endif
}
)";

// --- Depth from the key light.
inline constexpr const char* kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
uniform mat4 uViewProj;
void main() {
  gl_Position = uViewProj * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
}
)";

// The useful result of this program is the depth the rasteriser writes; the colour is a constant.
// Nothing is discarded and the instance colour is not read, so a half-transparent caster throws as
// dark a shadow as a solid one. For the lookup in the lit meshes to match, the uViewProj given
// here must be the matrix they receive as uLightViewProj. The precision line is required even for
// this one output, as GLSL ES has no default float precision in fragment shaders.
inline constexpr const char* kShadowFragment = R"(#version 300 es
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// --- Unlit coloured triangles in world space (line ribbons).
inline constexpr const char* kFlatVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Passes the interpolated vertex colour through, so a ribbon whose ends differ in colour or alpha
// shades smoothly between them. The rgb is not multiplied by alpha here, and no light or shadow is
// applied. The vertex stage applies nothing but uViewProj, so the corners must already be turned
// to the camera when they are uploaded, and have to be built again once the camera moves.
inline constexpr const char* kFlatFragment = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// --- Particles: camera-facing quads, one instance each.
inline constexpr const char* kParticleVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;     // -0.5..0.5
layout(location = 1) in vec4 iPositionSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iParams;     // rotation, stretch, shape
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vUv;
out vec4 vColor;
flat out int vShape;
void main() {
  float c = cos(iParams.x), s = sin(iParams.x);
  vec2 k = vec2(aCorner.x * iParams.y, aCorner.y);
  vec2 r = vec2(k.x * c - k.y * s, k.x * s + k.y * c);
  vec3 world = iPositionSize.xyz + (uRight * r.x + uUp * r.y) * iPositionSize.w;
  gl_Position = uViewProj * vec4(world, 1.0);
  vUv = aCorner * 2.0;
  vShape = int(iParams.z + 0.5);
  // Confetti turning edge-on catches less light.
  vColor = vec4(iColor.rgb * (vShape == 0 ? 0.6 + 0.4 * iParams.y : 1.0), iColor.a);
}
)";

// vUv runs from -1 to 1, so d is 1 at the middle of a side and about 1.41 in a corner. Shape 0
// takes neither branch and fills the quad. Shape 1 is a glow: at d = 0.5 its alpha is 0.5^1.3,
// about 0.41, and it reaches 0 at d = 1, before the quad's border could show. Shape 2 is a star
// whose edge swings between 0.42 and 1 five times a turn; abs makes the two ends of atan's range
// agree, so no seam appears. The factor 12 fades its edge over 1/12 of the half size. Nearly
// invisible pixels are discarded and so write no depth either.
inline constexpr const char* kParticleFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
flat in int vShape;
out vec4 fragColor;
void main() {
  float alpha = 1.0;
  vec3 color = vColor.rgb;
  float d = length(vUv);
  if (vShape == 1) {
    alpha = pow(clamp(1.0 - d, 0.0, 1.0), 1.3);
    color = mix(color, vec3(1.0), pow(clamp(1.0 - d, 0.0, 1.0), 3.0) * 0.5);
  } else if (vShape == 2) {
    float a = atan(vUv.y, vUv.x) + 1.5707963;
    float edge = 0.42 + 0.58 * pow(abs(cos(a * 2.5)), 3.0);
    alpha = clamp((edge - d) * 12.0, 0.0, 1.0);
    color = mix(color, vec3(1.0), clamp(0.5 - d, 0.0, 0.5) * 0.6);
  }
  alpha *= vColor.a;
  if (alpha < 0.01) discard;
  fragColor = vec4(color, alpha);
}
)";

// --- The screen overlay: rounded rectangles, distance-field text, pictures.
inline constexpr const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;   // screen pixels, y up
layout(location = 1) in vec2 aLocal;      // pixels from the rectangle's centre
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aShape;      // half width, half height, corner radius, mode
layout(location = 4) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vLocal;
out vec2 vUv;
out vec4 vShape;
out vec4 vColor;
void main() {
  vLocal = aLocal;
  vUv = aUv;
  vShape = aShape;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// vShape is interpolated, not flat, so the vertices of a quad must carry equal values or the mode
// would change across it. Distances are in pixels, which makes 0.5 minus the distance a ramp one
// pixel wide: with half size (50, 20) and radius 8, the point (50, 0) gives q = (8, -12), distance
// 0 and alpha 0.5. The radius should not exceed the smaller half side. A whole rectangle in mode 0
// needs vUv.x at or beyond its right edge, as 0 would cut away the right half. In text, the 1e-3
// floor keeps smoothstep's edges apart where the distance is constant.
inline constexpr const char* kUiFragment = R"(#version 300 es
precision highp float;
in vec2 vLocal;
in vec2 vUv;
in vec4 vShape;
in vec4 vColor;
uniform sampler2D uAtlas;
uniform sampler2D uImage;
out vec4 fragColor;

float RoundedBox(vec2 p, vec2 halfSize, float radius) {
  vec2 q = abs(p) - halfSize + radius;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

void main() {
  int mode = int(vShape.w + 0.5);
  float alpha;
  vec3 color = vColor.rgb;
  if (mode == 1) {
    // Text: the atlas holds distance to the glyph's edge (0.5 on it). vShape.x softens
    // the edge for drop shadows.
    float dist = texture(uAtlas, vUv).r;
    float w = max(fwidth(dist) * 0.7, 1e-3) + vShape.x;
    alpha = smoothstep(0.5 - w, 0.5 + w, dist);
  } else {
    alpha = clamp(0.5 - RoundedBox(vLocal, vShape.xy, vShape.z), 0.0, 1.0);
    // A slider's fill is its track's shape cut at the value: vUv.x is where to cut.
    if (mode == 0 && vLocal.x > vUv.x) alpha = 0.0;
    if (mode == 2) {
      vec4 texel = texture(uImage, vUv);
      color *= texel.rgb;
      alpha *= texel.a;
    }
  }
  alpha *= vColor.a;
  if (alpha <= 0.0) discard;
  fragColor = vec4(color, alpha);
}
)";

}  // namespace pieces::gl::shaders
