// Parses arbitrary bytes as a PVR file and reads every level it reports.
#include <cstddef>
#include <cstdint>

#include "OWTexturePVR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int variant = 0; variant < 4; ++variant) {
        OWPVRCapabilities caps;
        caps.supportsNPOT = variant & 1;
        caps.supportsBGRA8888 = variant & 2;
        OWPVRLayout layout;
        if (!owPVRParse(data, size, caps, &layout)) continue;
        if (layout.numberOfMipmaps < 1 || layout.numberOfMipmaps > OW_PVR_MAX_MIPMAPS) __builtin_trap();
        uint32_t sum = 0;
        for (int i = 0; i < layout.numberOfMipmaps; ++i) {
            const OWPVRMipmap& m = layout.mipmaps[i];
            if (m.address < data || m.address + m.len > data + size) __builtin_trap();
            for (uint32_t k = 0; k < m.len; k += 61) sum += m.address[k];
            if (m.len) sum += m.address[m.len - 1];
        }
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}
