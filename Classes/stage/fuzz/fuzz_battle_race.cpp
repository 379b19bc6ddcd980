// The race fed by a hostile peer: the input is a script of steps, each a
// frame, a find by this side, a picture answered, or a message (a length byte
// before its bytes) from the peer. The race must never crash, never leave its
// battle states, never count past the battle's pictures, and once it has lost
// the opponent it must send nothing more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DGBattleRace.h"

namespace {

class Host : public DGBattleRaceHost {
public:
    bool lost = false;
    bool sentAfterLoss = false;
    bool loadAsked = false;
    bool raceSend(const std::vector<uint8_t>&) override {
        if (lost) sentAfterLoss = true;
        return true;
    }
    void raceDrawSequence(std::array<int32_t, kDGBattleSequenceLength>& p) override {
        for (int i = 0; i < kDGBattleSequenceLength; ++i) p[static_cast<size_t>(i)] = (i * 7) % kDGBattlePictureCount;
    }
    bool raceTakeOpponentStarted() override { return true; }
    void raceLoadPicture(int32_t stageIndex, int32_t picture) override {
        if (stageIndex < 0 || stageIndex >= kDGBattleSequenceLength || picture < 0 || picture >= kDGBattlePictureCount)
            __builtin_trap();
        loadAsked = true;
    }
    bool racePreparingDone() override { return true; }
    void raceBeginPlay() override {}
    void raceBunnyRun(int32_t) override {}
    void raceShowOpponentFind() override {}
    void raceSwitchPicture() override {}
    void raceShowWaitingDialog(int32_t, const std::string&) override {}
    void raceUpdateWaitingDialog(int32_t) override {}
    void raceRemoveWaitingDialog() override {}
    void raceEnded(bool) override {}
    void raceLostOpponent() override {
        // The stage would be forgotten; the race itself must stay quiet.
        lost = true;
    }
    void raceMatchEnded(bool) override {}
    void raceLog(const std::string&) override {}
};

bool isBattleState(int32_t s) { return (s >= 0 && s <= 6) || s == kDGBattleStateOver; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Host host;
    DGBattleRace race(host, data[0] & 1 ? 0x80000000u : 5u);
    race.start();
    for (std::size_t at = 1; at < size;) {
        const uint8_t op = data[at++];
        switch (op & 3) {
            case 0: race.tick((op >> 2) / 8.0f); break;
            case 1: race.ownFind(); break;
            case 2:
                if (host.loadAsked) {
                    host.loadAsked = false;
                    if (race.checkReceivedSpot({1, 2, 3})) race.pictureLoaded(1 + (op >> 2) % 3);
                }
                break;
            default: {
                if (at >= size) break;
                const std::size_t len = data[at++];
                const std::size_t take = len < size - at ? len : size - at;
                race.receive(data + at, take, (op & 4) ? "stranger" : "peer");
                at += take;
                break;
            }
        }
        if (!isBattleState(race.state())) __builtin_trap();
        if (race.ownCount() > kDGBattleSequenceLength || race.opponentCount() > kDGBattleSequenceLength) __builtin_trap();
        if (race.currentStageIndex() < 0 || race.currentStageIndex() >= kDGBattleSequenceLength) __builtin_trap();
        if (host.sentAfterLoss) __builtin_trap();
    }
    return 0;
}
