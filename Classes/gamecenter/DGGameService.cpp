/*
 * Builds the service's value objects and provides the backend registry. The static makers create
 * each object and hand it to owAutorelease. GKAchievement also archives itself and registers a
 * decoder that rejects bad records. Backends register a factory under a name in a map guarded by a
 * mutex, and makeConfigured picks one by the DG_GAME_SERVICE setting, falling back to the embedded
 * service.
 */
#include "DGGameService.h"

#include <mutex>

#include "DGEmbeddedGameService.h"
#include "OWSettings.h"

GKError* GKError::errorWithCode(int32_t code, const std::string& localizedDescription) {
    auto* e = new GKError;
    e->code_ = code;
    e->text_ = localizedDescription;
    return owAutorelease(e);
}

std::string GKError::description() const { return "<GKError " + std::to_string(code_) + ": " + text_ + ">"; }

// Unlike errorWithCode, the result is not autoreleased; the caller must release it.
GKError* GKError::copy() const {
    auto* e = new GKError;
    e->code_ = code_;
    e->text_ = text_;
    return e;
}

GKPlayer* GKPlayer::playerWithID(const std::string& playerID, const std::string& alias) {
    auto* p = new GKPlayer;
    p->playerID_ = playerID;
    p->alias_ = alias;
    return owAutorelease(p);
}

GKScore* GKScore::scoreWithCategory(const std::string& category) {
    auto* s = new GKScore;
    s->category_ = category;
    return owAutorelease(s);
}

GKAchievement* GKAchievement::achievementWithIdentifier(const std::string& identifier) {
    auto* a = new GKAchievement;
    a->identifier_ = identifier;
    return owAutorelease(a);
}

void GKAchievement::encodeWithCoder(OWKeyedArchiver& coder) const {
    coder.encodeString(identifier_, "identifier");
    coder.encodeDouble(percent_, "percentComplete");
}

void GKAchievement::registerCoding() {
    static std::once_flag once;
    // call_once makes repeated calls, even from several threads, register the decoder once.
    std::call_once(once, [] {
        OWKeyedUnarchiver::registerClass("GKAchievement", [](OWKeyedUnarchiver& coder) -> OWObject* {
            std::string id = coder.decodeString("identifier");
            // The checks are written negated so NaN also fails: a value of 150, NaN or an empty or
            // over-long identifier rejects the record.
            double percent = coder.decodeDouble("percentComplete");
            // A percentage outside 0...100 or a missing name is not an achievement.
            if (coder.failed() || id.empty() || id.size() > kGKMaxIdentifierLength || !(percent >= 0.0) ||
                !(percent <= 100.0)) {
                coder.failWithError("not an achievement");
                return nullptr;
            }
            auto* a = new GKAchievement;
            a->identifier_ = std::move(id);
            a->percent_ = percent;
            return a;
        });
    });
}

GKMatchRequest* GKMatchRequest::request() { return owAutorelease(new GKMatchRequest); }

GKInvite* GKInvite::inviteFrom(const std::string& inviter) {
    auto* i = new GKInvite;
    i->inviter_ = inviter;
    return owAutorelease(i);
}

namespace {
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, DGGameService::Factory>& registry() {
    static std::map<std::string, DGGameService::Factory> r;
    return r;
}
}  // namespace

// A second registration under the same name replaces the first factory.
void DGGameService::registerBackend(const std::string& name, Factory factory) {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[name] = std::move(factory);
}

std::unique_ptr<DGGameService> DGGameService::makeConfigured() {
    const std::string name = OWSettings::string(kDGSettingGameService, "embedded");
    Factory factory;
    {
        // The factory is copied out and called after the lock is released, so a factory that
        // itself calls registerBackend does not block on the mutex.
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = registry().find(name);
        if (it != registry().end()) factory = it->second;
    }
    if (factory) {
        // A factory that returns null falls through to the embedded service, as an unknown name
        // does.
        if (auto service = factory()) return service;
    }
    return std::make_unique<DGEmbeddedGameService>();
}
