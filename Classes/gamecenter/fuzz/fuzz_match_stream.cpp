// A match peer's bytes: split into frames at the first byte's chosen chunk
// size and parsed as greetings, then sent through a real socket to a match
// served by the run loop, which must close or keep going, never crash.
// Seeds (DG_FUZZ_SEED_DIR): a greeting followed by data, keep-alives and a
// goodbye, at several chunk sizes; a greeting cut short.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DGMatchTransport.h"
#include "OWRunLoop.h"
#include "ow_fuzz_seeds.h"

namespace {

// Counts the bytes handed up by the match so that it has a live delegate; the state, failure and
// error events are accepted and ignored.
class Sink : public GKMatchDelegate {
public:
    void matchDidReceiveData(GKMatch*, const std::vector<uint8_t>& d, const std::string&) override { bytes += d.size(); }
    void matchPlayerDidChangeState(GKMatch*, const std::string&, GKPlayerConnectionState) override {}
    void matchConnectionWithPlayerFailed(GKMatch*, const std::string&, GKError*) override {}
    void matchDidFailWithError(GKMatch*, GKError*) override {}
    std::size_t bytes = 0;
};

// Each seed has the layout that LLVMFuzzerTestOneInput expects: one chunk-selector byte, then the
// encoded frames back to back.
void writeSeeds() {
    const std::vector<uint8_t> greeting = dgEncodeGreeting(DGMatchGreeting{kDGMatchProtocolVersion, "peer:1", "Peer"});
    const uint8_t data[] = {0, 0, 0, 14, 0, 0, 0, 1, 0, 0, 0, 2};
    // A zero-filled payload of exactly kDGMatchMaxPayload bytes, so the seeds reach the reader's
    // upper size bound.
    const uint8_t big[kDGMatchMaxPayload] = {};
    struct Seed {
        const char* name;
        uint8_t chunkByte;  // chunk = 1 + byte % 64
        std::vector<std::vector<uint8_t>> frames;
    };
    const Seed seeds[] = {
        {"greeting-only", 63, {greeting}},
        {"greeting-data-bye", 0, {greeting, dgEncodeMatchFrame(DGMatchFrameData, data, sizeof data),
                                  dgEncodeMatchFrame(DGMatchFrameBye, nullptr, 0)}},
        {"ping-unreliable", 7, {greeting, dgEncodeMatchFrame(DGMatchFramePing, nullptr, 0),
                                dgEncodeMatchFrame(DGMatchFrameUnreliable, data, 4),
                                dgEncodeMatchFrame(DGMatchFrameData, big, sizeof big)}},
        {"anonymous", 12, {dgEncodeGreeting(DGMatchGreeting{kDGMatchProtocolVersion, "p", ""}),
                           dgEncodeMatchFrame(DGMatchFrameData, data, sizeof data)}},
    };
    for (const Seed& s : seeds) {
        // The first byte chooses the chunk size 1 + byte % 64: 63 gives 64, 0 gives 1, 7 gives 8
        // and 12 gives 13.
        std::vector<uint8_t> bytes{s.chunkByte};
        for (const auto& f : s.frames) bytes.insert(bytes.end(), f.begin(), f.end());
        owFuzzWriteSeed(s.name, bytes);
    }
    std::vector<uint8_t> cut{31};
    // Half a greeting behind chunk byte 31 (32-byte chunks), so the stream ends partway through a
    // frame.
    cut.insert(cut.end(), greeting.begin(), greeting.begin() + static_cast<long>(greeting.size() / 2));
    owFuzzWriteSeed("greeting-cut", cut);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (owFuzzSeedDir()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // An empty input has no chunk byte; inputs over 64 KiB are skipped.
    if (size == 0 || size > 64 * 1024) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    DGMatchFrameReader reader;
    // Feeding the stream in chunk-sized pieces makes frames straddle the piece boundaries, which
    // the reader has to reassemble.
    for (std::size_t at = 1; at < size; at += chunk) {
        reader.feed(data + at, std::min(chunk, size - at));
        DGMatchFrame f;
        DGMatchFrameReader::Status s;
        // Drains every complete frame buffered so far and stops at the first status other than
        // Frame.
        while ((s = reader.next(f, nullptr)) == DGMatchFrameReader::Status::Frame) {
            if (f.payload.size() > kDGMatchMaxPayload) __builtin_trap();
            DGMatchGreeting g;
            // Any greeting that parses must carry a player ID of 1 to kDGMatchMaxIdentifier bytes.
            if (f.type == DGMatchFrameGreeting && dgParseGreeting(f.payload, g, nullptr)) {
                if (g.playerID.empty() || g.playerID.size() > kDGMatchMaxIdentifier) __builtin_trap();
            }
        }
        if (s == DGMatchFrameReader::Status::Error) break;
        // The reader may hold no more than 4 + 1 + kDGMatchMaxPayload bytes plus the latest chunk;
        // holding more means bytes are kept that should have been consumed or rejected.
        if (reader.buffered() > 4 + 1 + kDGMatchMaxPayload + chunk) __builtin_trap();
    }

    int fds[2];
    // The non-blocking pair keeps send from stalling. If the pair cannot be made, the socket half
    // of the test is skipped.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return 0;
    Sink sink;
    {
        OWRef<DGSocketMatch> match(DGSocketMatch::matchWithSocket(fds[0], DGMatchGreeting{1, "fuzz:local", "Fuzz"}, 10.0, "fuzz"));
        match->setDelegate(&sink);
        std::size_t sent = 0;
        // Sends everything after the chunk byte. One run-loop pass follows each partial send so
        // the match can drain the socket, and a send that returns zero or fails stops the loop.
        while (sent < size - 1) {
            ssize_t n = ::send(fds[1], data + 1 + sent, size - 1 - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
            OWRunLoop::mainRunLoop()->runOnce();
        }
        ::close(fds[1]);
        // Allows up to eight passes for the match to read the end of stream and close.
        for (int i = 0; i < 8 && !match->isClosed(); ++i) OWRunLoop::mainRunLoop()->runOnce();
        if (!match->isClosed()) __builtin_trap();  // the end of the stream always closes it
        // Detaches the stack-local sink before it goes out of scope, while the match may still be
        // released or drained afterwards.
        match->setDelegate(nullptr);
    }
    // Drains this run's autoreleased objects so memory does not grow from one input to the next.
    OWAutoreleasePool::drainCurrent();
    return 0;
}
