// The play of one bolt sort level. The bolts stand in a queue; the front one is current and
// takes three nuts of its colour. A tapped nut goes onto the current bolt when it matches
// and the bolt has room, otherwise into the next of six holding boxes. A full bolt shrinks
// away, the queue moves up, and the new bolt takes its nuts from the boxes.
#pragma once

#include <vector>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class BoltInfo;
class Camera;
class NutInfo;
class ParticleEffect;

class InputManagerBolt final : public Component {
 public:
  std::vector<Ref<Transform>> boxPos;      // the holding boxes, in order
  std::vector<Ref<Transform>> nuts;        // nuts waiting in the boxes, in box order
  Ref<Transform> boltParent;               // its children, in order, are the queue
  std::vector<Ref<BoltInfo>> comingBolts;  // the queue, front first
  Ref<BoltInfo> currentBolt;               // none once the last bolt is cleared
  Ref<ParticleEffect> blastEffect;
  bool isGameOver = false;

  void Start() override;
  void Update() override;

  // Starts clearing the current bolt when it holds three nuts.
  void GetNextBolt();
  // Feeds the new current bolt from the boxes and closes the gaps between the box nuts.
  void SetNextNuts();

  static void Reflect(TypeBuilder<InputManagerBolt>& t);

 private:
  void SendToBolt(Transform& nut, NutInfo& info);
  void SendToBox(Transform& nut, NutInfo& info);
  // The scaling of a cleared bolt is over: the queue moves up.
  void OnBoltCleared();

  Ref<Camera> mainCamera;
  bool callSingle = false;  // the clearing of the current bolt has been started
  // The most nuts the holding boxes have held at once: the win is rated by it.
  std::size_t mostInBoxes_ = 0;
};

void RegisterBoltSortComponents();

}  // namespace pieces
