// Registration of the engine's own component types, so scene data can create and fill them.
#include "engine/audio/audio.h"
#include "engine/core/reflect_types.h"
#include "engine/fx/fx.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace pieces {

// Text names for the enums that the components below expose as fields. A specialisation must be
// declared before the first use that would instantiate the general template, so these three stand
// above the Reflect functions; moved below such a use, the program would be ill-formed.
template <>
struct EnumNames<ParticleKind> {
  // The size is written out, so it has to change with the list. A fifth name with the size left at
  // 4 does not compile, but dropping "Poof" does: names[3] would then quietly be an empty
  // string_view.
  static constexpr std::array<std::string_view, 4> names = {"Confetti", "Blast", "Star", "Poof"};
};
template <>
struct EnumNames<ScreenMatchMode> {
  static constexpr std::array<std::string_view, 3> names = {"MatchWidthOrHeight", "Expand",
                                                            "Shrink"};
};
template <>
struct EnumNames<TextAlign> {
  static constexpr std::array<std::string_view, 3> names = {"Left", "Center", "Right"};
};

namespace {
// The transform's fields are handled by the scene format itself ("transform"); it is
// registered so it can be found and copied like every other component.
struct TransformFields {
  // Hands the builder nothing, so Transform is registered under its name with no fields described
  // here.
  static void Reflect(TypeBuilder<Transform>&) {}
};
}  // namespace

// The Reflect bodies live here because audio.h only forward-declares TypeBuilder; the reflection
// header included above lets them call it. Each pairs a text name with a member pointer. The text
// is a separate literal, so renaming the C++ member leaves the name in data unchanged, while
// editing the literal changes the name that data has to use.
void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
  t.Field("volume", &AudioSource::volume);
}

// Besides plain fields this adds an operation: a member function published by name, which can be
// triggered from data.
void ParticleEffect::Reflect(TypeBuilder<ParticleEffect>& t) {
  t.Field("kind", &ParticleEffect::kind)
      .Field("color", &ParticleEffect::color)
      .Field("count", &ParticleEffect::count)
      .Field("duration", &ParticleEffect::duration)
      .Field("speed", &ParticleEffect::speed)
      .Field("size", &ParticleEffect::size)
      // So a button or an editor control can fire a burst with no code of its own.
      .Operation("Play", &ParticleEffect::Play);
}

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Field("orthographic", &Camera::orthographic)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("backgroundColor", &Camera::backgroundColor);
}

void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
  t.Field("mesh", &MeshRenderer::mesh).Field("sharedMaterial", &MeshRenderer::sharedMaterial);
}

void LineRenderer::Reflect(TypeBuilder<LineRenderer>& t) {
  t.Field("positions", &LineRenderer::positions)
      .Field("width", &LineRenderer::width)
      .Field("color", &LineRenderer::color);
}

void Canvas::Reflect(TypeBuilder<Canvas>& t) {
  t.Field("sortingOrder", &Canvas::sortingOrder);
}

void CanvasScaler::Reflect(TypeBuilder<CanvasScaler>& t) {
  t.Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

void RectTransform::Reflect(TypeBuilder<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
}

void CanvasGroup::Reflect(TypeBuilder<CanvasGroup>& t) {
  t.Field("alpha", &CanvasGroup::alpha);
}

void Text::Reflect(TypeBuilder<Text>& t) {
  t.Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Field("font", &Text::font)
      .Field("alignment", &Text::alignment)
      .Field("raycastTarget", &Text::raycastTarget);
}

void Image::Reflect(TypeBuilder<Image>& t) {
  t.Field("color", &Image::color)
      .Field("sprite", &Image::sprite)
      .Field("cornerRadius", &Image::cornerRadius)
      .Field("raycastTarget", &Image::raycastTarget);
}

void Slider::Reflect(TypeBuilder<Slider>& t) {
  t.Field("value", &Slider::value)
      .Field("backgroundColor", &Slider::backgroundColor)
      .Field("fillColor", &Slider::fillColor);
}

// These fields are the data side of a click: the target, the component on it and the operation to
// run, such as the Play that ParticleEffect publishes above.
void Button::Reflect(TypeBuilder<Button>& t) {
  t.Field("target", &Button::target)
      .Field("component", &Button::component)
      .Field("operation", &Button::operation);
}

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
  t.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
}
void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
  t.Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
}
void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
  t.Field("center", &CapsuleCollider::center)
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
}

// Nothing here registers itself during static initialisation, so the types become known only once
// this is called, which must come before scene data that uses them is loaded. A new component
// needs both a Reflect body and a line in this list; the body alone has no effect.
void RegisterEngineComponents() {
  // A function-local static runs its initialiser on the first call only, so repeated calls do not
  // register a type twice. If a registration threw, the static would stay uninitialised and the
  // next call would start again from the top of the list.
  static const bool done = [] {
    ComponentRegistry::RegisterWith<Transform, TransformFields>("Transform");
    ComponentRegistry::Register<Camera>("Camera");
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
    ComponentRegistry::Register<LineRenderer>("LineRenderer");
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<CanvasScaler>("CanvasScaler");
    ComponentRegistry::Register<RectTransform>("RectTransform");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<Slider>("Slider");
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<AudioSource>("AudioSource");
    ComponentRegistry::Register<ParticleEffect>("ParticleEffect");
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<SphereCollider>("SphereCollider");
    ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
    // The value carries no meaning: the lambda has to return something for the static to be
    // initialised with.
    return true;
  }();
  (void)done;
}

}  // namespace pieces
