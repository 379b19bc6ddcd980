#include "DGOpenLink.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "DGFormat.h"
#include "OWDirector.h"
#include "OWScene.h"
#include "OWLabelTTF.h"
#include "OWLayer.h"
#include "OWLocalizedStrings.h"
#include "OWReachability.h"
#include "OWRunLoop.h"
#include "UIAlertViewQuick.h"
#include "UIDevice.h"

namespace {

bool isMailLink(const std::string& url) {
    static const std::string mailto = "mailto:";
    if (url.size() < mailto.size()) return false;
    for (std::size_t i = 0; i < mailto.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != mailto[i]) return false;
    return true;
}

const char* messageKey(DGLinkFailure cause) {
    switch (cause) {
        case DGLinkFailure::kNoAddress: return "LinkNoAddress";
        case DGLinkFailure::kRefused: return "LinkRefused";
        case DGLinkFailure::kNoBrowser: return "LinkNoBrowser";
        case DGLinkFailure::kNoMailProgram: return "LinkNoMailProgram";
        case DGLinkFailure::kNoConnection: return "LinkNoConnection";
        case DGLinkFailure::kNotOpened: break;
    }
    return "LinkNotOpened";
}

void say(const DGLinkPage& page, DGLinkFailure cause) {
    UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString(page.titleKey), dgLinkFailureMessage(page, cause), "OK");
}

// The note of the links on their way (main thread only). It shows while the
// opener has any of the links it speaks for; one note shows at a time: a link
// opened on another host takes the note there, and the earlier links end
// without a note. (Each note counts its own links: a link whose end never
// comes, as when a test drops the run loop's tasks, holds only its own note.)
struct LinkNote {
    OWRef<OWNode> node;
    int32_t links = 0;
};
// Never destroyed: a note still up as the program ends would otherwise free
// its textures after the engine's own statics had gone.
std::shared_ptr<LinkNote>& currentNote = *new std::shared_ptr<LinkNote>;

void removeNode(LinkNote& note) {
    if (note.node && note.node->parent()) note.node->removeFromParentAndCleanup(true);
    note.node = nullptr;
}

OWNode* noteHost(DGLinkNoteSpot spot) {
    if (spot.host) return spot.host;
    OWDirector* director = OWDirector::sharedDirector();
    return director ? static_cast<OWNode*>(director->runningScene()) : nullptr;
}

// The note a link opened for `host` counts on: the one showing there, or a new one.
std::shared_ptr<LinkNote> noteFor(OWNode* host) {
    if (currentNote && currentNote->links > 0 && currentNote->node && currentNote->node->parent() == host)
        return currentNote;
    return std::make_shared<LinkNote>();
}

void showLinkNote(LinkNote& note, const DGLinkPage& page, DGLinkNoteSpot spot, OWNode* host) {
    removeNode(note);
    if (!host) return;
    const std::string name = OWLocalizedString(page.nameKey);
    const std::string text = DGFormat::formatOr(OWLocalizedString("LinkOpening"), {name}, name);
    // Laid out in window points (the host may be drawn larger or smaller on
    // some devices): the phones' capitals read 11 points, a tablet's 16.
    const bool tablet = UIDevice::currentDevice()->isTablet();
    const CGPoint o = host->convertToWorldSpace(CGPointZero), u = host->convertToWorldSpace(CGPointMake(1, 0));
    const float k = std::max(0.01f, u.x - o.x);  // window points a host point
    OWLabelTTF* label = OWLabelTTF::labelWithString(text, "Helvetica-Bold", (tablet ? 22.0f : 15.0f) / k);
    if (!label) return;
    label->setColor(owColor3B{255, 255, 255});
    const CGSize l = label->contentSize();
    const float padX = (tablet ? 18.0f : 10.0f) / k, padY = (tablet ? 10.0f : 6.0f) / k;
    OWLayerColor* plate =
        OWLayerColor::layerWithColor(owColor4B{40, 24, 10, 230}, l.width + 2 * padX, l.height + 2 * padY);
    if (!plate) return;
    label->setPosition(CGPointMake(plate->contentSize().width / 2, plate->contentSize().height / 2));
    plate->addChild(label, 1);
    // Centred across the window, hanging from its spot, over what the host shows.
    const CGSize win = OWDirector::sharedDirector()->winSize();
    const float top = spot.top >= 0 ? spot.top : win.height - (tablet ? 12.0f : 6.0f);
    const CGSize p = plate->contentSize();
    const CGPoint at = host->convertToNodeSpace(CGPointMake(win.width / 2, top));
    plate->setPosition(CGPointMake(at.x - p.width / 2, at.y - p.height));
    host->addChild(plate, 1000, kDGLinkNoteTag);
    note.node = plate;
}

}  // namespace

DGLinkFailure dgLinkFailureOf(const std::string& url, OWURLOpener::Failure failure) {
    switch (failure) {
        case OWURLOpener::Failure::kRefused: return DGLinkFailure::kRefused;
        case OWURLOpener::Failure::kNoOpener:
        case OWURLOpener::Failure::kNoHandler:
            return isMailLink(url) ? DGLinkFailure::kNoMailProgram : DGLinkFailure::kNoBrowser;
        case OWURLOpener::Failure::kFailed: break;
    }
    return !isMailLink(url) && !OWReachability::isReachable() ? DGLinkFailure::kNoConnection
                                                              : DGLinkFailure::kNotOpened;
}

std::string dgLinkFailureMessage(const DGLinkPage& page, DGLinkFailure cause) {
    const std::string name = OWLocalizedString(page.nameKey);
    // A table whose message lost its place for the name still says what failed.
    return DGFormat::formatOr(OWLocalizedString(messageKey(cause)), {name}, name);
}

bool dgOpenLinkOrSay(const std::string& url, const DGLinkPage& page, std::function<void()> ended, DGLinkNoteSpot spot) {
    if (url.empty()) {
        say(page, DGLinkFailure::kNoAddress);
        if (ended) OWRunLoop::mainRunLoop()->performOnMainThread(std::move(ended));
        return false;
    }
    // The page is copied by value: the opener may drop this on its own thread.
    auto failed = [url, page](OWURLOpener::Failure failure) { say(page, dgLinkFailureOf(url, failure)); };
    // A link asked from another thread (no screen's) shows no note: the
    // notes and the screen are the main thread's.
    if (!OWRunLoop::isMainThread()) return OWURLOpener::openURL(url, std::move(failed), std::move(ended));
    // The note counts the link from here: its end comes back in any case,
    // on the main thread.
    OWNode* host = noteHost(spot);
    std::shared_ptr<LinkNote> note = noteFor(host);
    ++note->links;
    auto end = [note, ended = std::move(ended)] {
        if (--note->links == 0) removeNode(*note);
        if (ended) ended();
    };
    const bool taken = OWURLOpener::openURL(url, std::move(failed), std::move(end));
    if (taken) {
        if (currentNote && currentNote != note) removeNode(*currentNote);
        currentNote = note;
        showLinkNote(*note, page, spot, host);
    }
    return taken;
}
