// The tween action: animates any float property of its target, named by a key.
#pragma once

#include <string>

#include "OWActionInterval.h"

// Objects whose float properties can be set by name. A class adopts it to be
// tweened by keys of its own (a scroll view's "zoomScale"); nodes answer their
// own properties without it (see OWActionTween).
class OWKeyValueCoding {
public:
    virtual ~OWKeyValueCoding() = default;
    // Sets the float property named `key`; answers false when there is none.
    virtual bool setValueForKey(float value, const std::string& key) = 0;
};

// update(t) sets the key to to - (to - from) * (1 - t): `from` at 0 and `to`
// at 1, whatever the property was at the start.
//
// Keys: whatever the target's OWKeyValueCoding accepts; on other nodes
// "scale", "scaleX", "scaleY", "rotation", "skewX", "skewY" and "vertexZ",
// and "opacity" (clamped to 0..255, truncated) on colour-carrying nodes. A key
// the target does not have raises "NSUnknownKeyException" at the update.
class OWActionTween : public OWActionInterval {
public:
    static OWActionTween* actionWithDuration(owSeconds d, const std::string& key, float from, float to);
    bool initWithDuration(owSeconds d, const std::string& key, float from, float to);

    // A tween of the same duration, key and values.
    OWActionTween* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;
    // The same key with from and to swapped.
    OWActionTween* reverse() const override;

    const std::string& key() const { return key_; }
    float from() const { return from_; }
    float to() const { return to_; }

    // Sets a float property of `target` by name, as the tween does. Answers
    // false when the target has no such key.
    static bool setValueForKey(OWObject* target, float value, const std::string& key);

protected:
    OWActionTween() = default;

    std::string key_;
    float from_ = 0, to_ = 0, delta_ = 0;
};
