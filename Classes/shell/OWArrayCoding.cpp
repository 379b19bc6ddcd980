/*
 * Encodes an engine array as a list of object values under the key "nsarray", and decodes such a
 * list back into a new array. Registration ties both directions to the class name "OWArray".
 * Decoding checks every element before it builds anything, so bad input gives nullptr and a failed
 * coder, never a partly filled array.
 */
#include "OWArrayCoding.h"

#include <mutex>

#include "OWArray.h"
#include "OWKeyedArchiver.h"

void owArrayEncodeWithCoder(const OWArray& array, OWKeyedArchiver& coder) {
    OWArchiveValue list = OWArchiveValue::array();
    for (OWObject* o : array) list.append(OWArchiveValue::object(o));
    coder.encodeObject(list, "nsarray");
}

OWArray* owArrayInitWithCoder(OWKeyedUnarchiver& coder) {
    const OWArchiveValue list = coder.decodeObject("nsarray");
    if (coder.failed()) return nullptr;
    // A missing key (nil) passes this check and yields an empty array. Any other value that is not
    // an array fails the coder.
    if (!list.isNil() && list.kind() != OWArchiveValue::Kind::Array) {
        coder.failWithError("\"nsarray\" is not an array");
        return nullptr;
    }
    for (const OWArchiveValue& e : list.elements()) {
        if (e.kind() != OWArchiveValue::Kind::Object) {
            coder.failWithError("an engine array holds something that is not an object");
            return nullptr;
        }
    }
    // The capacity is the element count. The loop above has already checked every element, so only
    // object values reach addObject.
    auto* array = new OWArray(static_cast<uint32_t>(list.elements().size()));
    for (const OWArchiveValue& e : list.elements()) array->addObject(e.objectValue());
    return array;
}

void owRegisterArrayCoding() {
    static std::once_flag once;
    // call_once registers the adapter and the class a single time, even when calls repeat or come
    // from several threads.
    std::call_once(once, [] {
        OWKeyedArchiver::registerAdapter(
            typeid(OWArray), {{"OWArray", "NSObject"}, [](const OWObject& o, OWKeyedArchiver& coder) {
                                  owArrayEncodeWithCoder(static_cast<const OWArray&>(o), coder);
                              }});
        OWKeyedUnarchiver::registerClass("OWArray", [](OWKeyedUnarchiver& coder) -> OWObject* {
            return owArrayInitWithCoder(coder);
        });
    });
}
