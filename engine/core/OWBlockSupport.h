// Blocks as callback targets: wherever a target and a selector are expected,
// an OWBlock stands as the target with owCallbackBlockSelector() (no argument)
// or owCallbackBlockWithSenderSelector() (the sender as the one argument) as
// the selector. Menu items made with a block work this way.
#pragma once

#include <functional>

#include "OWObject.h"

class OWBlock : public OWObject {
public:
    using Block = std::function<void()>;
    using SenderBlock = std::function<void(OWObject* sender)>;

    // Autoreleased blocks.
    static OWBlock* blockWithBlock(Block block);
    static OWBlock* blockWithSenderBlock(SenderBlock block);

    explicit OWBlock(Block block) : block_(std::move(block)) {}
    explicit OWBlock(SenderBlock block) : senderBlock_(std::move(block)) {}

    // Calls the block with no argument (a sender block gets nullptr).
    void owCallbackBlock();
    // Calls the block with the sender (a plain block ignores it).
    void owCallbackBlockWithSender(OWObject* sender);

    std::string className() const override { return "OWBlock"; }

private:
    Block block_;
    SenderBlock senderBlock_;
};

// The selectors to store beside an OWBlock target.
inline OWSelectorCallFunc owCallbackBlockSelector() { return owCallFunc(OWBlock::owCallbackBlock); }
inline OWSelectorCallFuncN owCallbackBlockWithSenderSelector() { return owCallFuncN(OWBlock::owCallbackBlockWithSender); }
