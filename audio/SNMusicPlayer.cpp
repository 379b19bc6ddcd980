#include "SNMusicPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <vector>

#include "OWRunLoop.h"
#include "SNUtilities.h"

namespace {

constexpr int kBufferCount = 4;
constexpr sf_count_t kBufferFrames = 8192;
constexpr auto kServiceInterval = std::chrono::milliseconds(10);

std::mutex gPosterMutex;
SNMusicPlayer::Poster gPoster;

}  // namespace

// The state the worker shares with the player. The worker thread holds it
// too, so the player may go away (even on the worker itself) without
// pulling the state from under a running service pass.
struct SNMusicPlayer::Impl : std::enable_shared_from_this<SNMusicPlayer::Impl> {
    struct Queued {
        ALuint buffer;
        sf_count_t start;   // frame of the file where the buffer begins
        sf_count_t frames;  // frames in the buffer
        int loop;           // loops done when it was decoded
    };

    std::mutex m;
    SNMusicPlayer* owner = nullptr;  // cleared by the player's destructor
    SNMusicPlayerDelegate* delegate = nullptr;

    SNDFILE* file = nullptr;
    SF_INFO info{};
    ALenum format = 0;
    std::vector<short> pcm;

    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kBufferCount] = {};
    std::vector<ALuint> freeBuffers;
    std::deque<Queued> queued;

    sf_count_t decodePos = 0;
    int loopsDone = 0;
    int numberOfLoops = 0;
    float volume = 1.0f;
    bool playing = false;
    bool interruptedWhilePlaying = false;
    bool staleQueue = false;  // buffers dropped while the context was away

    // Worker.
    std::mutex wm;
    std::condition_variable cv;
    bool wake = false;  // playing, as the worker sees it
    bool quit = false;
    std::thread worker;

    ~Impl() {
        if (file) sf_close(file);
    }

    bool contextOk() const { return source != 0 && alcGetCurrentContext() == context; }

    // Answers whether the source can be used now, first clearing what was
    // dropped from the queue while its context was not current.
    bool syncSource() {
        if (!contextOk()) return false;
        if (staleQueue) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
            alGetError();
            staleQueue = false;
        }
        return true;
    }

    void setWake(bool w) {
        {
            std::lock_guard<std::mutex> lk(wm);
            wake = w;
        }
        cv.notify_all();
    }

    bool ensureSource() {
        if (source) return syncSource();
        ALCcontext* current = alcGetCurrentContext();
        if (!current) return false;
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR || s == 0) return false;
        alGenBuffers(kBufferCount, buffers);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &s);
            alGetError();
            return false;
        }
        context = current;
        source = s;
        // Music sits on the listener, whatever the listener's position.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.f, 0.f, 0.f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.f);
        alSourcef(source, AL_GAIN, std::max(0.f, volume));
        freeBuffers.assign(buffers, buffers + kBufferCount);
        alGetError();
        return true;
    }

    bool mayLoop() const { return numberOfLoops < 0 || loopsDone < numberOfLoops; }

    // Decodes the next piece of the file into one buffer and queues it.
    bool fillOne(ALuint buffer) {
        const int ch = info.channels;
        pcm.resize(static_cast<size_t>(kBufferFrames * ch));
        // At the end nothing is read: the play head may sit there without a
        // seek (a FLAC reader left at its very end by a seek stops working).
        sf_count_t got = decodePos < info.frames ? sf_readf_short(file, pcm.data(), kBufferFrames) : 0;
        if (got <= 0 && info.frames > 0 && mayLoop()) {
            ++loopsDone;
            sf_seek(file, 0, SEEK_SET);
            decodePos = 0;
            got = sf_readf_short(file, pcm.data(), kBufferFrames);
        }
        if (got <= 0) return false;
        alBufferData(buffer, format, pcm.data(), static_cast<ALsizei>(got * ch * sizeof(short)), info.samplerate);
        alSourceQueueBuffers(source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) return false;
        queued.push_back({buffer, decodePos, got, loopsDone});
        decodePos += got;
        return true;
    }

    void fillQueue() {
        while (!freeBuffers.empty() && fillOne(freeBuffers.back())) freeBuffers.pop_back();
    }

    void unqueueProcessed() {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0 && !queued.empty()) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source, 1, &b);
            queued.pop_front();
            freeBuffers.push_back(b);
        }
        alGetError();
    }

    // The play head, in frames of the file.
    sf_count_t headFrame() {
        if (queued.empty() || !contextOk()) return decodePos;
        ALint offset = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        alGetError();
        sf_count_t off = std::max<ALint>(0, offset);
        for (const auto& q : queued) {
            if (off < q.frames) return q.start + off;
            off -= q.frames;
        }
        return decodePos;
    }

    int headLoop() const { return queued.empty() ? loopsDone : queued.front().loop; }

    // Stops the source and drops every queued buffer; decoding goes on from
    // `frame` on the next fill.
    void dropQueue(sf_count_t frame, int loop) {
        if (contextOk()) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);  // unqueues everything on a stopped source
            alGetError();
        } else if (source) {
            staleQueue = true;
        }
        queued.clear();
        if (source) freeBuffers.assign(buffers, buffers + kBufferCount);
        decodePos = std::clamp<sf_count_t>(frame, 0, info.frames);
        loopsDone = loop;
        if (file && decodePos < info.frames) sf_seek(file, decodePos, SEEK_SET);
    }

    // One service pass; answers true when playback has just ended.
    bool serviceLocked() {
        if (!playing || !file || !syncSource()) return false;
        unqueueProcessed();
        fillQueue();
        if (queued.empty()) {
            // Everything played and nothing is left to decode.
            playing = false;
            interruptedWhilePlaying = false;
            dropQueue(0, 0);
            setWake(false);
            return true;
        }
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(source);  // ran dry before a refill
        alGetError();
        return false;
    }

    void run() {
        std::unique_lock<std::mutex> lk(wm);
        while (!quit) {
            if (!wake) {
                cv.wait(lk, [&] { return quit || wake; });
                continue;
            }
            lk.unlock();
            service();
            lk.lock();
            cv.wait_for(lk, kServiceInterval, [&] { return quit; });
        }
    }

    void service() {
        bool ended;
        {
            std::lock_guard<std::mutex> lk(m);
            if (!owner) return;
            ended = serviceLocked();
        }
        if (ended) postFinished();
    }

    // The delegate hears of the end on the main thread, when the player is
    // still there.
    void postFinished();
};

void SNMusicPlayer::setMainThreadPoster(Poster poster) {
    std::lock_guard<std::mutex> lk(gPosterMutex);
    gPoster = std::move(poster);
}

void SNMusicPlayer::postToMainThread(std::function<void()> task) {
    Poster p;
    {
        std::lock_guard<std::mutex> lk(gPosterMutex);
        p = gPoster;
    }
    if (p) {
        p(std::move(task));
        return;
    }
    owPerformOnMainThread(std::move(task));
}

void SNMusicPlayer::Impl::postFinished() {
    // Keep the shared state alive until the task has run; the player itself
    // is looked up again on the main thread, where it is released.
    std::shared_ptr<Impl> self = shared_from_this();
    SNMusicPlayer::postToMainThread([self] {
        SNMusicPlayer* p;
        SNMusicPlayerDelegate* d;
        {
            std::lock_guard<std::mutex> lk(self->m);
            p = self->owner;
            d = self->delegate;
        }
        if (!p || !d) return;
        OWRef<SNMusicPlayer> keep(p);
        d->audioPlayerDidFinishPlaying(p, true);
    });
}

SNMusicPlayer* SNMusicPlayer::playerWithContentsOfFile(const std::string& path, std::string* error) {
    return owMake(new SNMusicPlayer(), [&](SNMusicPlayer* p) { return p->initWithContentsOfFile(path, error); });
}

SNMusicPlayer::SNMusicPlayer() : d_(std::make_shared<Impl>()) { d_->owner = this; }

bool SNMusicPlayer::initWithContentsOfFile(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lk(d_->m);
    if (d_->file) return false;  // initialised once
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        if (error) *error = "cannot open \"" + path + "\": " + sf_strerror(nullptr);
        return false;
    }
    // The same rule as the decoders: a chunk longer than the file is refused.
    if (!SNAudioContainerIsIntact(path)) {
        sf_close(f);
        if (error) *error = "\"" + path + "\" is cut short or its header is corrupt";
        return false;
    }
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(f);
        if (error) *error = "\"" + path + "\" has " + std::to_string(info.channels) + " channels at " +
                            std::to_string(info.samplerate) + " Hz; music must be mono or stereo";
        return false;
    }
    // A stream that does not state its length (FLAC or MP3 without one)
    // reports the largest count there is: find the real length once by
    // decoding through (seeking to its end is not possible either).
    if (info.frames == SF_COUNT_MAX) {
        sf_count_t frames = 0;
        std::vector<short> scratch(static_cast<size_t>(4096 * info.channels));
        for (sf_count_t got; (got = sf_readf_short(f, scratch.data(), 4096)) > 0;) frames += got;
        if (sf_seek(f, 0, SEEK_SET) != 0) {
            sf_close(f);
            if (error) *error = "cannot rewind \"" + path + "\" after measuring it";
            return false;
        }
        info.frames = frames;
    }
    d_->file = f;
    d_->info = info;
    d_->format = info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    path_ = path;
    d_->worker = std::thread([impl = d_] { impl->run(); });
    OWAudioSession::sharedInstance()->addInterruptionListener(this);
    return true;
}

SNMusicPlayer::~SNMusicPlayer() {
    OWAudioSession::sharedInstance()->removeInterruptionListener(this);
    {
        std::lock_guard<std::mutex> lk(d_->m);
        d_->owner = nullptr;
        d_->playing = false;
    }
    {
        std::lock_guard<std::mutex> lk(d_->wm);
        d_->quit = true;
    }
    d_->cv.notify_all();
    if (d_->worker.joinable()) {
        if (d_->worker.get_id() == std::this_thread::get_id()) {
            d_->worker.detach();  // the worker holds the shared state and leaves on its own
        } else {
            d_->worker.join();
        }
    }
    std::lock_guard<std::mutex> lk(d_->m);
    // The source belongs to its context: delete it only where that context is
    // still the current one (a destroyed context took its sources with it).
    if (d_->source && d_->contextOk()) {
        alSourceStop(d_->source);
        alSourcei(d_->source, AL_BUFFER, 0);
        alDeleteSources(1, &d_->source);
        alDeleteBuffers(kBufferCount, d_->buffers);
        alGetError();
    }
    d_->source = 0;
}

bool SNMusicPlayer::prepareToPlay() {
    std::lock_guard<std::mutex> lk(d_->m);
    if (!d_->file || !d_->ensureSource()) return false;
    d_->fillQueue();
    alGetError();
    return true;
}

bool SNMusicPlayer::play() {
    {
        std::lock_guard<std::mutex> lk(d_->m);
        if (!d_->file) return false;
        if (d_->playing) return true;
        if (!d_->ensureSource()) return false;
        d_->fillQueue();
        if (d_->queued.empty()) return false;  // a file without frames
        alSourcePlay(d_->source);
        if (alGetError() != AL_NO_ERROR) return false;
        d_->playing = true;
        d_->interruptedWhilePlaying = false;
    }
    d_->setWake(true);
    return true;
}

void SNMusicPlayer::pause() {
    std::lock_guard<std::mutex> lk(d_->m);
    if (!d_->playing) return;
    if (d_->contextOk()) {
        alSourcePause(d_->source);
        alGetError();
    }
    d_->playing = false;
    d_->setWake(false);
}

void SNMusicPlayer::stop() {
    std::lock_guard<std::mutex> lk(d_->m);
    d_->playing = false;
    d_->interruptedWhilePlaying = false;
    d_->setWake(false);
    if (!d_->file) return;
    sf_count_t head = d_->headFrame();
    d_->dropQueue(head, d_->headLoop());
}

bool SNMusicPlayer::isPlaying() const {
    std::lock_guard<std::mutex> lk(d_->m);
    return d_->playing;
}

float SNMusicPlayer::volume() const {
    std::lock_guard<std::mutex> lk(d_->m);
    return d_->volume;
}

void SNMusicPlayer::setVolume(float volume) {
    std::lock_guard<std::mutex> lk(d_->m);
    if (std::isnan(volume)) volume = 0.f;
    d_->volume = volume;
    if (d_->contextOk()) {
        alSourcef(d_->source, AL_GAIN, std::max(0.f, volume));
        alGetError();
    }
}

int SNMusicPlayer::numberOfLoops() const {
    std::lock_guard<std::mutex> lk(d_->m);
    return d_->numberOfLoops;
}

void SNMusicPlayer::setNumberOfLoops(int loops) {
    std::lock_guard<std::mutex> lk(d_->m);
    d_->numberOfLoops = loops;
}

double SNMusicPlayer::currentTime() const {
    std::lock_guard<std::mutex> lk(d_->m);
    if (!d_->file) return 0.0;
    return static_cast<double>(d_->headFrame()) / d_->info.samplerate;
}

void SNMusicPlayer::setCurrentTime(double seconds) {
    std::lock_guard<std::mutex> lk(d_->m);
    if (!d_->file) return;
    if (!(seconds > 0)) seconds = 0;  // NaN too
    double frames = std::min<double>(seconds * d_->info.samplerate, static_cast<double>(d_->info.frames));
    // Within range of the frame count however large the file: the double
    // of a count near its maximum would round past it.
    frames = std::min(frames, 9.0e18);
    bool wasQueued = !d_->queued.empty();
    d_->dropQueue(static_cast<sf_count_t>(frames), d_->headLoop());
    if (d_->playing || wasQueued) {
        if (!d_->syncSource()) return;
        d_->fillQueue();
        if (d_->playing) alSourcePlay(d_->source);
        alGetError();
    }
}

double SNMusicPlayer::duration() const {
    std::lock_guard<std::mutex> lk(d_->m);
    return d_->file ? static_cast<double>(d_->info.frames) / d_->info.samplerate : 0.0;
}

int SNMusicPlayer::numberOfChannels() const {
    std::lock_guard<std::mutex> lk(d_->m);
    return d_->info.channels;
}

double SNMusicPlayer::sampleRate() const {
    std::lock_guard<std::mutex> lk(d_->m);
    return d_->info.samplerate;
}

SNMusicPlayerDelegate* SNMusicPlayer::delegate() const {
    std::lock_guard<std::mutex> lk(d_->m);
    return d_->delegate;
}

void SNMusicPlayer::setDelegate(SNMusicPlayerDelegate* delegate) {
    std::lock_guard<std::mutex> lk(d_->m);
    d_->delegate = delegate;
}

void SNMusicPlayer::service() { d_->service(); }

void SNMusicPlayer::sessionInterruptionBegan() {
    SNMusicPlayerDelegate* d = nullptr;
    {
        std::lock_guard<std::mutex> lk(d_->m);
        if (!d_->playing) return;
        if (d_->contextOk()) {
            alSourcePause(d_->source);
            alGetError();
        }
        d_->playing = false;
        d_->interruptedWhilePlaying = true;
        d_->setWake(false);
        d = d_->delegate;
    }
    // Held while the delegate runs, unless the last owner has already let go
    // on another thread (the destructor is then waiting for this call): such
    // a player is not handed out again.
    if (!d || !retainIfAlive()) return;
    OWRef<SNMusicPlayer> keep = OWRef<SNMusicPlayer>::adopt(this);
    d->audioPlayerBeginInterruption(this);
}

void SNMusicPlayer::sessionInterruptionEnded(unsigned) {
    SNMusicPlayerDelegate* d = nullptr;
    {
        std::lock_guard<std::mutex> lk(d_->m);
        if (!d_->interruptedWhilePlaying) return;
        d_->interruptedWhilePlaying = false;
        d = d_->delegate;
    }
    if (!d || !retainIfAlive()) return;
    OWRef<SNMusicPlayer> keep = OWRef<SNMusicPlayer>::adopt(this);
    d->audioPlayerEndInterruption(this);
}
