// Addresses built from outside text: the input is split at its first NUL
// into the web-host setting and a query value (a remote alert's address, a
// device name, a token...). A host either gives a base of "http://" or
// "https://" and a host with an optional port, or turns the service off
// (every address ""); a value never changes an address's shape: the
// redirect keeps its five keys in order, the value comes back unescaped
// from the last one, and the whole address is one the HTTP client accepts.
// The client's header check is fuzzed alongside: an accepted header never
// carries a line break.
// Seeds (DG_FUZZ_SEED_DIR): hosts of each accepted shape and some refused,
// with plain and hostile values.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DGWebService.h"
#include "OWHTTPClient.h"
#include "OWSettings.h"
#include "ow_fuzz_seeds.h"

namespace {

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size()) std::abort();  // a cut escape
            const auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10; };
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* hosts[] = {"http://example.test", "https://host.test:8443", "host.test", "", "ftp://x",
                           "https://a.test/path?q", "http://[::1]:80"};
    const char* values[] = {"", "iPad", "http://link.test/a?b=c&d=e#f", "a b\r\nX-Header: 1", "\xe6\xbc\xa2\xe5\xad\x97"};
    int i = 0;
    for (const char* host : hosts)
        for (const char* value : values) {
            if (i++ % 2) continue;  // about half the pairs are enough
            std::string bytes(host);
            bytes.push_back('\0');
            bytes += value;
            owFuzzWriteSeed("address-" + std::to_string(i), bytes);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string host = input.substr(0, nul);
    const std::string value = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    // Escaping keeps unreserved bytes and writes every other one as %XX.
    const std::string escaped = DGWebService::percentEscape(value);
    for (char c : escaped)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~' && c != '%')
            std::abort();
    if (unescape(escaped) != value) std::abort();

    OWSettings::set(DGWebService::kHostSetting, host);
    const std::string base = DGWebService::baseURL();
    const std::string redirect = DGWebService::alertRedirectURL("en", value, value);
    if (base.empty()) {
        if (!redirect.empty() || !DGWebService::remoteSettingsURL("en", "iPad").empty()) std::abort();
    } else {
        if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) std::abort();
        if (base.find_first_of("/?#@", base.find("//") + 2) != std::string::npos) std::abort();
        if (!OWHTTPClient::isHTTPURL(redirect)) std::abort();
        const std::string head = base + "/updateapp/redirect.php?lan=en&device=";
        if (redirect.compare(0, head.size(), head) != 0) std::abort();
        // Exactly five keys, in order, and the last value is the input again.
        std::vector<std::string> parts;
        std::size_t start = redirect.find('?') + 1;
        for (;;) {
            const std::size_t amp = redirect.find('&', start);
            parts.push_back(redirect.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
        const char* keys[] = {"lan=", "device=", "product=", "type=", "reurl="};
        if (parts.size() != 5) std::abort();
        for (int i = 0; i < 5; ++i)
            if (parts[i].rfind(keys[i], 0) != 0) std::abort();
        if (unescape(parts[4].substr(6)) != value || unescape(parts[1].substr(7)) != value) std::abort();
        if (redirect.find('#') != std::string::npos) std::abort();
    }

    if (OWHTTPClient::isValidHeader(host, value)) {
        if (host.find_first_of("\r\n: ") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    if (OWHTTPClient::isHTTPURL(input)) {
        for (char c : input)
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) std::abort();
    }
    return 0;
}
