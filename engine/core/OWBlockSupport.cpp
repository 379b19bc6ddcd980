#include "OWBlockSupport.h"

OWBlock* OWBlock::blockWithBlock(Block block) { return owAutorelease(new OWBlock(std::move(block))); }

OWBlock* OWBlock::blockWithSenderBlock(SenderBlock block) { return owAutorelease(new OWBlock(std::move(block))); }

void OWBlock::owCallbackBlock() {
    // Keep the block alive while it runs: it may drop the last hold on itself.
    OWRef<OWBlock> keep(this);
    if (block_) block_();
    else if (senderBlock_) senderBlock_(nullptr);
}

void OWBlock::owCallbackBlockWithSender(OWObject* sender) {
    OWRef<OWBlock> keep(this);
    if (senderBlock_) senderBlock_(sender);
    else if (block_) block_();
}
