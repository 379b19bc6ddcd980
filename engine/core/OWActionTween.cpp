/*
 * Sets a named float property on a target and tweens it. The setter tries the target's own
 * key-value coding first, then the fixed node properties, then "opacity" on colour-carrying
 * targets, and reports false when none of them takes the key. startWithTarget stores to minus
 * from, and each update writes (t - 1) * delta + to. For example, from 10 to 30 gives delta 20, so
 * t = 0.5 writes -10 + 30 = 20.
 */
#include "OWActionTween.h"

#include "OWNode.h"
#include "OWRGBAProtocol.h"

namespace {

// Converts a float to an opacity byte. For example, -3 gives 0, 300 gives 255 and 12.7 truncates
// to 12.
uint8_t toOpacity(float v) {
    if (!(v >= 0)) return 0;  // also a value that is not a number
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// Returns false for a key outside this list, so the caller can try the colour protocol next.
bool setNodeValue(OWNode* node, float value, const std::string& key) {
    if (key == "scale") node->setScale(value);
    else if (key == "scaleX") node->setScaleX(value);
    else if (key == "scaleY") node->setScaleY(value);
    else if (key == "rotation") node->setRotation(value);
    else if (key == "skewX") node->setSkewX(value);
    else if (key == "skewY") node->setSkewY(value);
    else if (key == "vertexZ") node->setVertexZ(value);
    else return false;
    return true;
}

}  // namespace

bool OWActionTween::setValueForKey(OWObject* target, float value, const std::string& key) {
    // A coding target that refuses the key still falls through to the node and opacity checks
    // below.
    if (auto* kvc = dynamic_cast<OWKeyValueCoding*>(target); kvc && kvc->setValueForKey(value, key)) return true;
    if (auto* node = dynamic_cast<OWNode*>(target); node && setNodeValue(node, value, key)) return true;
    if (auto* rgba = dynamic_cast<OWRGBAProtocol*>(target); rgba && key == "opacity") {
        rgba->setOpacity(toOpacity(value));
        return true;
    }
    return false;
}

OWActionTween* OWActionTween::actionWithDuration(owSeconds d, const std::string& key, float from, float to) {
    return owMake(new OWActionTween, [&](OWActionTween* a) { return a->initWithDuration(d, key, from, to); });
}

bool OWActionTween::initWithDuration(owSeconds d, const std::string& key, float from, float to) {
    OWActionInterval::initWithDuration(d);
    key_ = key;
    from_ = from;
    to_ = to;
    return true;
}

OWActionTween* OWActionTween::copy() const {
    auto* a = new OWActionTween;
    a->initWithDuration(duration_, key_, from_, to_);
    return a;
}

void OWActionTween::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    // The difference is computed when the action starts, because update reads delta_ rather than
    // from_.
    delta_ = to_ - from_;
}

void OWActionTween::update(owSeconds t) {
    if (!target_) return;
    if (!setValueForKey(target_, (t - 1) * delta_ + to_, key_))
        throw ow::Exception("NSUnknownKeyException",
                            "[<" + target_->className() + "> setValue:forUndefinedKey:]: this class is not key "
                            "value coding-compliant for the key " + key_ + ".");
}

OWActionTween* OWActionTween::reverse() const { return actionWithDuration(duration_, key_, to_, from_); }
