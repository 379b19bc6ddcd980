// The race fed by a hostile peer: the input is a script of steps, each a
// frame, a step of this side (a find, a pause, a resume, the window going
// away and back, leaving, a rematch asked, a disrupt item sent, the waiting dialog opened, a
// picture's play begun by a stage that paces its pictures, its answer check
// begun, the opponent's bytes waiting unread or read), a picture answered,
// or a message (a length byte before its bytes) from the peer. The first
// byte picks the role's random (bit 0) and a stage that paces its pictures
// (bit 1), which must never see the battle end before its play has begun. Seeds
// (DG_FUZZ_SEED_DIR): a whole battle played as each player, and one with
// pauses on both sides and a rematch. The race must never crash, never
// leave its battle states, never count past the battle's pictures, never
// change its role once known, and once it has lost the opponent it must
// send nothing more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DGBattleRace.h"
#include "ow_fuzz_seeds.h"

namespace {

class Host : public DGBattleRaceHost {
public:
    bool lost = false;
    bool sentAfterLoss = false;
    bool loadAsked = false;
    DGBattleRace* race = nullptr;
    bool raceSend(const std::vector<uint8_t>&) override {
        if (lost) sentAfterLoss = true;
        return true;
    }
    void raceDrawSequence(std::array<int32_t, kDGBattleSequenceLength>& p) override {
        for (int i = 0; i < kDGBattleSequenceLength; ++i) p[static_cast<size_t>(i)] = (i * 7) % kDGBattlePictureCount;
    }
    bool raceTakeOpponentStarted() override { return true; }
    bool paces = false;
    bool waiting = false;
    bool stagePlayed = false;  // the race's stage play had begun (before this step)
    bool racePacesPictures() const override { return paces; }
    bool raceMessagesWaiting() const override { return waiting; }
    void raceLoadPicture(int32_t stageIndex, int32_t picture) override {
        if (stageIndex < 0 || stageIndex >= kDGBattleSequenceLength || picture < 0 || picture >= kDGBattlePictureCount)
            __builtin_trap();
        loadAsked = true;
    }
    bool racePreparingDone() override { return true; }
    void raceBeginPlay() override { disruptsThisPicture = 0; }
    void raceBunnyRun(int32_t) override {}
    void raceShowOpponentFind() override {}
    void raceSwitchPicture() override { disruptsThisPicture = 0; }
    // An item reaches the stage only while this side leads by three, once a picture.
    void raceDisrupted(int32_t kind) override {
        if (!race || kind < 0 || kind >= kDGBattleDisruptKinds || ++disruptsThisPicture > 1 ||
            race->ownCount() - race->opponentCount() < kDGBattleDisruptLead)
            __builtin_trap();
    }
    int disruptsThisPicture = 0;
    void raceShowWaitingDialog(int32_t, const std::string&) override {}
    void raceUpdateWaitingDialog(int32_t) override {}
    void raceRemoveWaitingDialog() override {}
    // Nobody wins before the stage's play has begun (the opponent's "battle
    // over" during "Go" is dropped).
    void raceEnded(bool) override {
        if (paces && !stagePlayed) __builtin_trap();
    }
    void raceLostOpponent() override {
        // The stage would be forgotten; the race itself must stay quiet.
        lost = true;
    }
    void raceMatchEnded(bool) override {}
    void raceLog(const std::string&) override {}
    void racePresenceChanged() override {}
};

bool isBattleState(int32_t s) { return (s >= 0 && s <= 6) || s == kDGBattleStateOver; }

// Whole battles as scripts of this target's steps, one as each player.
std::vector<uint8_t> le(std::initializer_list<int64_t> words) {
    std::vector<uint8_t> out;
    for (int64_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(w) >> (8 * i)));
    return out;
}

struct Script {
    std::vector<uint8_t> bytes;
    void tick() { bytes.push_back(0x04); }  // 1/8 s
    void find() { bytes.push_back(0x01); }
    void own(uint8_t step) { bytes.push_back(static_cast<uint8_t>(0x01 | step << 2)); }  // 1 pause, 2 resume, 3 rematch
    void answer() { bytes.push_back(0x02); }
    void message(const std::vector<uint8_t>& m) {
        bytes.push_back(0x03);
        bytes.push_back(static_cast<uint8_t>(m.size()));
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
};

void writeSeeds() {
    std::vector<uint8_t> sequence = le({1});
    for (int i = 0; i < kDGBattleSequenceLength; ++i) {
        const auto w = le({i});
        sequence.insert(sequence.end(), w.begin(), w.end());
    }
    // Player 2 (own random 5): the sequence and each spot come from the peer.
    Script two{{0}};
    two.tick();
    two.message(le({0, 1000}));
    two.message(sequence);
    two.message(le({4, 1, 0}));
    two.tick();
    two.answer();
    two.tick();
    two.message(le({3}));
    two.tick();
    for (int n = 0; n < 16; ++n) {
        if (n % 2) {
            two.find();
            two.message(le({14}));
        } else {
            two.message(le({7}));
            two.tick();
        }
        two.message(le({4, 2, n + 1}));
        two.tick();
        two.answer();
        two.tick();
    }
    two.message(le({8}));
    owFuzzWriteSeed("battle-player2", two.bytes);
    // Player 2 on a stage that paces its pictures: "battle over" during "Go"
    // (dropped), each picture begun by the stage, a long frame with the
    // answer waiting unread.
    Script paced{{2}};
    paced.tick();
    paced.message(le({0, 1000}));
    paced.message(sequence);
    paced.message(le({4, 1, 0}));
    paced.tick();
    paced.answer();
    paced.tick();
    paced.message(le({3}));
    paced.tick();
    paced.message(le({8}));
    paced.own(10);
    for (int n = 0; n < 16; ++n) {
        paced.find();
        paced.own(11);
        paced.own(12);
        paced.bytes.push_back(0xFC);  // a long frame
        paced.message(le({14}));
        paced.own(12);
        paced.message(le({4, 2, n + 1}));
        paced.tick();
        paced.answer();
        paced.tick();
        paced.own(10);
    }
    owFuzzWriteSeed("battle-paced-player2", paced.bytes);
    // Player 1 (own random 0x80000000): this side draws and names each spot.
    Script one{{1}};
    one.tick();
    one.message(le({0, 10}));
    one.tick();
    one.answer();
    one.tick();
    one.message(le({3}));
    one.tick();
    for (int n = 0; n < 16; ++n) {
        if (n % 2) {
            one.find();
            one.message(le({14}));
        } else {
            one.message(le({7}));
        }
        one.tick();
        one.answer();
        one.tick();
    }
    one.message(le({11}));
    owFuzzWriteSeed("battle-player1", one.bytes);
    // Player 2 pauses, the peer pauses, both resume, the peer wins and
    // both play again.
    Script again{{0}};
    again.tick();
    again.message(le({0, 1000}));
    again.message(sequence);
    again.message(le({4, 1, 0}));
    again.tick();
    again.answer();
    again.tick();
    again.message(le({3}));
    again.tick();
    again.own(1);
    again.message(le({5}));
    again.tick();
    again.own(2);
    again.message(le({5}));
    again.tick();
    again.message(le({6}));
    for (int n = 0; n < 15; ++n) {
        again.message(le({7}));
        again.tick();
        if (n < 14) again.message(le({4, 2, n + 1}));
        again.tick();
        again.answer();
        again.tick();
    }
    again.message(le({8}));
    again.own(3);
    again.message(le({10}));
    again.message(sequence);
    again.message(le({4, 1, 0}));
    again.tick();
    again.answer();
    again.message(le({13, 1}));
    owFuzzWriteSeed("battle-pause-rematch", again.bytes);
    // Player 1 leads by three and is sent items; a pause storm; the unused types.
    Script storm{{1}};
    storm.tick();
    storm.message(le({0, 10}));
    storm.tick();
    storm.answer();
    storm.tick();
    storm.message(le({3}));
    storm.tick();
    for (int n = 0; n < 4; ++n) {
        storm.find();
        storm.message(le({14}));
        storm.tick();
        storm.answer();
        storm.tick();
        storm.message(le({13, n % 3}));
        storm.message(le({13, 0}));
    }
    storm.message(le({2}));
    storm.message(le({9, 1}));
    storm.message(le({15}));
    storm.own(1);
    for (int n = 0; n < 8; ++n) {
        storm.message(le({5}));
        storm.message(le({6}));
    }
    owFuzzWriteSeed("battle-disrupts-storm", storm.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (owFuzzSeedDir()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Host host;
    host.paces = (data[0] & 2) != 0;
    DGBattleRace race(host, data[0] & 1 ? 0x80000000u : 5u);
    host.race = &race;
    race.start();
    bool roleKnown = false, wasPlayer1 = false;
    for (std::size_t at = 1; at < size;) {
        const uint8_t op = data[at++];
        switch (op & 3) {
            case 0: race.tick((op >> 2) / 8.0f); break;
            case 1:
                switch (op >> 2) {
                    case 0: race.ownFind(); break;
                    case 1: race.pause(); break;
                    case 2: race.resume(); break;
                    case 3: race.requestRematch(); break;
                    case 4: case 5: case 6: case 7: race.sendDisrupt((op >> 2) - 5); break;
                    case 8: race.menuShown(); break;
                    case 9: race.handlePlayerDisconnected(); break;
                    case 10: race.pictureStarted(); break;
                    case 11: race.startAnswerCheck(); break;
                    case 12: host.waiting = !host.waiting; break;
                    case 13: race.focusLost(); break;
                    case 14: race.focusBack(); break;
                    case 15: race.leave(); break;
                    default: race.ownFind(); break;
                }
                break;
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
        if (race.stagePlaying()) host.stagePlayed = true;
        if (!isBattleState(race.state())) __builtin_trap();
        if (race.ownCount() > kDGBattleSequenceLength || race.opponentCount() > kDGBattleSequenceLength) __builtin_trap();
        if (race.currentStageIndex() < 0 || race.currentStageIndex() >= kDGBattleSequenceLength) __builtin_trap();
        if (host.sentAfterLoss) __builtin_trap();
        if (roleKnown && race.isPlayer1() != wasPlayer1) __builtin_trap();
        if (race.rolesKnown() && !roleKnown) {
            roleKnown = true;
            wasPlayer1 = race.isPlayer1();
        }
    }
    return 0;
}
