// Archives made and read on several threads at once, while classes are
// registered: the class and adapter registries are shared by every thread.
// Run under the thread sanitizer (-DOW_TSAN=ON) as well.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DGUserProfileData.h"
#include "OWArray.h"
#include "OWArrayCoding.h"
#include "OWKeyedArchiver.h"

namespace {

// Encodes its one field under the key "text", and answers "TestNote" then "NSObject" as its coding
// class names, so archives of it name the class that registerNote decodes.
class Note : public OWObject, public OWCoding {
public:
    std::string text;
    std::string className() const override { return "TestNote"; }
    void encodeWithCoder(OWKeyedArchiver& c) const override { c.encodeString(text, "text"); }
    std::vector<std::string> codingClassNames() const override { return {"TestNote", "NSObject"}; }
};

// The decoder it registers builds a fresh Note and reads back the same "text" key that
// encodeWithCoder writes.
void registerNote(const std::string& name) {
    OWKeyedUnarchiver::registerClass(name, [](OWKeyedUnarchiver& c) -> OWObject* {
        auto* n = new Note;
        n->text = c.decodeString("text");
        return n;
    });
}

TEST(KeyedArchiveThreads, ThreadsArchiveAndReadWhileClassesAreRegistered) {
    // Registered once before any thread starts, so every thread's first unarchive finds the
    // "TestNote" decoder.
    registerNote("TestNote");
    constexpr int kThreads = 4;
    constexpr int kRounds = 150;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &good] {
            OWAutoreleasePool pool;
            for (int i = 0; i < kRounds; ++i) {
                // Registrations race with lookups on the other threads.
                owRegisterArrayCoding();
                DGUserProfileData::registerCoding();
                // Names repeat every five rounds per thread: thread 2 registers "TestNote2-0" to
                // "TestNote2-4", then "TestNote2-0" again at round 5, so the registry sees
                // duplicate names while other threads look names up.
                registerNote("TestNote" + std::to_string(t) + "-" + std::to_string(i % 5));

                OWRef<Note> note = OWRef<Note>::adopt(new Note);
                note->text = "thread " + std::to_string(t) + " round " + std::to_string(i);
                OWRef<OWArray> list = OWRef<OWArray>::adopt(new OWArray(2));
                // The same note goes in twice; the check below needs both decoded entries to be
                // one object, so a shared reference must survive the round trip.
                list->addObject(note);
                list->addObject(note);
                const std::vector<uint8_t> bytes =
                    OWKeyedArchiver::archivedDataWithRootObject(OWArchiveValue::object(list));
                const OWArchiveValue back = OWKeyedUnarchiver::unarchiveObjectWithData(bytes.data(), bytes.size());
                auto* array = dynamic_cast<OWArray*>(back.objectValue());
                if (!array || array->count() != 2) continue;
                auto* first = dynamic_cast<Note*>(array->objectAtIndex(0));
                if (first && first == array->objectAtIndex(1) && first->text == note->text) ++good;
                // Releases what this round autoreleased into the thread's pool before the next
                // round.
                OWAutoreleasePool::drainCurrent();
            }
        });
    }
    for (auto& th : threads) th.join();
    // All 4 × 150 = 600 rounds must come back whole; any skipped round leaves the count short.
    EXPECT_EQ(good.load(), kThreads * kRounds);
}

}  // namespace
