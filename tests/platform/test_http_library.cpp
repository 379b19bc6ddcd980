// The HTTP client opens libcurl with its first transfer: a program that sends
// nothing (the game launched without a web host) never loads it, nor the
// libraries it brings, at start-up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "OWHTTPClient.h"
#include "ow_test_http.h"

namespace {

bool libcurlLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl") != std::string::npos) return true;
    return false;
}

TEST(HTTPLibrary, OnlyTheFirstTransferLoadsLibcurlAndTransfersWorkThrough) {
    owtest::HTTPServer server;
    ASSERT_TRUE(server.ok());
    server.route("/page", {owtest::HTTPServer::Kind::Normal, 200, "text/plain", "hi", 0});
    {
        OWHTTPClient client;  // a client alone loads nothing
        EXPECT_FALSE(libcurlLoaded());
    }
    OWHTTPRequest refused;
    refused.url = "gopher://127.0.0.1/";  // refused before any transfer
    EXPECT_EQ(OWHTTPClient::sendSynchronousRequest(refused).error, OWHTTPError::BadRequest);
    EXPECT_FALSE(libcurlLoaded());

    OWHTTPRequest request;
    request.url = server.url("/page");
    const OWHTTPResult page = OWHTTPClient::sendSynchronousRequest(request);
    ASSERT_TRUE(page.ok()) << page.errorText;
    EXPECT_EQ(page.response.body, "hi");
    EXPECT_TRUE(libcurlLoaded());
    // Loaded once: the next transfer finds it.
    EXPECT_TRUE(OWHTTPClient::sendSynchronousRequest(request).ok());
}

}  // namespace
